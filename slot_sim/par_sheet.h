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
    number,   // a plain real
    count,    // a whole number, with commas
};

inline constexpr double NO_FIGURE = std::numeric_limits<double>::quiet_NaN();

struct Figure {
    FigureKind kind = FigureKind::number;
    int decimals = 4;
    double exact = NO_FIGURE;
    double simulated = NO_FIGURE;
    double std_error = NO_FIGURE;  // of the simulated figure
    bool has_exact() const { return !std::isnan(exact); }
    bool has_simulated() const { return !std::isnan(simulated); }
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
};

// One judgement of a run: a sentence, and whether it holds (nothing when the run is too short or
// has no spins to judge).
struct SheetVerdict {
    std::string text;
    std::optional<bool> holds;
};

struct ComboSheet {
    std::string heading;  // "CLASSIC 95%"
    std::string mode;
    int target_rtp = 0;
    std::vector<SheetVerdict> verdicts;  // of a simulated run
    std::vector<SheetTable> tables;
};

// What one combo's sheet is made from: the exact figures always; a tallied run of base spins, a run
// of bought bonuses and the exact tail of a base spin when there are any.
struct SheetSources {
    const ExactComboResult* exact = nullptr;
    const TalliedComboResult* run = nullptr;
    const BoughtComboResult* bought = nullptr;
    const ExactBaseTail* tail = nullptr;
};

// The shape of a base spin's return the judging of a run uses (from the exact moments).
ReturnShape spin_shape(const ExactComboResult& e);
// The same for a bought bonus's pay-out.
ReturnShape bought_shape(const ExactComboResult& e);

ComboSheet combo_sheet(const SheetSources& sources);

// A figure as text, exact or simulated ("-" when there is none); a simulated one with " ± " and its
// standard error when `with_error`.
std::string figure_text(const Figure& f, bool simulated, bool with_error);

// The sheet as text: the heading, the verdicts, then each table with a column of exact figures and,
// where the sheet has simulated figures, one of simulated figures with their standard errors.
// Lines end with a line feed.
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
