#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "engine/exact_rtp.h"
#include "engine/game_definition.h"
#include "engine/reels.h"
#include "engine/simulation.h"
#include "engine/spin_machine.h"
#include "engine/ways.h"

using namespace slot;

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A definition that takes the other roads: wilds as fill and a paddle kept once (more clean-up,
// a multiplier wild made by it), a base-game scatter pay without an award, four multipliers.
GameDefinition other_definition() {
    std::string t(shipped_game_bytes());
    t = replaced(t, "keep = [2, 3, 3, 3, 4]\nfill = [\"BALL_1STAR\", \"RED_CARD\", \"COIN\"]",
                 "keep = [1, 1, 2, 1, 1]\nfill = [\"WILD\", \"RED_CARD\", \"COIN\", \"NET\", \"TABLE\"]");
    t = replaced(t, "pays = { 3 = 80, 4 = 400", "pays = { 2 = 7, 3 = 80, 4 = 400");
    t = replaced(t, "CLASSIC = [{ times = 3, chance = 0.45 }, { times = 2 }]",
                 "CLASSIC = [{ times = 7, chance = 0.1 }, { times = 4, chance = 0.2 }, { times = 3, chance = 0.3 }, { times = 2 }]");
    t = replaced(t, "{ symbol = \"BLACK_PADDLE\", scaled_weight = 2, floor = 2 }", "{ symbol = \"BLACK_PADDLE\", weight = 30 }");
    return parse_game_definition(t, "other.toml");
}

}  // namespace

// The run's machine is the draw and the lean evaluation done another way: the same totals, awards
// and scatter counts to the last bit, and the generator left in the same state, grid after grid.
TEST(SpinMachine, PlaysExactlyAsTheDrawAndTheEvaluation) {
    const GameDefinition other = other_definition();
    for (const GameDefinition* game : {&shipped_game(), &other}) {
        for (int mode = 0; mode < MODE_COUNT; ++mode) {
            for (const bool bonus : {false, true}) {
                const Combo combo{mode, 88 + 5 * mode};
                const ReelPools pools = get_calibrated_reel_pools(*game, mode);
                const SpinMachine machine(*game, pools, combo);
                Rng a(1000 + static_cast<std::uint64_t>(mode)), b = a;
                double paid = 0.0;
                for (int i = 0; i < 20'000; ++i) {
                    const Outcome o = generate_grid_outcome(*game, pools, bonus, combo, a);
                    const WaysTotal want = evaluate_1024_ways_total(*game, o.grid, o.wild_mults, bonus, combo, 50, false);
                    const WaysTotal got = machine.play(bonus, b);
                    ASSERT_EQ(got, want) << game->source << " mode " << mode << (bonus ? " free game " : " base game ") << i;
                    ASSERT_EQ(a, b) << game->source << " mode " << mode << " grid " << i;
                    paid += got.total_payout;
                }
                EXPECT_GT(paid, 0.0);
            }
        }
    }
}

// The exact figures follow the definition too: another definition's exact RTP is what a seeded run
// of it returns, within 4 standard errors (its clean-up, with fills of five, needs a finer weight
// scale than the shipped one's).
TEST(SpinMachine, ExactFiguresOfAnotherDefinitionAreWhatItsRunReturns) {
    const GameDefinition other = other_definition();
    const ExactColumn reel2 = exact_column_distribution(other, other.pools[0][1], 1);
    std::int64_t sum = 0;
    for (const ExactColumnState& st : reel2.states) sum += st.weight;
    EXPECT_EQ(sum, reel2.denominator);
    EXPECT_EQ(reel2.denominator % 5, 0);

    const ExactComboResult exact = exact_rtp_table(other, {0}, {88}).front();
    SimOptions o;
    o.seed = 5;
    o.threads = 1;
    o.modes = {0};
    o.rtps = {88};
    o.game = &other;
    constexpr std::int64_t SPINS = 400'000;
    double rtp = 0.0;
    const std::atomic<bool> stop{false};
    run_rtp_simulation(SPINS, [](int, int, std::string_view, int) {}, [&](const ComboResult& r) { rtp = r.act_rtp; }, stop, o);
    const double se = 100.0 * exact.spin_sd / std::sqrt(static_cast<double>(SPINS));
    EXPECT_NEAR(rtp, exact.simulation.total_rtp, 4 * se) << "exact " << exact.simulation.total_rtp << ", se " << se;
    EXPECT_NE(exact.simulation.total_rtp, exact_rtp_table({0}, {88}).front().simulation.total_rtp);
}
