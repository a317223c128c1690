// slot-sim's reports that judge a simulation run against the exact figures: the copy table with
// each combo's 95 % interval and z-score beside it, the win distribution of a tallied run (text
// and CSV), and the line that says whether the run as a whole agrees with the exact table.
//
// Every function takes the run's results and the exact figures of the same combos, in the same
// order (exact_rtp_table with the run's filters gives them).
#pragma once

#include <optional>
#include <string_view>
#include <span>
#include <string>
#include <vector>

#include "engine/exact_rtp.h"
#include "slot_sim/par_sheet.h"

namespace slot {

// Chi-square of the combos' scores (actual against exact RTP, from the exact SD and skewness of a
// spin, rtp_confidence): one degree of freedom per combo judged. Combos that played fewer spins than
// their skewness and kurtosis need are left out and counted. Nothing when no combo played spins.
struct RunAgreement {
    double chi_square = 0.0;
    int combos = 0;
    double p = 1.0;
    int not_judged = 0;              // combos left out: too few spins
    std::int64_t most_needed = 0;    // the most spins one of them needs
    bool agrees() const { return p >= 0.05; }
};
std::optional<RunAgreement> run_agreement(std::span<const ComboResult> runs, std::span<const ExactComboResult> exact);
// The same for runs of bought bonuses (their pay-out per price against the exact one).
std::optional<RunAgreement> bought_agreement(std::span<const BoughtComboResult> runs, std::span<const ExactComboResult> exact);

// "Agreement with the exact table: chi-square 31.42 on 36 combos, p = 0.6843: the run agrees
// (p >= 0.05)", or "... the run does not agree (p < 0.05)"; "... nothing to judge (no spins)";
// with "; 12 combos not judged (too few spins: up to 1,420,000 needed)" when some were left out,
// and "nothing to judge (too few spins: ...)" when all were.
std::string agreement_line(const std::optional<RunAgreement>& a, std::string_view what = "the exact table");

// The simulator's copy table, each line unchanged with three fields added to its right: the 95 %
// interval of the actual RTP ("94.1234% to 95.8765%", skewness-corrected), its score against the
// exact RTP ("+0.42", the z-score after the skewness correction) and the verdict ("agrees", "MISSES",
// or "too few" when the combo played fewer spins than it needs); "-" where there is nothing to
// judge. Then the agreement line. No final line feed.
std::string confidence_table_text(std::span<const ComboResult> runs, std::span<const ExactComboResult> exact);

// The sheets of a --par, --buy or --exact report: per combo its exact figures with, where there
// are runs (either span may be empty), the simulated ones beside them, and the tail where given.
// The exact chance of a win of at least the bet is computed here (a walk over the reels held at
// the bet: about a second a mode). `game` is the definition the exact figures come from.
std::vector<ComboSheet> report_sheets(std::span<const ExactComboResult> exact, std::span<const TalliedComboResult> runs,
                                      std::span<const BoughtComboResult> bought, std::span<const ExactBaseTail> tails,
                                      const GameDefinition& game = shipped_game());

// The sheets as text, one after the other, then the agreement lines of the runs there are.
std::string par_report_text(std::span<const ComboSheet> sheets, std::span<const TalliedComboResult> runs,
                            std::span<const BoughtComboResult> bought, std::span<const ExactComboResult> exact);

// The sheets as CSV in long form (par_sheet.h): a header line, then one line per figure. Every line
// ends with a line feed.
std::string par_report_csv(std::span<const ComboSheet> sheets);

// The results of a tallied run without their tallies.
std::vector<ComboResult> results_of(std::span<const TalliedComboResult> runs);

}  // namespace slot
