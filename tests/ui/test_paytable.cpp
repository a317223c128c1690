// The pay table window: its texts from the figures of the moment it opens, its placement, the
// donation link, and the window itself (layout, scrolling, snapshot, the donation button).
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <QSpontaneKeyEvent>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/pricing.h"
#include "engine/symbols.h"
#include "tests/play/play_rig.h"
#include "tests/support/doubles.h"
#include "store/stats_store.h"
#include "tests/play/recording_view.h"
#include "tests/support/grab_to_file.h"
#include "tests/ui/window_widgets.h"
#include "ui/paytable_content.h"
#include "ui/paytable_window.h"
#include "ui/pingpong_slot_machine.h"

namespace slot {
namespace {

using Cells = std::array<std::string, 4>;

// Looks up the row with this title. A missing title records a non-fatal failure and falls back to
// the first row, so the caller's EXPECT still has a reference to compare. This requires c.rows to
// be non-empty.
const PaytableRow& row_titled(const PaytableContent& c, const std::string& title) {
    for (const auto& r : c.rows)
        if (r.title == title) return r;
    ADD_FAILURE() << "no row " << title;
    return c.rows[0];
}

// ---- Texts, without a window ------------------------------------------------------------------

class PaytableText : public ::testing::Test {
protected:
    // Each test starts from a freshly loaded stats directory, so banked balance, bonus bank and
    // audit sums begin at their defaults; the empty-audit test shows 5,000 CR banked.
    void SetUp() override { dir_.load_fresh(); }
    testing::StatsDir dir_;
};

TEST_F(PaytableText, ClassicRtp95Bet50Matrix) {
    // Combo{0, 95} at bet 50 with no spins counted is the classic mode at 95% RTP, the same
    // figures the window tests compare the default window against.
    const PaytableContent c = paytable_content(take_paytable_figures(*dir_.store, Combo{0, 95}, 50, 0));
    EXPECT_EQ(c.matrix_title, "SYMBOL PAYOUT MATRIX (WAYS TO WIN @ 50 CR BET - CLASSIC MODE)");
    EXPECT_EQ(c.headings, (std::array<std::string, 5>{"Equipment Symbol", "2 Reels", "3 Reels", "4 Reels", "5 Reels"}));
    EXPECT_EQ(row_titled(c, "Match Table").cells, (Cells{"8 CR", "31 CR", "76 CR", "115 CR"}));
    EXPECT_EQ(row_titled(c, "Scoreboard").cells, (Cells{"-", "8 CR", "46 CR", "107 CR"}));
    EXPECT_EQ(row_titled(c, "Net Measure").cells, (Cells{"2 CR", "4 CR", "15 CR", "76 CR"}));
    // 229.5 rounds to the even 230, as the evaluation pays it.
    EXPECT_EQ(row_titled(c, "Black Paddle").cells[3], "230 CR");

    // Rows in pay-table order under their titles; "-" exactly where a symbol has no entry.
    for (std::size_t i = 0; i < REGULAR_SYMBOLS.size(); ++i) {
        // Row i must be the i-th regular symbol, so the table order follows REGULAR_SYMBOLS; the
        // cell index is the reel count minus 2, so cells[0] is two reels and cells[3] five.
        EXPECT_EQ(c.rows[i].title, symbol_title(REGULAR_SYMBOLS[i]));
        for (int len = 2; len <= 5; ++len)
            EXPECT_EQ(c.rows[i].cells[static_cast<std::size_t>(len - 2)] == "-", !has_line_pay(REGULAR_SYMBOLS[i], len))
                << c.rows[i].title << " " << len;
    }
}

TEST_F(PaytableText, ClassicRtp95Bet50RulesText) {
    dir_.store->set_banked_balance(1234567);
    dir_.store->set_saved_bonus_bank(2500);
    // 1,250,000 in and 1,000,000 out give the quoted Actual RTP of 80.00% (1,000,000 / 1,250,000);
    // the thousands separators come from the formatting, not from the inputs.
    dir_.store->add_stats_for_combo("CLASSIC", 95, 1250000, 1000000);
    dir_.store->add_stats_for_combo("CLASSIC", 96, 7, 7);  // another combo: not quoted
    // The 37 spins without a bonus become "37/80 spins logged" in section 5.
    const PaytableContent c = paytable_content(take_paytable_figures(*dir_.store, Combo{0, 95}, 50, 37));
    const std::string expected =
        "1. 1024 WAYS REEL SYSTEM\n"
        "   • Combinations pay left-to-right on adjacent reels starting on reel 1.\n"
        "   • Matching symbols on consecutive reels multiply together to form total winning ways (up to 1,024 ways).\n"
        "   • Payouts shown above are calibrated directly for CLASSIC Mode @ 95% RTP and wager 50 CR.\n"
        "\n"
        "2. VOLATILITY MODES & MULTIPLIER WILDS\n"
        "   • Active Mode: CLASSIC (Wild Multipliers in Free Spins: 2x or 3x).\n"
        "   • Wild substitutes for all standard symbols (except Gold Bonus Balls).\n"
        "   • Multipliers appear on reels 2, 3, and 4 during Free Games and multiply each other.\n"
        "   • Maximum Theoretical Single-Spin Jackpot (CLASSIC): 99,144 Credits.\n"
        "\n"
        "3. GOLD BALL SCATTERS & FREE SPINS FEATURE\n"
        "   • 3 Gold Balls = 8 Free Games + 61 CR Scatter Pay.\n"
        "   • 4 Gold Balls = 15 Free Games + 306 CR Scatter Pay.\n"
        "   • 5 Gold Balls = 20 Free Games + 612 CR Scatter Pay.\n"
        "   • Retrigger in Bonus: 2 Gold Balls award +5 Free Games and +31 CR Scatter Pay.\n"
        "   • Fanfare Celebration: Any spin yielding 20x bet or more triggers a 5-second celebration jingle!\n"
        "\n"
        "4. BUY BONUS FEATURE & LOCK RULES\n"
        "   • Unlocks after 80 consecutive base spins without a natural bonus feature.\n"
        "   • Current calibrated cost: 1,200 CR (resets lock counter if Mode, RTP, or Bet is modified).\n"
        "\n"
        "5. PERSISTENCE & AUDIT LOG\n"
        "   • Banked Credits: 1,234,567 CR | Bonus Bank: 2,500 CR.\n"
        "   • Buy Bonus Progress: 37/80 spins logged.\n"
        "   • Audit Tracking (CLASSIC @ 95% RTP): In: 1,250,000 CR | Out: 1,000,000 CR | Actual RTP: 80.00%.";
    // rules_text joins rules_lines with line breaks and no trailing break; the whole string is
    // compared, so any change of wording, order or number formatting fails here.
    EXPECT_EQ(c.rules_text(), expected);
    EXPECT_EQ(c.window_title, "Pay Table & Game Rules - CLASSIC (95% RTP)");
    EXPECT_EQ(c.header, "1024 WAYS PAYTABLE & RULES (CLASSIC MODE - 95% RTP)");
    EXPECT_EQ(c.rules_title, "COMPREHENSIVE GAME RULES & SPECIFICATIONS");
    EXPECT_EQ(c.donate_text, "☕ Support Development via PayPal");
}

TEST_F(PaytableText, ExtremeActiveModeAndJackpot) {
    const PaytableContent c = paytable_content(take_paytable_figures(*dir_.store, Combo{2, 95}, 50, 0));
    // Indices follow the fixed 26-line layout of the expected text above: 6 is the active mode, 9
    // the jackpot, 12 the three-ball pay, 15 the retrigger and 20 the buy cost.
    EXPECT_EQ(c.rules_lines[6], "   • Active Mode: EXTREME (Wild Multipliers in Free Spins: 2x, 3x, 5x, or 10x).");
    EXPECT_EQ(c.rules_lines[9], "   • Maximum Theoretical Single-Spin Jackpot (EXTREME): 3,066,120 Credits.");
    EXPECT_EQ(c.rules_lines[12], "   • 3 Gold Balls = 8 Free Games + 51 CR Scatter Pay.");
    EXPECT_EQ(c.rules_lines[15], "   • Retrigger in Bonus: 2 Gold Balls award +5 Free Games and +26 CR Scatter Pay.");
    EXPECT_EQ(c.rules_lines[20],
              "   • Current calibrated cost: 1,900 CR (resets lock counter if Mode, RTP, or Bet is modified).");
    // At EXTREME the two-reel Net Measure pay is 1 CR, against 2 CR for classic at the same bet
    // and RTP.
    EXPECT_EQ(row_titled(c, "Net Measure").cells[0], "1 CR");
}

TEST_F(PaytableText, FiguresFollowTheBetModeAndRtp) {
    // The largest quoted figures: bet 500 at RTP 99, and the smallest: a two-reel coin that rounds to 0.
    const PaytableContent hi = paytable_content(take_paytable_figures(*dir_.store, Combo{2, 99}, 500, 80));
    EXPECT_EQ(hi.matrix_title, "SYMBOL PAYOUT MATRIX (WAYS TO WIN @ 500 CR BET - EXTREME MODE)");
    EXPECT_EQ(hi.rules_lines[3],
              "   • Payouts shown above are calibrated directly for EXTREME Mode @ 99% RTP and wager 500 CR.");
    EXPECT_EQ(hi.rules_lines[9], "   • Maximum Theoretical Single-Spin Jackpot (EXTREME): 31,952,198 Credits.");
    EXPECT_EQ(hi.rules_lines[20],
              "   • Current calibrated cost: 20,000 CR (resets lock counter if Mode, RTP, or Bet is modified).");
    EXPECT_EQ(hi.rules_lines[24], "   • Buy Bonus Progress: 80/80 spins logged.");
    // The five-reel Black Paddle cell is checked against scaled_pay of 300 rather than a literal,
    // so the table and the evaluation share one rounding.
    EXPECT_EQ(row_titled(hi, "Black Paddle").cells[3],
              std::to_string(scaled_pay(300, 500, Combo{2, 99})) + " CR");
    // The smallest pay of all still shows as a pay: 2 x 0.5 x 0.59... rounds to 1.
    const PaytableContent lo = paytable_content(take_paytable_figures(*dir_.store, Combo{2, 88}, 25, 0));
    // The cell must read 1 CR rather than 0 CR or "-".
    EXPECT_EQ(row_titled(lo, "Net Measure").cells[0], "1 CR");
}

TEST_F(PaytableText, EmptyAuditLine) {
    // Audit sums are keyed by mode name and RTP together, so the VOLATILE entry must not leak into
    // the CLASSIC line.
    dir_.store->add_stats_for_combo("VOLATILE", 95, 500, 0);  // the same RTP in another mode stays out
    const PaytableContent c = paytable_content(take_paytable_figures(*dir_.store, Combo{0, 95}, 50, 0));
    // With nothing played, In and Out are 0 and the ratio is shown as 0.00% rather than computed
    // from a zero divisor.
    EXPECT_EQ(c.rules_lines[25], "   • Audit Tracking (CLASSIC @ 95% RTP): In: 0 CR | Out: 0 CR | Actual RTP: 0.00%.");
    EXPECT_EQ(c.rules_lines[23], "   • Banked Credits: 5,000 CR | Bonus Bank: 0 CR.");
    EXPECT_EQ(c.rules_text().back(), '.') << "no line break after the last line";
    // Blank lines at 4, 10, 17 and 21 separate the five numbered sections.
    for (std::size_t i : {4u, 10u, 17u, 21u}) EXPECT_EQ(c.rules_lines[i], "") << i;
}

TEST_F(PaytableText, CurrentSettingsAndPlayState) {
    // take_paytable_figures copies the current settings and store values into a plain struct;
    // Combo{1, 88} yields the mode name VOLATILE.
    const PaytableFigures f = take_paytable_figures(*dir_.store, Combo{1, 88}, 125, 12);
    EXPECT_EQ(f.mode, "VOLATILE");
    EXPECT_EQ(f.current_rtp, 88);
    EXPECT_EQ(f.bet_amount, 125);
    EXPECT_EQ(f.scale, 2.5);
    EXPECT_EQ(f.cost, bonus_price(125, Combo{1, 88})) << "what BUY BONUS charges";
    // The buy cost is 28 times the bet at this mode and RTP: 125 × 28 = 3,500 CR.
    EXPECT_EQ(f.cost, 125 * 28);
    EXPECT_EQ(f.spins_without_bonus, 12);
}

// ---- Placement --------------------------------------------------------------------------------

TEST(PaytablePlacement, CentredOverTheMainWindowNeverNegative) {
    // Each case gives the main window's x, y, width and height, and the expected top-left corner
    // of the 760 x 840 pay table window.
    const struct {
        int x, y, w, h;
        WindowPosition want;
    } cases[] = {
        {100, 50, 1000, 1000, {220, 130}},
        {0, 0, 700, 600, {0, 0}},          // at the top-left corner, smaller: clamped to 0
        {10, 10, 759, 839, {9, 9}},        // floor division: -1 / 2 is -1, not 0
        {100, 60, 701, 841, {70, 60}},     // -59 / 2 floors to -30
        {0, 0, 761, 841, {0, 0}},          // +1 / 2 is 0
        {20, 0, 500, 900, {0, 30}},        // only the left edge needs the clamp
    };
    // The cases fit x + floor((w - 760) / 2) and y + floor((h - 840) / 2), each clamped at 0. For
    // 100, 50, 1000 x 1000 that is 100 + 120 = 220 and 50 + 80 = 130.
    for (const auto& c : cases)
        EXPECT_EQ(paytable_position(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y << " " << c.w << "x" << c.h;
}

// ---- Donation link ----------------------------------------------------------------------------

TEST(DonationLink, PercentEncodesTheAccount) {
    // Letters, digits and - . _ ~ pass through unchanged. Every other byte becomes %XX in
    // upper-case hex, non-ASCII text is encoded byte by byte from UTF-8, and the empty string
    // stays empty.
    const struct {
        std::string in, out;
    } cases[] = {
        {"Az09-._~", "Az09-._~"},
        {"pay me+now@example.com", "pay%20me%2Bnow%40example.com"},
        {"a/b?c&d=e#f%g", "a%2Fb%3Fc%26d%3De%23f%25g"},
        {"jürgen@example.de", "j%C3%BCrgen%40example.de"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;

    // The account is percent-encoded into the business parameter, so its space, plus, apostrophe,
    // ampersand and at sign cannot split or alter the query. The fixed item name keeps its literal
    // '+'.
    const std::string url = donation_url("www.paypal.com", "O'Neil+tips & more@example.co.uk");
    EXPECT_EQ(url,
              "https://www.paypal.com/cgi-bin/webscr?cmd=_donations&business=O%27Neil%2Btips%20%26%20more%40example.co.uk"
              "&currency_code=USD&item_name=Ralliwen+Support");
    // The desktop opener receives it through QUrl: it must come out byte for byte.
    EXPECT_EQ(QUrl(QString::fromStdString(url)).toEncoded().toStdString(), url);
}

TEST(DonationLink, BuiltFromTheBuildSettings) {
    // Host and account come from the build settings; both must be non-empty, and the configured
    // link must equal donation_url built from them.
    EXPECT_FALSE(donation_host().empty());
    EXPECT_FALSE(donation_account().empty());
    EXPECT_EQ(configured_donation_url(), donation_url(donation_host(), donation_account()));
    EXPECT_TRUE(QUrl(QString::fromStdString(configured_donation_url())).isValid());
}

// ---- The window -------------------------------------------------------------------------------

class PaytableWin : public ::testing::Test {
protected:
    // The main window gets a virtual clock, scripted reel grids, and a recording browser and
    // dialogs. Spins advance only when a test advances the clock, and no real browser or message
    // box opens.
    void SetUp() override {
        dir_.load_fresh();
        browser_ = std::make_shared<testing::RecordingBrowser>();
        dialogs_ = std::make_shared<testing::RecordingDialogs>();
        Platform p;
        p.scheduler = clock_;
        p.grids = grids_;
        p.dialogs = dialogs_;
        p.browser = browser_;
        p.store = dir_.store;
        machine_ = std::make_unique<PingPongSlotMachine>(p);
        // The window is placed at 0, 0 and exposed before any test runs, so positions read from it
        // are real window positions.
        machine_->move(0, 0);
        machine_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(machine_.get()));
    }
    // Destroying the main window also destroys the pay table windows it parents, since they are
    // found among its direct children.
    void TearDown() override { machine_.reset(); }

    // Presses the main window's pay table button and returns the window it opened.
    PaytableWindow* open() {
        // The new window is the one present after the click but not before; exactly one more must
        // appear.
        const auto before = windows();
        QTest::mouseClick(testing::child<GameButton>(*machine_, "btn_paytable"), Qt::LeftButton);
        const auto after = windows();
        EXPECT_EQ(after.size(), before.size() + 1);
        for (PaytableWindow* w : after)
            if (std::find(before.begin(), before.end(), w) == before.end()) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
                // Lets pending layout and resize events settle before geometry is read.
                QApplication::processEvents();
                return w;
            }
        // Reached only when no new window appeared; callers assert on null.
        return nullptr;
    }
    std::vector<PaytableWindow*> windows() const {
        // By dynamic_cast: the window class has no meta-object of its own.
        std::vector<PaytableWindow*> out;
        // Only direct children are scanned, which matches how pay table windows are parented to
        // the main window.
        for (QWidget* w : machine_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* p = dynamic_cast<PaytableWindow*>(w)) out.push_back(p);
        return out;
    }

    testing::StatsDir dir_;
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::shared_ptr<testing::ScriptedGridSource> grids_ = std::make_shared<testing::ScriptedGridSource>();
    std::shared_ptr<testing::RecordingBrowser> browser_;
    std::shared_ptr<testing::RecordingDialogs> dialogs_;
    std::unique_ptr<PingPongSlotMachine> machine_;
};

// Colours are upper-cased hex names so they compare with the literal strings in the tests.
QString fg(QWidget* w) { return w->palette().color(QPalette::WindowText).name().toUpper(); }
QString bg(QWidget* w) { return w->palette().color(QPalette::Window).name().toUpper(); }

std::string text_of(QLabel* l) { return l->text().toStdString(); }

using testing::save_shot;

// Every text the window shows, to compare two moments.
std::vector<std::string> shown_texts(PaytableWindow* w) {
    // The window title, header, matrix title and rules text come first, then every matrix cell row
    // by row, so two calls can be compared element for element.
    std::vector<std::string> out{w->windowTitle().toStdString(), text_of(testing::widgets(*w).lbl_header), text_of(testing::widgets(*w).lbl_matrix_title),
                                 text_of(testing::widgets(*w).lbl_rules)};
    for (const auto& row : testing::widgets(*w).cell_labels)
        for (QLabel* l : row) out.push_back(text_of(l));
    return out;
}

TEST_F(PaytableWin, ShowsTheContentInItsPlaces) {
    PaytableWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    const PaytableContent c = paytable_content(take_paytable_figures(*dir_.store, Combo{0, 95}, 50, 0));
    EXPECT_EQ(w->windowTitle().toStdString(), c.window_title);
    // The window opens at a fixed 760 x 840, non-modal and deleted when closed, so several can be
    // open at once and closing one frees it.
    EXPECT_EQ(w->size(), QSize(760, 840));
    EXPECT_FALSE(w->isModal());
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), machine_->windowHandle()) << "stays above the main window";

    EXPECT_EQ(text_of(ui.lbl_header), c.header);
    EXPECT_EQ(text_of(ui.lbl_matrix_title), c.matrix_title);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(text_of(ui.heading_labels[k]), c.headings[k]);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
        // Column 0 of each cell row holds the symbol title; columns 1 to 4 hold the pays for two
        // to five reels.
        EXPECT_EQ(text_of(ui.cell_labels[r][0]), c.rows[r].title);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(text_of(ui.cell_labels[r][k + 1]), c.rows[r].cells[k]);
    }
    EXPECT_EQ(text_of(ui.lbl_rules_title), c.rules_title);
    EXPECT_EQ(text_of(ui.lbl_rules), c.rules_text());
    EXPECT_EQ(ui.btn_donate->text().toStdString(), c.donate_text);

    // Colours.
    EXPECT_EQ(bg(w), "#0B1E14");
    EXPECT_EQ(fg(ui.lbl_header), "#FFD700");
    EXPECT_EQ(fg(ui.lbl_matrix_title), "#81C784");
    EXPECT_EQ(bg(ui.matrix_frame), "#081810");
    EXPECT_EQ(fg(ui.heading_labels[0]), "#FFD700");
    EXPECT_EQ(fg(ui.cell_labels[0][0]), "#FFFFFF");
    EXPECT_EQ(fg(ui.cell_labels[0][1]), "#A5D6A7");
    EXPECT_EQ(fg(ui.lbl_rules_title), "#FFD700");
    EXPECT_EQ(bg(ui.lbl_rules), "#153624");
    EXPECT_EQ(fg(ui.lbl_rules), "#E0E0E0");
    // The donate button's colours are read through its own accessors rather than its palette.
    EXPECT_EQ(ui.btn_donate->background().name().toUpper(), "#0070BA");
    EXPECT_EQ(ui.btn_donate->foreground().name().toUpper(), "#FFFFFF");
    EXPECT_EQ(ui.btn_donate->pressed_background().name().toUpper(), "#003087");
}

TEST_F(PaytableWin, LayoutMatrixAlignedNothingCutOff) {
    PaytableWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    // Maps a widget's rectangle into window coordinates, so widgets with different parents can be
    // compared.
    const auto in_window = [&](QWidget* x) { return QRect(x->mapTo(w, QPoint(0, 0)), x->size()); };

    // Header on top, the scroll area below it, then one strip: the donation row and, at its
    // right edge, the scroll bar as tall as the strip.
    EXPECT_LT(in_window(ui.lbl_header).bottom(), in_window(ui.canvas).top());
    const QRect strip = in_window(ui.donate_row);
    const QRect bar = in_window(ui.scrollbar);
    EXPECT_GT(strip.top(), in_window(ui.canvas).bottom());
    EXPECT_EQ(bar.top(), strip.top());
    EXPECT_EQ(bar.height(), strip.height());
    // The bar touches the window's right edge and the strip its bottom edge; the strip ends at or
    // before the bar's left edge, so the two do not overlap.
    EXPECT_EQ(bar.right(), w->width() - 1);
    EXPECT_EQ(strip.bottom(), w->height() - 1);
    EXPECT_LE(strip.right(), bar.left());
    // The scroll area is inset 12 pixels from both sides of the window.
    EXPECT_EQ(in_window(ui.canvas).left(), 12);
    EXPECT_EQ(in_window(ui.canvas).right(), w->width() - 1 - 12);

    // Matrix: titles share one left edge, every heading and pay of a column one centre.
    const int title_x = ui.cell_labels[0][0]->x();
    for (std::size_t r = 0; r < ui.cell_labels.size(); ++r) {
        EXPECT_EQ(ui.cell_labels[r][0]->x(), title_x) << r;
        if (r > 0) {
            EXPECT_GT(ui.cell_labels[r][0]->y(), ui.cell_labels[r - 1][0]->y());
        }
        for (std::size_t k = 1; k < 5; ++k) {
            const int centre = ui.heading_labels[k]->geometry().center().x();
            // A one-pixel tolerance allows for rounding when a label is centred under its heading.
            EXPECT_NEAR(ui.cell_labels[r][k]->geometry().center().x(), centre, 1) << r << "," << k;
            EXPECT_EQ(ui.cell_labels[r][k]->y(), ui.cell_labels[r][0]->y());
            EXPECT_GT(ui.cell_labels[r][k]->x(), ui.cell_labels[r][k - 1]->geometry().right()) << "no overlap";
        }
    }
    // No label of the matrix is squeezed below the size its text needs.
    for (QLabel* l : ui.matrix_frame->findChildren<QLabel*>()) {
        EXPECT_GE(l->width(), l->sizeHint().width()) << text_of(l);
        EXPECT_GE(l->height(), l->sizeHint().height()) << text_of(l);
    }
    // Every rules line fits the label's width, and the inner frame is no wider than the view.
    const QFontMetrics fm(ui.lbl_rules->font());
    // Each line is measured in the label's current font, which may be a shrunk one, against the
    // width inside the label's margins.
    for (const QString& line : ui.lbl_rules->text().split(QLatin1Char('\n')))
        EXPECT_LE(fm.horizontalAdvance(line), ui.lbl_rules->contentsRect().width()) << line.toStdString();
    EXPECT_LE(ui.inner_frame->width(), ui.canvas->viewport()->width());
    // The rules text has 26 lines, so the label must be at least 26 line spacings tall.
    EXPECT_GE(ui.lbl_rules->height(), 26 * fm.lineSpacing()) << "all 26 lines have room";

    // Scrolled to the end, the foot of the rules text is inside the view.
    ui.scrollbar->setValue(ui.scrollbar->maximum());
    QApplication::processEvents();
    const QRect rules_in_view(ui.rules_frame->mapTo(ui.canvas->viewport(), QPoint(0, 0)), ui.rules_frame->size());
    EXPECT_LE(rules_in_view.bottom(), ui.canvas->viewport()->height());

    // Scrolls back to the top before saving screenshots for inspection.
    ui.scrollbar->setValue(0);
    save_shot(w, "paytable_window.png");
    save_shot(ui.inner_frame, "paytable_inner.png");
}

TEST_F(PaytableWin, LongestTextsOfEveryModeFit) {
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        // Opens the window directly with the largest figures for each mode (RTP 99, bet 500, 80
        // spins), which give the longest numbers in the texts.
        PaytableWindow* w = open_paytable_window(machine_.get(), take_paytable_figures(*dir_.store, Combo{mode, 99}, 500, 80), browser_);
        const auto ui = testing::widgets(*w);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::processEvents();
        // The header must fit within the window width and must not be squeezed below its preferred
        // width.
        EXPECT_LE(ui.lbl_header->sizeHint().width(), w->width());
        EXPECT_GE(ui.lbl_header->width(), ui.lbl_header->sizeHint().width());
        EXPECT_GE(ui.lbl_matrix_title->width(), ui.lbl_matrix_title->sizeHint().width());
        EXPECT_LE(QRect(ui.lbl_matrix_title->mapTo(ui.canvas->viewport(), QPoint(0, 0)), ui.lbl_matrix_title->size())
                      .right(),
                  ui.canvas->viewport()->width());
        // The monospaced stand-in runs a little wider than the design face: ordinary figures may
        // cost half a point, never more.
        EXPECT_GE(ui.lbl_rules->font().pointSizeF(), ui.lbl_rules->base_font().pointSizeF() - 0.5);
        const QFontMetrics fm(ui.lbl_rules->font());
        for (const QString& line : ui.lbl_rules->text().split(QLatin1Char('\n')))
            EXPECT_LE(fm.horizontalAdvance(line), ui.lbl_rules->contentsRect().width()) << line.toStdString();
        if (mode == 2) save_shot(w, "paytable_extreme_99_500.png");
        // Closing deletes the window, so the next mode starts with only its own window open.
        w->close();
    }
}

TEST_F(PaytableWin, HugeAuditSumsShrinkTheRulesInsteadOfCuttingThem) {
    // Sums near the top of the signed 64-bit range give the longest numbers the audit and banked
    // lines can hold.
    dir_.store->add_stats_for_combo("CLASSIC", 95, 9'000'000'000'000'000'000, 8'999'999'999'999'999'999);
    dir_.store->set_banked_balance(std::int64_t{9'000'000'000'000'000'000});
    PaytableWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    const QFontMetrics fm(ui.lbl_rules->font());
    for (const QString& line : ui.lbl_rules->text().split(QLatin1Char('\n')))
        EXPECT_LE(fm.horizontalAdvance(line), ui.lbl_rules->contentsRect().width()) << line.toStdString();
    EXPECT_LE(ui.inner_frame->width(), ui.canvas->viewport()->width());
    // The rules label shrinks its font to fit, but never below 6 points.
    EXPECT_GE(ui.lbl_rules->font().pointSizeF(), 6.0);
    save_shot(w, "paytable_huge_sums.png");
}

double luminance(const QColor& c) {
    // Each sRGB channel is linearised, then the three are weighted into a relative luminance.
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // This is the ratio of the lighter luminance to the darker one, each plus 0.05. It runs from 1
    // for equal colours to 21 for black on white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The scroll bar keeps its place in the foot strip, so it is short: its handle must still be
// big enough to grab and stand out from its track, and the wheel scrolls wherever it is turned.
TEST_F(PaytableWin, ScrollBarIsVisibleAndTheWheelScrolls) {
    PaytableWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    // There are two bars: the scroll area's own vertical bar and the window's separate bar in the
    // foot strip. The checks below show they stay in step in both directions.
    QScrollBar* view = ui.canvas->verticalScrollBar();
    QScrollBar* bar = ui.scrollbar;
    // Something to scroll even if the content fits: a short window.
    w->resize(760, 400);
    QApplication::processEvents();
    ASSERT_GT(view->maximum(), 0);
    EXPECT_EQ(bar->maximum(), view->maximum());
    bar->setValue(40);
    EXPECT_EQ(view->value(), 40);
    view->setValue(10);
    EXPECT_EQ(bar->value(), 10);

    // The handle: a usable size, and a colour that stands out from the track around it.
    const auto handle_rect = [bar] {
        // The option copies the bar's range, position and steps, so the style returns the handle
        // rectangle the bar actually paints.
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = Qt::Vertical;
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.singleStep = bar->singleStep();
        opt.pageStep = bar->pageStep();
        opt.subControls = QStyle::SC_All;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    };
    const QRect handle = handle_rect();
    EXPECT_GE(handle.height(), 18);
    EXPECT_GE(handle.width(), 10);
    // The handle must leave at least 10 pixels of track, or it could not be dragged.
    EXPECT_LT(handle.height(), bar->height() - 10) << "room left to move it";
    const QImage shot = bar->grab().toImage();
    // Grabs are in device pixels, so logical points are scaled by the device pixel ratio before a
    // pixel is read.
    const auto pixel = [&shot](QPoint logical) { return shot.pixelColor(logical * shot.devicePixelRatio()); };
    const QColor face = pixel(handle.center());
    const QRect track = bar->rect();
    // The groove is sampled at the end of the track away from the handle: near the top if the
    // handle sits in the lower half, near the bottom otherwise.
    const QColor groove = pixel({track.center().x(), handle.top() > track.height() / 2 ? 2 : track.bottom() - 2});
    EXPECT_GE(contrast(face, groove), 3.0) << face.name().toStdString() << " on " << groove.name().toStdString();
    // The window background here is the same colour checked with bg earlier.
    EXPECT_GE(contrast(face, hex_color("#0B1E14")), 3.0) << "stands out from the window too";

    // The wheel: over the content, over the bar itself, and over the foot strip.
    // The wheel as the window system delivers it: to the widget under the pointer, and on up to
    // the first parent that takes it (sendEvent would mark it synthetic, which stops that).
    const auto turn = [](QWidget* target, int notches) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        // Qt counts wheel angle in eighths of a degree, 120 per notch; a negative vertical delta
        // turns down, so positive notches scroll the content down.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(target, &wheel);
    };
    // The targets are a matrix cell, the rules text, the bar itself, the donation strip and the
    // header above the scroll area.
    for (QWidget* target : std::initializer_list<QWidget*>{ui.cell_labels[3][2], ui.lbl_rules, bar, ui.donate_row,
                                                            ui.lbl_header}) {
        SCOPED_TRACE(target->metaObject()->className());
        // Starting at 10 leaves room to scroll both down and back up.
        bar->setValue(10);
        turn(target, 1);
        EXPECT_GT(view->value(), 10) << "one notch down moves the content";
        EXPECT_EQ(bar->value(), view->value());
        turn(target, -1);
        EXPECT_EQ(view->value(), 10) << "and one up brings it back";
    }
    // Forty notches are enough to reach the maximum in the 400-pixel-high window.
    for (int i = 0; i < 40; ++i) turn(ui.lbl_rules, 1);
    EXPECT_EQ(view->value(), view->maximum()) << "the wheel reaches the end";
    save_shot(w, "paytable_short_scrolled.png");
    // Restores the full size for a screenshot taken half-way down.
    w->resize(760, 840);
    QApplication::processEvents();
    bar->setValue(bar->maximum() / 2);
    save_shot(w, "paytable_scrolled_half.png");
}

TEST_F(PaytableWin, DonationButtonOpensTheConfiguredUrlAndStaysOpen) {
    PaytableWindow* w = open();
    ASSERT_NE(w, nullptr);
    const auto ui = testing::widgets(*w);
    QTest::mouseClick(ui.btn_donate, Qt::LeftButton);
    // The recording browser keeps every URL it is asked to open; one click means exactly one URL,
    // and the window stays open.
    ASSERT_EQ(browser_->urls.size(), 1u);
    EXPECT_EQ(browser_->urls[0], configured_donation_url());
    EXPECT_TRUE(w->isVisible());

    // A browser that cannot be started: nothing visible happens.
    browser_->succeed = false;
    QTest::mouseClick(ui.btn_donate, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(browser_->urls.size(), 2u);
    EXPECT_TRUE(dialogs_->shown.empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(windows().size(), 1u);

    // No browser at all.
    PaytableWindow bare(paytable_content(take_paytable_figures(*dir_.store, Combo{0, 95}, 50, 0)), nullptr, "https://x/", nullptr);
    bare.open_donation_page();
}

TEST_F(PaytableWin, EachPressIsASnapshotOfItsMoment) {
    PaytableWindow* first = open();
    ASSERT_NE(first, nullptr);
    const auto before = shown_texts(first);

    // The player sets EXTREME at 88 % and a bet of 100 (each restarting the lock).
    PlayController& play = machine_->play();
    while (play.state().settings.mode() != 2) play.toggle_volatility();
    while (play.state().settings.rtp() > 88) play.decrease_rtp();
    while (play.state().bet_amount < 100) play.increase_bet();
    // Store changes made after opening must not reach the open window, which built its texts once
    // from the figures of its moment.
    dir_.store->add_stats_for_combo("CLASSIC", 95, 1000, 900);
    dir_.store->set_banked_balance(std::int64_t{42});
    QApplication::processEvents();
    EXPECT_EQ(shown_texts(first), before) << "an open window keeps its figures";

    PaytableWindow* second = open();
    ASSERT_NE(second, nullptr);
    const auto second_ui = testing::widgets(*second);
    EXPECT_NE(second, first);
    EXPECT_EQ(windows().size(), 2u);
    EXPECT_EQ(second->windowTitle(), "Pay Table & Game Rules - EXTREME (88% RTP)");
    // The second window reflects the new settings and store, with zero spins without a bonus,
    // because each settings change restarts the lock.
    EXPECT_EQ(text_of(second_ui.lbl_rules), paytable_content(take_paytable_figures(*dir_.store, Combo{2, 88}, 100, 0)).rules_text());
    EXPECT_NE(text_of(second_ui.lbl_rules).find("Banked Credits: 42 CR"), std::string::npos);

    // Closing one leaves the other; the closed one is gone.
    QPointer<PaytableWindow> gone(first);
    first->close();
    // Closing schedules a deferred delete; flushing DeferredDelete events carries it out now, so
    // the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(second->isVisible());
}

TEST_F(PaytableWin, OpensDuringSpinsAndRollUps) {
    // Queues one scripted grid so the spin has a result; the virtual clock controls when it lands.
    grids_->push_grid(testing::paddle_line(2));
    machine_->play().on_spin_button_clicked();
    ASSERT_TRUE(machine_->play().state().is_spinning);
    ASSERT_NE(open(), nullptr);
    // Advancing the virtual clock by 1200 carries the spin into its roll-up, and the button must
    // still open a window there.
    clock_->advance(1200);
    ASSERT_TRUE(machine_->play().state().is_rolling_up);
    ASSERT_NE(open(), nullptr);
}

TEST_F(PaytableWin, PlacedOverTheMainWindowClampedToTheScreen) {
    // A small main window at the top-left corner: the window's edges are 0, not negative.
    QWidget small;
    // A 600 x 500 window at 0, 0 is smaller than the pay table window, so the centred position
    // would be negative on both axes and is clamped to 0, 0.
    small.resize(600, 500);
    small.move(0, 0);
    small.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
    PaytableWindow* w = open_paytable_window(&small, take_paytable_figures(*dir_.store, Combo{0, 95}, 50, 0), browser_);
    EXPECT_EQ(w->pos(), QPoint(0, 0));
    EXPECT_EQ(w->size(), QSize(760, 840));

    // A large one further in: centred.
    QWidget big;
    big.resize(1000, 1000);
    big.move(50, 40);
    big.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&big));
    const QPoint origin = big.pos();
    PaytableWindow* v = open_paytable_window(&big, take_paytable_figures(*dir_.store, Combo{0, 95}, 50, 0), browser_);
    // A 1000 x 1000 window leaves 240 x 160 spare, and half of that puts the pay table 120 x 80
    // from the parent's origin.
    EXPECT_EQ(v->pos(), origin + QPoint(120, 80));

    // The game's own window.
    PaytableWindow* m = open();
    ASSERT_NE(m, nullptr);
    // The game's own window is checked against the same placement function tested above.
    const WindowPosition want =
        paytable_position(machine_->x(), machine_->y(), machine_->width(), machine_->height());
    EXPECT_EQ(m->pos(), QPoint(want.x, want.y));
}

}  // namespace
}  // namespace slot
