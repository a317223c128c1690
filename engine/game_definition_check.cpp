// The checks a designer needs before a run (check_game_definition), from the exact law of each
// reel's final content.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/exact_rtp.h"
#include "engine/game_definition.h"
#include "engine/symbols.h"

namespace slot {

namespace {

// One in this many games is the rarest award a run can be asked to check.
constexpr double RAREST_GAMES = 100'000'000.0;

std::string one_in(double p) {
    if (p <= 0.0) return "never";
    char buf[64];
    std::snprintf(buf, sizeof buf, "1 in %.3g", 1.0 / p);
    return buf;
}

std::string fixed2(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", x);
    return buf;
}

// Faults of one entry gathered over the modes: "CLASSIC 1 in 2e+09, EXTREME never".
struct ByMode {
    std::string text;
    void add(int mode, const std::string& what) {
        if (!text.empty()) text += ", ";
        text += std::string(VOLATILITY_MODES[static_cast<std::size_t>(mode)]) + " " + what;
    }
};

struct ModeLaw {
    std::array<std::array<double, REGULAR_COUNT>, COLS> match{};  // P(reel c matches symbol s)
    std::array<double, COLS + 1> scatters{};                      // P(n scatters on a grid)
};

ModeLaw mode_law(const GameDefinition& game, int mode) {
    ModeLaw law;
    law.scatters[0] = 1.0;
    for (int c = 0; c < COLS; ++c) {
        const ExactColumn col = exact_column_distribution(game, game.pools[static_cast<std::size_t>(mode)][static_cast<std::size_t>(c)], c);
        double scatter = 0.0;
        for (const ExactColumnState& st : col.states) {
            const double p = col.probability(st);
            if (st.scatter_row >= 0) scatter += p;
            const int wilds = st.counts[static_cast<std::size_t>(Symbol::WILD)];
            for (std::size_t s = 0; s < REGULAR_COUNT; ++s)
                if (st.counts[s] + wilds > 0) law.match[static_cast<std::size_t>(c)][s] += p;
        }
        // A reel shows at most one scatter, so the count is a sum of yes/no chances.
        for (std::size_t n = static_cast<std::size_t>(c) + 1; n > 0; --n)
            law.scatters[n] = law.scatters[n] * (1.0 - scatter) + law.scatters[n - 1] * scatter;
        law.scatters[0] *= 1.0 - scatter;
    }
    return law;
}

}  // namespace

std::vector<std::string> check_game_definition(const GameDefinition& game) {
    std::array<ModeLaw, MODE_COUNT> laws;
    try {
        for (int m = 0; m < MODE_COUNT; ++m) laws[static_cast<std::size_t>(m)] = mode_law(game, m);
    } catch (const std::invalid_argument& e) {
        return {game.where("cleanup") + ": the exact figures cannot be computed: " + e.what()};
    }
    std::vector<std::string> out;

    // Each free game awards a number of free games drawn from the same law, independently: the
    // free games are a branching process, which ends for sure (with a finite mean) only when each
    // game adds fewer than one on average. The game does not count down a free game that
    // retriggers, so there a retriggering game adds its award and one more: the stricter bound.
    std::string endless;
    for (int m = 0; m < MODE_COUNT; ++m) {
        double mean = 0.0, retrigger = 0.0;
        for (int n = 0; n <= COLS; ++n) {
            const double p = laws[static_cast<std::size_t>(m)].scatters[static_cast<std::size_t>(n)];
            mean += p * game.free_games.award(n);
            if (game.free_games.award(n) > 0) retrigger += p;
        }
        if (!(mean + retrigger < 1.0)) {
            if (!endless.empty()) endless += ", ";
            endless += std::string(VOLATILITY_MODES[static_cast<std::size_t>(m)]) + " " + fixed2(mean) + " + " + fixed2(retrigger) +
                       " = " + fixed2(mean + retrigger);
        }
    }
    if (!endless.empty()) {
        out.push_back(game.where("scatter.free_games.awards") +
                      ": the free games could go on without end: a free game's average award plus its chance to retrigger (the "
                      "game does not count down a retriggering free game) must stay below 1; it is " + endless);
    }

    const auto rare = [&](const std::string& field, const std::string& what, auto&& chance_in_mode) {
        ByMode modes;
        for (int m = 0; m < MODE_COUNT; ++m) {
            const double p = chance_in_mode(laws[static_cast<std::size_t>(m)]);
            if (p * RAREST_GAMES < 1.0) modes.add(m, one_in(p));
        }
        if (!modes.text.empty()) {
            out.push_back(game.where(field) + ": " + what + " comes rarer than 1 in 100,000,000 games (" + modes.text +
                          "): no run can check it");
        }
    };
    for (int s = 0; s < REGULAR_COUNT; ++s) {
        const auto sym = static_cast<std::size_t>(s);
        for (int len = 2; len <= COLS; ++len) {
            if (!game.has_line_pay(static_cast<Symbol>(s), len)) continue;
            rare("pays." + std::string(symbol_id(static_cast<Symbol>(s))), "a run of " + std::to_string(len), [&](const ModeLaw& law) {
                double p = 1.0;
                for (int c = 0; c < len; ++c) p *= law.match[static_cast<std::size_t>(c)][sym];
                if (len < COLS) p *= 1.0 - law.match[static_cast<std::size_t>(len)][sym];
                return p;
            });
        }
    }
    for (const bool free : {false, true}) {
        const ScatterTable& t = free ? game.free_games : game.base_game;
        const std::string table = free ? "scatter.free_games" : "scatter.base_game";
        for (int n = 1; n <= COLS; ++n) {
            if (t.pay(n) == 0 && t.award(n) == 0) continue;
            rare(table + (t.award(n) > 0 ? ".awards" : ".pays"), std::to_string(n) + " scatters",
                 [&](const ModeLaw& law) { return law.scatters[static_cast<std::size_t>(n)]; });
        }
    }
    return out;
}

}  // namespace slot
