// One play step's writes saved as one: private to the play's sources.
#pragma once

#include <optional>

#include "play/play_controller.h"
#include "store/stats_store.h"

namespace slot {

class PlayController::StepSave {
public:
    explicit StepSave(PlayController& play) : play_(play) { batch_.emplace(play.store()); }
    ~StepSave() {
        batch_.reset();
        play_.tell_store_status();
    }
    StepSave(const StepSave&) = delete;
    StepSave& operator=(const StepSave&) = delete;

private:
    PlayController& play_;
    std::optional<StatsStore::Batch> batch_;
};

}  // namespace slot
