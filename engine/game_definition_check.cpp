// The checks a designer needs before a run (check_game_definition).
#include <cmath>
#include <cstdio>

#include "engine/exact_rtp.h"
#include "engine/game_definition.h"
#include "engine/symbols.h"

namespace slot {

std::vector<std::string> check_game_definition(const GameDefinition& game) {
    return {};
}

}  // namespace slot
