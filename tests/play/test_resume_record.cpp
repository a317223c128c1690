#include <gtest/gtest.h>

#include "play/resume_record.h"

namespace slot {
namespace {

Outcome sample_outcome() {
    Outcome o;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            o.grid[r][c] = static_cast<Symbol>((r * COLS + c) % SYMBOL_COUNT);
            o.wild_mults[r][c] = 1;
        }
    o.grid[1][2] = Symbol::WILD;
    o.wild_mults[1][2] = 10;
    return o;
}

ResumeRecord record_of(ResumeRecord::Kind kind) {
    ResumeRecord r;
    r.kind = kind;
    r.combo = Combo(2, 88);
    r.bet = 125;
    r.balance = 4875;
    r.bonus_bank = 320;
    r.free_games = 12;
    r.amount = 1'234'567;
    if (kind == ResumeRecord::Kind::spin || kind == ResumeRecord::Kind::free_games) r.drawn = sample_outcome();
    return r;
}

TEST(ResumeRecord, EveryKindSurvivesItsKeys) {
    using K = ResumeRecord::Kind;
    for (const K kind : {K::spin, K::win, K::trigger, K::free_games, K::summary}) {
        ResumeRecord r = record_of(kind);
        r.bought = kind == K::spin;
        r.bonus = kind == K::win;
        const auto back = from_keys(to_keys(r));
        ASSERT_TRUE(back) << static_cast<int>(kind);
        EXPECT_EQ(*back, r);
    }
}

TEST(ResumeRecord, KeysAreReadableText) {
    const RecordKeys keys = to_keys(record_of(ResumeRecord::Kind::free_games));
    ASSERT_EQ(keys.size(), 13u);
    EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"kind", "free_games"}));
    EXPECT_EQ(keys[1].second, "EXTREME");
    EXPECT_EQ(keys[10].second.substr(0, 10), "0,1,2,3,4,");
    EXPECT_EQ(keys[12].first, "check");
}

// Each row: a change to a valid record's keys that must make it untrusted.
struct Damage {
    const char* what;
    void (*apply)(RecordKeys&);
    bool resign;  // re-signed, so only the value checks can catch it
};

TEST(ResumeRecord, DamagedRecordsAreNotTrusted) {
    const Damage cases[] = {
        {"edited balance, old checksum", [](RecordKeys& k) { k[4].second = "99999"; }, false},
        {"missing checksum", [](RecordKeys& k) { k.pop_back(); }, false},
        {"unknown kind", [](RecordKeys& k) { k[0].second = "jackpot"; }, true},
        {"unknown mode", [](RecordKeys& k) { k[1].second = "classic"; }, true},
        {"RTP off the list", [](RecordKeys& k) { k[2].second = "100"; }, true},
        {"bet off the steps", [](RecordKeys& k) { k[3].second = "130"; }, true},
        {"bet above the top", [](RecordKeys& k) { k[3].second = "525"; }, true},
        {"negative balance", [](RecordKeys& k) { k[4].second = "-5"; }, true},
        {"number with junk", [](RecordKeys& k) { k[5].second = "12x"; }, true},
        {"number beyond 64 bits", [](RecordKeys& k) { k[8].second = "99999999999999999999"; }, true},
        {"keys swapped", [](RecordKeys& k) { std::swap(k[4], k[5]); }, true},
        {"grid one cell short", [](RecordKeys& k) { k[10].second.resize(k[10].second.rfind(',')); }, true},
        {"grid with a symbol too many", [](RecordKeys& k) { k[10].second.replace(0, 1, "13"); }, true},
        {"multiplier never drawn", [](RecordKeys& k) { k[11].second.replace(0, 1, "4"); }, true},
        {"a game in play with none left", [](RecordKeys& k) { k[7].second = "0"; }, true},
        {"empty value", [](RecordKeys& k) { k[6].second = ""; }, true},
    };
    for (const Damage& d : cases) {
        RecordKeys keys = to_keys(record_of(ResumeRecord::Kind::free_games));
        d.apply(keys);
        if (d.resign) sign(keys);
        EXPECT_FALSE(from_keys(keys)) << d.what;
    }
    // A spin cannot be settled without its grid.
    ResumeRecord spin = record_of(ResumeRecord::Kind::spin);
    spin.drawn.reset();
    EXPECT_FALSE(from_keys(to_keys(spin)));
}

TEST(ResumeRecord, StatusTexts) {
    EXPECT_EQ(resume_status_text(record_of(ResumeRecord::Kind::free_games)),
              "RESUMING INTERRUPTED BONUS: 12 FREE GAMES LEFT");
    ResumeRecord win = record_of(ResumeRecord::Kind::win);
    win.bonus = true;
    EXPECT_EQ(resume_status_text(win), "RESUMING INTERRUPTED BONUS PAYOUT: +1,234,567 CREDITS.");
}

}  // namespace
}  // namespace slot
