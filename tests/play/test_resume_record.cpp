// The record of a game in progress: made from the play state alone, written as named keys and
// read back strictly; a record that is not trusted still tells what to settle.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/pricing.h"
#include "play/resume_record.h"
#include "ui/texts.h"

namespace slot {
namespace {

using K = ResumeRecord::Kind;

// A fixed outcome: each cell gets the symbol at its row-major index modulo SYMBOL_COUNT, with
// multiplier 1. For example, with five columns, cell (1,2) would get index 7 before the wild
// replaces it. The first row reads 0,1,2,3,4, which the key test checks at the start of "grid".
Outcome sample_outcome() {
    Outcome o;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            o.grid[r][c] = static_cast<Symbol>((r * COLS + c) % SYMBOL_COUNT);
            o.wild_mults[r][c] = 1;
        }
    // One wild with multiplier 10, so a record carries at least one multiplier other than 1, and a
    // value that must survive the round trip.
    o.grid[1][2] = Symbol::WILD;
    o.wild_mults[1][2] = 10;
    return o;
}

// A history screen over the sample grid. Only the multiplier at (1,2) is set, to 7, so a screen's
// multipliers differ from the outcome's 10 at the same cell.
HistoryScreen screen(std::int64_t win, std::vector<Cell> cells) {
    HistoryScreen s;
    s.grid = sample_outcome().grid;
    s.mults[1][2] = 7;
    s.win_cells = std::move(cells);
    s.win = win;
    return s;
}

// A record with distinct values in every field it fills, so a field lost or swapped in the round
// trip shows up. Combo(2, 88) is written as mode EXTREME and rtp 88, and Combo(2, 91) as game_rtp
// 91, as the key test checks.
ResumeRecord record_of(K kind) {
    ResumeRecord r;
    r.kind = kind;
    r.combo = Combo(2, 88);
    r.bet = 125;
    r.balance = 4875;
    r.bonus_bank = 320;
    r.free_games = 12;
    r.amount = 1'234'567;
    // Only a spin, a trigger and free games keep the drawn outcome; a win and a summary have no
    // grid left to settle.
    if (kind == K::spin || kind == K::free_games || kind == K::trigger) r.drawn = sample_outcome();
    // A win has no game keys: to_keys writes game as "listed" and no price for it.
    if (kind != K::win) {
        r.game = kind == K::spin ? GameKind::paid_spin : GameKind::bought_bonus;
        r.game_combo = Combo(2, 91);
        // A paid spin costs no price beyond its bet; every other kind with a game is a bought
        // bonus at 6,875.
        r.price = kind == K::spin ? 0 : 6'875;
    }
    if (kind == K::free_games || kind == K::summary) {
        r.trigger = screen(40, {{0, 1}, {2, 3}, {3, 4}});
        r.trigger->awarded_games = 8;
        r.trigger->scatter_pay = 40;
        // The second played screen is the one written as fg2: cells (1,2) and (0,0) are bits 7 and
        // 0 of the mask, 128 + 1 = 129, followed by its win of 9000.
        r.played = {screen(0, {}), screen(9'000, {{1, 2}, {0, 0}})};
        // A retrigger with a win group: what the history shows of it comes back whole.
        r.played[0].lines = {{Symbol::NET, 2, 1, 7, 30, {{0, 0}, {1, 1}}}};
        // The retrigger's awarded games, scatter pay and win sit on the first played screen, so
        // fg1 carries more than the plain screen does.
        r.played[0].awarded_games = 5;
        r.played[0].scatter_pay = 31;
        r.played[0].win = 61;
    }
    return r;
}

std::string value_of(const RecordKeys& keys, std::string_view name) {
    for (const auto& [k, v] : keys)
        if (k == name) return v;
    return "<none>";
}

// Overwrites every pair with this name. A name not present leaves the keys unchanged, so a case
// relying on it must name a key the record already writes.
void set_value(RecordKeys& keys, std::string_view name, std::string value) {
    for (auto& [k, v] : keys)
        if (k == name) v = std::move(value);
}

// Each kind is written to keys and read back, and must compare equal to what went in. The bonus
// flag is set only for a win, the kind whose bonus flag marks a bonus payout, so one round trip
// also carries that flag set.
TEST(ResumeRecord, EveryKindSurvivesItsKeys) {
    for (const K kind : {K::spin, K::win, K::trigger, K::free_games, K::summary}) {
        ResumeRecord r = record_of(kind);
        r.bonus = kind == K::win;
        const auto back = from_keys(to_keys(r));
        ASSERT_TRUE(back) << static_cast<int>(kind);
        EXPECT_EQ(*back, r);
    }
}

TEST(ResumeRecord, KeysAreNamedVersionedAndReadable) {
    const RecordKeys keys = to_keys(record_of(K::free_games));
    // The version pair comes first, with the value "2"; the damage cases that drop it or change it
    // to "3" must be refused.
    EXPECT_EQ(keys.front(), (std::pair<std::string, std::string>{"version", "2"}));
    EXPECT_EQ(value_of(keys, "kind"), "free_games");
    EXPECT_EQ(value_of(keys, "mode"), "EXTREME");
    EXPECT_EQ(value_of(keys, "rtp"), "88");
    EXPECT_EQ(value_of(keys, "game"), "bought");
    EXPECT_EQ(value_of(keys, "game_rtp"), "91");
    EXPECT_EQ(value_of(keys, "price"), "6875");
    EXPECT_EQ(value_of(keys, "played"), "2");
    EXPECT_EQ(value_of(keys, "grid").substr(0, 10), "0,1,2,3,4,");
    // Winning cells as a mask of row*5+col: (1,2) and (0,0).
    EXPECT_TRUE(value_of(keys, "fg2").ends_with("/129/9000")) << value_of(keys, "fg2");
    // The checksum is the last key. The damage cases insert new keys at end() - 1 so the checksum
    // stays last, and pop_back removes exactly it.
    EXPECT_EQ(keys.back().first, "check");
    // A win counting up is in the history already: no game keys.
    const RecordKeys win = to_keys(record_of(K::win));
    EXPECT_EQ(value_of(win, "game"), "listed");
    EXPECT_EQ(value_of(win, "price"), "<none>");
}

// Each row: a change to a valid record's keys that must make it untrusted.
struct Damage {
    const char* what;
    // Mutates the keys in place; the loop runs it on a fresh copy of a valid free_games record.
    void (*apply)(RecordKeys&);
    bool resign;  // re-signed, so only the value checks can catch it
};

// Every case starts from a record that reads, so a refusal can only come from the one change that
// follows.
TEST(ResumeRecord, DamagedRecordsAreNotTrusted) {
    // The string splices keep the rest of a value and replace only its first character: "13" puts
    // a symbol index past the list into the first grid cell. "fg3" copies fg1 while played stays
    // 2, and played set to 3 leaves fg3 absent.
    const Damage cases[] = {
        {"edited balance, old checksum", [](RecordKeys& k) { set_value(k, "balance", "99999"); }, false},
        {"missing checksum", [](RecordKeys& k) { k.pop_back(); }, false},
        {"no version", [](RecordKeys& k) { k.erase(k.begin()); }, true},
        {"another version", [](RecordKeys& k) { set_value(k, "version", "3"); }, true},
        {"a key the reader does not know", [](RecordKeys& k) { k.insert(k.end() - 1, {"jackpot", "1"}); }, true},
        {"a key given twice", [](RecordKeys& k) { k.insert(k.end() - 1, {"amount", "1"}); }, true},
        {"a free game beyond the count", [](RecordKeys& k) { k.insert(k.end() - 1, {"fg3", value_of(k, "fg1")}); }, true},
        {"a free game missing", [](RecordKeys& k) { set_value(k, "played", "3"); }, true},
        {"unknown kind", [](RecordKeys& k) { set_value(k, "kind", "jackpot"); }, true},
        {"unknown game", [](RecordKeys& k) { set_value(k, "game", "lottery"); }, true},
        {"unknown mode", [](RecordKeys& k) { set_value(k, "mode", "classic"); }, true},
        {"RTP off the list", [](RecordKeys& k) { set_value(k, "rtp", "100"); }, true},
        {"bet off the steps", [](RecordKeys& k) { set_value(k, "bet", "130"); }, true},
        {"bet above the top", [](RecordKeys& k) { set_value(k, "bet", "525"); }, true},
        {"negative balance", [](RecordKeys& k) { set_value(k, "balance", "-5"); }, true},
        {"number with junk", [](RecordKeys& k) { set_value(k, "bonus_bank", "12x"); }, true},
        {"number beyond 64 bits", [](RecordKeys& k) { set_value(k, "amount", "99999999999999999999"); }, true},
        {"grid one cell short", [](RecordKeys& k) { set_value(k, "grid", "1,2,3"); }, true},
        {"grid with a symbol too many", [](RecordKeys& k) { set_value(k, "grid", "13" + value_of(k, "grid").substr(1)); }, true},
        {"multiplier never drawn", [](RecordKeys& k) { set_value(k, "mults", "4" + value_of(k, "mults").substr(1)); }, true},
        {"grid without its multipliers", [](RecordKeys& k) { std::erase_if(k, [](const auto& kv) { return kv.first == "mults"; }); }, true},
        {"screen cut short", [](RecordKeys& k) { set_value(k, "trigger", "1,2/3"); }, true},
        {"a game in play with none left", [](RecordKeys& k) { set_value(k, "free_games", "0"); }, true},
        {"empty value", [](RecordKeys& k) { set_value(k, "bonus", ""); }, true},
    };
    for (const Damage& d : cases) {
        RecordKeys keys = to_keys(record_of(K::free_games));
        ASSERT_TRUE(from_keys(keys));
        d.apply(keys);
        // sign recomputes the checksum over the damaged keys. The two unsigned cases show that the
        // checksum alone refuses an edit; the signed ones must be refused by the reader's checks
        // of names, counts and values.
        if (d.resign) sign(keys);
        EXPECT_FALSE(from_keys(keys)) << d.what;
    }
    // A spin cannot be settled without its grid, nor free games go on without their game.
    ResumeRecord spin = record_of(K::spin);
    // The record is written without its grid. The writer accepts it, but the reader must refuse a
    // spin with nothing to settle.
    spin.drawn.reset();
    EXPECT_FALSE(from_keys(to_keys(spin)));
    ResumeRecord free = record_of(K::free_games);
    // Free games written without their game record are refused on reading.
    free.game.reset();
    EXPECT_FALSE(from_keys(to_keys(free)));
}

// ---- made from the play state ----

PlayState base_state() {
    // Credits and display credits agree at 4950, so nothing is counting up. The bet of 75 differs
    // from record_of's 125, so the bet checked below can only come from this state.
    PlayState s;
    s.credits = 4950;
    s.display_credits = 4950;
    s.bet_amount = 75;
    s.last_grid = sample_outcome().grid;
    s.last_wild_mults = sample_outcome().wild_mults;
    return s;
}

TEST(ResumeRecord, FollowsFromThePlayState) {
    // The bought game is written at VOLATILE and 90%, so the record's game_combo must be Combo(1,
    // 90) while the machine's own combo comes from the settings.
    GameRecord bought;
    bought.kind = GameKind::bought_bonus;
    bought.mode = "VOLATILE";
    bought.rtp_pct = 90;
    bought.price = 4'000;
    bought.grid = screen(60, {{1, 0}});
    bought.free_games = {screen(15, {})};
    // The spin in progress: games it awarded, a second field always 60 here, its win, and whether
    // it has settled.
    const auto spin = [](int bonus_spins, std::int64_t win, bool settled) {
        return PlayInProgress::Spin{bonus_spins, 60, win, settled};
    };
    // An open trigger panel with 8 games and a scatter pay of 60. The trigger-panel row expects
    // exactly these as free_games and amount.
    const auto trigger_panel = [](PlayState& s) {
        BonusPanel p;
        p.bonus_spins = 8;
        p.scatter_pay = 60;
        s.bonus_overlay = p;
    };
    // A summary panel whose total of 700 must come back as the record's amount.
    const auto summary_panel = [](PlayState& s) {
        BonusPanel p;
        p.kind = BonusPanel::Kind::summary;
        p.total_payout = 700;
        s.bonus_overlay = p;
    };

    // One moment of play: how the state is changed, the spin in progress, the roll-up amount not
    // yet written, and whether a game record is attached, followed by what the record must hold.
    struct Row {
        const char* what;
        void (*change)(PlayState&);
        std::optional<PlayInProgress::Spin> spin;
        std::int64_t rollup_unsaved;
        bool with_game;
        std::optional<K> kind;  // none: no record
        int free_games;
        std::int64_t amount;
        std::int64_t balance;
        bool drawn;
    };
    // The balance is 4950 in every row. The counting-up rows raise credits by the amount not yet
    // saved, and the record keeps the balance as the file holds it: 5180 - 230 = 4950, and 5650 -
    // 700 = 4950. The drawn grid is expected only while reels turn or a trigger waits.
    const Row rows[] = {
        {"idle", [](PlayState&) {}, {}, 0, false, {}, 0, 0, 4950, false},
        {"reels of a paid spin", [](PlayState& s) { s.is_spinning = true; }, spin(0, 0, false), 0, true, K::spin, 0, 0, 4950, true},
        {"a spin settled without a win", [](PlayState& s) { s.is_spinning = true; }, {}, 0, false, {}, 0, 0, 4950, false},
        {"a base win before its roll-up", [](PlayState& s) { s.is_spinning = true; }, spin(0, 230, true), 0, false, K::win, 0, 230, 4950, false},
        {"a base win counting up", [](PlayState& s) { s.is_spinning = s.is_rolling_up = true; s.credits = 5180; }, {}, 230, false, K::win, 0, 230, 4950, false},
        {"the wait before the trigger panel", [](PlayState& s) { s.is_spinning = true; }, spin(8, 0, true), 0, true, K::trigger, 8, 60, 4950, true},
        {"the trigger panel", trigger_panel, {}, 0, true, K::trigger, 8, 60, 4950, true},
        {"reels of a free game", [](PlayState& s) { s.is_spinning = true; s.free_spins_left = 5; }, spin(0, 0, false), 0, true, K::free_games, 5, 0, 4950, true},
        {"a free game settled", [](PlayState& s) { s.is_spinning = true; s.free_spins_left = 5; }, spin(0, 40, true), 0, true, K::free_games, 4, 0, 4950, false},
        {"a free game that retriggers", [](PlayState& s) { s.is_spinning = true; s.free_spins_left = 5; }, spin(5, 40, true), 0, true, K::free_games, 10, 0, 4950, false},
        {"the last free game settled", [](PlayState& s) { s.is_spinning = true; s.free_spins_left = 1; }, spin(0, 40, true), 0, true, K::free_games, 0, 0, 4950, false},
        {"a retrigger's wait", [](PlayState& s) { s.is_spinning = true; s.free_spins_left = 10; }, {}, 0, true, K::free_games, 10, 0, 4950, false},
        {"between free games", [](PlayState& s) { s.free_spins_left = 4; }, {}, 0, true, K::free_games, 4, 0, 4950, false},
        {"the summary panel", summary_panel, {}, 0, true, K::summary, 0, 700, 4950, false},
        {"the payout counting up", [](PlayState& s) { s.is_rolling_up = true; s.credits = 5650; }, {}, 700, false, K::win, 0, 700, 4950, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlayState s = base_state();
        // A bonus bank distinct from every other number, checked unchanged in every row.
        s.accumulated_bonus_bank = 125;
        row.change(s);
        PlayInProgress p;
        p.spin = row.spin;
        p.rollup_unsaved = row.rollup_unsaved;
        // A game record is attached only in rows that expect one; the record's game must follow
        // exactly this pointer.
        p.game = row.with_game ? &bought : nullptr;
        const auto r = resume_record_of(s, p);
        ASSERT_EQ(r.has_value(), row.kind.has_value());
        if (!r) continue;
        EXPECT_EQ(r->kind, *row.kind);
        EXPECT_EQ(r->free_games, row.free_games);
        EXPECT_EQ(r->amount, row.amount);
        EXPECT_EQ(r->balance, row.balance) << "the balance as the file holds it";
        EXPECT_EQ(r->bonus_bank, 125);
        EXPECT_EQ(r->bet, 75);
        EXPECT_EQ(r->drawn.has_value(), row.drawn);
        // The bonus flag is expected only in the row whose name contains "payout": a win counting
        // up the bonus total, not a base win.
        EXPECT_EQ(r->bonus, *row.kind == K::win && std::string(row.what).find("payout") != std::string::npos);
        EXPECT_EQ(r->game.has_value(), row.with_game);
        if (row.with_game) {
            EXPECT_EQ(r->price, 4'000);
            // Mode 1 and 90 come from the bought game's VOLATILE and rtp_pct, not from the machine
            // settings.
            EXPECT_EQ(r->game_combo, Combo(1, 90));
            EXPECT_EQ(r->trigger.has_value(), *row.kind != K::spin);
            // One played screen, from bought.free_games, in every row that has a game.
            EXPECT_EQ(r->played.size(), 1u);
        }
        // Whatever it makes reads back as itself.
        const auto back = from_keys(to_keys(*r));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, *r);
    }
}

// Between free games the RTP setting can change while the game record keeps the combo its stake
// went in at.
TEST(ResumeRecord, CarriesTheSettingsCurrentWhenSaved) {
    PlayState s = base_state();
    s.free_spins_left = 4;
    // Index 11 is the top RTP step, 99%, read with mode 0 (CLASSIC) as Combo(0, 99).
    s.settings.set_rtp_index(11);
    GameRecord game;
    game.kind = GameKind::bonus;
    game.mode = "CLASSIC";
    game.rtp_pct = 95;
    PlayInProgress p;
    p.game = &game;
    const auto r = resume_record_of(s, p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->combo, Combo(0, 99)) << "the game goes on at the RTP chosen between free games";
    EXPECT_EQ(r->game_combo, Combo(0, 95)) << "its stake went in where it began";
}

// ---- what a record that is not trusted still tells ----

TEST(ResumeRecord, UntrustedRecordsAreSettledByWhatTheAuditCounts) {
    struct Row {
        const char* what;
        ResumeRecord record;
        std::int64_t pay, refund;
        bool clear_bank;
        const char* sentence;
    };
    // A record_of spin is a paid spin with price 0, so its refund is the bet of 125.
    ResumeRecord paid_spin = record_of(K::spin);
    ResumeRecord bought_spin = record_of(K::spin);
    bought_spin.game = GameKind::bought_bonus;
    bought_spin.price = 6'875;
    // A natural trigger with price 0 refunds the stake, 125, and clears the bonus bank, while a
    // bought one refunds its 6,875.
    ResumeRecord natural_trigger = record_of(K::trigger);
    natural_trigger.game = GameKind::bonus;
    natural_trigger.price = 0;
    // The same win amount is settled as a win or as a bonus payout, depending on the bonus flag
    // alone.
    ResumeRecord payout = record_of(K::win);
    payout.bonus = true;
    const Row rows[] = {
        {"paid spin", paid_spin, 0, 125, false, "Its spin was called off and the stake of 125 credits returned."},
        {"bought spin", bought_spin, 0, 6'875, false, "Its bought bonus was called off and the price of 6,875 credits returned."},
        {"natural trigger", natural_trigger, 0, 125, true,
         "Its bonus was called off: the stake of 125 credits was returned and the bonus bank cleared."},
        {"bought free games", record_of(K::free_games), 0, 6'875, true,
         "Its bonus was called off: the price of 6,875 credits was returned and the bonus bank cleared."},
        {"win", record_of(K::win), 1'234'567, 0, false, "Its win of 1,234,567 credits was paid into the balance."},
        {"bonus payout", payout, 1'234'567, 0, false, "Its bonus payout of 1,234,567 credits was paid into the balance."},
        {"summary", record_of(K::summary), 1'234'567, 0, true, "Its bonus payout of 1,234,567 credits was paid into the balance."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // However it was refused, a record whose kind and amounts read is settled the same way.
        RecordKeys damaged = to_keys(row.record);
        damaged.back().second = "0";
        RecordKeys foreign = to_keys(row.record);
        foreign.insert(foreign.end() - 1, {"jackpot", "1"});
        for (const RecordKeys& keys : {to_keys(row.record), damaged, foreign}) {
            const Settlement s = settlement_of(read_claims(keys));
            EXPECT_EQ(s.pay, row.pay);
            EXPECT_EQ(s.refund, row.refund);
            EXPECT_EQ(s.clear_bank, row.clear_bank);
            EXPECT_EQ(texts::settled(s.settled).toStdString(), row.sentence);
            if (row.refund > 0) {
                // The refund goes to game_combo, Combo(2, 91), not to the machine's Combo(2, 88).
                EXPECT_EQ(s.combo, row.record.game_combo) << "taken out where the stake went in";
            }
        }
    }
}

// An earlier layout has no version key and a bought flag, and carries no game, game_rtp or price
// keys. Its checksum value does not stop the claims from being read.
TEST(ResumeRecord, ClaimsOfAnEarlierLayoutAndOfNothingReadable) {
    // The layout before the version key: a bought spin without its price.
    const RecordKeys earlier = {{"kind", "spin"}, {"mode", "VOLATILE"}, {"rtp", "93"}, {"bet", "100"},
                                {"balance", "1000"}, {"bonus_bank", "0"}, {"bought", "1"}, {"free_games", "0"},
                                {"amount", "0"}, {"bonus", "0"}, {"check", "123"}};
    const auto claims = read_claims(earlier);
    ASSERT_TRUE(claims);
    EXPECT_TRUE(claims->bought);
    // With no price key, the stake of a bought spin is derived from the bet of 100 at VOLATILE
    // 93%.
    EXPECT_EQ(claims->stake, bonus_price(100, Combo(1, 93)));
    EXPECT_EQ(claims->balance, 1000);
    EXPECT_EQ(settlement_of(claims).combo, Combo(1, 93));

    // An unknown kind yields no claims, even with an amount present.
    EXPECT_FALSE(read_claims({{"kind", "jackpot"}, {"amount", "9"}}));
    const Settlement none = settlement_of(std::nullopt);
    // With no claims, nothing is paid and nothing is refunded.
    EXPECT_EQ(none.pay + none.refund, 0);
    EXPECT_EQ(texts::settled(none.settled), "Nothing in it could be read, so nothing was settled.");
}

TEST(ResumeRecord, StatusTexts) {
    // What the status line says of a record taken up again.
    const auto said = [](const ResumeRecord& r) {
        // The status line is built from the kind, the bonus flag, the amount and the games left.
        return texts::status(msg::Resuming{r.kind, r.bonus, r.amount, r.free_games}).toStdString();
    };
    EXPECT_EQ(said(record_of(K::free_games)), "RESUMING INTERRUPTED BONUS: 12 FREE GAMES LEFT");
    ResumeRecord win = record_of(K::win);
    win.bonus = true;
    // A bonus payout shows its amount with a plus sign and thousands separators.
    EXPECT_EQ(said(win), "RESUMING INTERRUPTED BONUS PAYOUT: +1,234,567 CREDITS.");
}

}  // namespace
}  // namespace slot
