/*
 * Turns the slot-sim command line into a SlotSimArgs and runs what it asks for.
 * parse_slot_sim_args checks for help and version anywhere on the line first. It then walks the
 * arguments, passing each valued option to apply and each report switch to report_switch, and
 * settles which options imply or exclude others at the end. run_slot_sim acts on the result: help,
 * version, the exact table, a judged run through run_judged, or the plain simulation table. Parse
 * errors exit with the usage status before anything runs; exceptions thrown while running exit as
 * failed.
 */
#include "tools/slot_sim/slot_sim_cli.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <exception>
#include <vector>

#include "engine/sim_report.h"
#include "engine/symbols.h"
#include "tools/slot_sim/exact_table.h"
#include "tools/slot_sim/par_plot.h"
#include "tools/slot_sim/par_report.h"

namespace slot {

namespace {

// The ranges and option names stated here are the ones apply, takes_value and report_switch
// enforce, so change them together.
constexpr std::string_view USAGE =
    "Usage: slot-sim [--spins N] [--threads T] [--seed S] [--mode M] [--rtp R] [--exact]\n"
    "                [--confidence] [--par [--csv] [--plot FILE]]\n"
    "Plays the Monte Carlo RTP run of the machine without a window: N base spins at bet 50 for\n"
    "every combo of mode and target RTP, with all the free games they award. Prints the results\n"
    "table (the simulator window's copy format) on standard output, progress on standard error.\n"
    "\n"
    "  --spins N     base spins per combo, a whole number from 0 up (default 50000)\n"
    "  --threads T   worker threads, 1 to 1024 (default: one per core)\n"
    "  --seed S      seed from 0 to 18446744073709551615: the run is repeatable, with the same\n"
    "                figures for every thread count and combo choice\n"
    "  --mode M      only mode M: CLASSIC, VOLATILE or EXTREME (any case); repeat the option\n"
    "                or give a comma-separated list\n"
    "  --rtp R       only target RTP R, 88 to 99; repeat the option or give a list\n"
    "  --exact       print the exact expected figures instead of simulating (computed from the\n"
    "                reel pools; --threads and --seed do not apply): the table's five columns with\n"
    "                the coin out that N spins return on average, the exact RTP split into line\n"
    "                pays, scatter pays and free games as the simulation counts, the same as the\n"
    "                game pays (a triggering spin pays only its scatter pay, a retriggering free\n"
    "                game is not counted down), trigger rate, hit rate of a base spin, free games\n"
    "                per bonus in both countings and the return of a bought bonus on its price\n"
    "  --confidence  beside each row of the table, the 95% interval of its actual RTP (from the\n"
    "                exact SD of a spin) and its z-score against the exact RTP, then a line saying\n"
    "                whether the run as a whole agrees with the exact table (chi-square, p-value)\n"
    "  --par         instead of the table, per combo: the share of base spins (with their free\n"
    "                games) whose return falls in each bucket of the bet (0, (0,1), [1,2), [2,5),\n"
    "                ... [500,1000), 1000 and over) with standard errors, the SD of a spin's\n"
    "                return, the largest return, the trigger rate and the RTP's confidence\n"
    "  --csv         the --par report as CSV (implies --par)\n"
    "  --plot FILE   also draw the win distribution and the RTP convergence against the exact\n"
    "                RTP with its 95% band into FILE, a .png or .svg (implies --par)\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Options take their value as the next argument or after '=' (--spins=100000).\n"
    "Exit status: 0 done, 2 bad argument (nothing is run).\n";

// Only plain decimal digits: no sign, blanks, separators or exponent.
std::optional<std::uint64_t> parse_whole(std::string_view text) {
    // The digit test rejects empty text and text such as "1e5", "+5" or " 5" before from_chars
    // sees it.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars reports out of range for values above the uint64 maximum, e.g.
    // "18446744073709551616", which gives nullopt like any other bad text.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Always yields at least one item: "" gives one empty item and "a,,b" gives "a", "" and "b";
// callers then reject the empty items. The views point into the caller's text, so it must outlive
// them.
std::vector<std::string_view> split_list(std::string_view text) {
    std::vector<std::string_view> items;
    for (;;) {
        const std::size_t comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return items;
}

std::optional<int> mode_index(std::string_view name) {
    for (int v = 0; v < MODE_COUNT; ++v) {
        const std::string_view m = VOLATILITY_MODES[static_cast<std::size_t>(v)];
        // Only the given name is upper-cased, so this matches only if the table's names are stored
        // in upper case: "volatile" matches "VOLATILE". The size check comes first because
        // std::equal reads as many chars of name as m has.
        if (m.size() == name.size() &&
            std::equal(m.begin(), m.end(), name.begin(), [](char a, char b) {
                return a == std::toupper(static_cast<unsigned char>(b));
            })) {
            return v;
        }
    }
    return std::nullopt;
}

std::string quoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q.push_back('\'');
    q.append(s);
    q.push_back('\'');
    return q;
}

// Applies one option's value; returns the error text, empty when fine.
std::string apply(std::string_view name, std::string_view value, SlotSimArgs& a) {
    // Only names that takes_value accepts reach here; any other name falls through and returns no
    // error. --mode and --rtp append, so repeated options and lists accumulate across the line.
    if (name == "--spins") {
        const auto v = parse_whole(value);
        if (!v) return "--spins: " + quoted(value) + " is not a whole number from 0 up";
        // The cap is checked before the cast, so the int64 conversion cannot overflow.
        if (*v > static_cast<std::uint64_t>(SIM_MAX_SPINS)) {
            return "--spins: " + quoted(value) + " is larger than " + std::to_string(SIM_MAX_SPINS);
        }
        a.spins = static_cast<std::int64_t>(*v);
    } else if (name == "--threads") {
        const auto v = parse_whole(value);
        // Zero is rejected along with values above the cap.
        if (!v || *v < 1 || *v > static_cast<std::uint64_t>(SLOT_SIM_MAX_THREADS)) {
            return "--threads: " + quoted(value) + " is not a whole number from 1 to " +
                   std::to_string(SLOT_SIM_MAX_THREADS);
        }
        a.sim.threads = static_cast<int>(*v);
    } else if (name == "--seed") {
        const auto v = parse_whole(value);
        if (!v) return "--seed: " + quoted(value) + " is not a whole number from 0 to 18446744073709551615";
        // A given seed is stored even when it is 0, since run_judged tests whether a seed is
        // present, not whether it is zero.
        a.sim.seed = *v;
    } else if (name == "--mode") {
        for (std::string_view item : split_list(value)) {
            const auto v = mode_index(item);
            if (!v) return "--mode: unknown mode " + quoted(item) + " (CLASSIC, VOLATILE or EXTREME)";
            a.sim.modes.push_back(*v);
        }
    } else if (name == "--rtp") {
        for (std::string_view item : split_list(value)) {
            const auto v = parse_whole(item);
            // Only the bounds of RTP_OPTIONS are checked, so any whole number between its first
            // and last entry is accepted.
            if (!v || *v < static_cast<std::uint64_t>(RTP_OPTIONS.front()) ||
                *v > static_cast<std::uint64_t>(RTP_OPTIONS.back())) {
                return "--rtp: " + quoted(item) + " is not a target RTP from 88 to 99";
            }
            a.sim.rtps.push_back(static_cast<int>(*v));
        }
    } else if (name == "--plot") {
        if (!plot_file_name_ok(value)) return "--plot: " + quoted(value) + " must end in .png or .svg";
        a.plot = std::string(value);
    }
    return {};
}

// The switches of the reports that judge a run; nothing for any other name.
bool* report_switch(std::string_view name, SlotSimArgs& a) {
    // Returns a pointer into a so the parser can set the flag through it; nullptr tells it the
    // name is not a report switch.
    if (name == "--confidence") return &a.confidence;
    if (name == "--par") return &a.par;
    if (name == "--csv") return &a.csv;
    return nullptr;
}

// The run again with every base spin tallied (for --par) and the chosen report of it.
int run_judged(const SlotSimArgs& a, std::ostream& out, std::ostream& err) {
    // Only one of these is filled: tallied when --par is set, results otherwise.
    std::vector<ComboResult> results;
    std::vector<TalliedComboResult> tallied;
    // Nothing ever sets this, so the run always goes to its end.
    const std::atomic<bool> never_stop{false};
    const auto progress = [&](int index, int total, std::string_view mode, int rtp) {
        err << sim_progress_text(index, total, mode, rtp) << '\n' << std::flush;
    };
    if (a.par) {
        run_tallied_simulation(a.spins, progress, [&](const TalliedComboResult& r) { tallied.push_back(r); }, never_stop,
                               a.sim);
    } else {
        run_rtp_simulation(a.spins, progress, [&](const ComboResult& r) { results.push_back(r); }, never_stop, a.sim);
    }
    err << SIM_COMPLETE_TEXT << '\n' << std::flush;
    // The exact table takes the same mode and RTP filters as the run, which puts its combos in the
    // order the report functions expect.
    const std::vector<ExactComboResult> exact = exact_rtp_table(a.sim.modes, a.sim.rtps);
    if (!a.par) {
        out << confidence_table_text(results, exact) << '\n' << std::flush;
    } else if (a.csv) {
        out << par_report_csv(tallied, exact) << std::flush;
        // The CSV goes to out untouched, so the agreement line is written to err instead.
        err << agreement_line(run_agreement(results_of(tallied), exact)) << '\n' << std::flush;
    } else {
        out << par_report_text(tallied, exact) << '\n' << std::flush;
    }
    // --plot implies --par, so tallied is filled whenever this runs.
    if (!a.plot.empty()) {
        std::string caption = group_thousands(a.spins) + " base spins per combo at bet 50, ";
        caption += a.sim.seed ? "seed " + std::to_string(*a.sim.seed) : std::string("unseeded");
        if (const std::string error = write_par_plot(a.plot, tallied, exact, caption); !error.empty()) {
            err << "slot-sim: " << error << '\n';
            // Plot failure makes the whole run fail even though the report was already written.
            return SLOT_SIM_EXIT_FAILED;
        }
        err << "Plot written to " << a.plot << '\n' << std::flush;
    }
    // A stream that failed on any write turns a finished run into a failure.
    return out ? SLOT_SIM_EXIT_OK : SLOT_SIM_EXIT_FAILED;
}

// Every name apply handles must be listed here; one left out is reported as an unknown option.
bool takes_value(std::string_view name) {
    return name == "--spins" || name == "--threads" || name == "--seed" || name == "--mode" || name == "--rtp" ||
           name == "--plot";
}

}  // namespace

std::string_view slot_sim_usage() { return USAGE; }

SlotSimParse parse_slot_sim_args(std::span<const std::string_view> args) {
    SlotSimArgs a;
    // Help wins over everything else on the line.
    if (std::any_of(args.begin(), args.end(), [](std::string_view s) { return s == "--help" || s == "-h"; })) {
        a.help = true;
        return {a, {}};
    }
    if (std::find(args.begin(), args.end(), std::string_view("--version")) != args.end()) {
        a.version = true;
        return {a, {}};
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" passes this test and is then rejected as an unknown option.
        if (!arg.starts_with("-")) return {std::nullopt, "unexpected argument " + quoted(arg) + " (see --help)"};
        // "--spins=100" splits into name "--spins" and value "100"; "--spins=" gives an empty
        // value, which parse_whole rejects.
        const std::size_t eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        if (name == "--exact") {
            if (eq != std::string_view::npos) return {std::nullopt, "--exact takes no value"};
            a.exact = true;
            continue;
        }
        if (bool* flag = report_switch(name, a)) {
            if (eq != std::string_view::npos) return {std::nullopt, std::string(name) + " takes no value"};
            *flag = true;
            continue;
        }
        if (!takes_value(name)) return {std::nullopt, "unknown option " + quoted(arg) + " (see --help)"};
        std::string_view value;
        if (eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, so "--spins --par"
            // fails on "--par" as a number.
            value = args[++i];
        } else {
            return {std::nullopt, std::string(name) + " needs a value"};
        }
        if (std::string error = apply(name, value, a); !error.empty()) return {std::nullopt, error};
    }
    // Applying the implications before the conflict check makes "--exact --csv" and "--exact
    // --plot f.png" fail as well.
    if (a.csv || !a.plot.empty()) a.par = true;
    if (a.exact && (a.par || a.confidence)) {
        return {std::nullopt, "--exact cannot be combined with --confidence, --par, --csv or --plot"};
    }
    return {a, {}};
}

int run_slot_sim(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const SlotSimParse parsed = parse_slot_sim_args(args);
    if (!parsed.args) {
        err << "slot-sim: " << parsed.error << '\n';
        return SLOT_SIM_EXIT_USAGE;
    }
    const SlotSimArgs& a = *parsed.args;
    if (a.help) {
        out << USAGE;
        return SLOT_SIM_EXIT_OK;
    }
    if (a.version) {
        out << "slot-sim " << SLOT_VERSION << '\n';
        return SLOT_SIM_EXIT_OK;
    }
    try {
        if (a.exact) {
            // No simulation runs here; a.spins only scales the table's coin out.
            out << exact_table_text(exact_rtp_table(a.sim.modes, a.sim.rtps), a.spins) << '\n' << std::flush;
            return out ? SLOT_SIM_EXIT_OK : SLOT_SIM_EXIT_FAILED;
        }
        // Judged runs handle their own output and exit status.
        if (a.par || a.confidence) return run_judged(a, out, err);
        std::vector<SimRowTexts> rows;
        const std::atomic<bool> never_stop{false};
        run_rtp_simulation(
            a.spins,
            [&](int index, int total, std::string_view mode, int rtp) {
                err << sim_progress_text(index, total, mode, rtp) << '\n' << std::flush;
            },
            [&](const ComboResult& r) { rows.push_back(sim_row_texts(r)); }, never_stop, a.sim);
        err << SIM_COMPLETE_TEXT << '\n' << std::flush;
        out << sim_copy_text(rows) << '\n' << std::flush;
    } catch (const std::exception& e) {
        err << "slot-sim: " << e.what() << '\n';
        return SLOT_SIM_EXIT_FAILED;
    }
    return out ? SLOT_SIM_EXIT_OK : SLOT_SIM_EXIT_FAILED;
}

int slot_sim_main(int argc, char** argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string_view> args;
    // argv[0], the program name, is skipped.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return run_slot_sim(args, out, err);
}

}  // namespace slot
