// The controller and its machine: the seams checked, the timers, the state set up, the start and the close.
#include "play/play_controller.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "engine/money.h"
#include "engine/reels.h"
#include "play/machine.h"
#include "play/play_rules.h"
#include "store/game_history.h"
#include "store/stats_store.h"

namespace slot {

namespace play_parts {

namespace {

// Every seam the play runs on; a missing one is a mistake of whoever builds the machine.
const Platform& checked(const Platform& p) {
    const char* missing = !p.scheduler ? "scheduler"
                          : !p.grids   ? "grid source"
                          : !p.dialogs ? "dialogs"
                          : !p.sounds  ? "sound cues"
                          : !p.store   ? "stats store"
                                       : nullptr;
    if (missing != nullptr) throw std::invalid_argument(std::string("the play needs its ") + missing);
    return p;
}

std::int64_t wall_clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TimerId Timers::schedule(int delay_ms, std::function<void()> callback) {
    // The id is known only after schedule() returns; the callback finds it through this slot.
    auto self_id = std::make_shared<TimerId>(0);
    const TimerId id = scheduler_.schedule(delay_ms, [this, self_id, cb = std::move(callback)] {
        std::erase(live_, *self_id);
        if (cb) cb();
    });
    *self_id = id;
    live_.push_back(id);
    return id;
}

void Timers::cancel(std::optional<TimerId>& job) {
    if (!job) return;
    scheduler_.cancel(*job);
    std::erase(live_, *job);
    job.reset();
}

void Timers::cancel_all() {
    for (TimerId id : live_) scheduler_.cancel(id);
    live_.clear();
}

Machine::Machine(PlayView& v, Platform platform)
    : view(v),
      seams(checked(platform)),
      timers(*seams.scheduler),
      game_log([this](const GameRecord& g) { record_game(g); }, wall_clock_ms),
      saving(*this),
      rollup(*this),
      spins(*this),
      bonus(*this) {
    sounds().set_level(state.settings.sound());
}

void Machine::forget_running() {
    timers.cancel_all();
    rollup.forget();
    spins.forget();
}

void Machine::init_play_state() {
    // A tick or a frame still pending would write into the fresh state.
    forget_running();
    state.credits = store().get_banked_balance();
    state.accumulated_bonus_bank = store().get_saved_bonus_bank();
    state.spins_without_bonus = store().get_saved_spins_without_bonus();
    state.bet_amount = START_BET;
    state.is_spinning = false;
    state.display_credits = static_cast<double>(state.credits);
    state.display_win = 0.0;
    state.is_rolling_up = false;
    state._just_interrupted = false;
    state.free_spins_left = 0;
    state.win_details.clear();
    state.win_cycle_idx = 0;
    state.last_grid.reset();
    state.last_wild_mults = ALL_ONES_MULTS;
    reel_pools = get_calibrated_reel_pools(state.settings.mode());
    state.bonus_overlay.reset();
    state.offer_when_left_idle.reset();
    saving.tell_store_status();
}

}  // namespace play_parts

using play_parts::Machine;

PlayController::PlayController(PlayView& view, Platform platform)
    : m_(std::make_unique<Machine>(view, std::move(platform))) {}

PlayController::~PlayController() = default;

const PlayState& PlayController::state() const { return m_->state; }

Phase PlayController::phase() const { return m_->phase(); }

bool PlayController::start() {
    Machine& m = *m_;
    m.init_play_state();
    m.refresh_subtitle_line();
    m.update_stats();
    m.spins.draw_first_grid();
    const bool resumed = m.saving.resume_interrupted_game();
    // Told at once; after a resume, once its own text has been read.
    m.tell_history_notice(resumed ? HISTORY_NOTICE_AFTER_RESUME_MS : -1);
    return resumed;
}

void PlayController::close_machine() {
    Machine& m = *m_;
    m.timers.cancel_all();
    m.autoplay.stop_by_player();
    play_parts::Saving::Step save(m);
    PlayState& s = m.state;
    if (m.phase() == Phase::summary_panel) {
        // Its audit out is written already: the bank goes into the balance, as the collect would.
        const std::int64_t total = s.bonus_overlay->total_payout;
        s.credits = saturating_add(s.credits, total);
        s.display_credits = static_cast<double>(s.credits);
        s.accumulated_bonus_bank = 0;
        m.saving.write_bonus_bank();
        s.bonus_overlay.reset();
        m.game_log.bonus_collected(total, s.credits);
    } else if (counting_up(m.phase())) {
        // The balance written below holds the whole win: nothing is left to pay at the next start.
        s.is_rolling_up = false;
        s.display_credits = static_cast<double>(s.credits);
        m.rollup.forget();
    }
    // Anything else in progress (a spin's reels, a trigger or free games) keeps its record and
    // goes on at the next start.
    m.saving.write_balance();
}

}  // namespace slot
