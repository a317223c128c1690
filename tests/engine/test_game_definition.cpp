/*
 * These tests cover the SHA-256 digest used to fingerprint the game file, and check that the
 * shipped TOML definition is byte-for-byte the built-in one and yields the expected tables. They
 * also check that broken definitions are reported one line per problem with file, line and field,
 * and that pre-run checks flag endless retriggers and rare wins. Finally they check that an edited
 * definition is what the exact figures, a seeded simulation and the bonus price use. Broken
 * variants are made by textual edits of the shipped bytes, so every case depends on the exact
 * shipped text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/exact_rtp.h"
#include "engine/game_definition.h"
#include "engine/pricing.h"
#include "engine/reels.h"
#include "engine/sha256.h"
#include "engine/simulation.h"
#include "engine/symbols.h"

using namespace slot;

namespace {

// Reads the whole file in binary mode so the bytes match the built-in copy and its hash exactly;
// an unreadable path gives an empty string, which the caller asserts against.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `text` with `from` replaced by `to` (which must occur exactly once).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    // Rejects both a missing match and a second match, because an ambiguous edit would silently
    // change the wrong place; the text is returned unchanged so the test goes on and its expected
    // message then fails too.
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
        ADD_FAILURE() << "not exactly once in the shipped file: " << from;
        return text;
    }
    return text.replace(at, from.size(), to);
}

// Every edit starts from the built-in shipped bytes, not from the file on disk; the first test
// proves the two are the same.
std::string edited(const std::string& from, const std::string& to) { return replaced(std::string(shipped_game_bytes()), from, to); }

// The shipped text with the lines from the one holding `first` up to the one holding `last` replaced.
std::string edited_lines(const std::string& first, const std::string& last, const std::string& to) {
    std::string text(shipped_game_bytes());
    const auto from = text.rfind('\n', text.find(first)) + 1;
    // Searches for `last` only from `from` on and ends after the newline following its final
    // character. With last = "\n]", the search starts at the ']' character, so the closing-bracket
    // line is included with its newline.
    const auto to_end = text.find('\n', text.find(last, from) + last.size() - 1) + 1;
    return text.replace(from, to_end - from, to);
}

// 1-based line of the first occurrence of `text` in the shipped file.
int shipped_line_of(const std::string& text) {
    const std::string bytes(shipped_game_bytes());
    const auto at = bytes.find(text);
    // Counts the newlines before the match, so a match on the third line has two before it and
    // gives 3; 0 means not found, which no real line can be.
    return at == std::string::npos ? 0 : 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Parses under the name "games/x.toml", which every expected message below starts with, and
// returns an empty list when parsing succeeds.
std::vector<std::string> load_errors(const std::string& text) {
    try {
        (void)parse_game_definition(text, "games/x.toml");
    } catch (const GameDefinitionError& e) {
        return e.messages();
    }
    return {};
}

// Each message ends with a newline, so a single find can search all messages while still telling
// them apart.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

}  // namespace

TEST(Sha256, FipsTestVectorsAndPaddingEdges) {
    const struct {
        std::string message;
        std::string digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // The length field fits the last block (55), needs a block of its own (56), a full block (64).
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    // Reports the message length rather than the message, since one case is a million bytes long.
    for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.message), c.digest) << c.message.size() << " bytes";
}

// The file on disk, the compiled-in bytes, the parsed definition and a definition loaded from the
// path must all agree, with the hash taken over the exact file bytes.
TEST(GameDefinition, ShippedFileIsTheOneBuiltInAndGivesTodaysTables) {
    const std::string file = read_file(std::filesystem::path(SLOT_SOURCE_DIR) / "games/table_tennis.toml");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(shipped_game_bytes(), file);
    const GameDefinition& g = shipped_game();
    EXPECT_EQ(g.name, "Table Tennis");
    EXPECT_EQ(g.sha256, sha256_hex(file));
    EXPECT_EQ(load_game_definition(std::filesystem::path(SLOT_SOURCE_DIR) / "games/table_tennis.toml").sha256, g.sha256);

    // The clean-up as the draw ran it: the scatter keeps one, each paddle its reel's stack limit,
    // every other regular symbol two; fills of three and of two.
    const std::vector<Symbol> three{Symbol::BALL_1STAR, Symbol::RED_CARD, Symbol::COIN}, two{Symbol::BALL_1STAR, Symbol::COIN};
    // One limit per reel, COLS of them; paddles get a per-reel stack limit, the scatter one and
    // the rest two.
    const std::array<int, COLS> one{1, 1, 1, 1, 1}, paddles{2, 3, 3, 3, 4}, keep2{2, 2, 2, 2, 2};
    // Order matters: the cleanup passes are compared index by index, so they must come out in the
    // order the file lists them.
    const std::vector<std::tuple<Symbol, std::array<int, COLS>, std::vector<Symbol>>> passes{
        {Symbol::GOLD_BALL, one, three},    {Symbol::BLACK_PADDLE, paddles, three}, {Symbol::RED_PADDLE, paddles, three},
        {Symbol::TABLE, keep2, two},        {Symbol::NET, keep2, two},              {Symbol::SCOREBOARD, keep2, two},
        {Symbol::BALL_3STAR, keep2, two},   {Symbol::BALL_2STAR, keep2, two},       {Symbol::BALL_1STAR, keep2, two},
        {Symbol::BARRIER, keep2, two},      {Symbol::COIN, keep2, two},             {Symbol::RED_CARD, keep2, two},
    };
    ASSERT_EQ(g.cleanup.size(), passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(g.cleanup[i].symbol, std::get<0>(passes[i])) << i;
        EXPECT_EQ(g.cleanup[i].limits, std::get<1>(passes[i])) << i;
        EXPECT_EQ(g.cleanup[i].fill, std::get<2>(passes[i])) << i;
    }
    // Turns the multipliers into (times, chance) pairs so whole lists compare with one EXPECT_EQ;
    // chances compare as exact doubles, so the parser must yield these literal values.
    const auto times = [](const std::vector<WildMultiplier>& l) {
        std::vector<std::pair<int, double>> v;
        for (const auto& m : l) v.emplace_back(m.times, m.chance);
        return v;
    };
    EXPECT_EQ(times(g.wild_multipliers[0]), (std::vector<std::pair<int, double>>{{3, 0.45}, {2, 0.0}}));
    EXPECT_EQ(times(g.wild_multipliers[1]), (std::vector<std::pair<int, double>>{{5, 0.12}, {3, 0.35}, {2, 0.0}}));
    EXPECT_EQ(times(g.wild_multipliers[2]), (std::vector<std::pair<int, double>>{{10, 0.05}, {5, 0.15}, {3, 0.3}, {2, 0.0}}));
    EXPECT_EQ(g.pool_scales, (std::array<double, 3>{1.0, 0.82, 0.68}));
    EXPECT_EQ(g.bonus_price_bets, (std::array<double, 3>{24.0, 30.0, 38.0}));
    EXPECT_EQ(g.free_games.awards, (std::array<int, 6>{0, 0, 5, 8, 15, 20}));
    // The shipped definition must pass every pre-run check; on failure the check's lines are
    // printed.
    EXPECT_TRUE(check_game_definition(g).empty()) << joined(check_game_definition(g));
}

// Each broken file gives a line naming the file, the line and the field; nothing else is read.
TEST(GameDefinition, BrokenFilesAreToldLineByLine) {
    // Expected line numbers are looked up in the shipped text rather than hard-coded. Every edit
    // below except the removed table replaces text within a line, so these numbers stay valid in
    // the edited text.
    const int coin = shipped_line_of("COIN = { 2 = 2");
    const int barrier = shipped_line_of("BARRIER = { 3 = 5");
    const int calibration = shipped_line_of("calibration = ");
    const int weights = shipped_line_of("{ symbol = \"BALL_2STAR\"");
    const int red_card = shipped_line_of("RED_CARD = { 3 = 5");
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"unknown symbol in the pays", edited("COIN = { 2 = 2", "KOIN = { 2 = 2"),
         "games/x.toml:" + std::to_string(coin) + ": pays.KOIN: unknown symbol (the symbols are BLACK_PADDLE, "},
        {"the symbol it replaced is then missing", edited("COIN = { 2 = 2", "KOIN = { 2 = 2"), ": pays: missing COIN"},
        {"unknown symbol in a pool", edited("{ symbol = \"BALL_2STAR\"", "{ symbol = \"BALL_4STAR\""),
         "games/x.toml:" + std::to_string(weights) + ": reels.weights[7].symbol: unknown symbol BALL_4STAR"},
        {"missing table", edited("[bought_bonus]\nprice_bets = { CLASSIC = 24.0, VOLATILE = 30.0, EXTREME = 38.0 }\n", ""),
         "games/x.toml:1: bought_bonus: missing table"},
        {"negative pay", edited("BARRIER = { 3 = 5", "BARRIER = { 3 = -5"),
         "games/x.toml:" + std::to_string(barrier) + ": pays.BARRIER.3: negative (-5)"},
        {"empty pay", edited("RED_CARD = { 3 = 5, 4 = 20, 5 = 100 }", "RED_CARD = {}"),
         "games/x.toml:" + std::to_string(red_card) + ": pays.RED_CARD: empty"},
        {"a zero pool scale", edited("pool_scale = { CLASSIC = 1.0,", "pool_scale = { CLASSIC = 0.0,"),
         "reels.pool_scale.CLASSIC: must be above 0"},
        {"a pool too small to draw from", edited_lines("weights = [", "\n]", "weights = [{ symbol = \"COIN\", weight = 2 }]\n"),
         ": reels: the pool of reel 5 of CLASSIC has 2 entries; a reel draws 4 different entries"},
        {"negative weight", edited("{ symbol = \"BALL_2STAR\", weight = 14 }", "{ symbol = \"BALL_2STAR\", weight = -14 }"),
         "games/x.toml:" + std::to_string(weights) + ": reels.weights[7].weight: negative (-14)"},
        {"a misspelt field", edited("calibration = ", "calibraton = "),
         "games/x.toml:" + std::to_string(calibration) + ": pay_factor.calibraton: unknown field"},
        {"multiplier chances beyond 1", edited("{ times = 3, chance = 0.45 }", "{ times = 3, chance = 0.97 }"),
         ": wild_multipliers.CLASSIC: the chances add up to more than 1 at RTP 99"},
        {"a second scatter on a reel", edited("symbols = [\"GOLD_BALL\"]\nkeep = 1", "symbols = [\"GOLD_BALL\"]\nkeep = 2"),
         ": cleanup[1].keep: the scatter keeps 1 on every reel"},
        {"TOML syntax", edited("[pays]", "[pays"), "games/x.toml:" + std::to_string(shipped_line_of("[pays]")) + ": TOML: "},
    };
    // Each expected message only needs to appear as a substring of some reported line, and every
    // reported line must be a single line.
    for (const auto& c : cases) {
        const auto errors = load_errors(c.text);
        EXPECT_NE(joined(errors).find(c.message), std::string::npos) << c.what << ":\n" << joined(errors);
        for (const auto& e : errors) EXPECT_EQ(e.find('\n'), std::string::npos) << c.what << ": one line each";
    }
}

// A path that cannot be opened gives exactly one message: the path as given followed by ": cannot
// be read".
TEST(GameDefinition, UnreadableFileIsOneLine) {
    try {
        (void)load_game_definition("/nonexistent/games/x.toml");
        FAIL() << "no error";
    } catch (const GameDefinitionError& e) {
        ASSERT_EQ(e.messages().size(), 1u);
        EXPECT_EQ(e.messages()[0], "/nonexistent/games/x.toml: cannot be read");
    }
}

// The checks before a run: an endless retrigger and awards too rare for any run.
TEST(GameDefinition, ChecksEndlessRetriggerAndRareAwards) {
    // These definitions parse without error; the problems are reported only by
    // check_game_definition, which returns lines instead of throwing.
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"supercritical retrigger", edited("awards = { 2 = 5, 3 = 8", "awards = { 2 = 50, 3 = 8"),
         "games/x.toml:" + std::to_string(shipped_line_of("awards = { 2 = 5")) +
             ": scatter.free_games.awards: the free games could go on without end: a free game's average award plus its "
             "chance to retrigger (the game does not count down a retriggering free game) must stay below 1; it is CLASSIC "
             "1.8442 + 0.0389 = 1.8831, VOLATILE 1.9244 + 0.0407 = 1.9651, EXTREME 1.9808 + 0.0419 = 2.0227"},
        // Below 1 as the simulation counts, not as the game plays: still endless for a player.
        {"endless only as the game counts", edited("awards = { 2 = 5, 3 = 8", "awards = { 2 = 24, 3 = 8"),
         "must stay below 1; it is EXTREME 0.9626 + 0.0419 = 1.0045"},
        // One scatter entry per reel among 300: five scatters come about 1 in 3e9 games.
        {"rare award", replaced(edited("{ symbol = \"COIN\", weight = 20 }", "{ symbol = \"COIN\", weight = 200 }"),
                                "per_reel = [2, 2, 2, 0, 0]", "per_reel = [0, 0, 0, 0, 0]"),
         ": scatter.base_game.awards: 5 scatters comes rarer than 1 in 100,000,000 games (CLASSIC 1 in "},
        {"a symbol that never shows", edited("{ symbol = \"BLACK_PADDLE\", scaled_weight = 2, floor = 2 }", "{ symbol = \"BLACK_PADDLE\", weight = 0 }"),
         ": pays.BLACK_PADDLE: a run of 5 comes rarer than 1 in 100,000,000 games (CLASSIC never, VOLATILE never, EXTREME never)"},
    };
    for (const auto& c : cases) {
        // Must not throw here; a parse error would end the test instead of reaching the check.
        const GameDefinition g = parse_game_definition(c.text, "games/x.toml");
        const auto lines = check_game_definition(g);
        EXPECT_NE(joined(lines).find(c.message), std::string::npos) << c.what << ":\n" << joined(lines);
    }
    // The exact figures of such free games are infinite, not a number that looks right.
    const GameDefinition endless = parse_game_definition(cases[0].text, "games/x.toml");
    // With the supercritical awards, the expected free games per bonus must come out as infinity
    // rather than a finite sum of a diverging series.
    EXPECT_TRUE(std::isinf(exact_rtp_table(endless, {0}, {95}).front().simulation.free_games_per_bonus));
    // In the second case the average award alone stays below 1, so the simulation's count is
    // finite. Adding the retrigger chance, because the game does not count down a retriggering
    // free game, pushes the total past 1, so the game's count is infinite.
    const auto as_played = exact_rtp_table(parse_game_definition(cases[1].text, "games/x.toml"), {2}, {95}).front();
    EXPECT_TRUE(std::isfinite(as_played.simulation.free_games_per_bonus));
    EXPECT_TRUE(std::isinf(as_played.game.free_games_per_bonus));
}

// Another definition is played as written: twice the calibration pays exactly twice, in the exact
// figures and in a seeded run (every pay is its units times the pay factor, doubled exactly).
TEST(GameDefinition, AnEditedDefinitionIsWhatThePlayAndTheFiguresUse) {
    // Doubling the calibration changes the file, so the hash must differ from the shipped one.
    const GameDefinition doubled = parse_game_definition(edited("calibration = 0.765", "calibration = 1.53"), "games/x.toml");
    EXPECT_NE(doubled.sha256, shipped_game().sha256);
    const auto a = exact_rtp_table({1}, {90});
    const auto b = exact_rtp_table(doubled, {1}, {90});
    // Equality is exact, not approximate, because every pay is units times the pay factor and
    // doubling a double is exact.
    EXPECT_EQ(b.front().simulation.total_rtp, 2 * a.front().simulation.total_rtp);
    // Pays do not affect the reels or the scatter, so the trigger rate must be identical.
    EXPECT_EQ(b.front().trigger_rate, a.front().trigger_rate);

    // runs[0] uses the shipped game (o.game left unset) and runs[1] uses the doubled one; the same
    // seed and a single thread give both runs the same draws.
    std::vector<ComboResult> runs[2];
    for (int k = 0; k < 2; ++k) {
        SimOptions o;
        o.seed = 11;
        o.threads = 1;
        o.modes = {2};
        o.rtps = {97};
        if (k == 1) o.game = &doubled;
        const std::atomic<bool> stop{false};
        // The progress callback is ignored, each finished combination is collected, and stop is
        // never set, so the run goes to the end.
        run_rtp_simulation(20'000, [](int, int, std::string_view, int) {}, [&](const ComboResult& r) { runs[k].push_back(r); }, stop, o);
    }
    ASSERT_EQ(runs[0].size(), 1u);
    ASSERT_EQ(runs[1].size(), 1u);
    // Guards against a trivial pass, since a coin_out of 0 would equal twice itself.
    EXPECT_GT(runs[0][0].coin_out, 0.0);
    EXPECT_EQ(runs[1][0].coin_out, 2 * runs[0][0].coin_out);
    // 1200 is 50 times 24, the first of the shipped bonus_price_bets; the price is set in bets and
    // does not follow the doubled calibration.
    EXPECT_EQ(bonus_price(doubled, 50, Combo{0, 95}), 1200);
}
