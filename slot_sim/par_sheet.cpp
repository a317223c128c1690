/*
 * Builds one combo's PAR sheet and renders sheets as text or CSV. combo_sheet turns a combo's
 * exact figures, plus an optional tallied base run, bought-bonus run and exact base tail, into
 * titled tables of Figures, each holding an exact value, a simulated value, a standard error and a
 * trial count, and adds verdict lines printed at verdicts_before. The simulated cells are derived
 * from the run's raw sums and counts with the helpers at the top: binomial and mean errors, sample
 * moments and the SD error. sheet_text lays the tables out as aligned columns measured in UTF-8
 * code points, and sheet_csv flattens them into one long-form line per figure; NaN values print as
 * "-" in text and as an empty CSV field.
 */
#include "slot_sim/par_sheet.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/number_text.h"
#include "engine/pricing.h"
#include "engine/simulation.h"
#include "engine/symbols.h"
#include "slot_sim/number_text.h"

namespace slot {

namespace {

// Ranges of free games played. `to` of -1 marks the open last bin. Each bin is summed on its own,
// so the ranges must not overlap: {9, 12} covers 9, 10, 11 and 12 games.
constexpr std::array<GamesBin, 11> GAMES_BINS{{
    {0, 7}, {8, 8}, {9, 12}, {13, 13}, {14, 15}, {16, 20}, {21, 25}, {26, 30}, {31, 40}, {41, 60}, {61, -1},
}};

// A zero or negative whole gives NO_FIGURE instead of a division by zero.
double ratio(double part, double whole) { return whole > 0.0 ? part / whole : NO_FIGURE; }

// Standard error of the mean of n values with this sum and sum of squares.
double mean_error(double sum, double sum_sq, double n) {
    // The negated test also rejects a NaN count. One value has no spread to estimate.
    if (!(n > 1.0)) return NO_FIGURE;
    const double m = sum / n;
    // Population variance over n, clamped at 0 against rounding. For example, sum 10, sum_sq 30
    // and n 5 give mean 2 and variance 6 - 4 = 2, so the error is sqrt(2 / 5), about 0.632.
    return std::sqrt(std::max(0.0, sum_sq / n - m * m) / n);
}

// For p = 0.2 over n = 100 trials the error is sqrt(0.16 / 100) = 0.04. No trials gives NO_FIGURE.
double binomial_error(double p, double n) { return n > 0.0 ? std::sqrt(std::max(0.0, p * (1.0 - p)) / n) : NO_FIGURE; }

// Sample skewness and kurtosis from the sums of the first four powers.
std::pair<double, double> sample_shape(const std::array<double, 4>& sums, double n) {
    if (!(n > 1.0)) return {NO_FIGURE, NO_FIGURE};
    // Raw moments are the power sums over n. The central moments follow by expanding (x - m)^3 and
    // (x - m)^4.
    const double m = sums[0] / n, e2 = sums[1] / n, e3 = sums[2] / n, e4 = sums[3] / n;
    const double var = e2 - m * m;
    // Values that are all equal have no variance and so no skewness or kurtosis.
    if (!(var > 0.0)) return {NO_FIGURE, NO_FIGURE};
    const double mu3 = e3 - 3.0 * m * e2 + 2.0 * m * m * m;
    const double mu4 = e4 - 4.0 * m * e3 + 6.0 * m * m * e2 - 3.0 * m * m * m * m;
    // Skewness is mu3 / sigma^3 and kurtosis is mu4 / sigma^4, not excess, so a normal law gives
    // 3.
    return {mu3 / (var * std::sqrt(var)), mu4 / (var * var)};
}

// Standard error of a sample SD of n values from the exact SD and kurtosis of one value.
double sd_error(double sd, double kurtosis, double n) {
    if (!(n > 1.0) || !std::isfinite(sd) || !std::isfinite(kurtosis)) return NO_FIGURE;
    // The standard error is sd * sqrt((kurtosis - 1) / n) / 2. With sd 10, kurtosis 3 and n 200
    // this is 10 * sqrt(0.01) / 2 = 0.5. A kurtosis below 1 is clamped to give 0.
    return sd * std::sqrt(std::max(0.0, kurtosis - 1.0) / n) / 2.0;
}

// With the defaults the figure is exact only, and text shows no simulated value for it.
Figure fig(FigureKind kind, int decimals, double exact, double simulated = NO_FIGURE, double std_error = NO_FIGURE) {
    Figure f;
    f.kind = kind;
    f.decimals = decimals;
    f.exact = exact;
    f.simulated = simulated;
    f.std_error = std_error;
    return f;
}

// A probability counted `hits` times in n trials, beside its exact value.
Figure counted(FigureKind kind, int decimals, double exact, double hits, double n) {
    // Without trials only the exact value is kept. Otherwise the trial count is stored so that
    // text can show a share interval or a "none seen" bound.
    if (!(n > 0.0)) return fig(kind, decimals, exact);
    const double p = hits / n;
    Figure f = fig(kind, decimals, exact, p, binomial_error(p, n));
    f.trials = n;
    return f;
}

// A symbol's title in the definition (the built-in title where it has none).
std::string label_of(const GameDefinition& game, Symbol s) {
    // Titles are indexed by the symbol's number. An empty title falls back to the built-in one.
    const std::string& title = game.titles[static_cast<std::size_t>(s)];
    return title.empty() ? std::string(symbol_title(s)) : title;
}

// Shares of the free games a bonus plays, by bin.
double exact_bin(const ExactGamesPlayed& g, const GamesBin& bin) {
    // Adds the chances from `from` up to `to`, or to the end of the vector for the open bin. The
    // open bin also adds `beyond`: for {61, -1} that is chance[61] onward plus beyond.
    double p = 0.0;
    for (std::size_t k = static_cast<std::size_t>(bin.from); k < g.chance.size(); ++k) {
        if (bin.to >= 0 && static_cast<int>(k) > bin.to) break;
        p += g.chance[k];
    }
    if (bin.to < 0) p += g.beyond;
    return p;
}
// The same walk over the run's counts per number of games. The counts have no `beyond` term.
double counted_bin(const std::vector<std::int64_t>& played, const GamesBin& bin) {
    double n = 0.0;
    for (std::size_t k = static_cast<std::size_t>(bin.from); k < played.size(); ++k) {
        if (bin.to >= 0 && static_cast<int>(k) > bin.to) break;
        n += static_cast<double>(played[k]);
    }
    return n;
}
// Gives "61 or more" for the open bin, "8" for a single count and "9 to 12" for a range.
std::string bin_label(const GamesBin& bin) {
    if (bin.to < 0) return std::to_string(bin.from) + " or more";
    if (bin.from == bin.to) return std::to_string(bin.from);
    return std::to_string(bin.from) + " to " + std::to_string(bin.to);
}

// Mean and standard error of the games played, from the counts per number of games.
std::pair<double, double> games_mean(const std::vector<std::int64_t>& played) {
    // played[k] is the number of bonuses that played k games. The mean is the sum of k times count
    // over the total, and its error comes from mean_error on the same sums.
    double n = 0.0, s = 0.0, sq = 0.0;
    for (std::size_t k = 0; k < played.size(); ++k) {
        const auto c = static_cast<double>(played[k]), g = static_cast<double>(k);
        n += c;
        s += c * g;
        sq += c * g * g;
    }
    return {ratio(s, n), mean_error(s, sq, n)};
}

SheetTable games_table(std::string key, std::string title, const ExactGamesPlayed& exact,
                       const std::vector<std::int64_t>* played, std::string note) {
    // Fields in order: key, title, label heading, value columns, rows, note.
    SheetTable t{std::move(key), std::move(title), "Free games", {"Share of bonuses"}, {}, std::move(note)};
    double bonuses = 0.0;
    if (played)
        for (std::int64_t c : *played) bonuses += static_cast<double>(c);
    for (const GamesBin& bin : GAMES_BINS) {
        const double p = exact_bin(exact, bin);
        // A bin is dropped only when neither the exact law nor the run reaches it.
        if (p == 0.0 && (!played || counted_bin(*played, bin) == 0.0)) continue;  // no bonus can play that many
        t.rows.push_back({bin_label(bin), {played ? counted(FigureKind::chance, 4, p, counted_bin(*played, bin), bonuses)
                                                  : fig(FigureKind::chance, 4, p)}});
    }
    return t;
}

std::string verdict_word(bool holds, const char* yes, const char* no) { return holds ? yes : no; }

std::string law_source(const ReturnShape& shape) {
    // Names the reference run's size in the verdict texts whenever a law judged them.
    return "from the law of a spin's return in a reference run of " + grouped_text(shape.law->spins) + " spins";
}

}  // namespace

std::span<const GamesBin> games_bins() { return GAMES_BINS; }

ReturnShape spin_shape(const ExactComboResult& e) {
    // The exact moments of one spin's return. The law is left null unless the checks below attach
    // one.
    ReturnShape shape{e.spin.sd(), e.spin.skewness(), e.spin.kurtosis(), e.spin.mean(), nullptr};
    // A law stands for the reels it was drawn on: it is used only while they give its exact RTP.
    const ReferenceLaw* law = reference_law(Combo{e.vol_idx, e.target_rtp});
    // The law is attached only when its exact RTP equals this combo's within a relative 1e-9. At
    // an RTP of 96 that allows 9.6e-8.
    if (law && std::abs(law->exact_rtp - e.simulation.total_rtp) <= 1e-9 * e.simulation.total_rtp) shape.law = law;
    return shape;
}

ReturnShape bought_shape(const ExactComboResult& e) {
    // The SD is divided by the price, so a bought bonus is judged per price like a spin per bet.
    // Skewness and kurtosis do not depend on the scale, and a zero price gives no SD.
    return {e.bought_price_bets > 0.0 ? e.bought.sd() / e.bought_price_bets : NO_FIGURE, e.bought.skewness(),
            e.bought.kurtosis()};
}

namespace {

Figure with_unit(Figure f, std::string unit) {
    f.unit = std::move(unit);
    return f;
}

// Tables of the machine itself: the reel pools of the mode, the pays at bet 50, the multiplier wilds.
void machine_tables(ComboSheet& sheet, const GameDefinition& game, const ExactComboResult& e) {
    const Combo combo{e.vol_idx, e.target_rtp};
    // The pools are indexed by the mode alone, not by the target RTP.
    const ReelPools& pools = game.pools[static_cast<std::size_t>(e.vol_idx)];
    {
        std::vector<std::string> reels;
        // One value column per reel, from "Reel 1" to "Reel COLS".
        for (int c = 1; c <= COLS; ++c) reels.push_back("Reel " + std::to_string(c));
        SheetTable t{"reels", "Reel pools of " + sheet.mode, "Symbol", reels, {}, {}};
        for (std::size_t sym = 0; sym < SYMBOL_COUNT; ++sym) {
            SheetRow row{label_of(game, static_cast<Symbol>(sym)), {}};
            bool any = false;
            for (const ReelPool& pool : pools) {
                // The number of entries of this symbol in each reel's pool. A symbol absent from
                // every reel gets no row.
                const auto n = std::count(pool.begin(), pool.end(), static_cast<Symbol>(sym));
                any |= n > 0;
                row.cells.push_back(fig(FigureKind::count, 0, static_cast<double>(n)));
            }
            if (any) t.rows.push_back(std::move(row));
        }
        SheetRow size{"Entries", {}}, draws{"Draws of 4 entries", {}};
        double cycle = 1.0;
        for (const ReelPool& pool : pools) {
            const auto n = static_cast<double>(pool.size());
            // Ordered draws of 4 different entries: a pool of 30 gives 30 * 29 * 28 * 27 =
            // 657,720.
            const double d = n * (n - 1.0) * (n - 2.0) * (n - 3.0);
            // The cycle is the product of every reel's draw count, shown in scientific form in the
            // note.
            cycle *= d;
            size.cells.push_back(fig(FigureKind::count, 0, n));
            draws.cells.push_back(fig(FigureKind::count, 0, d));
        }
        t.rows.push_back(std::move(size));
        t.rows.push_back(std::move(draws));
        t.note = "Entries of each reel's pool (the pools depend on the mode alone). A spin takes 4 different entries of "
                 "each pool at random, the first for the top row: the draws are ordered, and the cycle, every reel's "
                 "draws together, is " + scientific_text(cycle, 4) + " equally likely draws. The clean-up passes then "
                 "replace the picks beyond each symbol's limit by random fills, so the grids shown are not equally "
                 "likely over the cycle: every exact figure weighs each draw by the chances of its replacements.";
        sheet.tables.push_back(std::move(t));
    }
    // The pay factor is shown in the note. The cells are scaled by scaled_pay at SIM_BET.
    const double f = effective_factor(game, combo);
    {
        SheetTable t{"pays", "Pays at bet 50", "Symbol", {"2 reels", "3 reels", "4 reels", "5 reels"}, {}, {}};
        // Only regular symbols have line pays. Run lengths go from 2 to COLS.
        for (std::size_t sym = 0; sym < REGULAR_COUNT; ++sym) {
            SheetRow row{label_of(game, static_cast<Symbol>(sym)), {}};
            for (int len = 2; len <= COLS; ++len) {
                const int pay = game.line_pay(static_cast<Symbol>(sym), len);
                // A table pay of 0 means that length does not pay, and its cell stays empty.
                row.cells.push_back(pay > 0 ? fig(FigureKind::credits, 0, static_cast<double>(scaled_pay(game, pay, SIM_BET, combo)))
                                            : fig(FigureKind::credits, 0, NO_FIGURE));
            }
            t.rows.push_back(std::move(row));
        }
        t.note = "Credits for one way at bet 50, as the game pays them: the table value times the pay factor " +
                 fixed_text(f, 6) + " (target " + std::to_string(e.target_rtp) + " / 95 x calibration " +
                 exact_text(game.calibration) + " x the mode's pay scale " +
                 exact_text(game.pay_scales[static_cast<std::size_t>(e.vol_idx)]) +
                 "), rounded to whole credits, ties to even. A win of several ways or with multiplier wilds multiplies "
                 "first and is rounded once; every other figure of this sheet counts the pays unrounded.";
        sheet.tables.push_back(std::move(t));
    }
    {
        SheetTable t{"scatter_pays", "Scatter pays and free games at bet 50", label_of(game, Symbol::GOLD_BALL),
                     {"Pay, base game", "Free games", "Pay, free games", "Free games added"}, {}, {}};
        // One row for each scatter count from 2 to COLS, with the base game's and the free games'
        // pays and awards side by side.
        for (int n = 2; n <= COLS; ++n) {
            const auto pay = [&](const ScatterTable& table) {
                return table.pay(n) > 0 ? fig(FigureKind::credits, 0, static_cast<double>(scaled_pay(game, table.pay(n), SIM_BET, combo)))
                                        : fig(FigureKind::credits, 0, NO_FIGURE);
            };
            const auto award = [&](const ScatterTable& table) {
                return table.award(n) > 0 ? fig(FigureKind::count, 0, static_cast<double>(table.award(n)))
                                          : fig(FigureKind::count, 0, NO_FIGURE);
            };
            t.rows.push_back({std::to_string(n) + " anywhere", {pay(game.base_game), award(game.base_game),
                                                                pay(game.free_games), award(game.free_games)}});
        }
        t.note = "Credits at bet 50 (the same pay factor, rounded); a base spin that awards free games starts the bonus. "
                 "More than " + std::to_string(COLS) + " scatters (only on a bought bonus's grid) count as " +
                 std::to_string(COLS) + ".";
        sheet.tables.push_back(std::move(t));
    }
    {
        SheetTable t{"multipliers", "Multiplier wilds in free games", "Multiplier", {"Value"}, {}, {}};
        t.unit_column = true;
        double mean = 0.0;
        // The mean is the sum of times * chance, for example 2x at 0.5 and 3x at 0.5 give 2.5.
        // This equals the mean only when the chances add up to 1.
        for (const MultiplierChance& m : exact_multiplier_odds(game, combo)) {
            mean += m.times * m.chance;
            t.rows.push_back({std::to_string(m.times) + "x", {with_unit(fig(FigureKind::chance, 4, m.chance), "% of them")}});
        }
        t.rows.push_back({"Mean", {with_unit(fig(FigureKind::number, 4, mean), "times")}});
        t.note = "In a free game the topmost wild of each of reels 2 to 4 carries a multiplier drawn with these chances "
                 "(the chances at target 95 scaled by the target / 95, the last multiplier taking the rest); a second "
                 "wild on the reel adds 1, and the reels' multipliers multiply. Wilds in base spins count 1 each.";
        sheet.tables.push_back(std::move(t));
    }
}

// Odds of a largest win seen once in n spins.
Figure seen_once(double n) {
    // A largest win has no exact odds. The run gives 1 / n, and n is kept so that the text can
    // show its interval.
    Figure f = fig(FigureKind::one_in, 0, NO_FIGURE);
    if (n > 0.0) {
        f.simulated = 1.0 / n;
        f.trials = n;
    }
    return f;
}

}  // namespace

// Builds the tables in this order: the machine (4 tables), the headline, the verdicts, the
// cross-check, symbols, scatters, bonus, bought bonus, buckets and tail, and the judging appendix.
ComboSheet combo_sheet(const SheetSources& src) {
    const ExactComboResult& e = *src.exact;
    // A sheet built without a definition reads the shipped game.
    const GameDefinition& game = src.game ? *src.game : shipped_game();
    const TalliedComboResult* run = src.run;
    // Without a run both tally pointers are null and n is 0. Every use of them below is guarded by
    // `sim`, `run`, a bonus count or a null check.
    const SpinTally* t = run ? &run->tally : nullptr;
    const ParTally* p = run ? &run->par : nullptr;
    const double n = t ? static_cast<double>(t->spins) : 0.0;
    const bool sim = n > 0.0;
    const double f = effective_factor(game, Combo{e.vol_idx, e.target_rtp});
    const ReturnShape shape = spin_shape(e);
    const BoughtComboResult* bb = src.bought;
    const double bought_n = bb ? static_cast<double>(bb->tally.bonuses) : 0.0;
    const bool bought_any = bought_n > 0.0;

    // A trigger whose scatter pay alone reaches the bet returns at least the bet however its free
    // games go: then a spin with its free games wins the bet just when its grid does.
    bool triggers_reach_bet = true;
    // A single awarding scatter count whose scaled pay stays below the bet clears the flag. For
    // example, a pay of 100 at a factor of 0.4 gives 40, below a bet of 50.
    for (int k = 0; k <= COLS; ++k)
        if (game.base_game.award(k) > 0 && game.base_game.pay(k) * f < SIM_BET) triggers_reach_bet = false;
    const double base_at_least = src.base_wins_at_least_bet;

    ComboSheet sheet;
    sheet.mode = std::string(e.mode);
    sheet.target_rtp = e.target_rtp;
    sheet.heading = sheet.mode + " " + std::to_string(e.target_rtp) + "%";

    // ---- The machine.
    machine_tables(sheet, game, e);

    // ---- Headline figures, as the game pays.
    {
        SheetTable h{"headline", "Headline figures, as the game pays", "Figure", {"Value"}, {}, {}};
        h.unit_column = true;
        const auto add = [&](std::string label, Figure fg, std::string unit) {
            h.rows.push_back({std::move(label), {with_unit(std::move(fg), std::move(unit))}});
        };
        const std::string of_bet = "% of the bet";
        add("RTP as the game pays", fig(FigureKind::percent, 4, e.game.total_rtp), of_bet);
        add("  base line wins", fig(FigureKind::percent, 4, e.game.base_lines_rtp), of_bet);
        add("  scatter pays", fig(FigureKind::percent, 4, e.game.base_scatter_rtp), of_bet);
        add("  free games", fig(FigureKind::percent, 4, e.game.free_games_rtp), of_bet);
        add("Hit rate (any win)", sim ? counted(FigureKind::chance, 4, e.hit_rate, static_cast<double>(p->hits()), n)
                                      : fig(FigureKind::chance, 4, e.hit_rate),
            "% of base spins");
        // Buckets 2 and up are summed as spins winning at least the bet: the same sum the tail
        // table makes for its first edge.
        double with = 0.0, alone = 0.0;
        if (sim)
            for (std::size_t b = 2; b < WIN_BUCKET_COUNT; ++b) {
                with += static_cast<double>(t->buckets[b]);
                alone += static_cast<double>(p->grid_buckets[b]);
            }
        // With free games the exact share is known only when every trigger reaches the bet.
        // Otherwise only the run's count is shown.
        add("Wins of at least the bet", sim ? counted(FigureKind::chance, 4, triggers_reach_bet ? base_at_least : NO_FIGURE, with, n)
                                            : fig(FigureKind::chance, 4, triggers_reach_bet ? base_at_least : NO_FIGURE),
            "% of base spins");
        add("  base grid alone", sim ? counted(FigureKind::chance, 4, base_at_least, alone, n) : fig(FigureKind::chance, 4, base_at_least),
            "% of base spins");
        add("Trigger rate", sim ? counted(FigureKind::one_in, 1, e.trigger_rate, static_cast<double>(t->triggers), n)
                                : fig(FigureKind::one_in, 1, e.trigger_rate),
            "base spins");
        add("Free games per bonus", fig(FigureKind::number, 2, e.game.free_games_per_bonus), "free games");
        // Entry 0 of symbol_runs at length COLS is shown under the BLACK_PADDLE title, and its pay
        // below reads the same symbol, so the two must name one symbol.
        const auto& top = e.symbol_runs[0][COLS];
        add("Top award, 5 " + label_of(game, Symbol::BLACK_PADDLE) + " (any ways)",
            sim ? counted(FigureKind::one_in, 0, top.hit_rate, static_cast<double>(p->runs[0][COLS].hits), n)
                : fig(FigureKind::one_in, 0, top.hit_rate),
            "base spins");
        // Divides the scaled pay by the bet to give bets, unrounded.
        add("  its pay for one way", fig(FigureKind::bets, 4, game.line_pay(Symbol::BLACK_PADDLE, COLS) * f / SIM_BET), "bets");
        // The largest wins: exact for a base grid where the walk over the reels ran, else seen in the run.
        Figure largest = fig(FigureKind::bets, 2, src.tail ? src.tail->largest_bets : NO_FIGURE, sim ? p->grid_max_bets : NO_FIGURE);
        add("Largest win of a base grid", largest, "bets");
        Figure odds = src.tail ? fig(FigureKind::one_in, 0, src.tail->largest_chance) : seen_once(sim ? n : 0.0);
        // With both a tail and a run the odds cell holds the exact chance and the run's once-in-n
        // beside it.
        if (src.tail && sim) {  // the run's own largest beside it, with its odds
            odds.simulated = 1.0 / n;
            odds.trials = n;
        }
        add("  its odds", odds, "base spins");
        add("Largest win with free games, in the run", fig(FigureKind::bets, 2, NO_FIGURE, sim ? t->max_bets : NO_FIGURE), "bets");
        add("  its odds, seen once in the run", seen_once(sim ? n : 0.0), "base spins");
        add("SD of a spin's return", fig(FigureKind::bets, 4, e.game_spin.sd()), "bets");
        add("Volatility index (1.645 SD)", fig(FigureKind::bets, 4, volatility_index(e.game_spin.sd())), "bets");
        // The error in percent of the price: 100 * SD / price / sqrt(bonuses).
        add("Bought bonus, return on its price",
            fig(FigureKind::percent, 4, e.bought_bonus_rtp, bought_any ? bb->result.act_rtp : NO_FIGURE,
                bought_any ? 100.0 * e.bought.sd() / e.bought_price_bets / std::sqrt(bought_n) : NO_FIGURE),
            "% of the price");
        h.note = "Per base spin at bet 50, pays unrounded, as the game pays: a spin that triggers the bonus pays its "
                 "scatter pay and its free games (not its line wins), and a free game that retriggers is not counted "
                 "down. A win of at least the bet with free games is exact where every trigger's scatter pay reaches the "
                 "bet (then it is as frequent as a base grid's), else from the run. The largest win of a base grid and "
                 "its odds are exact where the walk over the reels ran (--report, --plot); every largest win of a run "
                 "is counted as seen once in its spins. Simulated figures are counted as the simulation plays.";
        sheet.tables.push_back(std::move(h));
    }

    // ---- Judgements of the simulated runs: before the cross-check they judge.
    sheet.verdicts_before = sheet.tables.size();
    if (run) {
        // The run is judged against the RTP as the simulation counts it, with the spin's exact
        // shape.
        const auto c = rtp_confidence(run->result.act_rtp, e.simulation.total_rtp, shape, t->spins);
        std::string s = "RTP: actual " + fixed_text(run->result.act_rtp, 4, "%") + ", exact " +
                        fixed_text(e.simulation.total_rtp, 4, "%");
        std::optional<bool> holds;
        if (!c) {
            s += ": nothing to judge (no spins)";
        } else {
            s += ", 95% interval " + fixed_text(c->low, 4, "%") + " to " + fixed_text(c->high, 4, "%");
            // A law-based judgement names the reference run. One from the moments says it is
            // skewness-corrected.
            if (c->by_law) {
                s += " (" + law_source(shape) + "), z " + fixed_text(c->z, 2) + ", score " + fixed_text(c->score, 2);
            } else {
                s += " (skewness-corrected), z " + fixed_text(c->z, 2) + ", corrected " + fixed_text(c->score, 2);
            }
            // `holds` stays empty when the run is too short to judge, so the verdict carries no
            // yes or no.
            if (c->judged) {
                holds = std::abs(c->score) <= CONFIDENCE_Z95;
                s += ": " + verdict_word(*holds, "agrees", "does not agree");
            } else {
                s += ": too few spins to judge (the normal law of the mean needs " + grouped_text(c->min_spins) +
                     " spins or more)";
            }
        }
        sheet.verdicts.push_back({s, holds});
        // The sample SD is judged against a band around the exact SD with the same spin count.
        const auto b = sd_band(shape, t->spins);
        std::string d = "SD of a spin's return: sample " + fixed_text(t->sd(), 4) + " bets, exact " + fixed_text(shape.sd, 4);
        std::optional<bool> inside;
        if (!b) {
            d += ": nothing to judge";
        } else {
            d += ", 95% band " + fixed_text(b->low, 4) + " to " + fixed_text(b->high, 4) + " (";
            if (b->by_law) d += law_source(shape) + "; ";
            d += "std err " + fixed_text(b->std_error, 4) + ", from the exact kurtosis)";
            if (b->judged) {
                inside = b->holds(t->sd());
                d += ": " + verdict_word(*inside, "inside the band", "outside the band");
            } else {
                d += ": too few spins to judge (the sample SD needs " + grouped_text(b->min_spins) + " spins or more)";
            }
        }
        sheet.verdicts.push_back({d, inside});
    }
    if (bb) {
        // A bought run's trials are its bonuses, and its figures are measured per price.
        const auto c = rtp_confidence(bb->result.act_rtp, e.bought_bonus_rtp, bought_shape(e), bb->tally.bonuses);
        std::string s = "Bought bonus: pays " + fixed_text(bb->result.act_rtp, 4, "%") + " of its price, exact " +
                        fixed_text(e.bought_bonus_rtp, 4, "%");
        std::optional<bool> holds;
        if (!c) {
            s += ": nothing to judge (no bonuses)";
        } else {
            s += ", 95% interval " + fixed_text(c->low, 4, "%") + " to " + fixed_text(c->high, 4, "%") + ", z " +
                 fixed_text(c->z, 2) + ", corrected " + fixed_text(c->score, 2);
            if (c->judged) {
                holds = std::abs(c->score) <= CONFIDENCE_Z95;
                s += ": " + verdict_word(*holds, "agrees", "does not agree");
            } else {
                s += ": too few bonuses to judge (needs " + grouped_text(c->min_spins) + " or more)";
            }
        }
        sheet.verdicts.push_back({s, holds});
    }

    // ---- The simulation's counting: the cross-check of a run.
    {
        SheetTable r{"return", "Cross-check: a base spin's return as the simulation counts it", "Figure", {"Value"}, {}, {}};
        r.unit_column = true;
        const auto add = [&](std::string label, Figure fg, std::string unit = {}) {
            r.rows.push_back({std::move(label), {with_unit(std::move(fg), std::move(unit))}});
        };
        const std::string of_bet = "% of the bet";
        // The exact SD gives the error: an SD of 10 bets over 1,000,000 spins gives 100 * 10 /
        // 1000 = 1 point.
        const double se_rtp = sim ? 100.0 * shape.sd / std::sqrt(n) : NO_FIGURE;
        add("RTP as the simulation counts", fig(FigureKind::percent, 4, e.simulation.total_rtp, sim ? run->result.act_rtp : NO_FIGURE, se_rtp),
            of_bet);
        // The sums are in bets per spin, so sum / n * 100 is a percent of the bet.
        add("  base line wins",
            fig(FigureKind::percent, 4, e.simulation.base_lines_rtp, sim ? 100.0 * p->base_lines / n : NO_FIGURE,
                sim ? 100.0 * mean_error(p->base_lines, p->base_lines_sq, n) : NO_FIGURE),
            of_bet);
        add("  scatter pays",
            fig(FigureKind::percent, 4, e.simulation.base_scatter_rtp, sim ? 100.0 * p->base_scatter / n : NO_FIGURE,
                sim ? 100.0 * mean_error(p->base_scatter, p->base_scatter_sq, n) : NO_FIGURE),
            of_bet);
        // Bonus wins are summed per base spin here: spins without a bonus add 0, and the first two
        // power sums serve as the sum and sum of squares.
        add("  free games", fig(FigureKind::percent, 4, e.simulation.free_games_rtp,
                                sim ? 100.0 * p->bonus_power_sums[0] / n : NO_FIGURE,
                                sim ? 100.0 * mean_error(p->bonus_power_sums[0], p->bonus_power_sums[1], n) : NO_FIGURE),
            of_bet);
        const double bonuses = p ? static_cast<double>(p->bonuses) : 0.0;
        // Without bonuses the mean and its error are NO_FIGURE, not 0.
        const auto [gm, gse] = bonuses > 0.0 ? games_mean(p->games_played) : std::pair{NO_FIGURE, NO_FIGURE};
        add("Free games per bonus, as the simulation counts", fig(FigureKind::number, 2, e.simulation.free_games_per_bonus, gm, gse),
            "free games");
        add("SD of a spin's return", fig(FigureKind::bets, 4, shape.sd, sim ? t->sd() : NO_FIGURE,
                                         sim ? sd_error(shape.sd, shape.kurtosis, n) : NO_FIGURE),
            "bets");
        // Sample skewness and kurtosis come from the run's four power sums of a spin's return.
        const auto [skew, kurt] = sim ? sample_shape(t->power_sums, n) : std::pair{NO_FIGURE, NO_FIGURE};
        add("Skewness", fig(FigureKind::number, 2, shape.skewness, skew));
        add("Kurtosis", fig(FigureKind::number, 1, shape.kurtosis, kurt));
        // A precision that cannot be reached gives infinity, which prints as "inf".
        const auto spins_fig = [](std::optional<std::int64_t> v) {
            return fig(FigureKind::count, 0, v ? static_cast<double>(*v) : std::numeric_limits<double>::infinity());
        };
        add("Spins for the RTP within +-1 point (95%)", spins_fig(spins_for_precision(shape.sd, 1.0)), "base spins");
        add("Spins for the RTP within +-0.1 point (95%)", spins_fig(spins_for_precision(shape.sd, 0.1)), "base spins");
        r.note = "As the simulation plays (the simulator window, slot-sim's runs): a spin that triggers the bonus counts "
                 "whole, its line wins too, and every free game played is counted down, also one that retriggers. The "
                 "runs are judged in this counting.";
        sheet.tables.push_back(std::move(r));
    }
    // ---- Symbols by run length.
    {
        SheetTable s{"symbols", "Line wins by symbol and run length", "Symbol, reels",
                     {"Hit rate", "Base RTP", "with a wild", "Free games RTP", "plain wilds"}, {},
                     "Hit rate per grid (base and free games draw alike); RTP in per cent of the base bet per base "
                     "spin; \"with a wild\": paid by runs with a wild on one of their reels; \"plain wilds\": the free "
                     "games' pays if every multiplier wild counted 1."};
        double base = 0.0, wild = 0.0, fr = 0.0, plain = 0.0;
        for (std::size_t sym = 0; sym < REGULAR_COUNT; ++sym) {
            // Lengths shorter than the symbol's minimum run get no row.
            for (int len = game.min_run_length(static_cast<Symbol>(sym)); len <= COLS; ++len) {
                const ExactSymbolRun& x = e.symbol_runs[sym][static_cast<std::size_t>(len)];
                // Exact totals over every row, for the "All symbols" row.
                base += x.base_rtp;
                wild += x.base_wild_rtp;
                fr += x.free_rtp;
                plain += x.free_plain_rtp;
                SheetRow row{label_of(game, static_cast<Symbol>(sym)) + " " + std::to_string(len), {}};
                if (sim) {
                    const ParTally::Run& c = p->runs[sym][static_cast<std::size_t>(len)];
                    // Each simulated pay is a percent of the base bet per base spin, with its
                    // error from the row's own sum of squares.
                    row.cells = {counted(FigureKind::one_in, 1, x.hit_rate, static_cast<double>(c.hits), n),
                                 fig(FigureKind::percent, 4, x.base_rtp, 100.0 * c.pay / n, 100.0 * mean_error(c.pay, c.pay_sq, n)),
                                 fig(FigureKind::percent, 4, x.base_wild_rtp, 100.0 * c.wild_pay / n,
                                     100.0 * mean_error(c.wild_pay, c.wild_pay_sq, n)),
                                 fig(FigureKind::percent, 4, x.free_rtp, 100.0 * c.free_pay / n,
                                     100.0 * mean_error(c.free_pay, c.free_pay_sq, n)),
                                 fig(FigureKind::percent, 4, x.free_plain_rtp, 100.0 * c.free_plain_pay / n,
                                     100.0 * mean_error(c.free_plain_pay, c.free_plain_pay_sq, n))};
                } else {
                    row.cells = {fig(FigureKind::one_in, 1, x.hit_rate), fig(FigureKind::percent, 4, x.base_rtp),
                                 fig(FigureKind::percent, 4, x.base_wild_rtp), fig(FigureKind::percent, 4, x.free_rtp),
                                 fig(FigureKind::percent, 4, x.free_plain_rtp)};
                }
                s.rows.push_back(std::move(row));
            }
        }
        // The totals have no hit rate, so the first cell stays empty.
        SheetRow all{"All symbols", {fig(FigureKind::one_in, 1, NO_FIGURE), fig(FigureKind::percent, 4, base),
                                      fig(FigureKind::percent, 4, wild), fig(FigureKind::percent, 4, fr),
                                      fig(FigureKind::percent, 4, plain)}};
        // Only the base-lines total gets a standard error, from the run's own sum of squares. The
        // other totals show their summed pays alone.
        if (sim) {
            double sw = 0.0, sf = 0.0, sp = 0.0;
            for (const auto& runs : p->runs)
                for (const ParTally::Run& c : runs) {
                    sw += c.wild_pay;
                    sf += c.free_pay;
                    sp += c.free_plain_pay;
                }
            all.cells[1].simulated = 100.0 * p->base_lines / n;
            all.cells[1].std_error = 100.0 * mean_error(p->base_lines, p->base_lines_sq, n);
            all.cells[2].simulated = 100.0 * sw / n;
            all.cells[3].simulated = 100.0 * sf / n;
            all.cells[4].simulated = 100.0 * sp / n;
        }
        s.rows.push_back(std::move(all));
        sheet.tables.push_back(std::move(s));
    }

    // ---- Scatters and retriggers.
    {
        SheetTable s{"scatters", "Scatters", "Scatters on a grid", {"Share"}, {},
                     "Share of base grids by their scatter count (free games draw alike); the retrigger rate is per free "
                     "game played."};
        const double free_games = p ? static_cast<double>(p->free_games) : 0.0;
        // One row for each scatter count from 0 to COLS, as shares of base spins.
        for (std::size_t k = 0; k <= COLS; ++k) {
            s.rows.push_back({std::to_string(k), {sim ? counted(FigureKind::chance, 4, e.scatter_counts[k],
                                                                static_cast<double>(p->base_scatters[k]), n)
                                                      : fig(FigureKind::chance, 4, e.scatter_counts[k])}});
        }
        // The retrigger share is per free game played, not per base spin, and is shown as counted
        // only when free games were played.
        s.rows.push_back({"Free games that retrigger",
                          {free_games > 0.0 ? counted(FigureKind::chance, 4, e.free_game_retrigger_rate,
                                                      static_cast<double>(p->retriggers), free_games)
                                            : fig(FigureKind::chance, 4, e.free_game_retrigger_rate)}});
        // This figure is exact only. It has no simulated counterpart.
        s.rows.push_back({"Free games awarded per free game", {fig(FigureKind::number, 4, e.free_game_award)}});
        sheet.tables.push_back(std::move(s));
    }

    // ---- The natural bonus.
    {
        SheetTable b{"bonus", "Bonus (three or more scatters in a base spin)", "Figure", {"Value"}, {},
                     "As the simulation plays it: the free games of one trigger, every game counted down (also one that "
                     "retriggers); the win is theirs, without the triggering spin's own pay. Free games per bonus: in "
                     "the headline figures (as the game plays them) and the cross-check (as the simulation counts them)."};
        b.unit_column = true;
        const double bonuses = p ? static_cast<double>(p->bonuses) : 0.0;
        const bool any = bonuses > 0.0;
        // The mean win of one bonus is its summed wins over the bonus count.
        const double mean = any ? p->bonus_power_sums[0] / bonuses : NO_FIGURE;
        b.rows.push_back({"Win of one bonus, mean", {with_unit(fig(FigureKind::bets, 4, e.bonus.mean(), mean,
                                                                   any ? e.bonus.sd() / std::sqrt(bonuses) : NO_FIGURE),
                                                               "bets")}});
        // A sample SD with divisor n - 1: wins of 1 and 3 give (10 - 2 * 4) / 1 = 2, so sqrt(2) is
        // about 1.414. It needs at least two bonuses.
        const double sd = bonuses > 1.0 ? std::sqrt(std::max(0.0, (p->bonus_power_sums[1] - bonuses * mean * mean) /
                                                                     (bonuses - 1.0)))
                                        : NO_FIGURE;
        b.rows.push_back({"Win of one bonus, SD",
                          {with_unit(fig(FigureKind::bets, 4, e.bonus.sd(), sd,
                                         any ? sd_error(e.bonus.sd(), e.bonus.kurtosis(), bonuses) : NO_FIGURE),
                                     "bets")}});
        b.rows.push_back({"Win of one bonus, skewness", {fig(FigureKind::number, 2, e.bonus.skewness())}});
        sheet.tables.push_back(std::move(b));
        // The games table gets the run's counts only when the run had bonuses.
        sheet.tables.push_back(games_table("bonus_games", "Free games one bonus plays", e.bonus_games,
                                           any ? &p->games_played : nullptr,
                                           "Counted as the simulation plays them."));
    }

    // ---- The bought bonus.
    {
        const double m = bought_n;
        const bool any = bought_any;
        const double price = e.bought_price_bets;
        SheetTable b{"bought", "Bought bonus", "Figure", {"Value"}, {},
                     "As the game plays it: the drawn base grid with three seeded scatters pays its scatter pay only, "
                     "then the free games (a retriggering one is not counted down)."};
        b.unit_column = true;
        const auto add = [&](std::string label, Figure fg, std::string unit = {}) {
            b.rows.push_back({std::move(label), {with_unit(std::move(fg), std::move(unit))}});
        };
        add("Price", fig(FigureKind::bets, 0, price), "bets");
        add("Pay-out, per cent of the price",
            fig(FigureKind::percent, 4, e.bought_bonus_rtp, any ? bb->result.act_rtp : NO_FIGURE,
                any ? 100.0 * e.bought.sd() / price / std::sqrt(m) : NO_FIGURE),
            "% of the price");
        add("Pay-out, mean", fig(FigureKind::bets, 4, e.bought.mean(), any ? bb->tally.mean() : NO_FIGURE,
                                 any ? e.bought.sd() / std::sqrt(m) : NO_FIGURE),
            "bets");
        add("Pay-out, SD", fig(FigureKind::bets, 4, e.bought.sd(), any ? bb->tally.sd() : NO_FIGURE,
                               any ? sd_error(e.bought.sd(), e.bought.kurtosis(), m) : NO_FIGURE),
            "bets");
        add("SD, per cent of the price",
            fig(FigureKind::percent, 2, 100.0 * e.bought.sd() / price, any ? 100.0 * bb->tally.sd() / price : NO_FIGURE),
            "% of the price");
        const auto [gm, gse] = any ? games_mean(bb->tally.games_played) : std::pair{NO_FIGURE, NO_FIGURE};
        add("Free games per bonus", fig(FigureKind::number, 2, e.bought_bonus_free_games, gm, gse), "free games");
        // Only a run has a largest pay-out, so without one the row is left out, not blank.
        if (any) add("Largest pay-out, in the run", fig(FigureKind::bets, 2, NO_FIGURE, bb->tally.max_bets), "bets");
        sheet.tables.push_back(std::move(b));
        sheet.tables.push_back(games_table("bought_games", "Free games one bought bonus plays", e.bought_games,
                                           any ? &bb->tally.games_played : nullptr,
                                           "Counted as the game plays them."));
    }

    // ---- Where the returns fall.
    {
        SheetTable w{"buckets", "Returns by bucket of the bet", "Bets",
                     {"Spins with free games", "Base grid alone"}, {},
                     "Share of base spins whose return falls in each bucket (a return on an edge belongs to the bucket "
                     "above); \"base grid alone\": the spin's own line and scatter pays, without free games."};
        const ExactBaseTail* tail = src.tail;
        // Bucket 0 is a spin without a win, 1 - hit_rate. Any other bucket needs the tail: the
        // share at or above its lower edge minus the share at or above its upper edge. For
        // example, at_least 0.2 and 0.05 give 0.15 for bucket 2.
        const auto exact_alone = [&](std::size_t b) {
            if (b == 0) return 1.0 - e.hit_rate;
            if (!tail) return NO_FIGURE;
            // Bucket 1's lower edge is any win, 1 - nothing. The last bucket has no upper edge, so
            // 0 is taken off.
            const double from = b == 1 ? 1.0 - tail->nothing : tail->at_least[b - 2];
            const double to = b + 1 < WIN_BUCKET_COUNT ? tail->at_least[b - 1] : 0.0;
            return from - to;
        };
        for (std::size_t b = 0; b < WIN_BUCKET_COUNT; ++b) {
            // With free games only "no win" is known exactly, since a spin that wins nothing also
            // triggers nothing.
            const double nothing = b == 0 ? 1.0 - e.hit_rate : NO_FIGURE;
            w.rows.push_back({std::string(WIN_BUCKET_LABELS[b]),
                              {sim ? counted(FigureKind::chance, 4, nothing, static_cast<double>(t->buckets[b]), n)
                                   : fig(FigureKind::chance, 4, nothing),
                               sim ? counted(FigureKind::chance, 4, exact_alone(b), static_cast<double>(p->grid_buckets[b]), n)
                                   : fig(FigureKind::chance, 4, exact_alone(b))}});
        }
        sheet.tables.push_back(std::move(w));

        SheetTable a{"tail", "Spins returning at least x bets", "x, bets", {"Spins with free games", "Base grid alone"}, {},
                     "The exact share is known for the base grid alone (the walk over the reels); with free games only at "
                     "the bet, where every trigger reaches it, else the simulation tells."};
        for (std::size_t k = 0; k < WIN_BUCKET_EDGES.size(); ++k) {
            double with = 0.0, alone = 0.0;
            if (sim)
                for (std::size_t b = k + 2; b < WIN_BUCKET_COUNT; ++b) {
                    with += static_cast<double>(t->buckets[b]);
                    alone += static_cast<double>(p->grid_buckets[b]);
                }
            // At the bet itself the walk held there gives the base grid's share, and the spin's with
            // free games where every trigger reaches the bet (see the headline figures).
            const bool at_bet = WIN_BUCKET_EDGES[k] == 1.0;
            // Without a tail the base grid's share is known only at the bet, from the walk held
            // there.
            const double exact = tail ? tail->at_least[k] : at_bet ? base_at_least : NO_FIGURE;
            // With free games the exact share is shown only at the bet, and only when every
            // trigger reaches it.
            const double exact_with = at_bet && triggers_reach_bet ? exact : NO_FIGURE;
            a.rows.push_back({exact_text(WIN_BUCKET_EDGES[k]),
                              {sim ? counted(FigureKind::chance, 4, exact_with, with, n) : fig(FigureKind::chance, 4, exact_with),
                               sim ? counted(FigureKind::chance, 4, exact, alone, n) : fig(FigureKind::chance, 4, exact)}});
        }
        sheet.tables.push_back(std::move(a));
    }

    // ---- Appendix: how a run of this combo is judged.
    {
        SheetTable v{"judging", "Appendix: judging a run", "Figure", {"Value"}, {},
                     "The judgements of a run (its RTP and the SD of a spin) up to the reference run's reach take their "
                     "95% interval and band from the law of a spin's return that reference run found; longer runs from "
                     "the exact moments, once they have the spins these need."};
        v.unit_column = true;
        const auto spins_fig = [](std::optional<std::int64_t> x) {
            return with_unit(fig(FigureKind::count, 0, x ? static_cast<double>(*x) : std::numeric_limits<double>::infinity()),
                             "base spins");
        };
        // The law rows appear only when spin_shape attached a reference law.
        if (shape.law) {
            v.rows.push_back({"Reference run for the bands", {with_unit(fig(FigureKind::count, 0, static_cast<double>(shape.law->spins)), "base spins")}});
            v.rows.push_back({"  runs judged by its law, up to", {with_unit(fig(FigureKind::count, 0, static_cast<double>(law_max_spins(shape))), "base spins")}});
        }
        // A threshold that cannot be reached prints as "inf".
        v.rows.push_back({"Spins before a run's RTP is judged by its moments", {spins_fig(rtp_min_spins(shape))}});
        v.rows.push_back({"Spins before a run's SD is judged by its kurtosis", {spins_fig(sd_min_spins(shape))}});
        sheet.tables.push_back(std::move(v));
    }
    return sheet;
}

// ---- Text and CSV.

namespace {

// 95 % Wilson score interval of a share seen `hits` times in n trials: honest for few hits, where
// a symmetric ± would reach below 0.
std::pair<double, double> share_interval(double hits, double n) {
    // Wilson score interval. With CONFIDENCE_Z95 at 1.96, 0 hits in 100 trials give a centre and a
    // half-width near 0.0185 each, so the interval is 0 to about 0.037.
    const double z = CONFIDENCE_Z95, z2 = z * z;
    const double p = hits / n;
    const double centre = (p + z2 / (2.0 * n)) / (1.0 + z2 / n);
    const double half = z / (1.0 + z2 / n) * std::sqrt(std::max(0.0, p * (1.0 - p) / n + z2 / (4.0 * n * n)));
    // The bounds are clamped to [0, 1].
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

// Fewer than this many of n trials has a chance below 3 / n at 95 % when none was seen.
constexpr double NONE_SEEN_BOUND = 3.0;

// With unit_apart the percent sign is left out, because the table's Unit column carries it.
std::string value_text(FigureKind kind, int decimals, double v, bool unit_apart) {
    const std::string percent = unit_apart ? "" : "%";
    switch (kind) {
        case FigureKind::percent: return fixed_text(v, decimals) + percent;
        case FigureKind::chance:
            // A chance below 1e-6 that is not 0 switches to scientific form: 2e-7 is shown as 2e-5
            // percent.
            if (v != 0.0 && std::abs(v) < 1e-6) return scientific_text(v * 100.0, 3) + percent;
            return fixed_text(v * 100.0, decimals) + percent;
        case FigureKind::one_in:
            // A zero, negative or NaN chance has no "1 in" form. A chance of 0.004 at 1 decimal
            // gives "1 in 250.0".
            if (!(v > 0.0)) return "never";
            if (1.0 / v >= 1e12) return "1 in " + scientific_text(1.0 / v, 4);  // beyond what commas can show readably
            return "1 in " + grouped_fixed_text(1.0 / v, decimals);
        case FigureKind::bets:
        // Infinite values go to fixed_text, not to the grouped form.
        case FigureKind::number: return std::isfinite(v) ? grouped_fixed_text(v, decimals) : fixed_text(v, 0);
        case FigureKind::credits:
        case FigureKind::count:
            if (!std::isfinite(v)) return "inf";
            if (std::abs(v) >= 1e15) return scientific_text(v, 4);
            // Credits and counts are rounded to whole numbers. Magnitudes from 1e15 up are shown
            // in scientific form.
            return grouped_text(static_cast<std::int64_t>(std::llround(v)));
    }
    // Reached only for a kind outside the listed cases.
    return fixed_text(v, decimals);
}

}  // namespace

SimulatedText simulated_text(const Figure& f, bool unit_apart) {
    SimulatedText out;
    const double v = f.simulated;
    // A NaN simulated value means the figure has no run value.
    if (std::isnan(v)) {
        out.value = "-";
        return out;
    }
    const bool trials = f.trials > 0.0;
    // A zero with no error, or a zero error, reads "none seen" only if trials were counted or an
    // error was given. A zero with neither prints as an ordinary value.
    if (v == 0.0 && (std::isnan(f.std_error) || f.std_error == 0.0) && (trials || !std::isnan(f.std_error))) {
        out.value = "none seen";
        if (trials && f.kind == FigureKind::chance) {
            // Bounded by 3 / trials: 1,000,000 trials give 3e-6, shown as "below 0.0003%".
            out.spread = "95%: below " + value_text(FigureKind::chance, f.decimals, std::min(1.0, NONE_SEEN_BOUND / f.trials), unit_apart);
        } else if (trials && f.kind == FigureKind::one_in) {
            // The same bound as odds: 1,000,000 trials give "rarer than 1 in 333,333" at 0
            // decimals.
            out.spread = "95%: rarer than 1 in " + grouped_fixed_text(f.trials / NONE_SEEN_BOUND, f.decimals);
        }
        return out;
    }
    out.value = value_text(f.kind, f.decimals, v, unit_apart);
    if (f.kind == FigureKind::one_in) {
        if (trials) {
            // The hits are recovered as value * trials. Inverting swaps the ends, so 1 / hi is the
            // frequent end, and a lower bound of 0 reads "never".
            const auto [lo, hi] = share_interval(v * f.trials, f.trials);
            out.spread = "95%: " + grouped_fixed_text(1.0 / hi, f.decimals) + " to " +
                         (lo > 0.0 ? grouped_fixed_text(1.0 / lo, f.decimals) : std::string("never"));
        }
        return out;
    }
    // Odds never get a "±". Other kinds get one only when an error was given.
    if (std::isnan(f.std_error)) return out;
    out.spread = "± " + value_text(f.kind, f.decimals, f.std_error, unit_apart);
    // Marks the value with "†" when its error is larger than the value itself.
    out.error_exceeds = f.std_error > std::abs(v);
    return out;
}

std::string figure_text(const Figure& f, bool simulated, bool with_error, bool unit_apart) {
    // Exact values are shown plainly. A NaN exact value prints "-".
    if (!simulated) return std::isnan(f.exact) ? "-" : value_text(f.kind, f.decimals, f.exact, unit_apart);
    const SimulatedText t = simulated_text(f, unit_apart);
    if (!with_error || t.spread.empty()) return t.value;
    // A "±" error follows with a space, and an interval goes in parentheses.
    std::string s = t.value + (t.spread.starts_with("±") ? " " + t.spread : " (" + t.spread + ")");
    if (t.error_exceeds) s += " †";
    return s;
}

std::string unit_text(const Figure& f) {
    if (!f.unit.empty()) return f.unit;
    switch (f.kind) {
        case FigureKind::percent:
        case FigureKind::chance: return "%";
        case FigureKind::bets: return "bets";
        case FigureKind::credits: return "credits";
        default: return "";
    }
}

std::string error_mark_note(const SheetTable& t) {
    // The note is added once per table if any of its cells carries the mark.
    for (const SheetRow& r : t.rows)
        for (const Figure& f : r.cells)
            if (simulated_text(f).error_exceeds)
                return "†: the standard error is larger than the figure itself: the run is far too short to pin it down.";
    return {};
}

bool has_simulated(const SheetTable& t) {
    for (const SheetRow& r : t.rows)
        for (const Figure& f : r.cells)
            if (f.has_simulated()) return true;
    return false;
}

std::string sheet_text(const ComboSheet& sheet) {
    std::string out = sheet.heading + "\n";
    const auto chars = [](const std::string& s) {
        std::size_t k = 0;
        // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "±" and "†" take
        // one column each.
        for (unsigned char ch : s) k += (ch & 0xC0) != 0x80;
        return k;
    };
    // Runs one step past the last table, so that verdicts placed after every table still print
    // before the loop ends.
    for (std::size_t ti = 0; ti <= sheet.tables.size(); ++ti) {
        if (ti == sheet.verdicts_before && !sheet.verdicts.empty()) {
            out += "\n  Judgement of the run\n";
            for (const SheetVerdict& v : sheet.verdicts) out += "  " + v.text + "\n";
        }
        if (ti == sheet.tables.size()) break;
        const SheetTable& t = sheet.tables[ti];
        const bool simulated = has_simulated(t);
        out += "\n  " + t.title + "\n";
        std::vector<std::vector<std::string>> cells;
        std::vector<std::string> head{t.label_heading};
        for (const std::string& c : t.columns) {
            // When any cell of the table has a run value, each column splits into an exact and a
            // simulated column. A unit table names them just "Exact" and "Simulated".
            head.push_back(simulated ? (t.unit_column ? std::string("Exact") : c + " (exact)") : c);
            if (simulated) head.push_back(t.unit_column ? "Simulated" : "simulated");
        }
        if (t.unit_column) head.push_back("Unit");
        cells.push_back(head);
        for (const SheetRow& r : t.rows) {
            std::vector<std::string> line{r.label};
            for (const Figure& f : r.cells) {
                line.push_back(figure_text(f, false, false, t.unit_column));
                if (simulated) line.push_back(figure_text(f, true, true, t.unit_column));
            }
            // A row's unit is taken from its first cell.
            if (t.unit_column) line.push_back(r.cells.empty() ? std::string() : unit_text(r.cells.front()));
            cells.push_back(line);
        }
        std::vector<std::size_t> width(head.size(), 0);
        for (const auto& line : cells)
            for (std::size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], chars(line[i]));
        for (const auto& line : cells) {
            std::string l = "  ";
            for (std::size_t i = 0; i < line.size(); ++i) {
                const std::size_t pad = width[i] - chars(line[i]);
                // The label column and the Unit column are aligned left, every figure column
                // right.
                const bool left = i == 0 || (t.unit_column && i + 1 == line.size());
                if (i == 0) l += line[i] + std::string(pad, ' ');
                else if (left) l += "  " + line[i] + std::string(pad, ' ');
                else l += "  " + std::string(pad, ' ') + line[i];
            }
            while (!l.empty() && l.back() == ' ') l.pop_back();
            out += l + "\n";
        }
        // Notes go below the table in parentheses, after the rows.
        if (!t.note.empty()) out += "  (" + t.note + ")\n";
        if (const std::string mark = error_mark_note(t); !mark.empty()) out += "  (" + mark + ")\n";
    }
    return out;
}

// The long form: one line per figure, with the exact and simulated values and the error in
// separate fields.
std::string sheet_csv_header() { return "mode,target_rtp,table,row,column,unit,exact,simulated,std_err\n"; }

std::string sheet_csv(const ComboSheet& sheet) {
    const auto quote = [](const std::string& s) {
        // A field with a comma, a quote or a line feed is wrapped in quotes, with inner quotes
        // doubled.
        if (s.find_first_of(",\"\n") == std::string::npos) return s;
        std::string q = "\"";
        for (char ch : s) {
            if (ch == '"') q += '"';
            q += ch;
        }
        return q + "\"";
    };
    // NaN becomes an empty field. Every other value is written by exact_text.
    const auto num = [](double v) { return std::isnan(v) ? std::string() : exact_text(v); };
    const auto unit = [](FigureKind k) -> std::string {
        switch (k) {
            case FigureKind::percent: return "percent";
            case FigureKind::chance:
            // Odds are stored as probabilities and shown inverted only in text, so in CSV both
            // kinds are plain probabilities.
            case FigureKind::one_in: return "probability";
            case FigureKind::bets: return "bets";
            case FigureKind::credits: return "credits";
            case FigureKind::number: return "number";
            case FigureKind::count: return "count";
        }
        return "number";
    };
    std::string out;
    std::string label_trimmed;
    for (const SheetTable& t : sheet.tables) {
        for (const SheetRow& r : t.rows) {
            label_trimmed = r.label;
            // Leading spaces that indent sub-rows in text, as in "  base line wins", are removed.
            label_trimmed.erase(0, label_trimmed.find_first_not_of(' '));
            for (std::size_t i = 0; i < r.cells.size(); ++i) {
                const Figure& f = r.cells[i];
                // Cells with neither an exact nor a simulated value get no line.
                if (!f.has_exact() && !f.has_simulated()) continue;
                // The column name is read by the cell's index, so a row must not have more cells
                // than its table has columns.
                out += sheet.mode + "," + std::to_string(sheet.target_rtp) + "," + t.key + "," + quote(label_trimmed) + "," +
                       quote(t.columns[i]) + "," + unit(f.kind) + "," + num(f.exact) + "," + num(f.simulated) + "," +
                       num(f.std_error) + "\n";
            }
        }
    }
    return out;
}

}  // namespace slot
