#include "sound/sound_service.h"

#include <mutex>
#include <utility>

namespace slot {

namespace {

struct ServiceSlot {
    std::mutex m;
    std::shared_ptr<SoundService> service;
};

// Never destroyed: player threads may still ask for the service while the process ends.
ServiceSlot& slot_() {
    static auto* s = new ServiceSlot();
    return *s;
}

}  // namespace

void set_sound_service(std::shared_ptr<SoundService> service) {
    std::shared_ptr<SoundService> old;
    {
        std::lock_guard lk(slot_().m);
        old = std::exchange(slot_().service, std::move(service));
    }
    // The old service, if this was its last owner, closes here, outside the lock.
}

std::shared_ptr<SoundService> get_sound_service() {
    std::lock_guard lk(slot_().m);
    return slot_().service;
}

}  // namespace slot
