// A game killed between any two saves of its play must lose or create no credit: a child process
// plays a scripted session and kills itself right after its N-th save, for every N; the parent
// then starts a machine on what the file holds, lets it settle or resume the game in progress,
// and checks the money against the same session played without a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>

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

enum class Session { paid_spins_and_bonus, bought_bonus };

struct Machine {
    explicit Machine(const std::filesystem::path& file) {
        store = std::make_shared<StatsStore>(file);
        store->load_or_init_ini();
        grids = std::make_shared<SessionGrids>();
        m = std::make_unique<PlayController>(
            view, Platform{clock, grids, std::make_shared<testing::RecordingDialogs>(), nullptr, nullptr,
                           std::make_shared<testing::RecordingSoundCues>(), store});
        m->start();
    }
    // Runs the clock, answering the panels as a player would, until nothing is left to do.
    void play_out() {
        for (int guard = 0; guard < 100000; ++guard) {
            if (m->state().bonus_overlay && m->state().bonus_overlay->kind == BonusPanel::Kind::trigger) m->on_press_start();
            if (m->state().bonus_overlay && m->state().bonus_overlay->kind == BonusPanel::Kind::summary) m->on_collect();
            if (m->phase() == Phase::idle && !m->autoplay().running()) {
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
        if (s == Session::paid_spins_and_bonus) {
            grids->base = {testing::paddle_line(4), testing::with_scatters(testing::no_win_grid(), {{0, 0}, {1, 1}, {2, 2}}),
                           testing::no_win_grid()};
            for (int i = 0; i < 3; ++i) {
                m->start_spin();
                play_out();
                if (after_game) after_game();
            }
        } else {
            PlayState st = m->state();
            st.spins_without_bonus = BUY_BONUS_LOCK_SPINS;
            m->restore(st);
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
};

struct Money {
    std::int64_t balance, in, out;
    friend bool operator==(const Money&, const Money&) = default;
};
std::ostream& operator<<(std::ostream& os, const Money& m) {
    return os << "balance " << m.balance << ", in " << m.in << ", out " << m.out;
}

Money money_of(const testing::StatsDir& dir) {
    const auto f = dir.stats();
    const auto [in, out] = f.combo(get_combo_key("CLASSIC", 95));
    return {f.balance, std::max<std::int64_t>(in, 0), std::max<std::int64_t>(out, 0)};
}

class KillAtEverySave : public ::testing::TestWithParam<Session> {};

TEST_P(KillAtEverySave, NoCreditIsLostOrMade) {
    // The session played through, and after each of its games, the money a kill may leave.
    std::vector<Money> settled;
    std::uint64_t saves = 0;
    {
        testing::StatsDir dir;
        dir.load_fresh();
        Machine whole(dir.file());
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
            Machine doomed(dir.file());
            doomed.store->set_save_observer([n](std::uint64_t done) {
                if (done == n) ::raise(SIGKILL);
            });
            doomed.play(GetParam());
            ::_exit(3);  // the session ended before save n
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        Machine next(dir.file());  // its start settles or resumes the game in progress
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
                         ::testing::Values(Session::paid_spins_and_bonus, Session::bought_bonus));

}  // namespace
}  // namespace slot
