#include "engine/game_definition.h"

#include <cstddef>

namespace slot {

namespace embedded {
extern const char SHIPPED_GAME_TOML[];
extern const std::size_t SHIPPED_GAME_TOML_SIZE;
}  // namespace embedded

std::string_view shipped_game_bytes() {
    return {embedded::SHIPPED_GAME_TOML, embedded::SHIPPED_GAME_TOML_SIZE};
}

const GameDefinition& shipped_game() {
    // The shipped file is checked by the tests; a fault here is a broken build, not a user's error.
    static const GameDefinition game = parse_game_definition(shipped_game_bytes(), "games/table_tennis.toml");
    return game;
}

}  // namespace slot
