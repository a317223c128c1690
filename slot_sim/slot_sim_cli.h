// Argument parsing and the run of the slot-sim command-line simulator (kept apart from main for tests).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "engine/simulation.h"

namespace slot {

inline constexpr std::int64_t SLOT_SIM_DEFAULT_SPINS = 50000;
inline constexpr int SLOT_SIM_MAX_THREADS = 1024;
inline constexpr int SLOT_SIM_EXIT_OK = 0;
inline constexpr int SLOT_SIM_EXIT_FAILED = 1;
inline constexpr int SLOT_SIM_EXIT_USAGE = 2;

struct SlotSimArgs {
    bool help = false;
    bool version = false;  // print the version and exit
    std::int64_t spins = SLOT_SIM_DEFAULT_SPINS;
    SimOptions sim;  // threads 0 = one per core; no seed; no filter
    bool exact = false;  // print the exact figures instead of simulating
    bool confidence = false;  // the copy table with each row's 95 % interval and z-score beside it
    bool par = false;         // the PAR sheet of a tallied run instead of the copy table
    bool csv = false;         // the --par, --buy or --exact sheets as CSV
    std::string plot;         // draw the --par pictures into this .png or .svg file
    std::string report;       // write the whole PAR sheet into this .html file (implies --par)
    std::optional<std::int64_t> buy;  // also play this many bought bonuses per combo
    bool tail = true;         // with --plot or --report, the exact tail of a base grid (seconds a mode)
    bool no_tail = false;     // --no-tail as given
};

// Either the arguments or the one-line error naming the bad argument (without the program name).
struct SlotSimParse {
    std::optional<SlotSimArgs> args;
    std::string error;
};

// The arguments after the program name.
SlotSimParse parse_slot_sim_args(std::span<const std::string_view> args);

std::string_view slot_sim_usage();

// Parses and runs: the table on `out` (with a final line feed), progress and errors on `err`.
// Returns the process exit code: 0 done, 2 a bad argument, conflicting options or an output file
// that cannot be written (nothing run), 1 a failure while running or writing (told with its reason).
// With `err_is_terminal`, a long run also keeps a line on `err` with its progress and the time left.
int run_slot_sim(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 bool err_is_terminal = false);
int slot_sim_main(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace slot
