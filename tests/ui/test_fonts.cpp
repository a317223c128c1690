// The design fonts map to installed families, and every character of the game's texts has a glyph.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>
#include <QGlyphRun>
#include <QRawFont>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ui/fonts.h"
#include "ui/qt_platform.h"
#include "ui/widget_kit.h"

namespace slot {
namespace {

// Each design family passed to game_font must come out as the named installed family, with its
// bold and point size kept.
TEST(Fonts, DesignFamiliesResolveToInstalledFamilies) {
    const struct {
        const char* design;
        const char* installed;
    } cases[] = {{"Segoe UI", "Open Sans"},
                 {"Arial", "Liberation Sans"},
                 {"Arial Black", "DejaVu Sans"},
                 {"Impact", "DejaVu Sans"},
                 {"Consolas", "DejaVu Sans Mono"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        ASSERT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(c.installed)))
            << "install it with tools/install-deps.sh";
        const QFont f = game_font(c.design, 10, true);
        EXPECT_EQ(QFontInfo(f).family(), QString::fromLatin1(c.installed));
        EXPECT_TRUE(QFontInfo(f).bold());
        EXPECT_EQ(QFontInfo(f).pointSize(), 10);
    }
    // game_font's style is normal when its third argument is left out.
    EXPECT_EQ(QFontInfo(game_font("Impact", 16)).style(), QFont::StyleNormal);
    // For the same word, "Impact" must measure narrower than "Arial Black".
    EXPECT_LT(QFontMetrics(game_font("Impact", 16)).horizontalAdvance("MARLSTONE"),
              QFontMetrics(game_font("Arial Black", 16)).horizontalAdvance("MARLSTONE"))
        << "Impact's stand-in is condensed";
}

// The texts of the main window and the bonus panels with all their signs and emoji.
constexpr struct {
// The design family whose fallback list both glyph tests use for this text.
const char* design;
const char* text;
} GAME_TEXTS[] = {
    {"Segoe UI", "VOL: OFF BRIGHT: HIGH MODE: VOLATILE SPEED: 6x RTP: 99% SIMULATE 📊 RESET ↺ RESET ALL ⚠️"},
    {"Arial", "◀ ▶"},
    {"Impact", "🏓 MARLSTONE SLOTS 🏓 🏆 GRAND SLAM BONUS! 🏆 🎉 CHAMPIONSHIP COMPLETE! 🎉"},
    {"Segoe UI", "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 1,234 | OUT: 0 | RTP: 0.00%]"},
    {"Segoe UI", "PAY TABLE 📖 TOP UP ➕ SKIP / CLAIM ⏩ BUY BONUS (1,200 CR)"},
    {"Segoe UI", "🏆 3 GOLD BALLS HIT! 🌟 20x+ BIG HIT! 🔔 RETRIGGER! × Ways [Wild 10x] 🏓 💰"},
    {"Arial Black", "0123456789 CR - + BASE GAME FREE (8) 10x"},
    {"Consolas", "Mode      RTP   Coin In"},
    {"Segoe UI", "📋 Copy Table COLLECT BONUS PAYOUT 💰 PRESS TO START FREE SPINS 🏓"},
};

// Each code point must be found in at least one installed family of the design's fallback list.
// Families that are not installed are skipped, so a glyph held only by a missing font fails the
// test.
TEST(Fonts, EveryCharacterOfTheTextsHasAGlyph) {
    for (const auto& t : GAME_TEXTS) {
        const QStringList families = font_families_for(t.design);
        const QString s = QString::fromUtf8(t.text);
        for (const uint cp : s.toUcs4()) {
            if (cp == 0xFE0F || cp == ' ') continue;  // presentation selector and blank have no ink
            bool found = false;
            for (const QString& fam : families) {
                if (!QFontDatabase::families().contains(fam)) continue;
                QFont f(fam);
                f.setPointSize(10);
                if (QFontMetrics(f).inFontUcs4(cp)) {
                    found = true;
                    break;
                }
            }
            EXPECT_TRUE(found) << t.design << " U+" << std::hex << cp;
        }
    }
}

// The signs the emoji-aware drawing enlarges are exactly those the emoji font draws in these
// texts: no emoji is left at text size, and no text sign (↺, •, ◀) is drawn as a picture.
TEST(Fonts, SignsTakenForEmojiAreThoseTheEmojiFontDraws) {
    // Putting DejaVu Sans right after the first family places a text face ahead of the later
    // fallbacks for the ▶ of this button.
    QFont run_font = game_font("Segoe UI", 9, true);  // the simulator's run button: its arrow is text
    QStringList families = run_font.families();
    families.insert(1, QStringLiteral("DejaVu Sans"));
    run_font.setFamilies(families);
    std::vector<std::pair<QFont, QString>> cases;
    for (const auto& t : GAME_TEXTS) cases.emplace_back(game_font(t.design, 10, true), QString::fromUtf8(t.text));
    cases.emplace_back(run_font, QStringLiteral("RUN SIMULATION ▶"));
    int emoji_seen = 0;
    for (const auto& [font, text] : cases) {
        const QList<uint> cps = text.toUcs4();
        for (qsizetype i = 0; i < cps.size(); ++i) {
            if (cps[i] == 0xFE0F || cps[i] == ' ') continue;
            // A sign followed by the presentation selector must come from the emoji font. The
            // selector is added to the piece, so the layout sees it too.
            const bool selected = i + 1 < cps.size() && cps[i + 1] == 0xFE0F;
            QString piece = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cps[i]), 1);
            if (selected) piece += QChar(0xFE0F);
            // Each piece is laid out alone, and the families of the resulting glyph runs show
            // whether the emoji font drew it. This must agree with is_emoji or the selector.
            QTextLayout layout(piece, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            bool from_emoji_font = false;
            for (const QGlyphRun& run : layout.glyphRuns())
                from_emoji_font |= run.rawFont().familyName() == QStringLiteral("Noto Color Emoji");
            emoji_seen += from_emoji_font;
            EXPECT_EQ(is_emoji(cps[i]) || selected, from_emoji_font) << piece.toStdString() << " U+" << std::hex << cps[i];
        }
    }
    // At least 12 emoji must be seen, so the test cannot pass by finding none at all.
    EXPECT_GE(emoji_seen, 12);
}

TEST(Fonts, EmojiDrawInColour) {
    QImage img(80, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.setFont(game_font("Segoe UI", 20, true));
        p.setPen(Qt::white);
        p.drawText(img.rect(), Qt::AlignCenter, QString::fromUtf8("🏓"));
    }
    int coloured = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).hsvSaturation() > 120 && img.pixelColor(x, y).value() > 80) ++coloured;
    EXPECT_GT(coloured, 30) << "the paddle emoji draws from the colour emoji font";
}

// The toolkit's timers behind the play: cancelling works, and nothing fires once the window is gone.
TEST(QtTimers, FireCancelAndDieWithTheirWindow) {
    auto window = std::make_unique<QWidget>();
    // The scheduler is tied to the window. Zero-delay tasks run from the event loop, never inside
    // schedule itself.
    QtScheduler sched(window.get());
    int a = 0, b = 0;
    sched.schedule(0, [&] { ++a; });
    const TimerId tb = sched.schedule(0, [&] { ++b; });
    sched.cancel(tb);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a == 1; }, 5000));
    // After a has run, a further 20 ms gives b the chance to run if its cancel had failed.
    QTest::qWait(20);
    EXPECT_EQ(b, 0);
    // Cancelling an id that was already cancelled, or one that never existed, must change nothing.
    sched.cancel(tb);    // already cancelled
    sched.cancel(4242);  // never existed

    int c = 0;
    const TimerId tc = sched.schedule(0, [&] { ++c; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c == 1; }, 5000));
    sched.cancel(tc);  // has fired: nothing happens

    int late = 0;
    sched.schedule(30, [&] { ++late; });
    // The window is destroyed before the 30 ms timer is due. The 80 ms wait shows the timer never
    // fires, and anything scheduled afterwards never runs either.
    window.reset();
    QTest::qWait(80);
    EXPECT_EQ(late, 0);
    sched.schedule(0, [&] { ++late; });  // no window any more: never runs
    QTest::qWait(20);
    EXPECT_EQ(late, 0);
    EXPECT_GE(sched.now_ms(), 0);
}

}  // namespace
}  // namespace slot
