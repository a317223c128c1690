// A game killed between any two saves of its play must lose or create no credit: a child process
// plays a scripted session and kills itself right after its N-th save, for every N; the parent
// then starts a machine on what the file holds, lets it settle or resume the game in progress,
// and checks the money against the same session played without a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <map>

#include "engine/draw_rules.h"
#include "tests/play/play_rig.h"

namespace slot {
namespace {

using testing::Rig;

// Base draws come from a queue; every free game shows the same paying grid, so a resumed bonus
// pays what an uninterrupted one pays whichever free game it resumes at.
class SessionGrids final : public GridSource {
public:
    std::deque<Grid> base;
    Grid free_game = testing::paddle_line(3);
    Outcome draw_outcome(const ReelPools&, bool is_bonus, Combo) override {
        if (is_bonus) return testing::outcome(free_game);
        Grid g = testing::no_win_grid();
        if (!base.empty()) {
            g = base.front();
            base.pop_front();
        }
        return testing::outcome(g);
    }
    Symbol draw_regular_symbol() override { return Symbol::COIN; }
};

enum class Session { paid_spins_and_bonus, bought_bonus, bonus_with_settings_changed, bought_with_settings_changed };

bool changes_settings(Session s) {
    return s == Session::bonus_with_settings_changed || s == Session::bought_with_settings_changed;
}

// The bet the settings sessions play their bonus at.
constexpr int SESSION_BET = 75;

struct Machine {
    // settings: the player tries the bet, the mode and the RTP at both panels and between free
    // games, as the settings sessions script it; a restarted machine plays on the same way.
    explicit Machine(const std::filesystem::path& file, bool settings = false) : settings_(settings) {
        store = std::make_shared<StatsStore>(file);
        store->load_or_init_ini();
        grids = std::make_shared<SessionGrids>();
        m = std::make_unique<PlayController>(
            view, Platform{clock, grids, std::make_shared<testing::RecordingDialogs>(), nullptr, nullptr,
                           std::make_shared<testing::RecordingSoundCues>(), store});
        m->start();
    }
    // Steps the target RTP until it reads rtp; each step is one command and one save.
    void rtp_to(int rtp) {
        while (m->state().settings.rtp() < rtp) m->increase_rtp();
    }
    // What the player tries where the bonus waits; every change aims at a value, so a machine
    // started again after a kill does just what the killed one had still to do.
    void try_settings() {
        const Phase p = m->phase();
        if (p == Phase::trigger_panel) {
            // The bet and the mode stay as the trigger left them; the RTP moves.
            m->increase_bet();
            m->toggle_volatility();
            EXPECT_EQ(m->state().bet_amount, SESSION_BET) << "the bonus keeps its stake";
            EXPECT_EQ(m->state().settings.mode(), 0);
            rtp_to(96);
        } else if (p == Phase::free_game) {
            rtp_to(97);
        } else if (p == Phase::summary_panel) {
            // The bonus is over and its total in the audit: everything is open again.
            if (m->state().bet_amount < 100) m->increase_bet();
            if (m->state().settings.mode() == 0) m->toggle_volatility();
            rtp_to(98);
        }
    }
    // Runs the clock, answering the panels as a player would, until nothing is left to do.
    void play_out() {
        for (int guard = 0; guard < 100000; ++guard) {
            if (settings_) try_settings();
            if (m->state().bonus_overlay && m->state().bonus_overlay->kind == BonusPanel::Kind::trigger) m->on_press_start();
            if (m->state().bonus_overlay && m->state().bonus_overlay->kind == BonusPanel::Kind::summary) m->on_collect();
            if (m->phase() == Phase::idle && !m->screen().autoplay_running) {
                // The highlight cycle of a base win never ends by itself: idle is enough.
                return;
            }
            const std::int64_t next = clock->next_due_in();
            if (next < 0) return;
            clock->advance(next);
        }
    }
    // after_game: called once nothing is in progress any more, after each game of the session.
    void play(Session s, const std::function<void()>& after_game = {}) {
        if (changes_settings(s)) {
            m->increase_bet();  // the stake the bonus is won at
            if (after_game) after_game();
        }
        if (s == Session::paid_spins_and_bonus || s == Session::bonus_with_settings_changed) {
            grids->base = {testing::paddle_line(4), testing::with_scatters(testing::no_win_grid(), {{0, 0}, {1, 1}, {2, 2}}),
                           testing::no_win_grid()};
            for (int i = 0; i < 3; ++i) {
                m->on_spin_button_clicked();
                play_out();
                if (after_game) after_game();
            }
        } else {
            // The purchase itself does not test the lock (the button does).
            m->buy_bonus_feature();
            play_out();
            if (after_game) after_game();
        }
    }
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<StatsStore> store;
    std::shared_ptr<SessionGrids> grids;
    testing::RecordingView view;
    std::unique_ptr<PlayController> m;
    bool settings_ = false;
};

// The balance and the audit of every combo that has any.
struct Money {
    std::int64_t balance = 0, in = 0, out = 0;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> combos;
    friend bool operator==(const Money&, const Money&) = default;
};
std::ostream& operator<<(std::ostream& os, const Money& m) {
    os << "balance " << m.balance << ", in " << m.in << ", out " << m.out;
    for (const auto& [combo, io] : m.combos) os << "; " << combo << " " << io.first << "/" << io.second;
    return os;
}

Money money_of(const testing::StatsDir& dir) {
    const auto f = dir.stats();
    Money m;
    m.balance = f.balance;
    for (const auto& [combo, io] : f.combos) {
        if (io.first == 0 && io.second == 0) continue;
        m.combos[combo] = io;
        m.in += io.first;
        m.out += io.second;
    }
    return m;
}

class KillAtEverySave : public ::testing::TestWithParam<Session> {};

TEST_P(KillAtEverySave, NoCreditIsLostOrMade) {
    // The session played through, and after each of its games, the money a kill may leave.
    std::vector<Money> settled;
    std::uint64_t saves = 0;
    {
        testing::StatsDir dir;
        dir.load_fresh();
        Machine whole(dir.file(), changes_settings(GetParam()));
        whole.store->set_save_observer([&](std::uint64_t n) { saves = n; });
        settled.push_back(money_of(dir));
        whole.play(GetParam(), [&] { settled.push_back(money_of(dir)); });
    }
    ASSERT_GE(saves, 4u);

    for (std::uint64_t n = 1; n <= saves; ++n) {
        SCOPED_TRACE("killed after save " + std::to_string(n));
        testing::StatsDir dir;
        dir.load_fresh();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Machine doomed(dir.file(), changes_settings(GetParam()));
            doomed.store->set_save_observer([n](std::uint64_t done) {
                if (done == n) ::raise(SIGKILL);
            });
            doomed.play(GetParam());
            ::_exit(3);  // the session ended before save n
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        Machine next(dir.file(), changes_settings(GetParam()));  // its start settles or resumes the game
        if (next.m->state().free_spins_left > 0 || next.m->phase() == Phase::trigger_panel) {
            const int bet = changes_settings(GetParam()) ? SESSION_BET : START_BET;
            EXPECT_EQ(next.m->state().bet_amount, bet) << "a resumed game plays at its stake";
            EXPECT_EQ(next.m->state().settings.mode(), 0);
        }
        next.play_out();
        const Money after = money_of(dir);
        EXPECT_EQ(after.balance, 5000 - after.in + after.out) << after;
        EXPECT_FALSE(dir.stats().resume);
        EXPECT_EQ(next.m->state().credits, after.balance);
        // Whatever game was in progress ended as if it had been played through.
        EXPECT_NE(std::find(settled.begin(), settled.end(), after), settled.end()) << after;
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, KillAtEverySave,
                         ::testing::Values(Session::paid_spins_and_bonus, Session::bought_bonus,
                                           Session::bonus_with_settings_changed, Session::bought_with_settings_changed));

}  // namespace
}  // namespace slot
