#include "slot_sim/par_sheet.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/number_text.h"
#include "engine/pricing.h"
#include "engine/symbols.h"
#include "slot_sim/number_text.h"

namespace slot {

namespace {

constexpr std::array<GamesBin, 11> GAMES_BINS{{
    {0, 7}, {8, 8}, {9, 12}, {13, 13}, {14, 15}, {16, 20}, {21, 25}, {26, 30}, {31, 40}, {41, 60}, {61, -1},
}};

double ratio(double part, double whole) { return whole > 0.0 ? part / whole : NO_FIGURE; }

// Standard error of the mean of n values with this sum and sum of squares.
double mean_error(double sum, double sum_sq, double n) {
    if (!(n > 1.0)) return NO_FIGURE;
    const double m = sum / n;
    return std::sqrt(std::max(0.0, sum_sq / n - m * m) / n);
}

double binomial_error(double p, double n) { return n > 0.0 ? std::sqrt(std::max(0.0, p * (1.0 - p)) / n) : NO_FIGURE; }

// Sample skewness and kurtosis from the sums of the first four powers.
std::pair<double, double> sample_shape(const std::array<double, 4>& sums, double n) {
    if (!(n > 1.0)) return {NO_FIGURE, NO_FIGURE};
    const double m = sums[0] / n, e2 = sums[1] / n, e3 = sums[2] / n, e4 = sums[3] / n;
    const double var = e2 - m * m;
    if (!(var > 0.0)) return {NO_FIGURE, NO_FIGURE};
    const double mu3 = e3 - 3.0 * m * e2 + 2.0 * m * m * m;
    const double mu4 = e4 - 4.0 * m * e3 + 6.0 * m * m * e2 - 3.0 * m * m * m * m;
    return {mu3 / (var * std::sqrt(var)), mu4 / (var * var)};
}

// Standard error of a sample SD of n values from the exact SD and kurtosis of one value.
double sd_error(double sd, double kurtosis, double n) {
    if (!(n > 1.0) || !std::isfinite(sd) || !std::isfinite(kurtosis)) return NO_FIGURE;
    return sd * std::sqrt(std::max(0.0, kurtosis - 1.0) / n) / 2.0;
}

Figure fig(FigureKind kind, int decimals, double exact, double simulated = NO_FIGURE, double std_error = NO_FIGURE) {
    return Figure{kind, decimals, exact, simulated, std_error};
}

// A probability counted `hits` times in n trials, beside its exact value.
Figure counted(FigureKind kind, int decimals, double exact, double hits, double n) {
    if (!(n > 0.0)) return fig(kind, decimals, exact);
    const double p = hits / n;
    return fig(kind, decimals, exact, p, binomial_error(p, n));
}

std::string label_of(Symbol s) { return std::string(symbol_title(s)); }

// Shares of the free games a bonus plays, by bin.
double exact_bin(const ExactGamesPlayed& g, const GamesBin& bin) {
    double p = 0.0;
    for (std::size_t k = static_cast<std::size_t>(bin.from); k < g.chance.size(); ++k) {
        if (bin.to >= 0 && static_cast<int>(k) > bin.to) break;
        p += g.chance[k];
    }
    if (bin.to < 0) p += g.beyond;
    return p;
}
double counted_bin(const std::vector<std::int64_t>& played, const GamesBin& bin) {
    double n = 0.0;
    for (std::size_t k = static_cast<std::size_t>(bin.from); k < played.size(); ++k) {
        if (bin.to >= 0 && static_cast<int>(k) > bin.to) break;
        n += static_cast<double>(played[k]);
    }
    return n;
}
std::string bin_label(const GamesBin& bin) {
    if (bin.to < 0) return std::to_string(bin.from) + " or more";
    if (bin.from == bin.to) return std::to_string(bin.from);
    return std::to_string(bin.from) + " to " + std::to_string(bin.to);
}

// Mean and standard error of the games played, from the counts per number of games.
std::pair<double, double> games_mean(const std::vector<std::int64_t>& played) {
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
    SheetTable t{std::move(key), std::move(title), "Free games", {"Share of bonuses"}, {}, std::move(note)};
    double bonuses = 0.0;
    if (played)
        for (std::int64_t c : *played) bonuses += static_cast<double>(c);
    for (const GamesBin& bin : GAMES_BINS) {
        const double p = exact_bin(exact, bin);
        if (p == 0.0 && (!played || counted_bin(*played, bin) == 0.0)) continue;  // no bonus can play that many
        t.rows.push_back({bin_label(bin), {played ? counted(FigureKind::chance, 4, p, counted_bin(*played, bin), bonuses)
                                                  : fig(FigureKind::chance, 4, p)}});
    }
    return t;
}

std::string verdict_word(bool holds, const char* yes, const char* no) { return holds ? yes : no; }

std::string law_source(const ReturnShape& shape) {
    return "from the law of a spin's return in a reference run of " + grouped_text(shape.law->spins) + " spins";
}

}  // namespace

std::span<const GamesBin> games_bins() { return GAMES_BINS; }

ReturnShape spin_shape(const ExactComboResult& e) {
    ReturnShape shape{e.spin.sd(), e.spin.skewness(), e.spin.kurtosis(), e.spin.mean(), nullptr};
    // A law stands for the reels it was drawn on: it is used only while they give its exact RTP.
    const ReferenceLaw* law = reference_law(Combo{e.vol_idx, e.target_rtp});
    if (law && std::abs(law->exact_rtp - e.simulation.total_rtp) <= 1e-9 * e.simulation.total_rtp) shape.law = law;
    return shape;
}

ReturnShape bought_shape(const ExactComboResult& e) {
    return {e.bought_price_bets > 0.0 ? e.bought.sd() / e.bought_price_bets : NO_FIGURE, e.bought.skewness(),
            e.bought.kurtosis()};
}

ComboSheet combo_sheet(const SheetSources& src) {
    const ExactComboResult& e = *src.exact;
    const TalliedComboResult* run = src.run;
    const SpinTally* t = run ? &run->tally : nullptr;
    const ParTally* p = run ? &run->par : nullptr;
    const double n = t ? static_cast<double>(t->spins) : 0.0;
    const bool sim = n > 0.0;
    const double f = effective_factor(Combo{e.vol_idx, e.target_rtp});
    const ReturnShape shape = spin_shape(e);

    ComboSheet sheet;
    sheet.mode = std::string(e.mode);
    sheet.target_rtp = e.target_rtp;
    sheet.heading = sheet.mode + " " + std::to_string(e.target_rtp) + "%";

    // ---- Judgements of the simulated runs.
    if (run) {
        const auto c = rtp_confidence(run->result.act_rtp, e.simulation.total_rtp, shape, t->spins);
        std::string s = "RTP: actual " + fixed_text(run->result.act_rtp, 4, "%") + ", exact " +
                        fixed_text(e.simulation.total_rtp, 4, "%");
        std::optional<bool> holds;
        if (!c) {
            s += ": nothing to judge (no spins)";
        } else {
            s += ", 95% interval " + fixed_text(c->low, 4, "%") + " to " + fixed_text(c->high, 4, "%");
            if (c->by_law) {
                s += " (" + law_source(shape) + "), z " + fixed_text(c->z, 2) + ", score " + fixed_text(c->score, 2);
            } else {
                s += " (skewness-corrected), z " + fixed_text(c->z, 2) + ", corrected " + fixed_text(c->score, 2);
            }
            if (c->judged) {
                holds = std::abs(c->score) <= CONFIDENCE_Z95;
                s += ": " + verdict_word(*holds, "agrees", "does not agree");
            } else {
                s += ": too few spins to judge (the normal law of the mean needs " + grouped_text(c->min_spins) +
                     " spins or more)";
            }
        }
        sheet.verdicts.push_back({s, holds});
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
    if (src.bought) {
        const BoughtComboResult& b = *src.bought;
        const auto c = rtp_confidence(b.result.act_rtp, e.bought_bonus_rtp, bought_shape(e), b.tally.bonuses);
        std::string s = "Bought bonus: pays " + fixed_text(b.result.act_rtp, 4, "%") + " of its price, exact " +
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

    // ---- The return of a base spin.
    {
        SheetTable r{"return", "Return of a base spin", "Figure", {"Value"}, {},
                     "Per cent of the bet or in bets (50 credits); a base spin's return counts all the free games it "
                     "leads to, as the simulation plays them, unless the row says the game's counting."};
        const auto add = [&](std::string label, Figure fg) { r.rows.push_back({std::move(label), {fg}}); };
        const double se_rtp = sim ? 100.0 * shape.sd / std::sqrt(n) : NO_FIGURE;
        add("RTP", fig(FigureKind::percent, 4, e.simulation.total_rtp, sim ? run->result.act_rtp : NO_FIGURE, se_rtp));
        add("  line pays of base spins",
            fig(FigureKind::percent, 4, e.simulation.base_lines_rtp, sim ? 100.0 * p->base_lines / n : NO_FIGURE,
                sim ? 100.0 * mean_error(p->base_lines, p->base_lines_sq, n) : NO_FIGURE));
        add("  scatter pays of base spins",
            fig(FigureKind::percent, 4, e.simulation.base_scatter_rtp, sim ? 100.0 * p->base_scatter / n : NO_FIGURE,
                sim ? 100.0 * mean_error(p->base_scatter, p->base_scatter_sq, n) : NO_FIGURE));
        add("  free games", fig(FigureKind::percent, 4, e.simulation.free_games_rtp,
                                sim ? 100.0 * p->bonus_power_sums[0] / n : NO_FIGURE,
                                sim ? 100.0 * mean_error(p->bonus_power_sums[0], p->bonus_power_sums[1], n) : NO_FIGURE));
        add("RTP as the game pays", fig(FigureKind::percent, 4, e.game.total_rtp));
        add("SD of a spin's return", fig(FigureKind::bets, 4, shape.sd, sim ? t->sd() : NO_FIGURE,
                                         sim ? sd_error(shape.sd, shape.kurtosis, n) : NO_FIGURE));
        add("SD as the game pays", fig(FigureKind::bets, 4, e.game_spin.sd()));
        const auto [skew, kurt] = sim ? sample_shape(t->power_sums, n) : std::pair{NO_FIGURE, NO_FIGURE};
        add("Skewness", fig(FigureKind::number, 2, shape.skewness, skew));
        add("Kurtosis", fig(FigureKind::number, 1, shape.kurtosis, kurt));
        add("Volatility index (1.645 SD)", fig(FigureKind::bets, 4, volatility_index(shape.sd)));
        add("Hit rate (a base spin pays)", sim ? counted(FigureKind::chance, 4, e.hit_rate, static_cast<double>(p->hits()), n)
                                                 : fig(FigureKind::chance, 4, e.hit_rate));
        add("Trigger rate", sim ? counted(FigureKind::one_in, 1, e.trigger_rate, static_cast<double>(t->triggers), n)
                                : fig(FigureKind::one_in, 1, e.trigger_rate));
        const auto& top = e.symbol_runs[0][COLS];
        add("Top award, 5 " + label_of(Symbol::BLACK_PADDLE) + " (any ways)",
            sim ? counted(FigureKind::one_in, 0, top.hit_rate, static_cast<double>(p->runs[0][COLS].hits), n)
                : fig(FigureKind::one_in, 0, top.hit_rate));
        add("  its pay for one way", fig(FigureKind::bets, 4, line_pay(Symbol::BLACK_PADDLE, COLS) * f / 50.0));
        add("Largest return of a base grid", fig(FigureKind::bets, 2, src.tail ? src.tail->largest_bets : NO_FIGURE,
                                                 sim ? p->grid_max_bets : NO_FIGURE));
        if (src.tail) add("  its chance", fig(FigureKind::one_in, 0, src.tail->largest_chance));
        if (sim) add("Largest return of a spin with its free games", fig(FigureKind::bets, 2, NO_FIGURE, t->max_bets));
        const auto spins_fig = [](std::optional<std::int64_t> v) {
            return fig(FigureKind::count, 0, v ? static_cast<double>(*v) : std::numeric_limits<double>::infinity());
        };
        add("Spins for the RTP within +-1 point (95%)", spins_fig(spins_for_precision(shape.sd, 1.0)));
        add("Spins for the RTP within +-0.1 point (95%)", spins_fig(spins_for_precision(shape.sd, 0.1)));
        if (shape.law) {
            add("Reference run for the bands, spins", fig(FigureKind::count, 0, static_cast<double>(shape.law->spins)));
            add("  runs judged by its law, up to", fig(FigureKind::count, 0, static_cast<double>(law_max_spins(shape))));
        }
        add("Spins before a run's RTP is judged by its moments", spins_fig(rtp_min_spins(shape)));
        add("Spins before a run's SD is judged by its kurtosis", spins_fig(sd_min_spins(shape)));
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
            for (int len = min_run_length(static_cast<Symbol>(sym)); len <= COLS; ++len) {
                const ExactSymbolRun& x = e.symbol_runs[sym][static_cast<std::size_t>(len)];
                base += x.base_rtp;
                wild += x.base_wild_rtp;
                fr += x.free_rtp;
                plain += x.free_plain_rtp;
                SheetRow row{label_of(static_cast<Symbol>(sym)) + " " + std::to_string(len), {}};
                if (sim) {
                    const ParTally::Run& c = p->runs[sym][static_cast<std::size_t>(len)];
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
        SheetRow all{"All symbols", {fig(FigureKind::one_in, 1, NO_FIGURE), fig(FigureKind::percent, 4, base),
                                      fig(FigureKind::percent, 4, wild), fig(FigureKind::percent, 4, fr),
                                      fig(FigureKind::percent, 4, plain)}};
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
        for (std::size_t k = 0; k <= COLS; ++k) {
            s.rows.push_back({std::to_string(k), {sim ? counted(FigureKind::chance, 4, e.scatter_counts[k],
                                                                static_cast<double>(p->base_scatters[k]), n)
                                                      : fig(FigureKind::chance, 4, e.scatter_counts[k])}});
        }
        s.rows.push_back({"Free games that retrigger",
                          {free_games > 0.0 ? counted(FigureKind::chance, 4, e.free_game_retrigger_rate,
                                                      static_cast<double>(p->retriggers), free_games)
                                            : fig(FigureKind::chance, 4, e.free_game_retrigger_rate)}});
        s.rows.push_back({"Free games awarded per free game", {fig(FigureKind::number, 4, e.free_game_award)}});
        sheet.tables.push_back(std::move(s));
    }

    // ---- The natural bonus.
    {
        SheetTable b{"bonus", "Bonus (three or more scatters in a base spin)", "Figure", {"Value"}, {},
                     "As the simulation plays it: the free games of one trigger, every game counted down (also one that "
                     "retriggers); the win is theirs, without the triggering spin's own pay."};
        const double bonuses = p ? static_cast<double>(p->bonuses) : 0.0;
        const bool any = bonuses > 0.0;
        const auto [gm, gse] = any ? games_mean(p->games_played) : std::pair{NO_FIGURE, NO_FIGURE};
        b.rows.push_back({"Free games per bonus", {fig(FigureKind::number, 2, e.simulation.free_games_per_bonus, gm, gse)}});
        b.rows.push_back({"  as the game counts them", {fig(FigureKind::number, 2, e.game.free_games_per_bonus)}});
        const double mean = any ? p->bonus_power_sums[0] / bonuses : NO_FIGURE;
        b.rows.push_back({"Win of one bonus, mean", {fig(FigureKind::bets, 4, e.bonus.mean(), mean,
                                                         any ? e.bonus.sd() / std::sqrt(bonuses) : NO_FIGURE)}});
        const double sd = bonuses > 1.0 ? std::sqrt(std::max(0.0, (p->bonus_power_sums[1] - bonuses * mean * mean) /
                                                                     (bonuses - 1.0)))
                                        : NO_FIGURE;
        b.rows.push_back({"Win of one bonus, SD",
                          {fig(FigureKind::bets, 4, e.bonus.sd(), sd, any ? sd_error(e.bonus.sd(), e.bonus.kurtosis(), bonuses) : NO_FIGURE)}});
        b.rows.push_back({"Win of one bonus, skewness", {fig(FigureKind::number, 2, e.bonus.skewness())}});
        sheet.tables.push_back(std::move(b));
        sheet.tables.push_back(games_table("bonus_games", "Free games one bonus plays", e.bonus_games,
                                           any ? &p->games_played : nullptr,
                                           "Counted as the simulation plays them."));
    }

    // ---- The bought bonus.
    {
        const BoughtComboResult* bb = src.bought;
        const double m = bb ? static_cast<double>(bb->tally.bonuses) : 0.0;
        const bool any = m > 0.0;
        const double price = e.bought_price_bets;
        SheetTable b{"bought", "Bought bonus", "Figure", {"Value"}, {},
                     "As the game plays it: the drawn base grid with three seeded scatters pays its scatter pay only, "
                     "then the free games (a retriggering one is not counted down); per cent of its price."};
        b.rows.push_back({"Price", {fig(FigureKind::bets, 0, price)}});
        b.rows.push_back({"Pay-out, per cent of the price",
                          {fig(FigureKind::percent, 4, e.bought_bonus_rtp, any ? bb->result.act_rtp : NO_FIGURE,
                               any ? 100.0 * e.bought.sd() / price / std::sqrt(m) : NO_FIGURE)}});
        b.rows.push_back({"Pay-out, mean", {fig(FigureKind::bets, 4, e.bought.mean(), any ? bb->tally.mean() : NO_FIGURE,
                                                any ? e.bought.sd() / std::sqrt(m) : NO_FIGURE)}});
        b.rows.push_back({"Pay-out, SD", {fig(FigureKind::bets, 4, e.bought.sd(), any ? bb->tally.sd() : NO_FIGURE,
                                              any ? sd_error(e.bought.sd(), e.bought.kurtosis(), m) : NO_FIGURE)}});
        b.rows.push_back({"SD, per cent of the price",
                          {fig(FigureKind::percent, 2, 100.0 * e.bought.sd() / price, any ? 100.0 * bb->tally.sd() / price : NO_FIGURE)}});
        const auto [gm, gse] = any ? games_mean(bb->tally.games_played) : std::pair{NO_FIGURE, NO_FIGURE};
        b.rows.push_back({"Free games per bonus", {fig(FigureKind::number, 2, e.bought_bonus_free_games, gm, gse)}});
        if (any) b.rows.push_back({"Largest pay-out", {fig(FigureKind::bets, 2, NO_FIGURE, bb->tally.max_bets)}});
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
        const auto exact_alone = [&](std::size_t b) {
            if (!tail) return NO_FIGURE;
            if (b == 0) return tail->nothing;
            const double from = b == 1 ? 1.0 - tail->nothing : tail->at_least[b - 2];
            const double to = b + 1 < WIN_BUCKET_COUNT ? tail->at_least[b - 1] : 0.0;
            return from - to;
        };
        for (std::size_t b = 0; b < WIN_BUCKET_COUNT; ++b) {
            const double nothing = b == 0 ? 1.0 - e.hit_rate : NO_FIGURE;
            w.rows.push_back({std::string(WIN_BUCKET_LABELS[b]),
                              {sim ? counted(FigureKind::chance, 4, nothing, static_cast<double>(t->buckets[b]), n)
                                   : fig(FigureKind::chance, 4, nothing),
                               sim ? counted(FigureKind::chance, 4, exact_alone(b), static_cast<double>(p->grid_buckets[b]), n)
                                   : fig(FigureKind::chance, 4, exact_alone(b))}});
        }
        sheet.tables.push_back(std::move(w));

        SheetTable a{"tail", "Spins returning at least x bets", "x, bets", {"Spins with free games", "Base grid alone"}, {},
                     "The exact share is known for the base grid alone (the walk over the reels); with free games only the "
                     "simulation tells."};
        for (std::size_t k = 0; k < WIN_BUCKET_EDGES.size(); ++k) {
            double with = 0.0, alone = 0.0;
            if (sim)
                for (std::size_t b = k + 2; b < WIN_BUCKET_COUNT; ++b) {
                    with += static_cast<double>(t->buckets[b]);
                    alone += static_cast<double>(p->grid_buckets[b]);
                }
            const double exact = tail ? tail->at_least[k] : NO_FIGURE;
            a.rows.push_back({exact_text(WIN_BUCKET_EDGES[k]),
                              {sim ? counted(FigureKind::chance, 4, NO_FIGURE, with, n) : fig(FigureKind::chance, 4, NO_FIGURE),
                               sim ? counted(FigureKind::chance, 4, exact, alone, n) : fig(FigureKind::chance, 4, exact)}});
        }
        sheet.tables.push_back(std::move(a));
    }
    return sheet;
}

// ---- Text and CSV.

std::string figure_text(const Figure& f, bool simulated, bool with_error) {
    const double v = simulated ? f.simulated : f.exact;
    if (std::isnan(v)) return "-";
    std::string s;
    switch (f.kind) {
        case FigureKind::percent:
            s = fixed_text(v, f.decimals, "%");
            break;
        case FigureKind::chance:
            if (v != 0.0 && std::abs(v) < 1e-6) s = scientific_text(v * 100.0, 3) + "%";
            else s = fixed_text(v * 100.0, f.decimals, "%");
            break;
        case FigureKind::one_in:
            if (!(v > 0.0)) s = "never";
            else s = "1 in " + grouped_fixed_text(1.0 / v, f.decimals);
            break;
        case FigureKind::bets:
        case FigureKind::number:
            s = std::isfinite(v) ? grouped_fixed_text(v, f.decimals) : fixed_text(v, 0);
            break;
        case FigureKind::count:
            s = std::isfinite(v) && std::abs(v) < 9.0e18 ? grouped_text(static_cast<std::int64_t>(v)) : "inf";
            break;
    }
    if (!simulated || !with_error || std::isnan(f.std_error)) return s;
    // The error in the figure's own terms: odds take the error of 1/p.
    Figure e = f;
    e.simulated = f.kind == FigureKind::one_in ? (v > 0.0 ? f.std_error / (v * v) : NO_FIGURE) : f.std_error;
    if (f.kind == FigureKind::one_in) {
        if (std::isnan(e.simulated)) return s;
        return s + " ± " + grouped_fixed_text(e.simulated, f.decimals);
    }
    return s + " ± " + figure_text(Figure{f.kind, f.decimals, NO_FIGURE, e.simulated, NO_FIGURE}, true, false);
}

std::string sheet_text(const ComboSheet& sheet) {
    std::string out = sheet.heading + "\n";
    for (const SheetVerdict& v : sheet.verdicts) out += "  " + v.text + "\n";
    bool simulated = false;
    for (const SheetTable& t : sheet.tables)
        for (const SheetRow& r : t.rows)
            for (const Figure& f : r.cells) simulated |= f.has_simulated();
    for (const SheetTable& t : sheet.tables) {
        out += "\n  " + t.title + "\n";
        std::vector<std::vector<std::string>> cells;
        std::vector<std::string> head{t.label_heading};
        for (const std::string& c : t.columns) {
            head.push_back(simulated ? c + " (exact)" : c);
            if (simulated) head.push_back("simulated ± std err");
        }
        cells.push_back(head);
        for (const SheetRow& r : t.rows) {
            std::vector<std::string> line{r.label};
            for (const Figure& f : r.cells) {
                line.push_back(figure_text(f, false, false));
                if (simulated) line.push_back(figure_text(f, true, true));
            }
            cells.push_back(line);
        }
        std::vector<std::size_t> width(head.size(), 0);
        const auto chars = [](const std::string& s) {
            std::size_t k = 0;
            for (unsigned char ch : s) k += (ch & 0xC0) != 0x80;
            return k;
        };
        for (const auto& line : cells)
            for (std::size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], chars(line[i]));
        for (const auto& line : cells) {
            std::string l = "  ";
            for (std::size_t i = 0; i < line.size(); ++i) {
                const std::size_t pad = width[i] - chars(line[i]);
                if (i == 0) l += line[i] + std::string(pad, ' ');
                else l += "  " + std::string(pad, ' ') + line[i];
            }
            while (!l.empty() && l.back() == ' ') l.pop_back();
            out += l + "\n";
        }
        if (!t.note.empty()) out += "  (" + t.note + ")\n";
    }
    return out;
}

std::string sheet_csv_header() { return "mode,target_rtp,table,row,column,unit,exact,simulated,std_err\n"; }

std::string sheet_csv(const ComboSheet& sheet) {
    const auto quote = [](const std::string& s) {
        if (s.find_first_of(",\"\n") == std::string::npos) return s;
        std::string q = "\"";
        for (char ch : s) {
            if (ch == '"') q += '"';
            q += ch;
        }
        return q + "\"";
    };
    const auto num = [](double v) { return std::isnan(v) ? std::string() : exact_text(v); };
    const auto unit = [](FigureKind k) -> std::string {
        switch (k) {
            case FigureKind::percent: return "percent";
            case FigureKind::chance:
            case FigureKind::one_in: return "probability";
            case FigureKind::bets: return "bets";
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
            label_trimmed.erase(0, label_trimmed.find_first_not_of(' '));
            for (std::size_t i = 0; i < r.cells.size(); ++i) {
                const Figure& f = r.cells[i];
                if (!f.has_exact() && !f.has_simulated()) continue;
                out += sheet.mode + "," + std::to_string(sheet.target_rtp) + "," + t.key + "," + quote(label_trimmed) + "," +
                       quote(t.columns[i]) + "," + unit(f.kind) + "," + num(f.exact) + "," + num(f.simulated) + "," +
                       num(f.std_error) + "\n";
            }
        }
    }
    return out;
}

}  // namespace slot
