// libFuzzer: any bytes handed to the game definition reader are read or refused with messages,
// never crash it; what it accepts can be checked and played.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/game_definition.h"
#include "engine/reels.h"
#include "engine/spin_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    slot::GameDefinition game;
    try {
        game = slot::parse_game_definition({reinterpret_cast<const char*>(data), size}, "fuzz.toml");
    } catch (const slot::GameDefinitionError& e) {
        if (e.messages().empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    (void)slot::check_game_definition(game);
    slot::Rng rng(1);
    for (int mode = 0; mode < slot::MODE_COUNT; ++mode) {
        const slot::SpinMachine machine(game, game.pools[static_cast<std::size_t>(mode)], slot::Combo{mode, 95});
        for (int i = 0; i < 50; ++i) (void)machine.play(i % 2 == 1, rng);
    }
    return 0;
}
