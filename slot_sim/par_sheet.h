// The PAR sheet of one combo as tables of figures, each exact, simulated or both (with the
// simulated figure's standard error), and its renderings as text and CSV; the HTML report draws the
// same tables. What a figure means and where it comes from is said once, here, for every output.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/exact_rtp.h"
#include "sim/tallied_run.h"

namespace slot {

// How a figure is written.
enum class FigureKind {
    percent,  // a value in per cent: "94.9649%"
    chance,   // a probability, in per cent: "36.8287%", small ones "1.234e-05%"
    one_in,   // a probability as odds: "1 in 405.7"
    bets,     // an amount in bets
    credits,  // whole credits, with commas
    number,   // a plain real
    count,    // a whole number, with commas; huge ones in scientific notation
};

inline constexpr double NO_FIGURE = std::numeric_limits<double>::quiet_NaN();

struct Figure {
    FigureKind kind = FigureKind::number;
    int decimals = 4;
    double exact = NO_FIGURE;
    double simulated = NO_FIGURE;
    double std_error = NO_FIGURE;  // of the simulated figure
    // For a share counted in a run: the trials it was counted in (its hits are simulated x trials),
    // from which odds get their interval and an event never seen its upper bound.
    double trials = NO_FIGURE;
    // What the figure is measured in, for a table with a unit column ("% of the bet", "bets");
    // empty: the kind's own.
    std::string unit;
    bool has_exact() const { return !std::isnan(exact); }
    bool has_simulated() const { return !std::isnan(simulated); }
};

// A simulated figure as words: its value ("94.9316%", "1 in 428.6", "none seen") and its spread
// ("± 0.3689%"; for odds and for what was never seen, the 95 % interval: "95%: 350.2 to 528.9",
// "95%: below 0.0100%"), empty when there is none; `error_exceeds` when the standard error is
// larger than the figure itself (the run is too short to pin it down).
struct SimulatedText {
    std::string value;
    std::string spread;
    bool error_exceeds = false;
};

struct SheetRow {
    std::string label;
    std::vector<Figure> cells;
};

struct SheetTable {
    std::string key;            // its name in the CSV: "return", "symbols", ...
    std::string title;
    std::string label_heading;  // heading of the rows' label column
    std::vector<std::string> columns;
    std::vector<SheetRow> rows;
    std::string note;  // one sentence under the table: what is counted and how
    // One value column of figures in different units: the units stand in a column of their own and
    // the values without them.
    bool unit_column = false;
};

// One judgement of a run: a sentence, and whether it holds (nothing when the run is too short or
// has no spins to judge).
struct SheetVerdict {
    std::string text;
    std::optional<bool> holds;
};

// The sheet opens with the machine (reels, pays, multipliers) and its headline figures as the game
// pays; the judgements of the runs stand before the cross-check they judge; the figures of the
// judging itself close it as an appendix.
struct ComboSheet {
    std::string heading;  // "CLASSIC 95%"
    std::string mode;
    int target_rtp = 0;
    std::vector<SheetVerdict> verdicts;  // of a simulated run
    std::vector<SheetTable> tables;
    std::size_t verdicts_before = 0;  // the verdicts stand before tables[verdicts_before]
};

// What one combo's sheet is made from: the exact figures always; a tallied run of base spins, a run
// of bought bonuses and the exact tail of a base spin when there are any.
struct SheetSources {
    const ExactComboResult* exact = nullptr;
    const TalliedComboResult* run = nullptr;
    const BoughtComboResult* bought = nullptr;
    const ExactBaseTail* tail = nullptr;
    // The exact chance that a base grid returns at least the bet (exact_base_wins_at_least).
    double base_wins_at_least_bet = NO_FIGURE;
    // The definition the figures were computed from; the shipped one when null.
    const GameDefinition* game = nullptr;
};

// The shape of a base spin's return the judging of a run uses (from the exact moments).
ReturnShape spin_shape(const ExactComboResult& e);
// The same for a bought bonus's pay-out.
ReturnShape bought_shape(const ExactComboResult& e);

ComboSheet combo_sheet(const SheetSources& sources);

// A figure as text, exact or simulated ("-" when there is none); a simulated one with its spread
// when `with_error` ("94.9316% ± 0.3689%", "1 in 428.6 (95%: 350.2 to 528.9)", "none seen (95%:
// below 0.0100%)"), marked " †" where the standard error exceeds the figure. With `unit_apart`
// the value goes without its unit ("94.9316", "0.0100"), which stands in the table's unit column.
std::string figure_text(const Figure& f, bool simulated, bool with_error, bool unit_apart = false);
SimulatedText simulated_text(const Figure& f, bool unit_apart = false);
// The unit column's text of a figure: its own unit, or its kind's ("%", "bets", "credits").
std::string unit_text(const Figure& f);
// Whether any figure of the table was simulated: it then has a column of simulated figures.
bool has_simulated(const SheetTable& t);
// What the mark " †" means, for a table that has one (empty when none of its figures does).
std::string error_mark_note(const SheetTable& t);

// The sheet as text: the heading, then each table with a column of exact figures and, where the
// sheet has simulated figures, one of simulated figures with their spreads (and the unit column
// where the table has one); the verdicts before the table they judge. Lines end with a line feed.
std::string sheet_text(const ComboSheet& sheet);

// CSV in long form, one line per figure: mode, target RTP, table, row, column, exact, simulated,
// its standard error; numbers as the shortest texts that read back exactly, empty where none.
std::string sheet_csv_header();
std::string sheet_csv(const ComboSheet& sheet);

// The bins in which the free games a bonus plays are counted: [from, to], to = -1 for "and more".
struct GamesBin {
    int from = 0;
    int to = 0;
};
std::span<const GamesBin> games_bins();

}  // namespace slot
