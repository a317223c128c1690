// slot-sim-study: how often the judging of a run fails a correct machine, over many seeds.
//
//   slot-sim-study run --spins N --seeds FIRST-LAST [--mode M] [--rtp R] [--threads T] > runs.csv
//       plays one seeded tallied run per seed and writes one line per seed and combo with the
//       run's raw sums (coin out, sums of the first to fourth powers of each base spin's return in
//       bets, the largest return), so that any judging rule can be applied to them afterwards
//       (seed-study.sh runs it for each mode at RTP 95 and 99, at 50,000 and 1,000,000 spins).
//
//   slot-sim-study reference --spins N --seed S [--threads T] > sim/data/reference_laws.txt
//       plays N seeded base spins of every combo and writes the law of a spin's return that each
//       found as the data file that the build puts into the programs (sim/reference_law.h). Run it
//       again whenever the reels or the pays change: a test fails until it has been.
//
//   slot-sim-study judge runs.csv...
//       judges the runs of `run` as slot-sim --par judges them (the RTP's interval and score, the
//       SD's band) and prints, per mode and spin count, how often each misses and how often the
//       agreement line of a seed's combos fails.
//
// The runs are heavy: start them under nice, in the background, on a Release build.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>
#include <thread>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/exact_rtp.h"
#include "sim/reference_law.h"
#include "sim/spin_tally.h"
#include "sim/tallied_run.h"
#include "slot_sim/number_text.h"
#include "slot_sim/par_sheet.h"


namespace {

using namespace slot;

int usage() {
    std::cerr << "usage: slot-sim-study run --spins N --seeds FIRST-LAST [--mode M] [--rtp R,R] [--threads T]\n"
                 "       slot-sim-study reference --spins N --seed S [--threads T] > sim/data/reference_laws.txt\n"
                 "       slot-sim-study judge runs.csv...\n";
    return 2;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, sep);) out.push_back(item);
    return out;
}

std::uint64_t whole(const std::string& s) {
    std::uint64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) throw std::invalid_argument("not a whole number: " + s);
    return v;
}

int mode_of(const std::string& name) {
    for (int v = 0; v < MODE_COUNT; ++v) {
        std::string m(VOLATILITY_MODES[static_cast<std::size_t>(v)]);
        std::string n = name;
        for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (m == n) return v;
    }
    throw std::invalid_argument("unknown mode " + name);
}

int run(int argc, char** argv) {
    std::int64_t spins = 0;
    std::uint64_t first = 0, last = 0;
    SimOptions opt;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--spins") spins = static_cast<std::int64_t>(whole(value));
        else if (name == "--seeds") {
            const auto ends = split(value, '-');
            if (ends.size() != 2) return usage();
            first = whole(ends[0]);
            last = whole(ends[1]);
        } else if (name == "--mode") {
            for (const auto& m : split(value, ',')) opt.modes.push_back(mode_of(m));
        } else if (name == "--rtp") {
            for (const auto& r : split(value, ',')) opt.rtps.push_back(static_cast<int>(whole(r)));
        } else if (name == "--threads") {
            opt.threads = static_cast<int>(whole(value));
        } else {
            return usage();
        }
    }
    if (spins <= 0 || last < first) return usage();
    std::cout << "seed,mode,target_rtp,spins,coin_out,sum1,sum2,sum3,sum4,max_bets,triggers\n";
    const std::atomic<bool> stop{false};
    for (std::uint64_t seed = first; seed <= last; ++seed) {
        opt.seed = seed;
        run_tallied_simulation(
            spins, [](int, int, std::string_view, int) {},
            [&](const TalliedComboResult& r) {
                const SpinTally& t = r.tally;
                std::cout << seed << ',' << r.result.mode << ',' << r.result.target_rtp << ',' << t.spins << ','
                          << exact_text(r.result.coin_out);
                for (double s : t.power_sums) std::cout << ',' << exact_text(s);
                std::cout << ',' << exact_text(t.max_bets) << ',' << t.triggers << '\n';
            },
            stop, opt);
        std::cout << std::flush;
        std::cerr << "seed " << seed << " done\n";
    }
    return 0;
}

int reference(int argc, char** argv) {
    std::int64_t spins = 0;
    std::uint64_t seed = 0;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--spins") spins = static_cast<std::int64_t>(whole(value));
        else if (name == "--seed") seed = whole(value);
        else if (name == "--threads") threads = static_cast<unsigned>(std::max<std::uint64_t>(1, whole(value)));
        else return usage();
    }
    if (spins <= 0) return usage();
    const std::vector<ExactComboResult> exact = exact_rtp_table();
    std::vector<std::vector<ReferenceAtom>> laws(exact.size());
    std::atomic<std::size_t> next{0};
    std::mutex told;
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < exact.size(); i = next++) {
                laws[i] = play_reference_law(Combo(exact[i].vol_idx, exact[i].target_rtp), spins, seed);
                const std::lock_guard lock(told);
                std::cerr << exact[i].mode << ' ' << exact[i].target_rtp << " done\n";
            }
        });
    }
    for (std::thread& t : workers) t.join();
    std::vector<ReferenceLaw> out;
    for (std::size_t i = 0; i < exact.size(); ++i)
        out.push_back({exact[i].vol_idx, exact[i].target_rtp, seed, spins, exact[i].simulation.total_rtp, laws[i]});
    std::cout << reference_laws_text(out);
    return 0;
}

// One stored run: a combo's spin count and its sums of the returns and their squares (bets).
struct StoredRun {
    std::uint64_t seed = 0;
    int vol_idx = 0, rtp = 0;
    std::int64_t spins = 0;
    double sum1 = 0.0, sum2 = 0.0;
};

int judge(int argc, char** argv) {
    if (argc < 3) return usage();
    // Per mode and spin count: RTP misses, SD misses, runs; and per seed the scores for the agreement.
    struct Count {
        int runs = 0, rtp_miss = 0, rtp_judged = 0, sd_miss = 0, sd_judged = 0, sd_below = 0;
        std::map<std::uint64_t, std::pair<double, int>> seeds;  // chi-square, combos judged
    };
    std::map<std::pair<int, std::int64_t>, Count> counts;
    const std::vector<ExactComboResult> exact = exact_rtp_table();
    for (int f = 2; f < argc; ++f) {
        std::ifstream in(argv[f]);
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[f]);
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line)) {
            const auto cells = split(line, ',');
            if (cells.size() < 8) continue;
            StoredRun r;
            r.seed = whole(cells[0]);
            r.vol_idx = mode_of(cells[1]);
            r.rtp = static_cast<int>(whole(cells[2]));
            r.spins = static_cast<std::int64_t>(whole(cells[3]));
            r.sum1 = std::stod(cells[5]);
            r.sum2 = std::stod(cells[6]);
            const ExactComboResult& e = exact[static_cast<std::size_t>(sim_combo_index(r.vol_idx, r.rtp))];
            const ReturnShape shape = spin_shape(e);
            const double n = static_cast<double>(r.spins);
            const double mean = r.sum1 / n;
            const double sd = std::sqrt(std::max(0.0, (r.sum2 - n * mean * mean) / (n - 1.0)));
            Count& c = counts[{r.vol_idx, r.spins}];
            ++c.runs;
            if (const auto k = rtp_confidence(100.0 * mean, e.simulation.total_rtp, shape, r.spins); k && k->judged) {
                ++c.rtp_judged;
                c.rtp_miss += std::abs(k->score) > CONFIDENCE_Z95 ? 1 : 0;
                auto& s = c.seeds[r.seed];
                s.first += k->score * k->score;
                ++s.second;
            }
            if (const auto b = sd_band(shape, r.spins); b && b->judged) {
                ++c.sd_judged;
                c.sd_miss += b->holds(sd) ? 0 : 1;
                c.sd_below += sd < b->low ? 1 : 0;
            }
        }
    }
    const auto pct = [](int k, int n) { return n > 0 ? fixed_text(100.0 * k / n, 1, "%") : std::string("-"); };
    for (const auto& [key, c] : counts) {
        int fails = 0;
        for (const auto& [seed, s] : c.seeds) fails += chi_square_upper_p(s.first, s.second) < 0.05 ? 1 : 0;
        std::cout << VOLATILITY_MODES[static_cast<std::size_t>(key.first)] << ' ' << key.second << " spins, " << c.runs
                  << " runs: RTP misses " << c.rtp_miss << '/' << c.rtp_judged << " = " << pct(c.rtp_miss, c.rtp_judged)
                  << "; SD outside " << c.sd_miss << '/' << c.sd_judged << " = " << pct(c.sd_miss, c.sd_judged) << " ("
                  << c.sd_below << " below); agreement fails " << fails << '/' << c.seeds.size() << " = "
                  << pct(fails, static_cast<int>(c.seeds.size())) << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    try {
        const std::string verb = argv[1];
        if (verb == "run") return run(argc, argv);
        if (verb == "reference") return reference(argc, argv);
        if (verb == "judge") return judge(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "slot-sim-study: " << e.what() << '\n';
        return 1;
    }
    return usage();
}
