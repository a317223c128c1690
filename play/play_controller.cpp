#include "play/play_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/draw_rules.h"
#include "engine/money.h"
#include "engine/number_text.h"
#include "engine/pricing.h"
#include "engine/symbols.h"
#include "play/format.h"
#include "play/speed.h"
#include "store/stats_store.h"

namespace slot {

namespace {

class SilentDialogs final : public Dialogs {
public:
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    void show_info(const std::string&, const std::string&) override {}
};
class SilentClipboard final : public Clipboard {
public:
    void set_text(const std::string&) override {}
};
class SilentBrowser final : public Browser {
public:
    bool open_url(const std::string&) override { return false; }
};


}  // namespace

std::string not_saved_text(const std::string& reason) {
    return "Your progress is not being saved.\n\n" + reason +
           "\n\nThe game plays on; what happens from now on is lost when it closes.";
}

std::string capped_numbers_text() {
    return std::string("Some numbers in ") + INI_FILE +
           " are beyond what the game can hold and are read as the nearest it can hold "
           "(9,223,372,036,854,775,807 at most). The file as it was is kept as " +
           INI_FILE + ".bak before the game first changes it.";
}

std::string sound_button_text(int sound_setting) {
    return sound_setting == 0 ? std::string("VOL: OFF") : "VOL: " + std::to_string(sound_setting);
}

std::string bright_button_text(int brightness_setting) {
    static constexpr const char* names[] = {"LOW", "MED", "HIGH"};
    return std::string("BRIGHT: ") + names[std::clamp(brightness_setting, 0, 2)];
}

std::string mode_button_text(int volatility_index) {
    return "MODE: " + std::string(VOLATILITY_MODES[static_cast<std::size_t>(std::clamp(volatility_index, 0, MODE_COUNT - 1))]);
}

std::string speed_button_text(int speed_index) {
    const int i = std::clamp(speed_index, 0, static_cast<int>(SPEED_OPTIONS.size()) - 1);
    return "SPEED: " + std::to_string(SPEED_OPTIONS[static_cast<std::size_t>(i)]) + "x";
}

std::string rtp_display_text(int rtp_index) {
    const int i = std::clamp(rtp_index, 0, static_cast<int>(RTP_OPTIONS.size()) - 1);
    return "RTP: " + std::to_string(RTP_OPTIONS[static_cast<std::size_t>(i)]) + "%";
}

TopRowTexts top_row_texts(const MachineSettings& settings) {
    return TopRowTexts{sound_button_text(settings.sound()), bright_button_text(settings.theme()),
                       mode_button_text(settings.mode()), speed_button_text(settings.speed()),
                       rtp_display_text(settings.rtp_index())};
}

PlayController::PlayController(PlayView& view, Platform platform) : view_(view), platform_(std::move(platform)) {
    if (!platform_.scheduler) platform_.scheduler = std::make_shared<VirtualClock>();
    if (!platform_.grids) platform_.grids = std::make_shared<EngineGridSource>();
    if (!platform_.dialogs) platform_.dialogs = std::make_shared<SilentDialogs>();
    if (!platform_.clipboard) platform_.clipboard = std::make_shared<SilentClipboard>();
    if (!platform_.browser) platform_.browser = std::make_shared<SilentBrowser>();
    if (!platform_.sounds) platform_.sounds = std::make_shared<SystemSoundCues>();
    platform_.sounds->set_level(state_.settings.sound());
}

PlayController::~PlayController() {
    for (TimerId id : live_timers_) platform_.scheduler->cancel(id);
}

WildMults PlayController::all_ones() { return ALL_ONES_MULTS; }

void PlayController::restore(const PlayState& state) {
    state_ = state;
    reel_pools_ = get_calibrated_reel_pools(state_.settings.mode());
    sounds().set_level(state_.settings.sound());
}

TimerId PlayController::schedule_timer(int delay_ms, std::function<void()> callback) {
    // The id is known only after schedule() returns; the callback finds it through this slot.
    auto self_id = std::make_shared<TimerId>(0);
    const TimerId id = platform_.scheduler->schedule(delay_ms, [this, self_id, cb = std::move(callback)] {
        std::erase(live_timers_, *self_id);
        if (cb) cb();
    });
    *self_id = id;
    live_timers_.push_back(id);
    return id;
}

void PlayController::cancel_all_timers() {
    for (TimerId id : live_timers_) platform_.scheduler->cancel(id);
    live_timers_.clear();
}

void PlayController::cancel_timer(std::optional<TimerId>& job) {
    if (!job) return;
    platform_.scheduler->cancel(*job);
    std::erase(live_timers_, *job);
    job.reset();
}

void PlayController::init_play_state() {
    state_.credits = get_banked_balance();
    state_.accumulated_bonus_bank = get_saved_bonus_bank();
    state_.spins_without_bonus = get_saved_spins_without_bonus();
    state_.bet_amount = START_BET;
    state_.is_spinning = false;
    state_.display_credits = static_cast<double>(state_.credits);
    state_.display_win = 0.0;
    countup_job_.reset();
    state_.is_rolling_up = false;
    skip_rollup_callback_ = nullptr;
    state_._just_interrupted = false;
    state_.free_spins_left = 0;
    state_.win_details.clear();
    state_.win_cycle_idx = 0;
    cycle_job_.reset();
    auto_spin_job_.reset();
    state_.last_grid.reset();
    state_.last_wild_mults = all_ones();
    reel_pools_ = get_calibrated_reel_pools(state_.settings.mode());
    state_.bonus_overlay.reset();
    tell_store_status();
}

void PlayController::draw_first_grid() {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) view_.render_cell(r, c, grids().draw_regular_symbol(), 1, false);
}

std::int64_t PlayController::calculate_bonus_cost() const {
    return bonus_price(state_.bet_amount, state_.settings.combo());
}

DashboardView PlayController::dashboard_view() const {
    DashboardView v;
    v.top_row = top_row_texts(state_.settings);
    v.credits_text = shown_credits_text();
    v.bet_text = std::to_string(state_.bet_amount) + " CR";
    v.win_text = rounded_text(state_.display_win);
    v.bonus_text = std::to_string(state_.accumulated_bonus_bank);

    // Computed on every call, whatever the state.
    const std::int64_t cost = calculate_bonus_cost();
    // A bonus panel on the screen counts as busy: its bonus is still to be played or paid.
    const Phase phase = this->phase();
    if (phase != Phase::idle) {
        v.buy_bonus_enabled = false;  // keeps its last text and colours
    } else if (state_.spins_without_bonus < BUY_BONUS_LOCK_SPINS) {
        v.buy_bonus_look = ButtonLook{"LOCKED (" + std::to_string(BUY_BONUS_LOCK_SPINS - state_.spins_without_bonus) + ")",
                                      "#212121", "#757575"};
        v.buy_bonus_enabled = false;
    } else if (state_.credits < cost) {
        v.buy_bonus_look = ButtonLook{"NEED " + with_commas(cost) + " CR", "#37474F", "#FF8A80"};
        v.buy_bonus_enabled = false;
    } else {
        v.buy_bonus_look = ButtonLook{"BUY BONUS\n(" + with_commas(cost) + " CR)", "#E65100", "#FFFFFF"};
        v.buy_bonus_enabled = true;
    }

    if (counting_up(phase)) {
        v.spin_text = "SKIP / CLAIM ⏩";
        v.spin_background = "#FFA000";
        v.spin_enabled = true;
        v.bet_dec_enabled = false;
        v.bet_inc_enabled = false;
    } else if (phase == Phase::free_spinning || phase == Phase::free_game) {
        const std::string n = std::to_string(state_.free_spins_left);
        v.mode_look = LabelLook{"FREE (" + n + ")", "#FFD700"};
        v.spin_text = "FREE SPIN (" + n + ")";
        v.spin_background = "#FFD700";
        v.spin_enabled = phase == Phase::free_game;
        v.bet_dec_enabled = false;
        v.bet_inc_enabled = false;
    } else {
        v.mode_look = LabelLook{"BASE GAME", "#40C4FF"};
        v.spin_text = "SPIN (" + std::to_string(state_.bet_amount) + " CR)";
        v.spin_background = "#00E676";
        v.spin_enabled = phase == Phase::idle;
        if (phase != Phase::spinning) {  // a base spin keeps what the refresh before it decided
            v.bet_dec_enabled = state_.bet_amount > MIN_BET;
            v.bet_inc_enabled = state_.bet_amount < MAX_BET;
        }
    }

    if (state_.credits < state_.bet_amount && phase == Phase::idle) {
        v.topup_enabled = true;
        v.topup_background = "#00897B";
        v.topup_foreground = "#FFFFFF";
    } else {
        v.topup_enabled = false;
        v.topup_background = "#1C2E24";
        v.topup_foreground = "#526E60";
    }
    return v;
}

std::string PlayController::shown_credits_text() const {
    // A double holds every whole number up to 2^53 and the rounding rule works on it as it is.
    // Beyond that it skips whole numbers, so the shown value comes from the integers instead:
    // the stored balance, or during a roll-up the roll-up's own exact count.
    if (std::fabs(state_.display_credits) < static_cast<double>(EXACT_DOUBLE_LIMIT)) return rounded_text(state_.display_credits);
    if (state_.is_rolling_up && rollup_shown_credits_) return integer_text(*rollup_shown_credits_);
    return integer_text(state_.credits);
}

void PlayController::update_stats() {
    last_shown_ = dashboard_view();
    view_.show_dashboard(*last_shown_);
}

void PlayController::refresh_top_row() {
    DashboardView v = last_shown_ ? *last_shown_ : dashboard_view();
    v.top_row = top_row_texts(state_.settings);
    last_shown_ = v;
    view_.show_dashboard(v);
}

std::string PlayController::subtitle_text() const {
    const std::string_view mode = state_.settings.mode_name();
    const int target_rtp = state_.settings.rtp();
    const ComboStats s = get_stats_for_combo(mode, target_rtp);
    return "1024 WAYS • " + std::string(mode) + " MODE (" + std::to_string(target_rtp) + "% TARGET) [IN: " +
           with_commas(s.money_in) + " | OUT: " + with_commas(s.money_out) + " | RTP: " + fixed2(s.actual_rtp) + "%]";
}

void PlayController::refresh_subtitle_line() { view_.show_subtitle(subtitle_text()); }

void PlayController::handle_background_click() {
    if (!counting_up(phase())) return;
    state_._just_interrupted = true;
    interrupt_rollup();
}

void PlayController::interrupt_rollup() {
    if (!counting_up(phase()) || !skip_rollup_callback_) return;
    // A copy: the skip action clears the field while it runs.
    auto skip = skip_rollup_callback_;
    skip();
}

// ---- Stats writes ---------------------------------------------------------------------------------

void PlayController::tell_store_status() {
    const StoreStatus& status = store_status();
    // The box waits for the step in progress to finish: a modal box in the middle of a spin's
    // writes would run the event loop with the spin half set up.
    if (!status.saving && !told_not_saving_) {
        told_not_saving_ = true;
        schedule_timer(0, [this, text = not_saved_text(status.reason)] { dialogs().show_info(NOT_SAVED_TITLE, text); });
    }
    if (status.numbers_capped && !told_capped_) {
        told_capped_ = true;
        schedule_timer(0, [this] { dialogs().show_info(CAPPED_TITLE, capped_numbers_text()); });
    }
}

void PlayController::write_lock_counter() {
    set_saved_spins_without_bonus(state_.spins_without_bonus);
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::lock_counter, state_.spins_without_bonus, {}, 0, 0});
}

void PlayController::write_balance() {
    set_banked_balance(state_.credits);
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::balance, state_.credits, {}, 0, 0});
}

void PlayController::write_bonus_bank() {
    set_saved_bonus_bank(state_.accumulated_bonus_bank);
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::bonus_bank, state_.accumulated_bonus_bank, {}, 0, 0});
}

void PlayController::write_audit(std::int64_t delta_in, std::int64_t delta_out) {
    const std::string_view mode = state_.settings.mode_name();
    const int rtp = state_.settings.rtp();
    add_stats_for_combo(mode, rtp, delta_in, delta_out);
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::audit, 0, get_combo_key(mode, rtp), delta_in, delta_out});
}

// ---- Win roll-up ----------------------------------------------------------------------------------

int rollup_duration_ms(std::int64_t amount, int bet) {
    if (amount >= static_cast<std::int64_t>(MASSIVE_WIN_BETS) * bet) return 60000;
    return static_cast<int>(std::min<std::int64_t>(4000, std::max<std::int64_t>(1200, amount * 12)));
}

int tally_tier(std::int64_t amount, int bet) {
    if (amount >= static_cast<std::int64_t>(MASSIVE_WIN_BETS) * bet) return 3;
    if (amount >= 5LL * bet) return 2;
    return 1;
}

// One roll-up, shared by its ticks and its skip action.
struct PlayController::RollUp {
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

void PlayController::animate_countup(std::int64_t start_val, std::int64_t end_val, int duration_ms,
                                     std::int64_t win_amount, std::function<void()> on_complete) {
    state_.is_rolling_up = true;
    update_stats();
    sounds().win_tally(tally_tier(win_amount, state_.bet_amount), duration_ms);

    auto r = std::make_shared<RollUp>();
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

void PlayController::step_tick(const std::shared_ptr<RollUp>& r) {
    if (r->ended) return;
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
    state_.display_credits = r->current;
    double fraction = 1.0;
    if (r->end_val != r->start_val) {
        fraction = r->exact ? (r->current - static_cast<double>(r->start_val)) /
                                  static_cast<double>(r->end_val - r->start_val)
                            : r->progressed / r->span;
        fraction = std::clamp(fraction, 0.0, 1.0);
    }
    state_.display_win = static_cast<double>(r->win_amount) * fraction;
    if (!r->exact) {
        const std::int64_t shown = saturating_add(r->start_val, round_half_even(r->progressed));
        rollup_shown_credits_ = r->increment > 0 ? std::min(shown, r->end_val) : std::max(shown, r->end_val);
    }
    update_stats();
    countup_job_ = schedule_timer(ROLLUP_TICK_MS, [this, r] { step_tick(r); });
}

void PlayController::interrupt(const std::shared_ptr<RollUp>& r) {
    if (r->ended) return;
    r->ended = true;
    sounds().stop_audio();
    cancel_timer(countup_job_);
    finalize_rollup(r->end_val, r->win_amount, r->on_complete);
}

void PlayController::finalize_rollup(std::int64_t final_val, std::int64_t target_win,
                                     const std::function<void()>& on_complete) {
    sounds().stop_audio();
    state_.display_credits = static_cast<double>(final_val);
    state_.display_win = static_cast<double>(target_win);
    state_.is_rolling_up = false;
    rollup_shown_credits_.reset();
    // The action may be the one running this very call: keep what it needs before dropping it.
    const std::function<void()> complete = on_complete;
    skip_rollup_callback_ = nullptr;
    write_balance();
    update_stats();
    if (complete) complete();
}

// ---- Spin cycle -----------------------------------------------------------------------------------

int PlayController::frame_interval_ms() const {
    const int ms = state_.settings.speed_profile().frame_ms;
    return state_.free_spins_left > 0 ? ms * 2 : ms;
}

int PlayController::highlight_step_ms() const {
    const int ms = state_.settings.speed_profile().line_ms;
    return state_.free_spins_left > 0 ? ms * 2 : ms;
}

int PlayController::auto_start_delay_ms() const {
    const int ms = state_.settings.speed_profile().auto_delay;
    return state_.free_spins_left > 0 ? ms * 2 : ms;
}

void PlayController::on_spin_button_clicked() {
    if (counting_up(phase())) {
        state_._just_interrupted = true;
        interrupt_rollup();
        return;
    }
    if (state_._just_interrupted) {
        state_._just_interrupted = false;
        return;
    }
    start_spin();
}

void PlayController::start_spin() {
    if (!can_start_spin(phase())) return;
    sounds().stop_audio();
    cancel_timer(cycle_job_);
    cancel_timer(auto_spin_job_);

    if (state_.free_spins_left == 0) {
        if (state_.credits < state_.bet_amount) {
            view_.set_status("OUT OF CREDITS! PRESS 'TOP UP' TO REFILL.");
            update_stats();
            return;
        }
        state_.credits -= state_.bet_amount;
        state_.display_credits = static_cast<double>(state_.credits);
        state_.spins_without_bonus = saturating_add(state_.spins_without_bonus, 1);
        write_lock_counter();
        write_balance();
        write_audit(state_.bet_amount, 0);
        refresh_subtitle_line();
    }

    state_.display_win = 0.0;
    state_.is_spinning = true;
    update_stats();

    const bool is_bonus = state_.free_spins_left > 0;
    const Outcome drawn = grids().draw_outcome(reel_pools_, is_bonus, state_.settings.combo());
    const EvalResult eval =
        evaluate_1024_ways_core(drawn.grid, drawn.wild_mults, is_bonus, state_.settings.combo(), state_.bet_amount, true);
    begin_reels(drawn, eval, is_bonus);
}

void PlayController::begin_reels(const Outcome& drawn, const EvalResult& eval, bool is_bonus) {
    auto outcome = std::make_shared<SpinOutcome>();
    outcome->grid = drawn.grid;
    outcome->wild_mults = drawn.wild_mults;
    outcome->win = round_half_even(eval.total_payout);
    outcome->bonus_spins = eval.awarded_spins;
    outcome->scatter_cnt = eval.scatter_count;
    outcome->scatter_cells = eval.scatter_cells;
    outcome->scatter_pay = round_half_even(eval.scatter_pay);

    state_.last_grid = drawn.grid;
    state_.last_wild_mults = drawn.wild_mults;
    state_.win_details = eval.win_groups;

    sounds().start_spin_tune(is_bonus);
    run_reel_animation(0, std::move(outcome), 0);
}

void PlayController::run_reel_animation(int frame, std::shared_ptr<const SpinOutcome> outcome, int landed_scatters) {
    const int interval = frame_interval_ms();
    if (frame >= REEL_FRAMES) {
        sounds().stop_spin_tune();
        finish_spin(*outcome);
        return;
    }
    const int stopped = frame / 3;
    const int landed = static_cast<int>(std::count_if(outcome->scatter_cells.begin(), outcome->scatter_cells.end(),
                                                      [&](const Cell& c) { return c.col <= stopped; }));
    if (landed > landed_scatters) {
        const int needed = state_.free_spins_left > 0 ? 2 : 3;
        const int remaining = 4 - stopped;
        if (landed + remaining >= needed) {
            if (landed == 1) sounds().bell_1();
            else if (landed == 2) sounds().bell_2();
            else sounds().bell_trigger();
        }
        landed_scatters = landed;
    }
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (c > stopped) {
                view_.render_cell(r, c, grids().draw_regular_symbol(), 1, false);
            } else {
                const auto ur = static_cast<std::size_t>(r), uc = static_cast<std::size_t>(c);
                const Symbol sym = outcome->grid[ur][uc];
                view_.render_cell(r, c, sym, std::max(1, outcome->wild_mults[ur][uc]), sym == Symbol::GOLD_BALL);
            }
        }
    schedule_timer(interval, [this, frame, outcome = std::move(outcome), landed_scatters]() mutable {
        run_reel_animation(frame + 1, std::move(outcome), landed_scatters);
    });
}

void PlayController::draw_grid(const Grid& grid, const WildMults& mults, bool highlight_scatters) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const auto ur = static_cast<std::size_t>(r), uc = static_cast<std::size_t>(c);
            const Symbol sym = grid[ur][uc];
            view_.render_cell(r, c, sym, std::max(1, mults[ur][uc]), highlight_scatters && sym == Symbol::GOLD_BALL);
        }
}

void PlayController::finish_spin(const SpinOutcome& o) {
    draw_grid(o.grid, o.wild_mults, o.bonus_spins > 0);

    if (o.bonus_spins > 0 && state_.free_spins_left == 0) {
        // A base spin (natural or bought) triggers: its line wins are dropped, its scatter pay
        // becomes the bonus bank at the start action.
        reset_buy_bonus_lock();
        view_.set_status("🏆 " + std::to_string(o.scatter_cnt) + " GOLD BALLS HIT! BONUS TRIGGERED! (+" +
                   std::to_string(o.scatter_pay) + " SCATTER PAY)");
        sounds().bell_trigger();
        schedule_timer(BONUS_PANEL_WAIT_MS, [this, spins = o.bonus_spins, cells = o.scatter_cells, pay = o.scatter_pay] {
            show_in_window_bonus_trigger(spins, cells, pay);
        });
        return;
    }

    const auto post = [this, spins = o.bonus_spins, cnt = o.scatter_cnt, pay = o.scatter_pay] {
        post_win_processing(spins, cnt, pay);
    };

    if (state_.free_spins_left > 0) {
        state_.accumulated_bonus_bank = saturating_add(state_.accumulated_bonus_bank, o.win);
        write_bonus_bank();
        state_.display_win = static_cast<double>(o.win);
        update_stats();
        if (o.win >= static_cast<std::int64_t>(BIG_HIT_BETS) * state_.bet_amount) {
            sounds().bonus_20x_jingle();
            view_.set_status("🌟 20x+ BIG HIT! " + std::to_string(o.win) + " CR (" + std::to_string(o.win / state_.bet_amount) +
                       "x STAKE) BANKED!");
            schedule_timer(BIG_HIT_WAIT_MS, post);
        } else {
            view_.set_status(o.win > 0 ? "FREE SPIN WIN: +" + std::to_string(o.win) + " CR (BANKED)"
                                 : std::string("FREE SPIN: NO WIN."));
            post();
        }
        return;
    }

    if (o.win > 0) {
        write_audit(0, o.win);
        refresh_subtitle_line();
        const int duration = rollup_duration_ms(o.win, state_.bet_amount);
        const bool massive = o.win >= static_cast<std::int64_t>(MASSIVE_WIN_BETS) * state_.bet_amount;
        view_.set_status(massive ? "🌟 MASSIVE WIN! " + std::to_string(o.win) +
                                 " CREDITS! (CLICK ANYWHERE OR 'SPIN' TO CLAIM)"
                           : "WIN: " + std::to_string(o.win) + " CREDITS!");
        const std::int64_t start = state_.credits;
        const std::int64_t end = saturating_add(state_.credits, o.win);
        state_.credits = end;
        animate_countup(start, end, duration, o.win, post);
        return;
    }

    state_.display_win = 0.0;
    update_stats();
    view_.set_status("NO WIN. SERVE AGAIN!");
    post();
}

void PlayController::post_win_processing(int bonus_spins, int scatter_cnt, std::int64_t scatter_pay) {
    if (bonus_spins > 0 && state_.free_spins_left > 0) {
        // The free game just played is not subtracted: the award comes on top of it.
        state_.free_spins_left += bonus_spins;
        sounds().bell_trigger();
        view_.set_status("🔔 RETRIGGER! " + std::to_string(scatter_cnt) + " GOLD BALLS: +" + std::to_string(bonus_spins) +
                   " FREE GAMES & +" + std::to_string(scatter_pay) + " CR SCATTER PAY!");
        update_stats();
        schedule_timer(RETRIGGER_WAIT_MS, [this] { continue_game(); });
        return;
    }
    if (state_.free_spins_left > 0) {
        state_.free_spins_left -= 1;
        if (state_.free_spins_left == 0) {
            show_in_window_bonus_summary();
            return;
        }
    }
    continue_game();
}

void PlayController::continue_game() {
    state_.is_spinning = false;
    update_stats();
    if (!state_.win_details.empty()) {
        state_.win_cycle_idx = 0;
        cycle_win_highlights();
    } else if (state_.free_spins_left > 0) {
        cancel_timer(auto_spin_job_);  // never two automatic starts pending
        auto_spin_job_ = schedule_timer(auto_start_delay_ms(), [this] { start_spin(); });
    }
}

void PlayController::cycle_win_highlights() {
    // A step that finds a spin, a roll-up or a panel ends the cycle.
    if (!can_start_spin(phase())) return;
    const int line_ms = highlight_step_ms();
    const int auto_ms = auto_start_delay_ms();
    if (state_.last_grid) draw_grid(*state_.last_grid, state_.last_wild_mults, false);
    if (state_.win_details.empty()) return;

    if (state_.win_cycle_idx < 0 || state_.win_cycle_idx >= static_cast<int>(state_.win_details.size())) state_.win_cycle_idx = 0;
    const WinGroup& g = state_.win_details[static_cast<std::size_t>(state_.win_cycle_idx)];
    if (state_.last_grid) {
        for (const Cell& cell : g.cells) {
            const auto ur = static_cast<std::size_t>(cell.row), uc = static_cast<std::size_t>(cell.col);
            view_.render_cell(cell.row, cell.col, (*state_.last_grid)[ur][uc], std::max(1, state_.last_wild_mults[ur][uc]), true);
        }
    }
    std::string text = "LINE WIN: " + std::string(symbol_title(g.symbol)) + " (" + std::to_string(g.length) +
                       "-in-a-row) × " + std::to_string(g.ways) + " Ways";
    if (g.wild_mult > 1) text += " [Wild " + std::to_string(g.wild_mult) + "x]";
    text += " = " + std::to_string(round_half_even(g.subtotal)) + " CR";
    view_.set_status(text);

    const int next = (state_.win_cycle_idx + 1) % static_cast<int>(state_.win_details.size());
    const bool pass_complete = next == 0;
    state_.win_cycle_idx = next;
    if (state_.free_spins_left > 0 && pass_complete) {
        cancel_timer(auto_spin_job_);
        auto_spin_job_ = schedule_timer(auto_ms, [this] { start_spin(); });
    } else {
        cancel_timer(cycle_job_);
        cycle_job_ = schedule_timer(line_ms, [this] { cycle_win_highlights(); });
    }
}

// ---- Bonus feature --------------------------------------------------------------------------------

void PlayController::reset_buy_bonus_lock(const std::string& reason_msg) {
    state_.spins_without_bonus = 0;
    write_lock_counter();
    update_stats();
    if (!reason_msg.empty()) view_.set_status(reason_msg);
}

void PlayController::buy_bonus_feature() {
    if (phase() != Phase::idle) return;
    const std::int64_t cost = calculate_bonus_cost();
    if (state_.credits < cost) {
        view_.set_status("INSUFFICIENT CREDITS TO BUY BONUS! NEED " + with_commas(cost) + " CR.");
        return;
    }
    state_.credits -= cost;
    state_.display_credits = static_cast<double>(state_.credits);
    write_balance();
    write_audit(cost, 0);
    refresh_subtitle_line();
    reset_buy_bonus_lock();
    view_.set_status("BONUS PURCHASED FOR " + with_commas(cost) + " CR! PREPARING FREE SPINS...");

    Outcome drawn = grids().draw_outcome(reel_pools_, false, state_.settings.combo());
    // Three forced scatters; a wild drawn there is replaced, its multiplier entry left as drawn.
    for (const Cell& c : BOUGHT_BONUS_SCATTERS)
        drawn.grid[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)] = Symbol::GOLD_BALL;
    const EvalResult eval =
        evaluate_1024_ways_core(drawn.grid, drawn.wild_mults, false, state_.settings.combo(), state_.bet_amount, true);
    state_.is_spinning = true;
    update_stats();
    begin_reels(drawn, eval, false);
}

void PlayController::show_in_window_bonus_trigger(int bonus_spins, const std::vector<Cell>& scatter_cells,
                                                  std::int64_t scatter_pay) {
    state_.is_spinning = false;
    const std::int64_t jackpot = max_jackpot(state_.bet_amount, state_.settings.combo());
    for (const Cell& c : scatter_cells) view_.render_cell(c.row, c.col, Symbol::GOLD_BALL, 1, true);

    BonusPanel p;
    p.kind = BonusPanel::Kind::trigger;
    p.title = "🏆 GRAND SLAM BONUS! 🏆";
    p.lines = {
        "YOU HIT " + std::to_string(scatter_cells.size()) + " GOLD BONUS BALLS!",
        "SCATTER PAY: " + std::to_string(scatter_pay) + " CREDITS",
        "AWARDED: " + std::to_string(bonus_spins) + " FREE GAMES",
        "",
        "• Mode: " + std::string(state_.settings.mode_name()) + " (Wild Multipliers: " + std::string(wild_desc(state_.settings.mode())) +
            ")",
        "• Free Games run at 0.5x speed without music interference!",
        "• 5-Second celebratory jingle plays on any hit of 20x bet or more!",
        "• Max 1 Multiplier Wild per reel on reels 2, 3, 4!",
        "• 2 Gold Balls in bonus awards +5 Free Games & 40 CR pay!",
        "• Maximum Jackpot: " + with_commas(jackpot) + " Credits!",
    };
    p.button_text = "PRESS TO START FREE SPINS 🏓";
    p.bonus_spins = bonus_spins;
    p.scatter_pay = scatter_pay;
    // One panel at a time: the busy rule keeps a second trigger out, this keeps the screen right
    // even so.
    if (state_.bonus_overlay) view_.destroy_bonus_panel();
    state_.bonus_overlay = p;
    view_.show_bonus_panel(p);
}

void PlayController::on_press_start() {
    if (phase() != Phase::trigger_panel) return;
    const BonusPanel p = *state_.bonus_overlay;
    state_.bonus_overlay.reset();
    view_.destroy_bonus_panel();
    state_.free_spins_left = p.bonus_spins;
    state_.accumulated_bonus_bank = p.scatter_pay;
    write_bonus_bank();
    state_.is_spinning = false;
    update_stats();
    view_.set_status("CHAMPIONSHIP BONUS ACTIVE! " + std::to_string(p.bonus_spins) + " FREE SPINS REMAINING.");
    start_spin();
}

void PlayController::show_in_window_bonus_summary() {
    state_.is_spinning = false;
    const std::int64_t total_payout = state_.accumulated_bonus_bank;
    if (total_payout > 0) {
        write_audit(0, total_payout);
        refresh_subtitle_line();
    }
    BonusPanel p;
    p.kind = BonusPanel::Kind::summary;
    p.title = "🎉 CHAMPIONSHIP COMPLETE! 🎉";
    p.lines = {"ALL FREE SPINS PLAYED!", "", "TOTAL ACCUMULATED WIN:", std::to_string(total_payout) + " CREDITS"};
    p.button_text = "COLLECT BONUS PAYOUT 💰";
    p.total_payout = total_payout;
    if (state_.bonus_overlay) view_.destroy_bonus_panel();
    state_.bonus_overlay = p;
    view_.show_bonus_panel(p);
}

void PlayController::on_collect() {
    if (phase() != Phase::summary_panel) return;
    const std::int64_t total_payout = state_.bonus_overlay->total_payout;
    state_.bonus_overlay.reset();
    view_.destroy_bonus_panel();
    state_.accumulated_bonus_bank = 0;
    write_bonus_bank();
    update_stats();
    const int duration = rollup_duration_ms(total_payout, state_.bet_amount);
    const std::int64_t start = state_.credits;
    const std::int64_t end = saturating_add(state_.credits, total_payout);
    state_.credits = end;
    view_.set_status("ROLLING OVER " + std::to_string(total_payout) + " BONUS CREDITS! (CLICK TO SKIP)");
    animate_countup(start, end, duration, total_payout, [this] { continue_game(); });
}

void PlayController::close_machine() {
    cancel_all_timers();
    if (phase() == Phase::summary_panel) {
        // Its audit out is written already: the bank goes into the balance, as the collect would.
        state_.credits = saturating_add(state_.credits, state_.bonus_overlay->total_payout);
        state_.display_credits = static_cast<double>(state_.credits);
        state_.accumulated_bonus_bank = 0;
        write_bonus_bank();
        state_.bonus_overlay.reset();
    }
    write_balance();
}

// ---- Machine settings -----------------------------------------------------------------------------

void PlayController::toggle_volatility() {
    if (!bet_and_mode_open(phase())) return;
    state_.settings.cycle_mode();
    const std::string mode(state_.settings.mode_name());
    refresh_subtitle_line();
    reel_pools_ = get_calibrated_reel_pools(state_.settings.mode());
    reset_buy_bonus_lock("MACHINE MODE SET TO " + mode + ". BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::increase_rtp() {
    if (in_motion(phase())) return;
    if (!state_.settings.step_rtp_up()) return;
    const int new_rtp = state_.settings.rtp();
    refresh_subtitle_line();
    reset_buy_bonus_lock("RTP STEPPED UP TO " + std::to_string(new_rtp) + "%. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::decrease_rtp() {
    if (in_motion(phase())) return;
    if (!state_.settings.step_rtp_down()) return;
    const int new_rtp = state_.settings.rtp();
    refresh_subtitle_line();
    reset_buy_bonus_lock("RTP STEPPED DOWN TO " + std::to_string(new_rtp) + "%. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::increase_bet() {
    if (!bet_and_mode_open(phase())) return;
    if (state_.bet_amount >= MAX_BET) return;
    state_.bet_amount += BET_STEP;
    reset_buy_bonus_lock("WAGER INCREASED TO " + std::to_string(state_.bet_amount) + " CR. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::decrease_bet() {
    if (!bet_and_mode_open(phase())) return;
    if (state_.bet_amount <= MIN_BET) return;
    state_.bet_amount -= BET_STEP;
    reset_buy_bonus_lock("WAGER DECREASED TO " + std::to_string(state_.bet_amount) + " CR. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::toggle_speed() {
    state_.settings.cycle_speed();
    refresh_top_row();
}

void PlayController::toggle_sound() {
    state_.settings.cycle_sound();
    sounds().set_level(state_.settings.sound());
    refresh_top_row();
    if (state_.settings.sound() == 0) {
        sounds().stop_audio();
        sounds().stop_spin_tune();
    }
}

void PlayController::toggle_brightness() {
    state_.settings.cycle_theme();
    refresh_top_row();
    view_.apply_theme(state_.settings.theme());
}

void PlayController::top_up_credits() {
    // The same rule that enables the button: a top-up in the middle of a spin or a roll-up would
    // be overwritten by the balance that the spin or roll-up then shows and writes.
    if (phase() != Phase::idle || state_.credits >= state_.bet_amount) return;
    state_.credits = TOP_UP_BALANCE;
    state_.display_credits = static_cast<double>(TOP_UP_BALANCE);
    write_balance();
    update_stats();
    view_.set_status("REFILLED! +5000 CREDITS BANKED.");
}

void PlayController::reset_current_combo_stats() {
    if (in_motion(phase())) return;
    const std::string mode(state_.settings.mode_name());
    const int target_rtp = state_.settings.rtp();
    const bool yes = dialogs().ask_yes_no("Reset Combo Audit", "Reset Money In / Money Out stats for " + mode + " @ " +
                                                                   std::to_string(target_rtp) + "% RTP to 0?");
    // The question box lets timers run: a free game may have started meanwhile, and an audit
    // cleared in the middle of a spin would keep only half of that spin.
    if (!yes || in_motion(phase())) return;
    reset_stats_for_combo(mode, target_rtp);
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::reset_combo, 0, get_combo_key(mode, target_rtp), 0, 0});
    refresh_subtitle_line();
    view_.set_status("STATS FOR " + mode + " @ " + std::to_string(target_rtp) + "% RTP RESET TO ZERO.");
}

void PlayController::reset_all_stats() {
    if (in_motion(phase())) return;
    const bool yes = dialogs().ask_yes_no("Reset All Stats",
                                          "Are you sure you want to RESET ALL tracking across all Modes and RTPs to 0?");
    if (!yes || in_motion(phase())) return;
    reset_all_combos();
    tell_store_status();
    view_.on_stats_written({StatsWrite::Kind::reset_all, 0, {}, 0, 0});
    refresh_subtitle_line();
    view_.set_status("ALL AUDIT TRACKING ACROSS ALL MODES AND RTPS RESET TO ZERO.");
}

}  // namespace slot
