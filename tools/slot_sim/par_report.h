// slot-sim's reports that judge a simulation run against the exact figures: the copy table with
// each combo's 95 % interval and z-score beside it, the win distribution of a tallied run (text
// and CSV), and the line that says whether the run as a whole agrees with the exact table.
//
// Every function takes the run's results and the exact figures of the same combos, in the same
// order (exact_rtp_table with the run's filters gives them).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/exact_rtp.h"
#include "engine/simulation.h"

namespace slot {

// Chi-square of the combos' z-scores (actual against exact RTP, from the exact SD): one degree of
// freedom per combo that played spins. Nothing when no combo did.
struct RunAgreement {
    double chi_square = 0.0;
    int combos = 0;
    double p = 1.0;
    bool agrees() const { return p >= 0.05; }
};
std::optional<RunAgreement> run_agreement(std::span<const ComboResult> runs, std::span<const ExactComboResult> exact);

// "Agreement with the exact table: chi-square 31.42 on 36 combos, p = 0.6843: the run agrees
// (p >= 0.05)", or "... the run does not agree (p < 0.05)"; "... nothing to judge (no spins)".
std::string agreement_line(const std::optional<RunAgreement>& a);

// The simulator's copy table, each line unchanged with two fields added to its right: the 95 %
// interval of the actual RTP ("94.1234% to 95.8765%") and its z-score against the exact RTP
// ("+0.42"); "-" where there is nothing to judge. Then the agreement line. No final line feed.
std::string confidence_table_text(std::span<const ComboResult> runs, std::span<const ExactComboResult> exact);

// Per combo: the actual RTP with its interval and z-score, the SD of a spin's return against the
// exact one, the largest return and the trigger rate; then the share of spins in each bucket of
// the bet with its standard error and count. Then the agreement line.
std::string par_report_text(std::span<const TalliedComboResult> runs, std::span<const ExactComboResult> exact);

// The same as CSV: a header line and one line per combo, numbers as the shortest texts that read
// back exactly, shares as fractions. Every line ends with a line feed.
std::string par_report_csv(std::span<const TalliedComboResult> runs, std::span<const ExactComboResult> exact);

// The results of a tallied run without their tallies.
std::vector<ComboResult> results_of(std::span<const TalliedComboResult> runs);

}  // namespace slot
