// A scripted session of games for the history window's tests and screenshots: paid spins with
// and without wins, a bonus triggered by a spin and a bought bonus, with wild multipliers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/symbols.h"
#include "store/game_history.h"

namespace slot::test {

// A grid of regular symbols that changes with seed, with nothing planted.
inline HistoryScreen filler_screen(std::uint32_t seed) {
    HistoryScreen s;
    // The seed is spread by a multiplier and offset before any step, so neighbouring seeds start
    // far apart; the same seed always yields the same grid.
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& row : s.grid)
        for (Symbol& sym : row) {
            // A linear congruential step in unsigned 32-bit arithmetic, which wraps modulo 2^32
            // instead of overflowing.
            x = x * 1664525u + 1013904223u;
            // The upper bits are used because an LCG's low bits repeat on short cycles; the modulo
            // keeps the index inside REGULAR_SYMBOLS.
            sym = REGULAR_SYMBOLS[(x >> 16) % REGULAR_SYMBOLS.size()];
        }
    return s;
}

// sym on reels 1..length in the given rows, those cells winning as one group that paid `pay`.
inline HistoryWinLine& plant_line(HistoryScreen& s, Symbol sym, int length, std::initializer_list<int> rows,
                                  std::int64_t pay) {
    // The ways count starts at 1 so the loop can multiply it once per reel.
    HistoryWinLine line{sym, length, 1, 1, pay, {}};
    for (int c = 0; c < length; ++c) {
        // Ways is rows^length; for example, three reels in rows {0, 2} give 2*2*2 = 8.
        line.ways *= static_cast<int>(rows.size());
        for (int r : rows) {
            s.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = sym;
            s.win_cells.push_back({r, c});
            line.cells.push_back({r, c});
        }
    }
    // The returned reference points into s.lines, so it is only valid until the next push onto
    // that vector.
    s.lines.push_back(line);
    return s.lines.back();
}

inline std::vector<GameRecord> scripted_session(std::int64_t session_start_ms) {
    std::vector<GameRecord> games;
    // The session opens with 5000 credits; every record's balance_after follows from this through
    // add.
    std::int64_t balance = 5000;
    std::int64_t t = session_start_ms;
    auto add = [&](GameRecord g) {
        // A game with free games advances the session clock by 95 s and any other game by 4 s, so
        // ended_ms rises with each record.
        t += g.free_games.empty() ? 4'000 : 95'000;
        g.session = session_start_ms;
        g.ended_ms = t;
        balance = balance - g.money_in() + g.win;
        g.balance_after = balance;
        // Ids are 1-based and follow push order.
        g.id = static_cast<std::int64_t>(games.size()) + 1;
        games.push_back(std::move(g));
    };
    auto spin = [&](std::uint32_t seed, std::int64_t bet, std::int64_t win) {
        GameRecord g;
        g.mode = "CLASSIC";
        g.rtp_pct = 96;
        g.kind = GameKind::paid_spin;
        g.bet = bet;
        g.grid = filler_screen(seed);
        g.win = win;
        // The win is stored both on the record and on its grid.
        g.grid.win = win;
        return g;
    };
    add(spin(1, 50, 0));
    {
        GameRecord g = spin(2, 50, 120);
        // This pay of 120 at bet 50 is one planted group on reels 1 to 3 in rows 0 and 2.
        plant_line(g.grid, Symbol::TABLE, 3, {0, 2}, 120);
        add(g);
    }
    add(spin(3, 50, 0));
    {
        // A base-game wild: its column multiplier is the wild count, no badge.
        GameRecord g = spin(4, 75, 450);
        plant_line(g.grid, Symbol::RED_PADDLE, 4, {1}, 450);
        // The wild sits inside the planted row-1 line on reel 3 and has no entry in mults.
        g.grid.grid[1][2] = Symbol::WILD;
        add(g);
    }
    {
        // Three scatters trigger 8 free games: the scatter pay and the free games make the win.
        GameRecord g = spin(5, 75, 0);
        g.kind = GameKind::bonus;
        g.grid.win_cells.clear();
        for (auto [r, c] : {std::pair{0, 0}, {2, 2}, {3, 4}}) {
            g.grid.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = Symbol::GOLD_BALL;
            g.grid.win_cells.push_back({r, c});
        }
        g.grid.win = 120;
        g.grid.awarded_games = 8;
        g.grid.scatter_pay = 120;
        // The total begins with the scatter pay. The free games at i = 0, 3 and 6 add 6 each and i
        // = 2 adds 2'700, so the total is 120 + 18 + 2'700 = 2'838.
        std::int64_t total = g.grid.win;
        for (int i = 0; i < 8; ++i) {
            HistoryScreen f = filler_screen(100 + static_cast<std::uint32_t>(i));
            if (i == 2) {
                // The line is edited through this reference before the COIN plant_line, because
                // that later push may invalidate it.
                HistoryWinLine& line = plant_line(f, Symbol::BLACK_PADDLE, 4, {0, 3}, 2'690);
                f.grid[1][1] = Symbol::WILD;
                f.mults[1][1] = 3;
                f.win_cells.push_back({1, 1});
                f.grid[2][3] = Symbol::WILD;
                f.mults[2][3] = 5;
                f.win_cells.push_back({2, 3});
                line.mult = 7;
                line.cells.push_back({1, 1});
                line.cells.push_back({2, 3});
                plant_line(f, Symbol::COIN, 2, {2}, 10);
                // This is the screen's total: 2'690 from the paddle line plus 10 from the coins.
                f.win = 2'700;
            } else if (i % 3 == 0) {
                plant_line(f, Symbol::COIN, 2, {1}, 6);
                f.win = 6;
            }
            total += f.win;
            g.free_games.push_back(f);
        }
        g.win = total;
        add(g);
    }
    add(spin(6, 75, 0));
    {
        GameRecord g = spin(7, 100, 0);
        g.mode = "EXTREME";
        g.rtp_pct = 92;
        g.kind = GameKind::bought_bonus;
        g.price = 7'650;
        g.grid.win_cells.clear();
        for (auto [r, c] : {std::pair{1, 0}, {3, 1}, {0, 4}}) {
            g.grid.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = Symbol::GOLD_BALL;
            g.grid.win_cells.push_back({r, c});
        }
        g.grid.win = 160;
        g.grid.awarded_games = 8;
        g.grid.scatter_pay = 160;
        std::int64_t total = g.grid.win;
        for (int i = 0; i < 8; ++i) {
            HistoryScreen f = filler_screen(200 + static_cast<std::uint32_t>(i));
            if (i == 5) {
                // The multiplier is set through the reference that plant_line returns, before
                // anything else is pushed onto f.lines.
                plant_line(f, Symbol::NET, 5, {2}, 6'300).mult = 10;
                f.grid[2][2] = Symbol::WILD;
                f.mults[2][2] = 10;
                f.win = 6'300;
            }
            total += f.win;
            g.free_games.push_back(f);
        }
        // The total is 160 from the scatters plus 6'300 from game 5, which makes 6'460.
        g.win = total;
        add(g);
    }
    {
        GameRecord g = spin(8, 100, 80);
        g.mode = "EXTREME";
        g.rtp_pct = 92;
        plant_line(g.grid, Symbol::BALL_2STAR, 3, {3}, 80);
        add(g);
    }
    return games;  // oldest first
}

}  // namespace slot::test
