/*
 * Judges a simulation run's combos against their exact figures. rtp_confidence gives each combo's
 * interval and score, judge_into and finish sum the judged scores into a chi-square agreement, and
 * the results appear as extra columns of the copy table and in the per-combo sheets with their
 * text and CSV. Entry points that take both a run and exact figures check that the spans pair up
 * one to one by count. check_matched also compares mode and target RTP, and std::invalid_argument
 * is thrown on a mismatch.
 */
#include "slot_sim/par_report.h"

#include <stdexcept>

#include "sim/sim_report.h"
#include "sim/spin_tally.h"
#include "slot_sim/number_text.h"

namespace slot {

namespace {

// The overloads let check_matched read the mode and target of either a plain or a tallied result.
const ComboResult& result(const ComboResult& r) { return r; }
const ComboResult& result(const TalliedComboResult& r) { return r.result; }

template <class Run>
void check_matched(std::span<const Run> runs, std::span<const ExactComboResult> exact) {
    if (runs.size() != exact.size()) throw std::invalid_argument("report: runs and exact figures differ in number");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Pairs are compared by index, so the runs must come in the same order as the exact
        // figures, not just hold the same combos.
        if (result(runs[i]).mode != exact[i].mode || result(runs[i]).target_rtp != exact[i].target_rtp) {
            throw std::invalid_argument("report: runs and exact figures are not the same combos");
        }
    }
}

// Spins are recovered from the coin-in at the fixed bet: with SIM_BET at 50, a coin-in of
// 5,000,000 means 100,000 spins.
std::int64_t spins_of(const ComboResult& r) { return r.coin_in / SIM_BET; }

std::optional<RtpConfidence> confidence_of(const ComboResult& r, const ExactComboResult& e) {
    // A combo with no spins yields no confidence, which the verdict shows as "-" and judge_into
    // skips.
    return rtp_confidence(r.act_rtp, e.simulation.total_rtp, spin_shape(e), spins_of(r));
}

std::string signed_text(double value, int decimals) {
    std::string s = fixed_text(value, decimals);
    // A plus sign is added unless the text already starts with '-'. A negative that fixed_text
    // prints without its minus therefore also gets '+'.
    if (value >= 0.0 || s.front() != '-') s.insert(s.begin(), '+');
    return s;
}

std::string interval_text(const RtpConfidence& c) {
    return fixed_text(c.low, 4, "%") + " to " + fixed_text(c.high, 4, "%");
}

std::string pad_left(std::string_view text, std::size_t width) {
    // Text as wide as the field or wider is returned as it is, with no padding and no cut.
    std::string s(width > text.size() ? width - text.size() : 0, ' ');
    s.append(text);
    return s;
}

// Widths of the three added columns: 22 fits an interval such as "94.1234% to 95.8765%", which is
// 20 characters.
constexpr std::size_t INTERVAL_WIDTH = 22;
constexpr std::size_t Z_WIDTH = 7;
constexpr std::size_t VERDICT_WIDTH = 7;

std::string verdict_text(const std::optional<RtpConfidence>& c) {
    if (!c) return "-";
    if (!c->judged) return "too few";
    // The verdict uses the corrected score, not the raw z, against the 95% bound.
    return std::abs(c->score) <= CONFIDENCE_Z95 ? "agrees" : "MISSES";
}

// Adds one judged combo to the chi-square, or counts it out.
void judge_into(RunAgreement& a, const std::optional<RtpConfidence>& c, bool& any) {
    // A combo with no spins leaves `any` untouched, so a run where every combo has no spins gives
    // no agreement at all.
    if (!c) return;
    any = true;
    if (!c->judged) {
        ++a.not_judged;
        // Only the largest spin count any left-out combo needs is kept, for the "up to ... needed"
        // text.
        a.most_needed = std::max(a.most_needed, c->min_spins);
        return;
    }
    a.chi_square += c->score * c->score;
    ++a.combos;
}

std::optional<RunAgreement> finish(RunAgreement a, bool any) {
    if (!any) return std::nullopt;
    // One degree of freedom per judged combo. With none judged, p is set to 1.0, so the run counts
    // as agreeing.
    a.p = a.combos > 0 ? chi_square_upper_p(a.chi_square, a.combos) : 1.0;
    return a;
}

}  // namespace

std::vector<ComboResult> results_of(std::span<const TalliedComboResult> runs) {
    std::vector<ComboResult> out;
    out.reserve(runs.size());
    for (const TalliedComboResult& r : runs) out.push_back(r.result);
    return out;
}

std::optional<RunAgreement> run_agreement(std::span<const ComboResult> runs, std::span<const ExactComboResult> exact) {
    // Throws before any figure is computed if the spans do not pair up.
    check_matched(runs, exact);
    RunAgreement a;
    bool any = false;
    for (std::size_t i = 0; i < runs.size(); ++i) judge_into(a, confidence_of(runs[i], exact[i]), any);
    return finish(a, any);
}

std::optional<RunAgreement> bought_agreement(std::span<const BoughtComboResult> runs, std::span<const ExactComboResult> exact) {
    // Only the counts are compared here. Each bought combo is judged on its number of bonuses
    // against the exact bought-bonus RTP and the shape in units of the price.
    if (runs.size() != exact.size()) throw std::invalid_argument("report: runs and exact figures differ in number");
    RunAgreement a;
    bool any = false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        judge_into(a, rtp_confidence(runs[i].result.act_rtp, exact[i].bought_bonus_rtp, bought_shape(exact[i]), runs[i].tally.bonuses),
                   any);
    }
    return finish(a, any);
}

std::string agreement_line(const std::optional<RunAgreement>& a, std::string_view what) {
    std::string s = "Agreement with " + std::string(what) + ": ";
    if (!a) return s + "nothing to judge (no spins)";
    // Both texts are built up front but used only when some combos were left out.
    const std::string left_out = std::to_string(a->not_judged) + (a->not_judged == 1 ? " combo" : " combos");
    const std::string needed = "too few spins: up to " + grouped_text(a->most_needed) + " needed";
    // Every combo that played spins was left out, so there is no chi-square to show.
    if (a->combos == 0) return s + "nothing to judge (" + needed + ")";
    s += "chi-square " + fixed_text(a->chi_square, 2) + " on " + std::to_string(a->combos) +
         (a->combos == 1 ? " combo" : " combos") + ", p = " + fixed_text(a->p, 4) + ": ";
    s += a->agrees() ? "the run agrees (p >= 0.05)" : "the run does not agree (p < 0.05)";
    if (a->not_judged > 0) s += "; " + left_out + " not judged (" + needed + ")";
    return s;
}

std::string confidence_table_text(std::span<const ComboResult> runs, std::span<const ExactComboResult> exact) {
    // Checks the pairing before any row is read, because row k of the table is matched to runs[k]
    // and exact[k] by position.
    check_matched(runs, exact);
    std::vector<SimRowTexts> rows;
    rows.reserve(runs.size());
    for (const ComboResult& r : runs) rows.push_back(sim_row_texts(r));
    const std::string table = sim_copy_text(rows);
    std::string out;
    std::size_t line_no = 0, start = 0;
    for (;;) {
        // The copy table is split at line feeds. Its first line gets the added headings, its
        // second a dashed rule, and each later line gets the figures of combo line_no - 2.
        const std::size_t end = table.find('\n', start);
        // When no line feed is left, substr with npos takes the rest of the table as the last
        // line.
        const std::string_view line = std::string_view(table).substr(start, end == std::string::npos ? end : end - start);
        out.append(line);
        if (line_no == 0) {
            out += "  " + pad_left("95% Interval", INTERVAL_WIDTH) + " " + pad_left("z", Z_WIDTH) + " " +
                   pad_left("Verdict", VERDICT_WIDTH);
        } else if (line_no == 1) {
            // The rule spans the added columns and their separators: 2 + 22 + 1 + 7 + 1 + 7 = 40
            // dashes.
            out.append(2 + INTERVAL_WIDTH + 1 + Z_WIDTH + 1 + VERDICT_WIDTH, '-');
        } else {
            const std::size_t i = line_no - 2;
            const auto c = confidence_of(runs[i], exact[i]);
            out += "  " + pad_left(c ? interval_text(*c) : "-", INTERVAL_WIDTH) + " " +
                   pad_left(c ? signed_text(c->score, 2) : "-", Z_WIDTH) + " " + pad_left(verdict_text(c), VERDICT_WIDTH);
        }
        // Every table line ends in a line feed. The agreement line is appended after it without
        // one.
        out.push_back('\n');
        ++line_no;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    out += agreement_line(run_agreement(runs, exact));
    return out;
}

std::vector<ComboSheet> report_sheets(std::span<const ExactComboResult> exact, std::span<const TalliedComboResult> runs,
                                      std::span<const BoughtComboResult> bought, std::span<const ExactBaseTail> tails,
                                      const GameDefinition& game) {
    // Empty spans mean a report of exact figures only, so the pairing is checked only for the runs
    // given.
    if (!runs.empty()) check_matched(runs, exact);
    if (!bought.empty()) {
        // The bought results are copied into plain results so that check_matched can compare their
        // modes and targets.
        const std::vector<ComboResult> b = [&] {
            std::vector<ComboResult> r;
            for (const BoughtComboResult& x : bought) r.push_back(x.result);
            return r;
        }();
        check_matched(std::span<const ComboResult>(b), exact);
    }
    // Tails are optional, but when given they must pair one per exact combo.
    if (!tails.empty() && tails.size() != exact.size()) throw std::invalid_argument("report: tails and exact figures differ in number");
    // The chance of a base win of at least the bet is computed once for all combos and indexed
    // like `exact`.
    const std::vector<double> wins = exact_base_wins_at_least(game, exact, 1.0);
    std::vector<ComboSheet> out;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        SheetSources src;
        src.exact = &exact[i];
        src.game = &game;
        src.base_wins_at_least_bet = wins[i];
        // The sources point into the caller's spans and are used only while combo_sheet builds the
        // sheet.
        if (!runs.empty()) src.run = &runs[i];
        if (!bought.empty()) src.bought = &bought[i];
        if (!tails.empty()) src.tail = &tails[i];
        ComboSheet sheet = combo_sheet(src);
        // The heading grows from "<mode> 96%" to e.g. "<mode> 96%: 1,000,000 base spins, 20,000
        // bought bonuses". The comma before the bought count appears only when a base run precedes
        // it.
        if (src.run) sheet.heading += ": " + grouped_text(runs[i].tally.spins) + " base spins";
        if (src.bought) sheet.heading += std::string(src.run ? ", " : ": ") + grouped_text(bought[i].tally.bonuses) + " bought bonuses";
        out.push_back(std::move(sheet));
    }
    return out;
}

std::string par_report_text(std::span<const ComboSheet> sheets, std::span<const TalliedComboResult> runs,
                            std::span<const BoughtComboResult> bought, std::span<const ExactComboResult> exact) {
    std::string out;
    // A line feed after each sheet's text leaves a blank line between sheets.
    for (const ComboSheet& s : sheets) out += sheet_text(s) + "\n";
    if (!runs.empty()) out += agreement_line(run_agreement(results_of(runs), exact)) + "\n";
    if (!bought.empty()) out += agreement_line(bought_agreement(bought, exact), "the exact bought bonus") + "\n";
    // Removes the last line feed, so the text does not end in one.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string par_report_csv(std::span<const ComboSheet> sheets) {
    // The header is written once, even when there are no sheets.
    std::string out = sheet_csv_header();
    for (const ComboSheet& s : sheets) out += sheet_csv(s);
    return out;
}

}  // namespace slot
