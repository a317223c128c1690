#include "sim/tallied_run.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>

#include "engine/draw_rules.h"
#include "engine/pricing.h"
#include "engine/reels.h"
#include "engine/symbols.h"
#include "engine/ways.h"

namespace slot {

namespace {

// Counts the grids of a tallied run into its ParTally as they are played: the full evaluation
// (win groups) only for grids that pay, which most free games and about two base grids in three do.
class ParRecorder {
public:
    ParRecorder(const GameDefinition& game, ParTally& t, Combo combo) : game_(game), t_(t), combo_(combo) {}

    void grid(const Outcome& o, const WaysTotal& w, bool is_bonus) {
        const double bets = w.total_payout / SIM_BET;
        const auto scatters = static_cast<std::size_t>(std::min(w.scatter_count, COLS));
        if (!is_bonus) {
            close_bonus();
            ++t_.grid_buckets[win_bucket(bets)];
            t_.grid_max_bets = std::max(t_.grid_max_bets, bets);
            ++t_.base_scatters[scatters];
            in_bonus_ = w.awarded_spins > 0;
        } else {
            ++t_.free_games;
            ++t_.free_scatters[scatters];
            t_.retriggers += w.awarded_spins > 0 ? 1 : 0;
            ++bonus_games_;
            bonus_pay_ += bets;
        }
        if (w.total_payout > 0.0) lines(o, is_bonus);
    }

    // The last spin's bonus, once the combo is over.
    void finish() { close_bonus(); }

private:
    void lines(const Outcome& o, bool is_bonus) {
        const EvalResult e = evaluate_1024_ways_core(game_, o.grid, o.wild_mults, is_bonus, combo_, SIM_BET, false);
        if (!is_bonus) {
            const double scatter = e.scatter_pay / SIM_BET, lines = (e.total_payout - e.scatter_pay) / SIM_BET;
            t_.base_lines += lines;
            t_.base_lines_sq += lines * lines;
            t_.base_scatter += scatter;
            t_.base_scatter_sq += scatter * scatter;
        }
        for (const WinGroup& g : e.win_groups) {
            const auto s = static_cast<std::size_t>(index_of(g.symbol));
            const auto len = static_cast<std::size_t>(g.length);
            const double pay = g.subtotal / SIM_BET;
            ParTally::Run& run = t_.runs[s][len];
            // The group's multiplier had every wild counted 1: the number of wilds of each reel of the run.
            std::int64_t plain = 1;
            bool wild = false;
            for (int c = 0; c < g.length; ++c) {
                int wilds = 0;
                for (const auto& row : o.grid) wilds += row[static_cast<std::size_t>(c)] == Symbol::WILD ? 1 : 0;
                if (wilds > 0) {
                    plain *= wilds;
                    wild = true;
                }
            }
            if (!is_bonus) {
                ++run.hits;
                run.pay += pay;
                run.pay_sq += pay * pay;
                if (wild) {
                    run.wild_pay += pay;
                    run.wild_pay_sq += pay * pay;
                }
            } else {
                ++run.free_hits;
                if (bonus_pay_by_run_[s][len] == 0.0 && bonus_plain_by_run_[s][len] == 0.0) touched_.push_back({s, len});
                bonus_pay_by_run_[s][len] += pay;
                bonus_plain_by_run_[s][len] += pay * static_cast<double>(plain) / static_cast<double>(g.wild_mult);
            }
        }
    }

    void close_bonus() {
        if (!in_bonus_) return;
        in_bonus_ = false;
        ++t_.bonuses;
        const double x = bonus_pay_;
        t_.bonus_power_sums[0] += x;
        t_.bonus_power_sums[1] += x * x;
        t_.bonus_power_sums[2] += x * x * x;
        t_.bonus_power_sums[3] += x * x * x * x;
        const auto games = static_cast<std::size_t>(bonus_games_);
        if (t_.games_played.size() <= games) t_.games_played.resize(games + 1, 0);
        ++t_.games_played[games];
        for (const auto& [s, len] : touched_) {
            ParTally::Run& run = t_.runs[s][len];
            const double pay = bonus_pay_by_run_[s][len], plain = bonus_plain_by_run_[s][len];
            run.free_pay += pay;
            run.free_pay_sq += pay * pay;
            run.free_plain_pay += plain;
            run.free_plain_pay_sq += plain * plain;
            bonus_pay_by_run_[s][len] = 0.0;
            bonus_plain_by_run_[s][len] = 0.0;
        }
        touched_.clear();
        bonus_pay_ = 0.0;
        bonus_games_ = 0;
    }

    const GameDefinition& game_;
    ParTally& t_;
    Combo combo_;
    bool in_bonus_ = false;
    double bonus_pay_ = 0.0;
    std::int64_t bonus_games_ = 0;
    std::array<std::array<double, COLS + 1>, REGULAR_COUNT> bonus_pay_by_run_{}, bonus_plain_by_run_{};
    std::vector<std::pair<std::size_t, std::size_t>> touched_;
};

// How many base spins a tallied run gathers before it folds their returns into the tally: few
// enough for the returns to stay in the first-level cache; a divisor of SIM_STOP_CHECK_SPINS.
constexpr std::int64_t TALLY_CHUNK_SPINS = 512;
static_assert(SIM_STOP_CHECK_SPINS % TALLY_CHUNK_SPINS == 0);

// sim_play_combo with every base spin tallied into `t` as well. The spins are played in chunks
// that end at every checkpoint of the path, so that the loop over the spins tests nothing but its
// count; the returns of a chunk (without its zeros) are folded into the tally in one go, where
// the sums stay in registers instead of going to memory around every spin's calls.
template <class PlayFn, class StopFn, class FinishFn>
std::optional<double> tally_combo(std::int64_t spins, PlayFn&& play, StopFn&& should_stop, SpinTally& t, FinishFn&& finish) {
    const std::vector<std::int64_t> marks = sim_checkpoints(spins);
    std::array<double, TALLY_CHUNK_SPINS> returns;
    double coin_out = 0.0;
    std::int64_t done = 0;
    for (const std::int64_t mark : marks) {
        while (done < mark) {
            if (done % SIM_STOP_CHECK_SPINS == 0 && should_stop()) return std::nullopt;
            const std::int64_t end = std::min(mark, done - done % TALLY_CHUNK_SPINS + TALLY_CHUNK_SPINS);
            double* next = returns.data();
            std::int64_t triggers = 0;
            sim_play_spins(end - done, play, coin_out, [&](double spin_total, bool triggered) {
                // Kept only when above 0, without a branch. A return adds pays of 0 or more to +0,
                // so it is never negative nor -0, and above 0 just when its bits are not all 0.
                *next = spin_total;
                next += std::bit_cast<std::uint64_t>(spin_total) != 0 ? 1 : 0;
                triggers += triggered ? 1 : 0;
            });
            t.add_spins(end - done, std::span<const double>(returns.data(), next), SIM_BET);
            t.triggers += triggers;
            done = end;
        }
        t.path.emplace_back(done, coin_out);
    }
    finish();
    return coin_out;
}

// `count` bought bonuses as the game plays them (see BoughtTally), from the combo's stream: its
// base grid drawn and seeded, its free games played by the combo's machine; coin out, or nothing
// when should_stop() said so (asked every SIM_STOP_CHECK_SPINS bonuses).
std::optional<double> play_bought(std::int64_t count, SimComboPlay& c, BoughtTally& t) {
    double coin_out = 0.0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (i % SIM_STOP_CHECK_SPINS == 0 && c.should_stop()) return std::nullopt;
        Outcome o = c.draw(false);
        for (const Cell& cell : BOUGHT_BONUS_SCATTERS)
            o.grid[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.col)] = Symbol::GOLD_BALL;
        const EvalResult seeded = evaluate_1024_ways_core(c.game(), o.grid, o.wild_mults, false, c.combo(), SIM_BET, false);
        double bank = seeded.scatter_pay;  // the line wins of the seeded grid are not paid
        std::int64_t left = seeded.awarded_spins, games = 0;
        while (left > 0) {
            const WaysTotal w = c.play(true);
        bank += w.total_payout;
            ++games;
            if (w.awarded_spins > 0) left += w.awarded_spins;  // a retriggering game is not counted down
            else --left;
        }
        coin_out += bank;
        const double x = bank / SIM_BET;
        t.power_sums[0] += x;
        t.power_sums[1] += x * x;
        t.power_sums[2] += x * x * x;
        t.power_sums[3] += x * x * x * x;
        t.max_bets = std::max(t.max_bets, x);
        const auto g = static_cast<std::size_t>(games);
        if (t.games_played.size() <= g) t.games_played.resize(g + 1, 0);
        ++t.games_played[g];
        ++t.bonuses;
    }
    return coin_out;
}

// Seeded runs of bought bonuses take the streams after those of the 36 combos' base spins.
constexpr int BOUGHT_STREAM_OFFSET = SIM_COMBO_COUNT;

}  // namespace

void run_tallied_simulation(std::int64_t spins, const SimProgressFn& progress_cb, const SimTalliedFn& result_cb,
                            const std::atomic<bool>& stop, const SimOptions& options) {
    std::vector<std::optional<TalliedComboResult>> results(SIM_COMBO_COUNT);
    run_sim_combos(
        spins, progress_cb,
        [&](std::size_t k, SimComboPlay& c) {
            TalliedComboResult& r = results[k].emplace();
            ParRecorder recorder(c.game(), r.par, c.combo());
            const auto play_counted = [&](bool is_bonus) {
                const Outcome o = c.draw(is_bonus);
                const WaysTotal w = c.pay(o, is_bonus);
                recorder.grid(o, w, is_bonus);
                return w;
            };
            const std::optional<double> coin_out =
                tally_combo(spins, play_counted, [&] { return c.should_stop(); }, r.tally, [&] { recorder.finish(); });
            if (!coin_out) return false;
            r.result = c.finish(spins, spins * SIM_BET, *coin_out);
            return true;
        },
        [&](std::size_t k) {
            result_cb(*results[k]);
            results[k].reset();
        },
        stop, options, 0);
}

void run_bought_simulation(std::int64_t bonuses, const SimProgressFn& progress_cb, const SimBoughtFn& result_cb,
                           const std::atomic<bool>& stop, const SimOptions& options) {
    if (bonuses > SIM_MAX_BOUGHT) throw std::invalid_argument("simulation: bought bonus count too large");
    std::vector<std::optional<BoughtComboResult>> results(SIM_COMBO_COUNT);
    run_sim_combos(
        bonuses, progress_cb,
        [&](std::size_t k, SimComboPlay& c) {
            BoughtComboResult& r = results[k].emplace();
            r.tally.price = bonus_price(c.game(), SIM_BET, c.combo());
            const std::optional<double> coin_out = play_bought(bonuses, c, r.tally);
            if (!coin_out) return false;
            r.result = c.finish(bonuses, bonuses * r.tally.price, *coin_out);
            return true;
        },
        [&](std::size_t k) {
            result_cb(*results[k]);
            results[k].reset();
        },
        stop, options, BOUGHT_STREAM_OFFSET);
}

double BoughtTally::sd() const {
    if (bonuses < 2) return 0.0;
    const auto n = static_cast<double>(bonuses);
    const double m = mean();
    return std::sqrt(std::max(0.0, (power_sums[1] - n * m * m) / (n - 1.0)));
}

}  // namespace slot
