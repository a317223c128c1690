/*
 * Turns the command line of slot-sim into a SlotSimArgs and runs what it asks for: the exact table
 * and sheets, the plain copy table, the confidence table, or the --par/--buy sheets with their
 * plot and HTML report. parse_slot_sim_args checks every option, refuses combinations that would
 * silently drop one, and derives the implied switches; run_slot_sim checks the output files, then
 * dispatches to one of those runs. Each run that plays spins wraps the simulation in a
 * ProgressLine that redraws a status line on the error stream from an atomic counter the
 * simulation bumps. Every write to standard output goes through write_out, and results go to
 * standard output while progress, notices and agreement lines go to the error stream.
 */
#include "slot_sim/slot_sim_cli.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/number_text.h"
#include "engine/symbols.h"
#include "sim/reference_law.h"
#include "sim/sim_report.h"
#include "slot_sim/exact_table.h"
#include "slot_sim/html_report.h"
#include "slot_sim/output_file.h"
#include "slot_sim/par_plot.h"
#include "slot_sim/par_report.h"

namespace slot {

namespace {

// The help text, returned by slot_sim_usage and written out by run_slot_sim for -h or --help.
constexpr std::string_view USAGE =
    "Usage: slot-sim [--spins N] [--threads T] [--seed S] [--mode M] [--rtp R] [--exact [--csv]]\n"
    "                [--confidence] [--par] [--buy B] [--csv] [--plot FILE] [--report FILE]\n"
    "                [--no-tail]\n"
    "Plays the Monte Carlo RTP run of the machine without a window: N base spins at bet 50 for\n"
    "every combo of mode and target RTP, with all the free games they award. Prints the results\n"
    "table (the simulator window's copy format) on standard output, progress on standard error\n"
    "(with the time left on a terminal).\n"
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
    "                per bonus in both countings, the return of a bought bonus on its price and the\n"
    "                spread of a spin; then each combo's sheet: the spread, skewness and kurtosis of\n"
    "                a spin, line wins by symbol and run length, scatters and retriggers, the bonus\n"
    "                and the bought bonus with the free games they play\n"
    "  --confidence  beside each row of the table, the 95% interval of its actual RTP, its score\n"
    "                against the exact RTP and the verdict, then a line saying whether the run as\n"
    "                a whole agrees with the exact table (chi-square, p-value); up to 3,000,000\n"
    "                spins the interval comes from the law of a spin's return that a reference\n"
    "                run of 300,000,000 spins found, beyond from the exact SD and skewness, and a\n"
    "                combo that played fewer spins than those need is shown but not judged\n"
    "  --par         instead of the table, each combo's sheet with the simulated figures and their\n"
    "                standard errors beside the exact ones, and the judgement of its RTP and of the\n"
    "                SD of a spin; then the agreement line\n"
    "  --buy B       also play B bought bonuses per combo as the game plays them and set them\n"
    "                beside the exact bought bonus (its pay-out on the price, SD, free games);\n"
    "                alone, only the bought bonus is simulated\n"
    "  --csv         the sheets as CSV, one line per figure (with --exact, --par or --buy; alone it\n"
    "                means --par --csv)\n"
    "  --plot FILE   also draw, per mode, the win distribution with the exact tail of a base grid\n"
    "                and the RTP convergence against its 95% band into FILE, a .png or .svg\n"
    "                (implies --par)\n"
    "  --report FILE also write the whole PAR sheet, with the pictures and the sources of every\n"
    "                figure, into FILE, one self-contained .html file (implies --par)\n"
    "  --no-tail     with --plot or --report, leave out the exact tail of a base grid's own return\n"
    "                (a walk over the reels of some seconds for each mode)\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Options take their value as the next argument or after '=' (--spins=100000).\n"
    "--exact combines with none of --confidence, --par, --buy, --plot and --report, and\n"
    "--confidence with none of --par, --buy, --csv, --plot and --report.\n"
    "The output files are checked before anything is run.\n"
    "Exit status: 0 done; 2 a bad argument, conflicting options or an output file that cannot be\n"
    "written (nothing is run); 1 a failure while running or writing, such as a full disk (told with\n"
    "its reason on standard error).\n";

// Only plain decimal digits: no sign, blanks, separators or exponent.
std::optional<std::uint64_t> parse_whole(std::string_view text) {
    // The digit check comes first because from_chars alone would accept a leading prefix of
    // digits; checking every character makes "12x", "" and "-1" all fail.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    // A run of digits too large for 64 bits makes from_chars report out-of-range, so such a value
    // fails too instead of wrapping.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Splits at every comma and keeps empty pieces: "a,,b" gives "a", "", "b", a trailing comma gives
// a final empty item, and an empty text gives one empty item. An empty item then fails the mode or
// RTP check, so stray commas are reported rather than skipped.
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

// Case-insensitive only on the given side: each character of `name` is upper-cased and compared
// with the mode name as stored. "volatile" therefore matches a stored "VOLATILE", but a stored
// name with lower-case letters could never match.
std::optional<int> mode_index(std::string_view name) {
    for (int v = 0; v < MODE_COUNT; ++v) {
        const std::string_view m = VOLATILITY_MODES[static_cast<std::size_t>(v)];
        if (m.size() == name.size() &&
            std::equal(m.begin(), m.end(), name.begin(), [](char a, char b) {
                return a == std::toupper(static_cast<unsigned char>(b));
            })) {
            return v;
        }
    }
    return std::nullopt;
}

// Wraps the text in single quotes for error messages and the report's command line; quotes inside
// it are left as they are.
std::string quoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q.push_back('\'');
    q.append(s);
    q.push_back('\'');
    return q;
}

// Lower-cases the characters of `s` only, so `tail` must be given in lower case: "REPORT.HTML"
// ends with ".html", but nothing ends with ".HTML".
bool ends_with_nocase(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Applies one option's value; returns the error text, empty when fine.
std::string apply(std::string_view name, std::string_view value, SlotSimArgs& a) {
    // Options given twice keep the last value for single-valued ones, while --mode and --rtp
    // append to their lists.
    if (name == "--spins") {
        const auto v = parse_whole(value);
        if (!v) return "--spins: " + quoted(value) + " is not a whole number from 0 up";
        // The limit is checked on the unsigned value before the cast to a signed count.
        if (*v > static_cast<std::uint64_t>(SIM_MAX_SPINS)) {
            return "--spins: " + quoted(value) + " is larger than " + std::to_string(SIM_MAX_SPINS);
        }
        a.spins = static_cast<std::int64_t>(*v);
    } else if (name == "--threads") {
        const auto v = parse_whole(value);
        if (!v || *v < 1 || *v > static_cast<std::uint64_t>(SLOT_SIM_MAX_THREADS)) {
            return "--threads: " + quoted(value) + " is not a whole number from 1 to " +
                   std::to_string(SLOT_SIM_MAX_THREADS);
        }
        a.sim.threads = static_cast<int>(*v);
    } else if (name == "--seed") {
        const auto v = parse_whole(value);
        if (!v) return "--seed: " + quoted(value) + " is not a whole number from 0 to 18446744073709551615";
        a.sim.seed = *v;
    } else if (name == "--mode") {
        // Each listed mode is appended. A mode given twice is stored twice, but combo_count only
        // asks whether a mode is listed, so the duplicate plays nothing extra.
        for (std::string_view item : split_list(value)) {
            const auto v = mode_index(item);
            if (!v) return "--mode: unknown mode " + quoted(item) + " (CLASSIC, VOLATILE or EXTREME)";
            a.sim.modes.push_back(*v);
        }
    } else if (name == "--rtp") {
        for (std::string_view item : split_list(value)) {
            const auto v = parse_whole(item);
            // Only the range between the first and last RTP_OPTIONS entry is checked here;
            // combo_count then keeps the RTP_OPTIONS entries that appear in the list.
            if (!v || *v < static_cast<std::uint64_t>(RTP_OPTIONS.front()) ||
                *v > static_cast<std::uint64_t>(RTP_OPTIONS.back())) {
                return "--rtp: " + quoted(item) + " is not a target RTP from 88 to 99";
            }
            a.sim.rtps.push_back(static_cast<int>(*v));
        }
    } else if (name == "--buy") {
        const auto v = parse_whole(value);
        if (!v) return "--buy: " + quoted(value) + " is not a whole number from 0 up";
        if (*v > static_cast<std::uint64_t>(SIM_MAX_BOUGHT)) {
            return "--buy: " + quoted(value) + " is larger than " + std::to_string(SIM_MAX_BOUGHT);
        }
        // `buy` is optional, so an explicit --buy 0 still counts as given: it enables the
        // bought-bonus run and the sheets, with no bonuses played.
        a.buy = static_cast<std::int64_t>(*v);
    } else if (name == "--plot") {
        if (!plot_file_name_ok(value)) return "--plot: " + quoted(value) + " must end in .png or .svg";
        // Checked at parse time, so a .png request on a build that cannot draw one is refused
        // before anything runs.
        if (ends_with_nocase(value, ".png") && !plot_writes_png()) {
            return "--plot: this slot-sim was built without Qt and writes only .svg plots";
        }
        a.plot = std::string(value);
    } else if (name == "--report") {
        if (!ends_with_nocase(value, ".html") && !ends_with_nocase(value, ".htm")) {
            return "--report: " + quoted(value) + " must end in .html";
        }
        a.report = std::string(value);
    }
    // A name that is none of these returns no error; callers reach this only after takes_value has
    // accepted the name.
    return {};
}

// The switches of the reports that judge a run; nothing for any other name.
bool* report_switch(std::string_view name, SlotSimArgs& a) {
    // Returning the address of the flag lets the parser set any switch the same way and reject a
    // value given to it with '='.
    if (name == "--confidence") return &a.confidence;
    if (name == "--par") return &a.par;
    if (name == "--csv") return &a.csv;
    if (name == "--exact") return &a.exact;
    if (name == "--no-tail") return &a.no_tail;
    return nullptr;
}

// Must list exactly the names `apply` handles. A name missing here is reported as unknown, and one
// here but not in `apply` would be accepted and ignored.
bool takes_value(std::string_view name) {
    return name == "--spins" || name == "--threads" || name == "--seed" || name == "--mode" || name == "--rtp" ||
           name == "--plot" || name == "--report" || name == "--buy";
}

// The option names given, in the order of `names`, that are set in `a`.
std::string first_set(const SlotSimArgs& a, std::initializer_list<std::string_view> names, const std::vector<std::string_view>& given) {
    // The first of `names`, in their order, that appears among the options given, or empty when
    // none does. The conflict messages therefore name the earliest listed option, not the one
    // typed first.
    for (std::string_view n : names) {
        if (std::find(given.begin(), given.end(), n) != given.end()) return std::string(n);
    }
    (void)a;
    return {};
}

// Progress on a terminal: a line on the error stream that tells how much of the run is done and
// how long the rest will take, redrawn every second; the notices of the run go above it.
class ProgressLine {
public:
    // Turns itself off when not asked for or when nothing is to be played, so no ticker thread
    // starts and a zero total never divides the percentage.
    ProgressLine(std::ostream& err, bool on, std::int64_t total) : err_(err), on_(on && total > 0), total_(total) {
        if (on_) ticker_ = std::thread([this] { tick(); });
    }
    ~ProgressLine() { stop(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Null when the line is off. The simulation then has no counter to bump, and nothing is drawn.
    std::atomic<std::int64_t>* counter() { return on_ ? &played_ : nullptr; }

    // A notice line, printed above the progress line.
    void notice(const std::string& line) {
        std::lock_guard lock(mu_);
        // "\r\033[K" returns to the start of the line and erases it, so the notice replaces the
        // progress text; the ticker draws it again on its next second.
        if (on_ && drawn_) err_ << "\r\033[K";
        err_ << line << '\n' << std::flush;
        drawn_ = false;
    }

    // Idempotent: `done_` is set only once under the lock, so the explicit call in the runs and
    // the later call from the destructor do not join the thread twice.
    void stop() {
        {
            std::lock_guard lock(mu_);
            if (!on_ || done_) return;
            done_ = true;
        }
        // The notify wakes the ticker from its one-second wait at once; the join must happen
        // without holding the mutex, because the ticker needs it to leave its wait.
        cv_.notify_all();
        if (ticker_.joinable()) ticker_.join();
        // Clears the last drawn progress text so the lines written after the run start on a clean
        // line.
        std::lock_guard lock(mu_);
        if (drawn_) err_ << "\r\033[K" << std::flush;
        drawn_ = false;
    }

private:
    void tick() {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock lock(mu_);
        // wait_for with the predicate returns true as soon as `done_` is set, which ends the loop;
        // otherwise, after each second, one redraw happens while still holding the mutex, so it
        // never interleaves with a notice.
        while (!cv_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
            const std::int64_t played = played_.load();
            const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::string line = "\r\033[K" + fixed_text(100.0 * static_cast<double>(played) / static_cast<double>(total_), 1) +
                               "% of " + grouped_text(total_) + " played";
            if (played > 0) {
                // The time left assumes the rate so far holds. For example, 250 of 1,000 played
                // after 10 s gives 10 × 750 / 250 = 30 s, shown as "0:30".
                const double left = secs * static_cast<double>(total_ - played) / static_cast<double>(played);
                line += ", about " + duration_text(left) + " left";
            }
            err_ << line << std::flush;
            drawn_ = true;
        }
    }
    static std::string duration_text(double secs) {
        // Written as a negated comparison so NaN and infinity also give "ages", as well as
        // estimates too large to cast safely to a count of seconds.
        if (!(secs < 3.0e9)) return "ages";
        const auto s = static_cast<std::int64_t>(secs + 0.5);
        // Rounded to whole seconds first. For example, 3,725 s gives h 1, m 2, r 5, shown as
        // "1:02:05"; 90,061 s gives d 1, h 1, shown as "1 d 1 h".
        const std::int64_t d = s / 86400, h = s / 3600 % 24, m = s / 60 % 60, r = s % 60;
        const auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
        if (d > 0) return grouped_text(d) + " d " + std::to_string(h) + " h";
        if (h > 0) return std::to_string(h) + ":" + two(m) + ":" + two(r);
        return std::to_string(m) + ":" + two(r);
    }

    std::ostream& err_;
    bool on_;
    std::int64_t total_;
    std::atomic<std::int64_t> played_{0};
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    bool drawn_ = false;
    std::thread ticker_;
};

// The number of mode and RTP pairs the run will play: an empty list selects all of its values, and
// each pair counts once however often it was listed. The progress total is built from this count.
int combo_count(const SimOptions& o) {
    int n = 0;
    for (int v = 0; v < MODE_COUNT; ++v)
        for (int rtp : RTP_OPTIONS)
            if ((o.modes.empty() || std::find(o.modes.begin(), o.modes.end(), v) != o.modes.end()) &&
                (o.rtps.empty() || std::find(o.rtps.begin(), o.rtps.end(), rtp) != o.rtps.end()))
                ++n;
    return n;
}

// Writes the text and checks that it went out; the error line (with the reason, when the system
// gave one) otherwise.
bool write_out(std::ostream& out, std::ostream& err, std::string_view text) {
    // errno is cleared first, so a nonzero value afterwards belongs to this write; a stream
    // failure without one is reported without a reason.
    errno = 0;
    out << text;
    out.flush();
    // The check comes after the flush, so an error that shows only when the buffer is pushed out,
    // such as a full disk, is caught here.
    if (out) return true;
    const int e = errno;
    err << "slot-sim: cannot write the standard output" << (e != 0 ? ": " + std::generic_category().message(e) : std::string())
        << '\n';
    return false;
}

// Rebuilds the command line for the report. An argument is quoted when it is empty or has any
// character outside letters, digits and "-_=.,/:%+".
std::string command_line(std::span<const std::string_view> args) {
    std::string s = "slot-sim";
    for (std::string_view a : args) {
        s += ' ';
        const bool plain = !a.empty() && std::all_of(a.begin(), a.end(), [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || std::string_view("-_=.,/:%+").find(ch) != std::string_view::npos;
        });
        if (plain) s += a;
        else s += quoted(a);
    }
    return s;
}

// `seed` is optional; without one the run has no fixed seed and is labelled "unseeded".
std::string seed_text(const SlotSimArgs& a) { return a.sim.seed ? "seed " + std::to_string(*a.sim.seed) : std::string("unseeded"); }

// The runs of --par and --buy and everything made of them.
int run_sheets(const SlotSimArgs& a, std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
               bool err_is_terminal) {
    // Collects the tallied base runs and the bought-bonus runs, builds the sheets from them and
    // the exact figures, and writes text or CSV, then the plot and the report. A failure of any
    // write returns the failure status, though earlier outputs stay written.
    const int combos = combo_count(a.sim);
    std::vector<TalliedComboResult> tallied;
    std::vector<BoughtComboResult> bought;
    // The simulations take a stop flag; this one is never set, so every run goes to its end.
    const std::atomic<bool> never_stop{false};
    {
        std::int64_t total = 0;
        // Both runs feed the same counter, so the total is the sum of the base spins and the
        // bought bonuses over all combos.
        if (a.par) total += a.spins * combos;
        if (a.buy) total += *a.buy * combos;
        // The progress line lives only in this block, so it is stopped and erased before the
        // completion text is written below it.
        ProgressLine line(err, err_is_terminal, total);
        SimOptions opt = a.sim;
        opt.played = line.counter();
        if (a.par) {
            run_tallied_simulation(
                a.spins, [&](int i, int n, std::string_view mode, int rtp) { line.notice(sim_progress_text(i, n, mode, rtp)); },
                [&](const TalliedComboResult& r) { tallied.push_back(r); }, never_stop, opt);
        }
        if (a.buy) {
            run_bought_simulation(
                *a.buy,
                [&](int i, int n, std::string_view mode, int rtp) {
                    line.notice("Buying bonuses of " + std::string(mode) + " @ " + std::to_string(rtp) + "% (" +
                                std::to_string(i) + "/" + std::to_string(n) + ")...");
                },
                [&](const BoughtComboResult& r) { bought.push_back(r); }, never_stop, opt);
        }
        line.stop();
    }
    err << SIM_COMPLETE_TEXT << '\n' << std::flush;
    // The exact table is computed after the runs, for the same mode and RTP choice, so it holds
    // the same combos as the runs.
    const std::vector<ExactComboResult> exact = exact_rtp_table(a.sim.modes, a.sim.rtps);
    std::vector<ExactBaseTail> tails;
    // The tail is a slow walk over the reels, so it is computed only when a plot or report will
    // draw it and --no-tail was not given.
    if (a.tail && (!a.plot.empty() || !a.report.empty())) {
        err << "Computing the exact tail of a base spin's own return (a walk over the reels, seconds a mode)...\n" << std::flush;
        std::vector<double> edges(WIN_BUCKET_EDGES.begin(), WIN_BUCKET_EDGES.end());
        tails = exact_base_tails(exact, edges);
    }
    const std::vector<ComboSheet> sheets = report_sheets(exact, tallied, bought, tails);
    std::vector<std::string> agreements;
    if (a.par) agreements.push_back(agreement_line(run_agreement(results_of(tallied), exact)));
    if (a.buy) agreements.push_back(agreement_line(bought_agreement(bought, exact), "the exact bought bonus"));
    // With CSV, the agreement lines go to the error stream, so standard output holds nothing but
    // the CSV lines.
    if (a.csv) {
        if (!write_out(out, err, par_report_csv(sheets))) return SLOT_SIM_EXIT_FAILED;
        for (const std::string& line : agreements) err << line << '\n';
        err << std::flush;
    } else if (!write_out(out, err, par_report_text(sheets, tallied, bought, exact) + "\n")) {
        return SLOT_SIM_EXIT_FAILED;
    }
    std::string caption = grouped_text(a.spins) + " base spins per combo at bet 50, " + seed_text(a);
    // The plot and the report's pictures are drawn from the same inputs, so both show the same
    // figures under the same caption.
    const PlotInputs pictures{tallied, exact, tails, caption};
    if (!a.plot.empty()) {
        if (const std::string error = write_par_plot(a.plot, pictures); !error.empty()) {
            err << "slot-sim: " << error << '\n';
            return SLOT_SIM_EXIT_FAILED;
        }
        err << "Plot written to " << a.plot << '\n' << std::flush;
    }
    if (!a.report.empty()) {
        ReportInputs r;
        r.version = SLOT_VERSION;
        r.command_line = command_line(args);
        r.sources = {
            "Exact figures: computed from the reel pools, without play (one distribution per reel; line pays, "
            "scatters and the moments of a spin's return to the fourth; the free games as a branching process). "
            "They need no seed.",
        };
        r.sources.push_back(a.tail ? "Exact tail of a base grid alone (its own line and scatter pays): a walk over the "
                                     "reels that follows every run still alive."
                                   : "Exact tail of a base grid alone: left out (--no-tail).");
        if (a.par) {
            r.sources.push_back("Simulated base spins: " + grouped_text(a.spins) + " per combo at bet 50 with every free "
                                "game they award, " + seed_text(a) + " (the same figures for any thread count).");
        }
        if (a.buy) {
            r.sources.push_back("Simulated bought bonuses: " + grouped_text(*a.buy) + " per combo, " + seed_text(a) +
                                " (streams of their own, apart from the base spins').");
        }
        r.sources.push_back("Standard errors of simulated figures: binomial for shares and rates; from the exact SD for "
                            "means; from the exact kurtosis for SDs. A run of up to " + grouped_text(reference_law_spins() / REFERENCE_SPAN) +
                            " spins is judged by the law of a spin's return that a reference run of " +
                            grouped_text(reference_law_spins()) + " spins of each combo found (built in; written by "
                            "slot-sim-study reference): its RTP's 95% interval and its SD's 95% band are where the mean "
                            "and the sample SD of that many returns drawn from it fall 95% of the time. A longer run's "
                            "RTP is judged with the skewness-corrected interval once it has the spins its skewness and "
                            "kurtosis need, its SD with the band from the exact kurtosis.");
        r.exact = exact;
        r.spins = a.spins;
        r.sheets = sheets;
        r.agreements = agreements;
        // A run of bought bonuses alone has no base-spin tallies to draw, so the report then
        // carries no pictures.
        if (!tallied.empty()) r.pictures_svg = par_plot_svg(pictures);
        r.with_tail = !tails.empty();
        // The report is written last, after the plot. A failure here still leaves the earlier
        // output and plot written.
        if (const std::string error = write_file(a.report, html_report(r)); !error.empty()) {
            err << "slot-sim: " << error << '\n';
            return SLOT_SIM_EXIT_FAILED;
        }
        err << "Report written to " << a.report << '\n' << std::flush;
    }
    return SLOT_SIM_EXIT_OK;
}

// The plain simulation of every chosen combo, with the progress line on stderr.
std::vector<ComboResult> simulate_with_progress(const SlotSimArgs& a, std::ostream& err, bool err_is_terminal) {
    std::vector<ComboResult> results;
    const std::atomic<bool> never_stop{false};
    {
        ProgressLine line(err, err_is_terminal, a.spins * combo_count(a.sim));
        SimOptions opt = a.sim;
        opt.played = line.counter();
        run_rtp_simulation(
            a.spins, [&](int i, int n, std::string_view mode, int rtp) { line.notice(sim_progress_text(i, n, mode, rtp)); },
            [&](const ComboResult& r) { results.push_back(r); }, never_stop, opt);
    }
    err << SIM_COMPLETE_TEXT << '\n' << std::flush;
    return results;
}

// The copy table with each combo judged beside it.
int run_confidence(const SlotSimArgs& a, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    // The simulated rows and the exact table are both built for the same mode and RTP choice, so
    // they cover the same combos.
    const std::vector<ComboResult> results = simulate_with_progress(a, err, err_is_terminal);
    const std::vector<ExactComboResult> exact = exact_rtp_table(a.sim.modes, a.sim.rtps);
    return write_out(out, err, confidence_table_text(results, exact) + "\n") ? SLOT_SIM_EXIT_OK : SLOT_SIM_EXIT_FAILED;
}

}  // namespace

std::string_view slot_sim_usage() { return USAGE; }

// Help, then version, are looked for before anything is checked, so "--help" or "--version" win
// even on a line with bad options.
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
    std::vector<std::string_view> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Anything not starting with '-' is refused; a bare value appears only where it was
        // consumed as the value of the option before it.
        if (!arg.starts_with("-")) return {std::nullopt, "unexpected argument " + quoted(arg) + " (see --help)"};
        // The name ends at the first '=', so in "--spins=1=2" the value is "1=2", which then fails
        // as a number.
        const std::size_t eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        if (bool* flag = report_switch(name, a)) {
            if (eq != std::string_view::npos) return {std::nullopt, std::string(name) + " takes no value"};
            *flag = true;
            given.push_back(name);
            continue;
        }
        if (!takes_value(name)) return {std::nullopt, "unknown option " + quoted(arg) + " (see --help)"};
        std::string_view value;
        if (eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even when it looks like an option: "--spins
            // --par" gives the value "--par", which fails parse_whole.
            value = args[++i];
        } else {
            return {std::nullopt, std::string(name) + " needs a value"};
        }
        if (std::string error = apply(name, value, a); !error.empty()) return {std::nullopt, error};
        // `given` keeps every option name in the order typed, duplicates included, for the
        // conflict checks below.
        given.push_back(name);
    }
    // Options that would be dropped without a word are refused.
    if (a.exact) {
        const std::string other = first_set(a, {"--confidence", "--par", "--buy", "--plot", "--report"}, given);
        if (!other.empty()) return {std::nullopt, "--exact cannot be combined with " + other + " (it plays nothing)"};
    }
    if (a.confidence) {
        const std::string other = first_set(a, {"--par", "--buy", "--csv", "--plot", "--report"}, given);
        if (!other.empty()) {
            return {std::nullopt, "--confidence cannot be combined with " + other +
                                      " (the sheets of --par judge each combo already)"};
        }
    }
    // The implications come last. --plot or --report turn on the simulated sheets, and a lone
    // --csv means --par --csv, while --exact --csv and --buy --csv keep their own runs.
    a.tail = !a.no_tail;
    if (!a.plot.empty() || !a.report.empty()) a.par = true;
    if (a.csv && !a.exact && !a.buy) a.par = true;
    return {a, {}};
}

int run_slot_sim(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    const SlotSimParse parsed = parse_slot_sim_args(args);
    if (!parsed.args) {
        err << "slot-sim: " << parsed.error << '\n';
        return SLOT_SIM_EXIT_USAGE;
    }
    const SlotSimArgs& a = *parsed.args;
    // Help and version still go through write_out, so a closed or full standard output gives the
    // failure status.
    if (a.help) return write_out(out, err, USAGE) ? SLOT_SIM_EXIT_OK : SLOT_SIM_EXIT_FAILED;
    if (a.version) return write_out(out, err, "slot-sim " SLOT_VERSION "\n") ? SLOT_SIM_EXIT_OK : SLOT_SIM_EXIT_FAILED;
    // The output files before anything runs: a long run must not end in a file it cannot write.
    for (const auto& [option, path] : {std::pair{"--plot", &a.plot}, std::pair{"--report", &a.report}}) {
        if (path->empty()) continue;
        if (const std::string problem = output_path_problem(*path); !problem.empty()) {
            err << "slot-sim: " << option << ": " << problem << '\n';
            return SLOT_SIM_EXIT_USAGE;
        }
    }
    try {
        // The exact branch plays nothing: its sheets are built with no runs, and the spin count
        // only scales the table's average coin out.
        if (a.exact) {
            const std::vector<ExactComboResult> exact = exact_rtp_table(a.sim.modes, a.sim.rtps);
            const std::vector<ComboSheet> sheets = report_sheets(exact, {}, {}, {});
            if (a.csv) return write_out(out, err, par_report_csv(sheets)) ? SLOT_SIM_EXIT_OK : SLOT_SIM_EXIT_FAILED;
            std::string text = exact_table_text(exact, a.spins) + "\n";
            for (const ComboSheet& s : sheets) text += "\n" + sheet_text(s);
            return write_out(out, err, text) ? SLOT_SIM_EXIT_OK : SLOT_SIM_EXIT_FAILED;
        }
        if (a.confidence) return run_confidence(a, out, err, err_is_terminal);
        // Dispatch order matters: --confidence excludes --par and --buy, so at most one of these
        // branches applies; with none set, the plain copy table is played.
        if (a.par || a.buy) return run_sheets(a, args, out, err, err_is_terminal);
        std::vector<SimRowTexts> rows;
        for (const ComboResult& r : simulate_with_progress(a, err, err_is_terminal)) rows.push_back(sim_row_texts(r));
        return write_out(out, err, sim_copy_text(rows) + "\n") ? SLOT_SIM_EXIT_OK : SLOT_SIM_EXIT_FAILED;
    } catch (const std::exception& e) {
        err << "slot-sim: " << e.what() << '\n';
        return SLOT_SIM_EXIT_FAILED;
    }
}

int slot_sim_main(int argc, char** argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string_view> args;
    // argv[0] is skipped, so the arguments start with the first option.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // The progress line is drawn only when the error stream is a terminal; redirected to a file or
    // pipe, it gets only the notice lines.
    return run_slot_sim(args, out, err, ::isatty(STDERR_FILENO) == 1);
}

}  // namespace slot
