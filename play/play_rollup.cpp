// The win roll-up: its rules, its ticks, its skip by a press or by SPIN.
#include <algorithm>

#include "engine/money.h"
#include "engine/number_text.h"
#include "engine/rounding.h"
#include "play/machine.h"
#include "play/play_controller.h"
#include "play/play_rules.h"

namespace slot {

int rollup_duration_ms(std::int64_t amount, int bet) {
    if (amount >= static_cast<std::int64_t>(MASSIVE_WIN_BETS) * bet) return 60000;
    return static_cast<int>(std::min<std::int64_t>(4000, std::max<std::int64_t>(1200, amount * 12)));
}

int tally_tier(std::int64_t amount, int bet) {
    if (amount >= static_cast<std::int64_t>(MASSIVE_WIN_BETS) * bet) return 3;
    if (amount >= 5LL * bet) return 2;
    return 1;
}

namespace play_parts {

// One roll-up, shared by its ticks and its skip action.
struct RollUp::Run {
    std::int64_t start_val = 0;
    std::int64_t end_val = 0;
    std::int64_t win_amount = 0;
    std::function<void()> on_complete;
    int steps = 1;
    double increment = 0.0;
    double current = 0.0;  // grows by repeated addition, never recomputed from the tick count
    // Beyond 2^53 a double cannot count single credits: the increments then add up on their own
    // and the shown balance is the start plus their rounded sum.
    bool exact = true;
    double progressed = 0.0;
    double span = 0.0;  // end - start
    bool ended = false;
};

void RollUp::animate_countup(std::int64_t start_val, std::int64_t end_val, int duration_ms, std::int64_t win_amount,
                             std::function<void()> on_complete) {
    PlayState& s = m_.state;
    s.is_rolling_up = true;
    unsaved_ = saturating_sub(end_val, start_val);
    m_.update_stats();
    m_.sounds().win_tally(tally_tier(win_amount, s.bet_amount), duration_ms);

    auto r = std::make_shared<Run>();
    r->start_val = start_val;
    r->end_val = end_val;
    r->win_amount = win_amount;
    r->on_complete = std::move(on_complete);
    r->steps = std::max(1, duration_ms / ROLLUP_TICK_MS);
    r->span = static_cast<double>(saturating_sub(end_val, start_val));
    r->increment = r->span / r->steps;
    r->current = static_cast<double>(start_val);
    const auto exact = [](std::int64_t v) { return v > -EXACT_DOUBLE_LIMIT && v < EXACT_DOUBLE_LIMIT; };
    r->exact = exact(start_val) && exact(end_val);
    skip_rollup_callback_ = [this, r] { interrupt(r); };
    step_tick(r);
}

void RollUp::step_tick(const std::shared_ptr<Run>& r) {
    if (r->ended) return;
    PlayState& s = m_.state;
    r->current += r->increment;
    r->progressed += r->increment;
    const double end = static_cast<double>(r->end_val);
    const bool reached = r->exact ? (r->increment > 0 && r->current >= end) || (r->increment <= 0 && r->current <= end)
                                  : (r->increment > 0 && r->progressed >= r->span) ||
                                        (r->increment <= 0 && r->progressed <= r->span);
    if (reached) {
        r->ended = true;
        finalize_rollup(r->end_val, r->win_amount, r->on_complete);
        return;
    }
    s.display_credits = r->current;
    double fraction = 1.0;
    if (r->end_val != r->start_val) {
        fraction = r->exact ? (r->current - static_cast<double>(r->start_val)) /
                                  static_cast<double>(r->end_val - r->start_val)
                            : r->progressed / r->span;
        fraction = std::clamp(fraction, 0.0, 1.0);
    }
    s.display_win = static_cast<double>(r->win_amount) * fraction;
    if (!r->exact) {
        const std::int64_t shown = saturating_add(r->start_val, round_half_even(r->progressed));
        shown_credits_ = r->increment > 0 ? std::min(shown, r->end_val) : std::max(shown, r->end_val);
    }
    m_.update_stats();
    countup_job_ = m_.timers.schedule(ROLLUP_TICK_MS, [this, r] { step_tick(r); });
}

void RollUp::interrupt(const std::shared_ptr<Run>& r) {
    if (r->ended) return;
    r->ended = true;
    m_.sounds().stop_audio();
    m_.timers.cancel(countup_job_);
    finalize_rollup(r->end_val, r->win_amount, r->on_complete);
}

void RollUp::finalize_rollup(std::int64_t final_val, std::int64_t target_win, const std::function<void()>& on_complete) {
    PlayState& s = m_.state;
    m_.sounds().stop_audio();
    s.display_credits = static_cast<double>(final_val);
    s.display_win = static_cast<double>(target_win);
    s.is_rolling_up = false;
    shown_credits_.reset();
    // The action may be the one running this very call: keep what it needs before dropping it.
    const std::function<void()> complete = on_complete;
    skip_rollup_callback_ = nullptr;
    {
        Saving::Step save(m_);
        unsaved_ = 0;
        m_.saving.write_balance();
    }
    m_.update_stats();
    if (complete) complete();
}

void RollUp::interrupt_rollup() {
    if (!counting_up(m_.phase()) || !skip_rollup_callback_) return;
    // A copy: the skip action clears the field while it runs.
    auto skip = skip_rollup_callback_;
    skip();
}

void RollUp::forget() {
    countup_job_.reset();
    skip_rollup_callback_ = nullptr;
    shown_credits_.reset();
    unsaved_ = 0;
}

}  // namespace play_parts

void PlayController::handle_background_click() {
    if (!counting_up(m_->phase())) return;
    m_->state._just_interrupted = true;
    m_->rollup.interrupt_rollup();
}

}  // namespace slot
