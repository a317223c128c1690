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
#include "store/game_history.h"
#include "store/stats_store.h"

#include <chrono>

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

PlayController::PlayController(Platform platform)
    : platform_(std::move(platform)),
      game_log_([this](const GameRecord& g) { record_game(g); },
                [] {
                    return std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                        .count();
                }) {
    if (!platform_.scheduler) platform_.scheduler = std::make_shared<VirtualClock>();
    if (!platform_.grids) platform_.grids = std::make_shared<EngineGridSource>();
    if (!platform_.dialogs) platform_.dialogs = std::make_shared<SilentDialogs>();
    if (!platform_.clipboard) platform_.clipboard = std::make_shared<SilentClipboard>();
    if (!platform_.browser) platform_.browser = std::make_shared<SilentBrowser>();
    if (!platform_.sounds) platform_.sounds = std::make_shared<SystemSoundCues>();
    if (!platform_.store) platform_.store = std::make_shared<StatsStore>(INI_FILE);
    platform_.sounds->set_level(settings.sound());
}

PlayController::~PlayController() {
    for (TimerId id : live_timers_) platform_.scheduler->cancel(id);
}

WildMults PlayController::all_ones() { return ALL_ONES_MULTS; }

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
    credits = store().get_banked_balance();
    accumulated_bonus_bank = store().get_saved_bonus_bank();
    spins_without_bonus = store().get_saved_spins_without_bonus();
    bet_amount = START_BET;
    is_spinning = false;
    display_credits = static_cast<double>(credits);
    display_win = 0.0;
    countup_job.reset();
    is_rolling_up = false;
    skip_rollup_callback = nullptr;
    _just_interrupted = false;
    free_spins_left = 0;
    win_details.clear();
    win_cycle_idx = 0;
    cycle_job.reset();
    auto_spin_job.reset();
    last_grid.reset();
    last_wild_mults = all_ones();
    reel_pools = get_calibrated_reel_pools(settings.mode());
    bonus_overlay.reset();
    tell_store_status();
}

void PlayController::draw_first_grid() {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) render_cell(r, c, grids().draw_regular_symbol(), 1, false);
}

std::int64_t PlayController::calculate_bonus_cost() const {
    return bonus_price(bet_amount, settings.combo());
}

DashboardView PlayController::dashboard_view() const {
    DashboardView v;
    v.credits_text = shown_credits_text();
    v.bet_text = std::to_string(bet_amount) + " CR";
    v.win_text = rounded_text(display_win);
    v.bonus_text = std::to_string(accumulated_bonus_bank);

    // Computed on every call, whatever the state.
    const std::int64_t cost = calculate_bonus_cost();
    // A bonus panel on the screen counts as busy: its bonus is still to be played or paid.
    const bool panel = bonus_overlay.has_value();
    const bool idle = free_spins_left == 0 && !is_spinning && !is_rolling_up && !panel;
    if (!idle) {
        v.buy_bonus_enabled = false;  // keeps its last text and colours
    } else if (spins_without_bonus < BUY_BONUS_LOCK_SPINS) {
        v.buy_bonus_look = ButtonLook{"LOCKED (" + std::to_string(BUY_BONUS_LOCK_SPINS - spins_without_bonus) + ")",
                                      "#212121", "#757575"};
        v.buy_bonus_enabled = false;
    } else if (credits < cost) {
        v.buy_bonus_look = ButtonLook{"NEED " + with_commas(cost) + " CR", "#37474F", "#FF8A80"};
        v.buy_bonus_enabled = false;
    } else {
        v.buy_bonus_look = ButtonLook{"BUY BONUS\n(" + with_commas(cost) + " CR)", "#E65100", "#FFFFFF"};
        v.buy_bonus_enabled = true;
    }

    if (is_rolling_up) {
        v.spin_text = "SKIP / CLAIM ⏩";
        v.spin_background = "#FFA000";
        v.spin_enabled = true;
        v.bet_dec_enabled = false;
        v.bet_inc_enabled = false;
    } else if (free_spins_left > 0) {
        const std::string n = std::to_string(free_spins_left);
        v.mode_look = LabelLook{"FREE (" + n + ")", "#FFD700"};
        v.spin_text = "FREE SPIN (" + n + ")";
        v.spin_background = "#FFD700";
        v.spin_enabled = !is_spinning;
        v.bet_dec_enabled = false;
        v.bet_inc_enabled = false;
    } else {
        v.mode_look = LabelLook{"BASE GAME", "#40C4FF"};
        v.spin_text = "SPIN (" + std::to_string(bet_amount) + " CR)";
        v.spin_background = "#00E676";
        v.spin_enabled = !is_spinning && !panel;
        if (!is_spinning) {
            v.bet_dec_enabled = bet_amount > MIN_BET;
            v.bet_inc_enabled = bet_amount < MAX_BET;
        }
    }

    if (autoplay_.running()) {
        v.spin_text = autoplay_.button_text();
        v.spin_enabled = true;
    }

    if (credits < bet_amount && idle) {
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
    if (std::fabs(display_credits) < static_cast<double>(EXACT_DOUBLE_LIMIT)) return rounded_text(display_credits);
    if (is_rolling_up && rollup_shown_credits_) return integer_text(*rollup_shown_credits_);
    return integer_text(credits);
}

void PlayController::update_stats() { show_dashboard(dashboard_view()); }

std::string PlayController::subtitle_text() const {
    const std::string_view mode = settings.mode_name();
    const int target_rtp = settings.rtp();
    const ComboStats s = store().get_stats_for_combo(mode, target_rtp);
    return "1024 WAYS • " + std::string(mode) + " MODE (" + std::to_string(target_rtp) + "% TARGET) [IN: " +
           with_commas(s.money_in) + " | OUT: " + with_commas(s.money_out) + " | RTP: " + fixed2(s.actual_rtp) + "%]";
}

void PlayController::refresh_subtitle_line() { show_subtitle(subtitle_text()); }

void PlayController::handle_background_click() {
    if (!is_rolling_up) return;
    _just_interrupted = true;
    interrupt_rollup();
}

void PlayController::interrupt_rollup() {
    if (!is_rolling_up || !skip_rollup_callback) return;
    // A copy: the skip action clears the field while it runs.
    auto skip = skip_rollup_callback;
    skip();
}

// ---- Stats writes ---------------------------------------------------------------------------------

void PlayController::tell_store_status() {
    const StoreStatus& status = store().store_status();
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
    store().set_saved_spins_without_bonus(spins_without_bonus);
    tell_store_status();
    on_stats_written({StatsWrite::Kind::lock_counter, spins_without_bonus, {}, 0, 0});
}

void PlayController::write_balance() {
    store().set_banked_balance(credits);
    tell_store_status();
    on_stats_written({StatsWrite::Kind::balance, credits, {}, 0, 0});
}

void PlayController::write_bonus_bank() {
    store().set_saved_bonus_bank(accumulated_bonus_bank);
    tell_store_status();
    on_stats_written({StatsWrite::Kind::bonus_bank, accumulated_bonus_bank, {}, 0, 0});
}

void PlayController::write_audit(std::int64_t delta_in, std::int64_t delta_out) {
    const std::string_view mode = settings.mode_name();
    const int rtp = settings.rtp();
    store().add_stats_for_combo(mode, rtp, delta_in, delta_out);
    tell_store_status();
    on_stats_written({StatsWrite::Kind::audit, 0, get_combo_key(mode, rtp), delta_in, delta_out});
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
    is_rolling_up = true;
    set_control_enabled(Control::btn_topup, false);
    set_control_enabled(Control::btn_bet_dec, false);
    set_control_enabled(Control::btn_bet_inc, false);
    set_control_enabled(Control::btn_buy_bonus, false);
    update_stats();
    sounds().win_tally(tally_tier(win_amount, bet_amount), duration_ms);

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
    skip_rollup_callback = [this, r] { interrupt(r); };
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
    display_credits = r->current;
    double fraction = 1.0;
    if (r->end_val != r->start_val) {
        fraction = r->exact ? (r->current - static_cast<double>(r->start_val)) /
                                  static_cast<double>(r->end_val - r->start_val)
                            : r->progressed / r->span;
        fraction = std::clamp(fraction, 0.0, 1.0);
    }
    display_win = static_cast<double>(r->win_amount) * fraction;
    if (!r->exact) {
        const std::int64_t shown = saturating_add(r->start_val, round_half_even(r->progressed));
        rollup_shown_credits_ = r->increment > 0 ? std::min(shown, r->end_val) : std::max(shown, r->end_val);
    }
    update_stats();
    countup_job = schedule_timer(ROLLUP_TICK_MS, [this, r] { step_tick(r); });
}

void PlayController::interrupt(const std::shared_ptr<RollUp>& r) {
    if (r->ended) return;
    r->ended = true;
    sounds().stop_audio();
    cancel_timer(countup_job);
    finalize_rollup(r->end_val, r->win_amount, r->on_complete);
}

void PlayController::finalize_rollup(std::int64_t final_val, std::int64_t target_win,
                                     const std::function<void()>& on_complete) {
    sounds().stop_audio();
    display_credits = static_cast<double>(final_val);
    display_win = static_cast<double>(target_win);
    is_rolling_up = false;
    rollup_shown_credits_.reset();
    // The action may be the one running this very call: keep what it needs before dropping it.
    const std::function<void()> complete = on_complete;
    skip_rollup_callback = nullptr;
    {
        StepSave save(*this);
        write_balance();
        drop_resume();
    }
    update_stats();
    if (complete) complete();
}

// ---- Spin cycle -----------------------------------------------------------------------------------

int PlayController::frame_interval_ms() const {
    const int ms = settings.speed_profile().frame_ms;
    return free_spins_left > 0 ? ms * 2 : ms;
}

int PlayController::highlight_step_ms() const {
    const int ms = settings.speed_profile().line_ms;
    return free_spins_left > 0 ? ms * 2 : ms;
}

int PlayController::auto_start_delay_ms() const {
    const int ms = settings.speed_profile().auto_delay;
    return free_spins_left > 0 ? ms * 2 : ms;
}

void PlayController::on_spin_button_clicked() {
    if (stop_autoplay_by_player()) return;
    if (is_rolling_up) {
        _just_interrupted = true;
        interrupt_rollup();
        return;
    }
    if (_just_interrupted) {
        _just_interrupted = false;
        return;
    }
    start_spin();
}

void PlayController::start_spin() {
    if (is_spinning || is_rolling_up || bonus_overlay) return;
    sounds().stop_audio();
    cancel_timer(cycle_job);
    cancel_timer(auto_spin_job);

    if (free_spins_left == 0 && credits < bet_amount) {
        set_status("OUT OF CREDITS! PRESS 'TOP UP' TO REFILL.");
        update_stats();
        return;
    }
    // The bet, the counters and the drawn grid reach the file in one save: a kill can never
    // keep the bet without its spin.
    StepSave save(*this);
    if (free_spins_left == 0) {
        game_log_.paid_spin_started(settings.combo(), bet_amount);
        credits -= bet_amount;
        display_credits = static_cast<double>(credits);
        spins_without_bonus = saturating_add(spins_without_bonus, 1);
        write_lock_counter();
        write_balance();
        write_audit(bet_amount, 0);
        refresh_subtitle_line();
    }

    display_win = 0.0;
    is_spinning = true;
    update_stats();

    const bool is_bonus = free_spins_left > 0;
    const Outcome drawn = grids().draw_outcome(reel_pools, is_bonus, settings.combo());
    ResumeRecord rec;
    rec.kind = is_bonus ? ResumeRecord::Kind::free_games : ResumeRecord::Kind::spin;
    rec.free_games = free_spins_left;
    rec.drawn = drawn;
    keep_resume(rec);
    const EvalResult eval =
        evaluate_1024_ways_core(drawn.grid, drawn.wild_mults, is_bonus, settings.combo(), bet_amount, true);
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

    last_grid = drawn.grid;
    last_wild_mults = drawn.wild_mults;
    win_details = eval.win_groups;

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
        const int needed = free_spins_left > 0 ? 2 : 3;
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
                render_cell(r, c, grids().draw_regular_symbol(), 1, false);
            } else {
                const auto ur = static_cast<std::size_t>(r), uc = static_cast<std::size_t>(c);
                const Symbol sym = outcome->grid[ur][uc];
                render_cell(r, c, sym, std::max(1, outcome->wild_mults[ur][uc]), sym == Symbol::GOLD_BALL);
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
            render_cell(r, c, sym, std::max(1, mults[ur][uc]), highlight_scatters && sym == Symbol::GOLD_BALL);
        }
}

void PlayController::finish_spin(const SpinOutcome& o) {
    draw_grid(o.grid, o.wild_mults, o.bonus_spins > 0);

    if (o.bonus_spins > 0 && free_spins_left == 0) {
        // A base spin (natural or bought) triggers: its line wins are dropped, its scatter pay
        // becomes the bonus bank at the start action.
        {
            StepSave save(*this);
            reset_buy_bonus_lock();
            ResumeRecord rec;
            rec.kind = ResumeRecord::Kind::trigger;
            rec.free_games = o.bonus_spins;
            rec.amount = o.scatter_pay;
            rec.drawn = Outcome{o.grid, o.wild_mults};
            keep_resume(rec);
        }
        game_log_.spin_settled(screen_of_outcome(o), true, credits);
        show_autoplay_stop(autoplay_.after_spin(0, credits, true, bet_amount));
        set_status("🏆 " + std::to_string(o.scatter_cnt) + " GOLD BALLS HIT! BONUS TRIGGERED! (+" +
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

    if (free_spins_left > 0) {
        accumulated_bonus_bank = saturating_add(accumulated_bonus_bank, o.win);
        {
            StepSave save(*this);
            write_bonus_bank();
            // What is left once this game is counted: a retrigger adds its award and keeps the
            // game just played, otherwise that game is done.
            ResumeRecord rec;
            rec.kind = ResumeRecord::Kind::free_games;
            rec.free_games = o.bonus_spins > 0 ? free_spins_left + o.bonus_spins : free_spins_left - 1;
            keep_resume(rec);
        }
        game_log_.free_game_settled(screen_of_outcome(o));
        display_win = static_cast<double>(o.win);
        update_stats();
        if (o.win >= static_cast<std::int64_t>(BIG_HIT_BETS) * bet_amount) {
            sounds().bonus_20x_jingle();
            set_status("🌟 20x+ BIG HIT! " + std::to_string(o.win) + " CR (" + std::to_string(o.win / bet_amount) +
                       "x STAKE) BANKED!");
            schedule_timer(BIG_HIT_WAIT_MS, post);
        } else {
            set_status(o.win > 0 ? "FREE SPIN WIN: +" + std::to_string(o.win) + " CR (BANKED)"
                                 : std::string("FREE SPIN: NO WIN."));
            post();
        }
        return;
    }

    if (o.win > 0) {
        {
            // The win is in the audit and, until the roll-up writes the balance, in the record.
            StepSave save(*this);
            write_audit(0, o.win);
            ResumeRecord rec;
            rec.kind = ResumeRecord::Kind::win;
            rec.amount = o.win;
            keep_resume(rec);
        }
        game_log_.spin_settled(screen_of_outcome(o), false, saturating_add(credits, o.win));
        refresh_subtitle_line();
        const int duration = rollup_duration_ms(o.win, bet_amount);
        const bool massive = o.win >= static_cast<std::int64_t>(MASSIVE_WIN_BETS) * bet_amount;
        set_status(massive ? "🌟 MASSIVE WIN! " + std::to_string(o.win) +
                                 " CREDITS! (CLICK ANYWHERE OR 'SPIN' TO CLAIM)"
                           : "WIN: " + std::to_string(o.win) + " CREDITS!");
        const std::int64_t start = credits;
        const std::int64_t end = saturating_add(credits, o.win);
        credits = end;
        animate_countup(start, end, duration, o.win, post);
        return;
    }

    drop_resume();
    game_log_.spin_settled(screen_of_outcome(o), false, credits);
    display_win = 0.0;
    update_stats();
    set_status("NO WIN. SERVE AGAIN!");
    post();
}

void PlayController::post_win_processing(int bonus_spins, int scatter_cnt, std::int64_t scatter_pay) {
    if (bonus_spins > 0 && free_spins_left > 0) {
        // The free game just played is not subtracted: the award comes on top of it.
        free_spins_left += bonus_spins;
        sounds().bell_trigger();
        set_status("🔔 RETRIGGER! " + std::to_string(scatter_cnt) + " GOLD BALLS: +" + std::to_string(bonus_spins) +
                   " FREE GAMES & +" + std::to_string(scatter_pay) + " CR SCATTER PAY!");
        update_stats();
        schedule_timer(RETRIGGER_WAIT_MS, [this] { continue_game(); });
        return;
    }
    if (free_spins_left > 0) {
        free_spins_left -= 1;
        if (free_spins_left == 0) {
            show_in_window_bonus_summary();
            return;
        }
    } else if (autoplay_.running()) {
        show_autoplay_stop(autoplay_.after_spin(display_win > 0 ? round_half_even(display_win) : 0, credits, false,
                                                bet_amount));
    }
    continue_game();
}

void PlayController::continue_game() {
    is_spinning = false;
    update_stats();
    if (!win_details.empty()) {
        win_cycle_idx = 0;
        cycle_win_highlights();
    } else if (free_spins_left > 0 || autoplay_.running()) {
        cancel_timer(auto_spin_job);  // never two automatic starts pending
        auto_spin_job = schedule_timer(auto_start_delay_ms(), [this] { start_spin(); });
    }
}

void PlayController::cycle_win_highlights() {
    // A step that finds a spin, a roll-up or a panel ends the cycle.
    if (is_spinning || is_rolling_up || bonus_overlay) return;
    const int line_ms = highlight_step_ms();
    const int auto_ms = auto_start_delay_ms();
    if (last_grid) draw_grid(*last_grid, last_wild_mults, false);
    if (win_details.empty()) return;

    if (win_cycle_idx < 0 || win_cycle_idx >= static_cast<int>(win_details.size())) win_cycle_idx = 0;
    const WinGroup& g = win_details[static_cast<std::size_t>(win_cycle_idx)];
    if (last_grid) {
        for (const Cell& cell : g.cells) {
            const auto ur = static_cast<std::size_t>(cell.row), uc = static_cast<std::size_t>(cell.col);
            render_cell(cell.row, cell.col, (*last_grid)[ur][uc], std::max(1, last_wild_mults[ur][uc]), true);
        }
    }
    std::string text = "LINE WIN: " + std::string(symbol_title(g.symbol)) + " (" + std::to_string(g.length) +
                       "-in-a-row) × " + std::to_string(g.ways) + " Ways";
    if (g.wild_mult > 1) text += " [Wild " + std::to_string(g.wild_mult) + "x]";
    text += " = " + std::to_string(round_half_even(g.subtotal)) + " CR";
    set_status(text);

    const int next = (win_cycle_idx + 1) % static_cast<int>(win_details.size());
    const bool pass_complete = next == 0;
    win_cycle_idx = next;
    if ((free_spins_left > 0 || autoplay_.running()) && pass_complete) {
        cancel_timer(auto_spin_job);
        auto_spin_job = schedule_timer(auto_ms, [this] { start_spin(); });
    } else {
        cancel_timer(cycle_job);
        cycle_job = schedule_timer(line_ms, [this] { cycle_win_highlights(); });
    }
}

// ---- Bonus feature --------------------------------------------------------------------------------

void PlayController::reset_buy_bonus_lock(const std::string& reason_msg) {
    spins_without_bonus = 0;
    write_lock_counter();
    update_stats();
    if (!reason_msg.empty()) set_status(reason_msg);
}

void PlayController::buy_bonus_feature() {
    if (is_spinning || is_rolling_up || free_spins_left > 0 || bonus_overlay) return;
    const std::int64_t cost = calculate_bonus_cost();
    if (credits < cost) {
        set_status("INSUFFICIENT CREDITS TO BUY BONUS! NEED " + with_commas(cost) + " CR.");
        return;
    }
    // The price, the lock and the forced spin reach the file in one save.
    StepSave save(*this);
    game_log_.bonus_bought(settings.combo(), bet_amount, cost);
    credits -= cost;
    display_credits = static_cast<double>(credits);
    write_balance();
    write_audit(cost, 0);
    refresh_subtitle_line();
    reset_buy_bonus_lock();
    set_status("BONUS PURCHASED FOR " + with_commas(cost) + " CR! PREPARING FREE SPINS...");

    Outcome drawn = grids().draw_outcome(reel_pools, false, settings.combo());
    // Three forced scatters; a wild drawn there is replaced, its multiplier entry left as drawn.
    for (const Cell& c : BOUGHT_BONUS_SCATTERS)
        drawn.grid[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)] = Symbol::GOLD_BALL;
    ResumeRecord rec;
    rec.kind = ResumeRecord::Kind::spin;
    rec.bought = true;
    rec.drawn = drawn;
    keep_resume(rec);
    const EvalResult eval =
        evaluate_1024_ways_core(drawn.grid, drawn.wild_mults, false, settings.combo(), bet_amount, true);
    is_spinning = true;
    update_stats();
    begin_reels(drawn, eval, false);
}

void PlayController::show_in_window_bonus_trigger(int bonus_spins, const std::vector<Cell>& scatter_cells,
                                                  std::int64_t scatter_pay) {
    is_spinning = false;
    const std::int64_t jackpot = max_jackpot(bet_amount, settings.combo());
    for (const Cell& c : scatter_cells) render_cell(c.row, c.col, Symbol::GOLD_BALL, 1, true);

    BonusPanel p;
    p.kind = BonusPanel::Kind::trigger;
    p.title = "🏆 GRAND SLAM BONUS! 🏆";
    p.lines = {
        "YOU HIT " + std::to_string(scatter_cells.size()) + " GOLD BONUS BALLS!",
        "SCATTER PAY: " + std::to_string(scatter_pay) + " CREDITS",
        "AWARDED: " + std::to_string(bonus_spins) + " FREE GAMES",
        "",
        "• Mode: " + std::string(settings.mode_name()) + " (Wild Multipliers: " + std::string(wild_desc(settings.mode())) +
            ")",
        "• Free Games run at 0.5x speed without music interference!",
        "• 5-Second celebratory jingle plays on any hit of 20x bet or more!",
        "• Max 1 Multiplier Wild per reel on reels 2, 3, 4!",
        "• 2 Gold Balls in bonus awards +5 Free Games & 40 CR pay!",
        "• Maximum Jackpot: " + with_commas(jackpot) + " Credits!",
    };
    p.button_text = "PRESS TO START FREE SPINS 🏓";
    show_autoplay_stop(autoplay_.at_trigger_panel());
    p.bonus_spins = bonus_spins;
    p.scatter_pay = scatter_pay;
    // One panel at a time: the busy rule keeps a second trigger out, this keeps the screen right
    // even so.
    if (bonus_overlay) destroy_bonus_panel();
    bonus_overlay = p;
    show_bonus_panel(p);
}

void PlayController::on_press_start() {
    if (!panel_shown(BonusPanel::Kind::trigger) || is_spinning || is_rolling_up) return;
    const BonusPanel p = *bonus_overlay;
    bonus_overlay.reset();
    destroy_bonus_panel();
    free_spins_left = p.bonus_spins;
    accumulated_bonus_bank = p.scatter_pay;
    // The bank and the first free game's grid reach the file together.
    StepSave save(*this);
    write_bonus_bank();
    is_spinning = false;
    update_stats();
    set_status("CHAMPIONSHIP BONUS ACTIVE! " + std::to_string(p.bonus_spins) + " FREE SPINS REMAINING.");
    start_spin();
}

void PlayController::show_in_window_bonus_summary() {
    is_spinning = false;
    const std::int64_t total_payout = accumulated_bonus_bank;
    {
        StepSave save(*this);
        if (total_payout > 0) write_audit(0, total_payout);
        ResumeRecord rec;
        rec.kind = ResumeRecord::Kind::summary;
        rec.amount = total_payout;
        keep_resume(rec);
    }
    if (total_payout > 0) refresh_subtitle_line();
    BonusPanel p;
    p.kind = BonusPanel::Kind::summary;
    p.title = "🎉 CHAMPIONSHIP COMPLETE! 🎉";
    p.lines = {"ALL FREE SPINS PLAYED!", "", "TOTAL ACCUMULATED WIN:", std::to_string(total_payout) + " CREDITS"};
    p.button_text = "COLLECT BONUS PAYOUT 💰";
    p.total_payout = total_payout;
    if (bonus_overlay) destroy_bonus_panel();
    bonus_overlay = p;
    show_bonus_panel(p);
}

void PlayController::on_collect() {
    if (!panel_shown(BonusPanel::Kind::summary) || is_spinning || is_rolling_up) return;
    const std::int64_t total_payout = bonus_overlay->total_payout;
    bonus_overlay.reset();
    destroy_bonus_panel();
    accumulated_bonus_bank = 0;
    {
        StepSave save(*this);
        write_bonus_bank();
        ResumeRecord rec;
        rec.kind = ResumeRecord::Kind::win;
        rec.amount = total_payout;
        rec.bonus = true;
        if (total_payout > 0) keep_resume(rec);
        else drop_resume();
    }
    game_log_.bonus_collected(total_payout, saturating_add(credits, total_payout));
    update_stats();
    const int duration = rollup_duration_ms(total_payout, bet_amount);
    const std::int64_t start = credits;
    const std::int64_t end = saturating_add(credits, total_payout);
    credits = end;
    set_status("ROLLING OVER " + std::to_string(total_payout) + " BONUS CREDITS! (CLICK TO SKIP)");
    animate_countup(start, end, duration, total_payout, [this] { continue_game(); });
}

void PlayController::close_machine() {
    cancel_all_timers();
    autoplay_.stop_by_player();
    StepSave save(*this);
    if (panel_shown(BonusPanel::Kind::summary)) {
        // Its audit out is written already: the bank goes into the balance, as the collect would.
        const std::int64_t total = bonus_overlay->total_payout;
        credits = saturating_add(credits, total);
        display_credits = static_cast<double>(credits);
        accumulated_bonus_bank = 0;
        write_bonus_bank();
        bonus_overlay.reset();
        drop_resume();
        game_log_.bonus_collected(total, credits);
    } else if (is_rolling_up) {
        // The balance written below holds the whole win: nothing is left to pay at the next start.
        drop_resume();
    }
    write_balance();
}

// ---- Machine settings -----------------------------------------------------------------------------

void PlayController::toggle_volatility() {
    if (is_spinning || is_rolling_up || free_spins_left > 0) return;
    settings.cycle_mode();
    const std::string mode(settings.mode_name());
    set_control_text(Control::btn_volatility, mode_button_text(settings.mode()));
    refresh_subtitle_line();
    reel_pools = get_calibrated_reel_pools(settings.mode());
    reset_buy_bonus_lock("MACHINE MODE SET TO " + mode + ". BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::increase_rtp() {
    if (is_spinning || is_rolling_up) return;
    if (!settings.step_rtp_up()) return;
    const int new_rtp = settings.rtp();
    set_control_text(Control::lbl_rtp_display, rtp_display_text(settings.rtp_index()));
    refresh_subtitle_line();
    reset_buy_bonus_lock("RTP STEPPED UP TO " + std::to_string(new_rtp) + "%. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::decrease_rtp() {
    if (is_spinning || is_rolling_up) return;
    if (!settings.step_rtp_down()) return;
    const int new_rtp = settings.rtp();
    set_control_text(Control::lbl_rtp_display, rtp_display_text(settings.rtp_index()));
    refresh_subtitle_line();
    reset_buy_bonus_lock("RTP STEPPED DOWN TO " + std::to_string(new_rtp) + "%. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::increase_bet() {
    if (is_spinning || is_rolling_up || free_spins_left > 0) return;
    if (bet_amount >= MAX_BET) return;
    bet_amount += BET_STEP;
    reset_buy_bonus_lock("WAGER INCREASED TO " + std::to_string(bet_amount) + " CR. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::decrease_bet() {
    if (is_spinning || is_rolling_up || free_spins_left > 0) return;
    if (bet_amount <= MIN_BET) return;
    bet_amount -= BET_STEP;
    reset_buy_bonus_lock("WAGER DECREASED TO " + std::to_string(bet_amount) + " CR. BUY BONUS RESET TO 80 SPINS.");
}

void PlayController::toggle_speed() {
    settings.cycle_speed();
    set_control_text(Control::btn_speed, speed_button_text(settings.speed()));
}

void PlayController::toggle_sound() {
    settings.cycle_sound();
    sounds().set_level(settings.sound());
    set_control_text(Control::btn_sound, sound_button_text(settings.sound()));
    if (settings.sound() == 0) {
        sounds().stop_audio();
        sounds().stop_spin_tune();
    }
}

void PlayController::toggle_brightness() {
    settings.cycle_theme();
    set_control_text(Control::btn_bright, bright_button_text(settings.theme()));
    apply_theme();
}

void PlayController::top_up_credits() {
    // The same rule that enables the button: a top-up in the middle of a spin or a roll-up would
    // be overwritten by the balance that the spin or roll-up then shows and writes.
    if (credits >= bet_amount || free_spins_left > 0 || is_spinning || is_rolling_up || bonus_overlay) return;
    credits = TOP_UP_BALANCE;
    display_credits = static_cast<double>(TOP_UP_BALANCE);
    write_balance();
    update_stats();
    set_status("REFILLED! +5000 CREDITS BANKED.");
}

void PlayController::reset_current_combo_stats() {
    if (is_spinning || is_rolling_up) return;
    const std::string mode(settings.mode_name());
    const int target_rtp = settings.rtp();
    const bool yes = dialogs().ask_yes_no("Reset Combo Audit", "Reset Money In / Money Out stats for " + mode + " @ " +
                                                                   std::to_string(target_rtp) + "% RTP to 0?");
    // The question box lets timers run: a free game may have started meanwhile, and an audit
    // cleared in the middle of a spin would keep only half of that spin.
    if (!yes || is_spinning || is_rolling_up) return;
    store().reset_stats_for_combo(mode, target_rtp);
    tell_store_status();
    on_stats_written({StatsWrite::Kind::reset_combo, 0, get_combo_key(mode, target_rtp), 0, 0});
    refresh_subtitle_line();
    set_status("STATS FOR " + mode + " @ " + std::to_string(target_rtp) + "% RTP RESET TO ZERO.");
}

void PlayController::reset_all_stats() {
    if (is_spinning || is_rolling_up) return;
    const bool yes = dialogs().ask_yes_no("Reset All Stats",
                                          "Are you sure you want to RESET ALL tracking across all Modes and RTPs to 0?");
    if (!yes || is_spinning || is_rolling_up) return;
    store().reset_all_combos();
    tell_store_status();
    on_stats_written({StatsWrite::Kind::reset_all, 0, {}, 0, 0});
    refresh_subtitle_line();
    set_status("ALL AUDIT TRACKING ACROSS ALL MODES AND RTPS RESET TO ZERO.");
}

}  // namespace slot
