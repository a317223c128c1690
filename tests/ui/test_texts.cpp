// The game's words: the number formats every text puts its numbers in, and every text going
// through the toolkit's translation with a context of its own, as Qt Linguist will find it.
#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

#include "engine/rounding.h"
#include "tests/support/qstring_compare.h"
#include "ui/dashboard_look.h"
#include "ui/texts.h"

namespace slot {
namespace {

TEST(TextNumbers, GroupedInThrees) {
    const struct {
        std::int64_t in;
        const char* out;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1200, "1,200"},
        {20000, "20,000"},
        {1234567, "1,234,567"},
        {-1250, "-1,250"},
        {-999, "-999"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(texts::number(c.in), c.out) << c.in;
}

TEST(TextNumbers, TwoDecimalsAndShownIntegers) {
    EXPECT_EQ(texts::two_decimals(0.0), "0.00");
    EXPECT_EQ(texts::two_decimals(97.2), "97.20");
    EXPECT_EQ(texts::two_decimals(1200000.0 / 1234567.0 * 100.0), "97.20");
    EXPECT_EQ(texts::two_decimals(std::numeric_limits<double>::quiet_NaN()), "0.00");

    // Shown values round half to even on the double as computed, and show without separators.
    const struct {
        double in;
        const char* out;
    } cases[] = {{2.5, "2"}, {3.5, "4"}, {4999.5, "5000"}, {4975.0, "4975"}, {0.5, "0"},
                 {1.5, "2"}, {1234567.49, "1234567"}, {-0.4, "0"}};
    for (const auto& c : cases) EXPECT_EQ(texts::plain(round_half_even(c.in)), c.out) << c.in;
}

// A translator that marks every text it is asked for and notes its context.
class Marking final : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        // The toolkit's own texts (its layout direction) are left to it.
        if (context[0] == 'Q') return {};
        contexts.insert(context);
        return QStringLiteral("«%1»").arg(QString::fromUtf8(source));
    }
    bool isEmpty() const override { return false; }
    mutable std::set<std::string> contexts;
};

TEST(Texts, EveryTextGoesThroughTheTranslationWithItsContext) {
    Marking marking;
    ASSERT_TRUE(QCoreApplication::installTranslator(&marking));
    // The placeholders are filled after the translation: a translated sentence keeps its numbers.
    EXPECT_EQ(texts::status(msg::Win{38}), "«WIN: 38 CREDITS!»");
    EXPECT_EQ(texts::status(msg::LineWin{{Symbol::BLACK_PADDLE, 2, 1, 1, 38}}),
              "«LINE WIN: «Black Paddle (2-in-a-row) × 1 Ways = 38 CR»»");
    EXPECT_EQ(texts::audit_line(AuditLine{0, 95, 1234, 0, 0.0}),
              "«1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 1,234 | OUT: 0 | RTP: 0.00%]»");
    const DashboardLook look = dashboard_look(Dashboard{});
    EXPECT_EQ(look.top_row.sound, "«VOL: 2»");
    EXPECT_EQ(look.spin_text, "«SPIN (0 CR)»");
    EXPECT_TRUE(texts::panel(BonusPanel{}).title.startsWith(QStringLiteral("«")));
    EXPECT_TRUE(texts::question(Question{}).title.startsWith(QStringLiteral("«")));
    EXPECT_TRUE(texts::notice(notice::ResultsCopied{}).text.startsWith(QStringLiteral("«")));
    EXPECT_TRUE(texts::autoplay_stop(AutoplayStop{}).startsWith(QStringLiteral("«")));
    EXPECT_TRUE(texts::keys_help().bets.startsWith(QStringLiteral("«")));
    EXPECT_TRUE(texts::spoken_dashboard(Dashboard{}).credits.startsWith(QStringLiteral("«")));
    EXPECT_TRUE(texts::session_line(SessionTotals{}, 0).startsWith(QStringLiteral("«")));
    EXPECT_TRUE(texts::close_button().startsWith(QStringLiteral("«")));
    QCoreApplication::removeTranslator(&marking);
    EXPECT_EQ(marking.contexts, (std::set<std::string>{"Autoplay", "Boxes", "History", "Keys", "MainWindow", "Panel",
                                                       "Spoken", "Status", "Windows"}));
    EXPECT_EQ(texts::status(msg::Win{38}), "WIN: 38 CREDITS!") << "without a translation, the game's own words";
}

}  // namespace
}  // namespace slot
