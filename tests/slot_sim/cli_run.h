// Runs slot-sim's command line in-process and splits what it printed, for the CLI tests.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "slot_sim/slot_sim_cli.h"

namespace slot {

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

inline CliRun run_cli(std::vector<std::string_view> args) {
    std::ostringstream out, err;
    const int code = run_slot_sim(args, out, err);
    return {code, out.str(), err.str()};
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace slot
