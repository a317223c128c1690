/*
 * Writes slot-sim's reports that set tallied runs beside the exact figures of the same combos: a
 * table with a 95 % interval and z per combo, a longer per-combo text, and a CSV. Every public
 * function first checks that runs and exact figures pair up index by index on mode and target, and
 * throws invalid_argument if they do not. For each combo, confidence_of takes the spin count from
 * coin in and asks rtp_confidence for an interval and z. A combo without one shows "-" or empty
 * fields and is left out of run_agreement, which sums z² over the rest and turns the sum into a p
 * value. Each text ends with agreement_line's verdict.
 */
#include "tools/slot_sim/par_report.h"

#include <stdexcept>

#include "engine/sim_report.h"
#include "engine/spin_tally.h"
#include "tools/slot_sim/number_text.h"

namespace slot {

namespace {

// These two overloads let check_matched take either plain or tallied results.
const ComboResult& result(const ComboResult& r) { return r; }
const ComboResult& result(const TalliedComboResult& r) { return r.result; }

template <class Run>
void check_matched(std::span<const Run> runs, std::span<const ExactComboResult> exact) {
    if (runs.size() != exact.size()) throw std::invalid_argument("report: runs and exact figures differ in number");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (result(runs[i]).mode != exact[i].mode || result(runs[i]).target_rtp != exact[i].target_rtp) {
            throw std::invalid_argument("report: runs and exact figures are not the same combos");
        }
    }
}

// Integer division, so any coin in short of a whole bet is dropped.
std::int64_t spins_of(const ComboResult& r) { return r.coin_in / SIM_BET; }

std::optional<RtpConfidence> confidence_of(const ComboResult& r, const ExactComboResult& e) {
    return rtp_confidence(r.act_rtp, e.simulation.total_rtp, e.spin_sd, spins_of(r));
}

std::string signed_text(double value, int decimals) {
    std::string s = fixed_text(value, decimals);
    // Adds "+" unless the text already starts with "-", so 1.5 becomes "+1.50" and a value that
    // rounds to a zero without a minus sign gets a "+" too.
    if (value >= 0.0 || s.front() != '-') s.insert(s.begin(), '+');
    return s;
}

std::string interval_text(const RtpConfidence& c) {
    return fixed_text(c.low, 4, "%") + " to " + fixed_text(c.high, 4, "%");
}

// A rate of 0.002 gives "1 in 500.0", and a rate of zero or below gives "never".
std::string one_in_text(double rate) { return rate > 0.0 ? "1 in " + fixed_text(1.0 / rate, 1) : "never"; }

// Text longer than the width is kept whole, never cut.
std::string pad_left(std::string_view text, std::size_t width) {
    std::string s(width > text.size() ? width - text.size() : 0, ' ');
    s.append(text);
    return s;
}

std::string pad_right(std::string_view text, std::size_t width) {
    std::string s(text);
    if (width > s.size()) s.append(width - s.size(), ' ');
    return s;
}

constexpr std::size_t INTERVAL_WIDTH = 22;
constexpr std::size_t Z_WIDTH = 7;

// CSV column names of the buckets: "0", "0_1", "1_2", ..., "1000_up".
std::string bucket_key(std::size_t b) {
    if (b == 0) return "0";
    const auto edge = [](double e) { return exact_text(e); };
    if (b == 1) return "0_1";
    if (b == WIN_BUCKET_COUNT - 1) return edge(WIN_BUCKET_EDGES.back()) + "_up";
    // Bucket b from 2 up spans edges b - 2 to b - 1.
    return edge(WIN_BUCKET_EDGES[b - 2]) + "_" + edge(WIN_BUCKET_EDGES[b - 1]);
}

}  // namespace

std::vector<ComboResult> results_of(std::span<const TalliedComboResult> runs) {
    std::vector<ComboResult> out;
    out.reserve(runs.size());
    for (const TalliedComboResult& r : runs) out.push_back(r.result);
    return out;
}

// combos counts only the combos that have a confidence, and it serves as the degrees of freedom.
// The result is empty when there are none.
std::optional<RunAgreement> run_agreement(std::span<const ComboResult> runs, std::span<const ExactComboResult> exact) {
    check_matched(runs, exact);
    RunAgreement a;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto c = confidence_of(runs[i], exact[i]);
        if (!c) continue;
        a.chi_square += c->z * c->z;
        ++a.combos;
    }
    if (a.combos == 0) return std::nullopt;
    a.p = chi_square_upper_p(a.chi_square, a.combos);
    return a;
}

std::string agreement_line(const std::optional<RunAgreement>& a) {
    std::string s = "Agreement with the exact table: ";
    if (!a) return s + "nothing to judge (no spins)";
    s += "chi-square " + fixed_text(a->chi_square, 2) + " on " + std::to_string(a->combos) +
         (a->combos == 1 ? " combo" : " combos") + ", p = " + fixed_text(a->p, 4) + ": ";
    s += a->agrees() ? "the run agrees (p >= 0.05)" : "the run does not agree (p < 0.05)";
    return s;
}

std::string confidence_table_text(std::span<const ComboResult> runs, std::span<const ExactComboResult> exact) {
    check_matched(runs, exact);
    std::vector<SimRowTexts> rows;
    rows.reserve(runs.size());
    for (const ComboResult& r : runs) rows.push_back(sim_row_texts(r));
    const std::string table = sim_copy_text(rows);
    std::string out;
    std::size_t line_no = 0, start = 0;
    for (;;) {
        const std::size_t end = table.find('\n', start);
        // When no newline is left, npos makes substr take the rest of the table.
        const std::string_view line = std::string_view(table).substr(start, end == std::string::npos ? end : end - start);
        out.append(line);
        if (line_no == 0) {
            out += "  " + pad_left("95% Interval", INTERVAL_WIDTH) + " " + pad_left("z", Z_WIDTH);
        } else if (line_no == 1) {
            // Dashes as wide as the added text: 2 + 22 + 1 + 7 = 32.
            out.append(2 + INTERVAL_WIDTH + 1 + Z_WIDTH, '-');
        } else {
            const std::size_t i = line_no - 2;
            const auto c = confidence_of(runs[i], exact[i]);
            out += "  " + pad_left(c ? interval_text(*c) : "-", INTERVAL_WIDTH) + " " +
                   pad_left(c ? signed_text(c->z, 2) : "-", Z_WIDTH);
        }
        out.push_back('\n');
        ++line_no;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    out += agreement_line(run_agreement(runs, exact));
    return out;
}

// For each combo: a headline, the spin SD line, the trigger line and the bucket table, each block
// followed by a blank line. The agreement line comes last.
std::string par_report_text(std::span<const TalliedComboResult> runs, std::span<const ExactComboResult> exact) {
    check_matched(runs, exact);
    std::string out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ComboResult& r = runs[i].result;
        const ExactComboResult& e = exact[i];
        const SpinTally& t = runs[i].tally;
        const auto c = confidence_of(r, e);
        out += std::string(r.mode) + " " + std::to_string(r.target_rtp) + "%: " + group_thousands(t.spins) +
               " spins, actual RTP " + fixed_text(r.act_rtp, 4, "%");
        if (c) out += " (95% interval " + interval_text(*c) + ")";
        out += ", exact " + fixed_text(e.simulation.total_rtp, 4, "%");
        if (c) out += ", z " + signed_text(c->z, 2);
        out += "\n  SD of a spin's return " + fixed_text(t.sd(), 4) + " bets (std err " + fixed_text(t.sd_std_error(), 4) +
               ", exact " + fixed_text(e.spin_sd, 4) + "), largest " + grouped_fixed_text(t.max_bets, 2) + " bets\n";
        out += "  Trigger " + fixed_text(t.trigger_rate() * 100.0, 4, "%") + " (std err " +
               fixed_text(t.trigger_rate_std_error() * 100.0, 4, "%") + "), " + one_in_text(t.trigger_rate()) +
               ", exact " + one_in_text(e.trigger_rate) + "\n";
        out += "  " + pad_right("Bets", 12) + pad_left("Share", 10) + pad_left("Std Err", 10) + pad_left("Spins", 15) + "\n";
        for (std::size_t b = 0; b < WIN_BUCKET_COUNT; ++b) {
            out += "  " + pad_right(WIN_BUCKET_LABELS[b], 12) + pad_left(fixed_text(t.share(b) * 100.0, 4, "%"), 10) +
                   pad_left(fixed_text(t.share_std_error(b) * 100.0, 4, "%"), 10) +
                   pad_left(group_thousands(t.buckets[b]), 15) + "\n";
        }
        out += "\n";
    }
    // run_agreement needs plain results, so the tallied runs are copied out first.
    out += agreement_line(run_agreement(results_of(runs), exact));
    return out;
}

std::string par_report_csv(std::span<const TalliedComboResult> runs, std::span<const ExactComboResult> exact) {
    check_matched(runs, exact);
    // Seventeen fixed columns, followed by a share and its standard error for every bucket, in
    // bucket order.
    std::string out =
        "mode,target_rtp,spins,coin_in,coin_out,act_rtp,exact_rtp,ci95_low,ci95_high,z,sd,sd_std_err,exact_sd,"
        "max_bets,trigger_rate,trigger_rate_std_err,exact_trigger_rate";
    for (std::size_t b = 0; b < WIN_BUCKET_COUNT; ++b) out += ",share_" + bucket_key(b) + ",share_std_err_" + bucket_key(b);
    out += "\n";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ComboResult& r = runs[i].result;
        const ExactComboResult& e = exact[i];
        const SpinTally& t = runs[i].tally;
        const auto c = confidence_of(r, e);
        const auto num = [](double v) { return "," + exact_text(v); };
        out += std::string(r.mode) + "," + std::to_string(r.target_rtp) + "," + std::to_string(t.spins) + "," +
               std::to_string(r.coin_in) + num(r.coin_out) + num(r.act_rtp) + num(e.simulation.total_rtp);
        // A combo without a confidence gets three empty fields, so the later columns stay in
        // place.
        out += c ? num(c->low) + num(c->high) + num(c->z) : std::string(",,,");
        out += num(t.sd()) + num(t.sd_std_error()) + num(e.spin_sd) + num(t.max_bets) + num(t.trigger_rate()) +
               num(t.trigger_rate_std_error()) + num(e.trigger_rate);
        for (std::size_t b = 0; b < WIN_BUCKET_COUNT; ++b) out += num(t.share(b)) + num(t.share_std_error(b));
        out += "\n";
    }
    return out;
}

}  // namespace slot
