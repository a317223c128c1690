// slot-sim-study: how often the judging of a run fails a correct machine, over many seeds.
//
//   slot-sim-study run --spins N --seeds FIRST-LAST [--mode M] [--rtp R] [--threads T] > runs.csv
//       plays one seeded tallied run per seed and writes one line per seed and combo with the
//       run's raw sums (coin out, sums of the first to fourth powers of each base spin's return in
//       bets, the largest return), so that any judging rule can be applied to them afterwards
//       (seed-study.sh runs it for each mode at RTP 95 and 99, at 50,000 and 1,000,000 spins).
//
// The runs are heavy: start them under nice, in the background, on a Release build.
#include <atomic>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/exact_rtp.h"
#include "engine/simulation.h"
#include "tools/slot_sim/number_text.h"


namespace {

using namespace slot;

int usage() {
    std::cerr << "usage: slot-sim-study run --spins N --seeds FIRST-LAST [--mode M] [--rtp R,R] [--threads T]\n";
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    try {
        const std::string verb = argv[1];
        if (verb == "run") return run(argc, argv);

    } catch (const std::exception& e) {
        std::cerr << "slot-sim-study: " << e.what() << '\n';
        return 1;
    }
    return usage();
}
