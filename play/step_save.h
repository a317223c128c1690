// One play step's writes saved as one: private to the play's sources.
#pragma once

#include <optional>

#include "play/play_controller.h"
#include "store/stats_store.h"

namespace slot {

class PlayController::StepSave {
public:
    explicit StepSave(PlayController& play) : play_(play) {
        batch_.emplace(play.store());
        ++play_.open_steps_;
    }
    ~StepSave() {
        // The outermost step writes the record as the step leaves the play: no command keeps it
        // by hand, so it can never fall out of step with the state.
        if (--play_.open_steps_ == 0) play_.save_resume_record();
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
