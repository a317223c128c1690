/*
 * Shows the history window: a balance chart and a list of recent games read from a HistorySource,
 * and for the picked game its grid, win groups and free-game screens. refresh reloads the games
 * and rebuilds the list. Then select_game, select_screen and show_screen run in turn: each stores
 * its index in selected_game_, selected_screen_ or selected_line_, and show_screen draws from all
 * three. The list widgets' signals call the same select functions. Changes made in code are
 * wrapped in QSignalBlocker so they do not loop back. A one-second timer redraws only the session
 * line.
 */
#include "ui/history_window.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <charconv>
#include <ctime>

#include "engine/number_text.h"
#include "engine/symbols.h"
#include "ui/accessibility.h"
#include "ui/fonts.h"
#include "ui/image_loader.h"
#include "ui/placement.h"
#include "ui/slot_cell_widget.h"
#include "ui/symbol_cache.h"
#include "ui/texts.h"
#include "ui/themes.h"
#include "ui/widget_kit.h"

namespace slot {

using kit::make_label;
using kit::qs;
using texts::HISTORY_COLUMNS;

namespace {


// The list's columns, left to right (their headings are texts::history_headings()).
struct Column {
    Qt::Alignment align;
    int width;
};
// The widths add up to the list's fixed width. Index 5 is the win column, which refresh colours on
// its own.
constexpr std::array<Column, HISTORY_COLUMNS> COLUMNS{{
    {Qt::AlignLeft, 132},   // time
    {Qt::AlignLeft, 78},    // game
    {Qt::AlignLeft, 84},    // mode
    {Qt::AlignRight, 48},   // RTP
    {Qt::AlignRight, 84},   // bet
    {Qt::AlignRight, 84},   // win
    {Qt::AlignRight, 96},   // balance
}};

constexpr int CHART_HEIGHT = 84;

// The balance over the session: a gold line from the balance before the first game to the one
// after the last, the start's level dashed, lowest and highest written at the left.
class BalanceChart : public QWidget {
public:
    explicit BalanceChart(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("history_chart"));
        setFixedHeight(CHART_HEIGHT);
        // The widget promises to paint every pixel itself, which the full fillRect at the start of
        // paintEvent does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Sets the accessible texts from the same values before repainting, so screen readers and the
    // drawing agree.
    void set_balances(std::vector<std::int64_t> balances) {
        balances_ = std::move(balances);
        a11y::set_texts(this, texts::balance_chart_name(), texts::balance_chart(balances_));
        update();
    }
    const std::vector<std::int64_t>& balances() const { return balances_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), hex_color(style::STRIP_BG));
        p.setPen(hex_color(style::LINE_GREEN));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const QFont f = game_font("Segoe UI", 8, true);
        p.setFont(f);
        const QFontMetrics fm(f);
        // One balance gives no line to draw; x_of below also needs at least two points to avoid
        // dividing by zero.
        if (balances_.size() < 2) {
            p.setPen(hex_color(style::SOFT_GREEN));
            p.drawText(rect(), Qt::AlignCenter, texts::balance_chart_empty());
            return;
        }
        const auto [lo_it, hi_it] = std::minmax_element(balances_.begin(), balances_.end());
        const std::int64_t lo = *lo_it, hi = *hi_it;
        const QString hi_text = texts::number(hi), lo_text = texts::number(lo);
        // Room for the wider of the two numbers, plus 12 pixels of padding.
        const int label_w = std::max(fm.horizontalAdvance(hi_text), fm.horizontalAdvance(lo_text)) + 12;
        // The caption has a row of its own above the line.
        const double top = fm.height() + 6;
        const QRectF plot(label_w, top, width() - label_w - 10, height() - top - 8);
        // A flat session (hi == lo) gets a span of 1 so nothing divides by zero. y_of then puts
        // every point on the plot's middle.
        const double span = hi > lo ? static_cast<double>(hi - lo) : 1.0;
        const auto y_of = [&](std::int64_t v) {
            // Maps a balance into the plot, with higher values drawn higher. Example: lo 100, hi
            // 300, plot bottom 80, height 60; then v 200 gives 80 − 0.5·60 = 50.
            return hi > lo ? plot.bottom() - static_cast<double>(v - lo) / span * plot.height() : plot.center().y();
        };
        const auto x_of = [&](std::size_t i) {
            // Spreads the points evenly. Example: with 3 balances, plot left 50 and width 200, the
            // points fall at x = 50, 150 and 250.
            return plot.left() + plot.width() * static_cast<double>(i) / static_cast<double>(balances_.size() - 1);
        };
        p.setPen(hex_color(style::SOFT_GREEN));
        p.drawText(QRectF(plot.left(), 3, plot.width(), fm.height()), Qt::AlignRight | Qt::AlignTop,
                   texts::balance_chart_caption());
        // The highest value sits level with the plot's top and the lowest with its bottom,
        // matching where y_of puts them.
        p.drawText(QRectF(4, plot.top() - fm.ascent() / 2.0 - 2, label_w - 8, fm.height()), Qt::AlignRight, hi_text);
        p.drawText(QRectF(4, plot.bottom() - fm.ascent() / 2.0 - 2, label_w - 8, fm.height()), Qt::AlignRight, lo_text);
        p.setRenderHint(QPainter::Antialiasing);
        QPen start_pen(hex_color(style::OLDER_TEXT), 1, Qt::DashLine);
        p.setPen(start_pen);
        p.drawLine(QPointF(plot.left(), y_of(balances_.front())), QPointF(plot.right(), y_of(balances_.front())));
        QPainterPath path(QPointF(x_of(0), y_of(balances_[0])));
        for (std::size_t i = 1; i < balances_.size(); ++i) path.lineTo(x_of(i), y_of(balances_[i]));
        p.setPen(QPen(hex_color(style::GOLD), 2));
        p.drawPath(path);
        p.setBrush(hex_color(style::GOLD));
        // A dot marks the latest balance at the line's right end.
        p.drawEllipse(QPointF(x_of(balances_.size() - 1), y_of(balances_.back())), 3, 3);
    }

private:
    std::vector<std::int64_t> balances_;
};

}  // namespace

// Walks the games oldest first and skips any game whose session differs. The result is empty when
// no game belongs to the session.
std::vector<std::int64_t> session_balances(const std::vector<GameRecord>& newest_first, std::int64_t session) {
    std::vector<std::int64_t> out;
    for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) {
        if (it->session != session) continue;
        // Before the first game: its balance after, less what it paid, plus what it took.
        if (out.empty()) out.push_back(it->balance_after - it->win + it->money_in());
        out.push_back(it->balance_after);
    }
    return out;
}

HistoryWindow::HistoryWindow(QWidget* parent, std::shared_ptr<HistorySource> source,
                             const std::array<QPixmap, SYMBOL_COUNT>& images, Clock now, const Theme& theme)
    : QWidget(parent, Qt::Dialog), source_(std::move(source)), now_(std::move(now)) {
    // With no clock given, wall time is used as Unix milliseconds.
    if (!now_) {
        now_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
    // The cells are smaller than the reels. The images are drawn at the screen's pixel ratio, so
    // they stay sharp on a scaled screen; one made for it is taken as it is, any other scaled once.
    const qreal dpr = devicePixelRatioF();
    // Example: a ratio of 1.5 gives 64 × 1.5 = 96 device pixels.
    const int side = static_cast<int>(std::lround(HISTORY_IMAGE_SIZE * dpr));
    for (std::size_t i = 0; i < images.size(); ++i) {
        // A null source leaves that slot of images_ null.
        if (images[i].isNull()) continue;
        QPixmap img = images[i];
        if (img.width() != side || img.height() != side)
            img = img.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Setting the ratio makes a 96-pixel image draw at 64 logical pixels.
        img.setDevicePixelRatio(dpr);
        images_[i] = img;
    }

    // The window frees itself on close, so a caller keeping the pointer must not use it after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(texts::history_title());
    set_background(this, hex_color(style::WINDOW_BG));
    close_on_escape(this);
    build(theme);
    // build must come first: refresh fills the widgets it creates.
    refresh();

    // The time played moves on while the window is open.
    tick_ = new QTimer(this);
    // Only the session line changes each second; the list and grid wait for refresh.
    tick_->setInterval(1000);
    QObject::connect(tick_, &QTimer::timeout, this, [this] { show_session_line(); });
    tick_->start();
    resize(HISTORY_WINDOW_WIDTH, HISTORY_WINDOW_HEIGHT);
}

void HistoryWindow::build(const Theme& theme) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 10);
    root->setSpacing(8);

    // 1. Session strip: the line and, when there is one, the history's own notice.
    auto* strip = new QFrame(this);
    set_background(strip, hex_color(style::STRIP_BG));
    set_border(strip, Relief::ridge, 2);
    auto* strip_col = new QVBoxLayout(strip);
    strip_col->setContentsMargins(12, 6, 12, 6);
    strip_col->setSpacing(2);
    session_ = make_label(strip, "", game_font("Consolas", 11, true), Fg{style::GOLD}, Bg{style::STRIP_BG});
    session_->setObjectName(QStringLiteral("history_session"));
    strip_col->addWidget(session_);
    notice_ = make_label(strip, "", game_font("Segoe UI", 9, true), Fg{style::NOTICE_TEXT}, Bg{style::STRIP_BG});
    notice_->setObjectName(QStringLiteral("history_notice"));
    strip_col->addWidget(notice_);
    root->addWidget(strip);

    // 2. The list at the left, the selected game at the right.
    auto* body = new QHBoxLayout;
    body->setSpacing(10);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("history_games"));
    style::use_dark_list_colors(list_);
    style::use_dark_list_colors(list_->header());
    list_->setFont(game_font("Segoe UI", 9));
    list_->header()->setFont(game_font("Segoe UI", 9, true));
    list_->setColumnCount(HISTORY_COLUMNS);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setIndentation(0);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setAlternatingRowColors(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionsMovable(false);
    // Fixed sections keep the widths set from COLUMNS, on which list_width relies.
    list_->header()->setSectionResizeMode(QHeaderView::Fixed);
    // The total is also given to the chart, so the chart and the list line up.
    int list_width = 2 * list_->frameWidth() + 18;  // room for the vertical scroll bar
    const auto headings = texts::history_headings();
    for (int c = 0; c < HISTORY_COLUMNS; ++c) {
        const Column& col = COLUMNS[static_cast<std::size_t>(c)];
        list_->headerItem()->setText(c, headings[static_cast<std::size_t>(c)]);
        list_->headerItem()->setTextAlignment(c, col.align | Qt::AlignVCenter);
        list_->setColumnWidth(c, col.width);
        list_width += col.width;
    }
    list_->setFixedWidth(list_width);
    const texts::HistoryNames names = texts::history_names();
    list_->setAccessibleName(names.games);
    // A null item, as happens while the list is cleared, is ignored.
    QObject::connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (item) select_game(list_->indexOfTopLevelItem(item));
    });
    // The balance over the session above the list, as wide.
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    auto* chart = new BalanceChart(this);
    chart->setFixedWidth(list_width);
    // Kept as a plain QWidget; show_chart casts it back to BalanceChart.
    chart_ = chart;
    left->addWidget(chart);
    left->addWidget(list_, 1);
    body->addLayout(left);

    auto* panel = new QFrame(this);
    set_background(panel, hex_color(style::PANEL_BG));
    set_border(panel, Relief::ridge, 2);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);

    title_ = make_label(panel, "", game_font("Segoe UI", 11, true), Fg{style::GOLD}, Bg{style::PANEL_BG});
    title_->setObjectName(QStringLiteral("history_title"));
    col->addWidget(title_);
    summary_ = make_label(panel, "", game_font("Segoe UI", 9, true), Fg{style::SOFT_GREEN}, Bg{style::PANEL_BG});
    summary_->setObjectName(QStringLiteral("history_summary"));
    col->addWidget(summary_);
    col->addSpacing(4);

    auto* grid_frame = new QFrame(panel);
    grid_frame_ = grid_frame;
    grid_frame->setObjectName(QStringLiteral("history_grid"));
    a11y::mark_reel_table(grid_frame, names.grid);
    set_background(grid_frame, hex_color(theme.bg_main));
    auto* grid = new QGridLayout(grid_frame);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            auto* cell = new SlotCellWidget(grid_frame, HISTORY_CELL_SIZE);
            cell->set_theme(theme);
            cell->setObjectName(QStringLiteral("history_cell_%1_%2").arg(r).arg(c));
            grid->addWidget(cell, r, c);
            // cells_ is filled row by row; cell() reads it, and show_screen draws through it.
            cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = cell;
        }
    col->addWidget(grid_frame, 0, Qt::AlignHCenter);
    col->addSpacing(4);

    screen_title_ = make_label(panel, "", game_font("Segoe UI", 9, true), Fg{style::LIGHT_TEXT}, Bg{style::PANEL_BG});
    screen_title_->setObjectName(QStringLiteral("history_screen_title"));
    col->addWidget(screen_title_);

    // What the shown grid paid, one line per win group; picking one shows its cells alone.
    lines_ = new QListWidget(panel);
    lines_->setObjectName(QStringLiteral("history_lines"));
    lines_->setAccessibleName(names.lines);
    style::use_dark_list_colors(lines_);
    lines_->setFont(game_font("Segoe UI", 9, true));
    lines_->setSelectionMode(QAbstractItemView::SingleSelection);
    lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tall enough for four lines of text plus 12 pixels.
    lines_->setFixedHeight(4 * QFontMetrics(lines_->font()).lineSpacing() + 12);
    QObject::connect(lines_, &QListWidget::currentRowChanged, this, [this](int row) { select_line(row); });
    col->addWidget(lines_);

    screens_ = new QListWidget(panel);
    screens_->setObjectName(QStringLiteral("history_screens"));
    screens_->setAccessibleName(names.screens);
    style::use_dark_list_colors(screens_);
    screens_->setFont(game_font("Segoe UI", 9));
    screens_->setSelectionMode(QAbstractItemView::SingleSelection);
    screens_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(screens_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Skips -1, which a cleared list reports, and a row already shown.
        if (row >= 0 && row != selected_screen_) select_screen(row);
    });
    col->addWidget(screens_, 1);
    // Takes the spare height while a paid spin hides the list, so the texts stay close together.
    col->addStretch(0);
    for (QLabel* l : {title_, summary_, screen_title_}) l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The cells are read as a table; the image tiles take no focus, the lists do.

    body->addWidget(panel, 1);
    root->addLayout(body, 1);

    // 3. Close at the right.
    kit::add_close_row(root, this, "history_close");
}

void HistoryWindow::show_session_line() {
    session_->setText(texts::session_line(source_->session(), now_()));
}

void HistoryWindow::refresh() {
    // Remembers the selected game by id, not by row. New games push rows down, so the same game is
    // found again by id after the reload. It is -1 when nothing is selected.
    const std::int64_t keep_id =
        selected_game_ >= 0 && selected_game_ < static_cast<int>(games_.size()) ? games_[static_cast<std::size_t>(selected_game_)].id : -1;
    // Restored only when the same game is found again.
    const int keep_screen = selected_screen_;
    games_ = source_->recent_games();
    const std::int64_t now = now_();
    const std::int64_t session = source_->session().started_ms;

    show_session_line();
    show_chart();
    const std::string notice = source_->notice();
    notice_->setText(qs(notice));
    notice_->setVisible(!notice.empty());

    // The newest row by default, or -1 when there are no games.
    int select = games_.empty() ? -1 : 0;
    {
        const QSignalBlocker quiet(list_);
        list_->clear();
        for (std::size_t i = 0; i < games_.size(); ++i) {
            const GameRecord& g = games_[i];
            const auto row = texts::history_row(g, now);
            auto* item = new QTreeWidgetItem;
            // Games of other sessions use the older text colour. A win in the current session
            // shows its win column (5) in the win colour.
            const char* fg = g.session == session ? style::LIGHT_TEXT : style::OLDER_TEXT;
            for (int c = 0; c < HISTORY_COLUMNS; ++c) {
                item->setText(c, row[static_cast<std::size_t>(c)]);
                item->setTextAlignment(c, COLUMNS[static_cast<std::size_t>(c)].align | Qt::AlignVCenter);
                item->setForeground(c, hex_color(c == 5 && g.win > 0 && g.session == session ? style::HISTORY_WIN_TEXT : fg));
            }
            list_->addTopLevelItem(item);
            if (g.id == keep_id) select = static_cast<int>(i);
        }
    }
    // Reset so that select_game sees a change and redraws the title, summary and screens, even
    // when the row number is the same as before.
    selected_game_ = -1;
    select_game(select);
    // select_screen clamps an index that is out of range to 0.
    if (select >= 0 && games_[static_cast<std::size_t>(select)].id == keep_id) select_screen(keep_screen);
}

void HistoryWindow::follow_new_game() {
    // Read before refresh: true when the newest game, or none, was shown. After refresh the kept
    // game may have moved to row 1, so select_game(0) jumps to the new game.
    const bool at_newest = selected_game_ <= 0;
    refresh();
    if (at_newest && !games_.empty()) select_game(0);
}

void HistoryWindow::show_chart() {
    static_cast<BalanceChart*>(chart_)->set_balances(session_balances(games_, source_->session().started_ms));
}

void HistoryWindow::select_game(int row) {
    // A row past the end is treated as no game.
    if (row >= static_cast<int>(games_.size())) row = -1;
    const bool changed = row != selected_game_;
    selected_game_ = row;
    if (row < 0) {
        // With the history off the games are not gone, only out of reach.
        title_->setText(texts::no_games(!notice_->text().isEmpty()));
        summary_->setText(QString());
        screens_->clear();
        selected_screen_ = 0;
        // shown_screen returns null here, so show_screen hides the grid, the lines and the
        // screens.
        show_screen();
        return;
    }
    {
        const QSignalBlocker quiet(list_);
        // The current item is set even when unchanged; blocking signals keeps currentItemChanged
        // from calling select_game again.
        list_->setCurrentItem(list_->topLevelItem(row));
    }
    // The same game again keeps its screen and line selection.
    if (!changed) return;
    const GameRecord& g = games_[static_cast<std::size_t>(row)];
    title_->setText(texts::game_title(g));
    summary_->setText(texts::game_summary(g, now_()));
    {
        const QSignalBlocker quiet(screens_);
        screens_->clear();
        // The choices are filled with signals blocked so that currentRowChanged does not pick a
        // screen before select_screen(0) does.
        screens_->addItems(texts::screen_choices(g));
    }
    // A paid spin has one grid only: the list would have nothing to choose.
    screens_->setVisible(g.kind != GameKind::paid_spin);
    selected_screen_ = -1;
    select_screen(0);
}

void HistoryWindow::select_screen(int index) {
    if (selected_game_ < 0) return;
    const GameRecord& g = games_[static_cast<std::size_t>(selected_game_)];
    // Valid indices run from 0 to free_games.size(): 0 is the game's own grid and k is free game
    // k−1. Example: with 3 free games, 0 to 3 are kept and 5 becomes 0.
    if (index < 0 || index > static_cast<int>(g.free_games.size())) index = 0;
    selected_screen_ = index;
    {
        const QSignalBlocker quiet(screens_);
        screens_->setCurrentRow(index);
    }
    // Each screen starts with every winning cell lit.
    selected_line_ = -1;
    show_screen();
}

void HistoryWindow::select_line(int index) {
    const HistoryScreen* s = shown_screen();
    // An index outside the shown screen's groups means all winning cells (-1).
    selected_line_ = s != nullptr && index >= 0 && index < static_cast<int>(s->lines.size()) ? index : -1;
    show_screen();
}

const HistoryScreen* HistoryWindow::shown_screen() const {
    if (selected_game_ < 0) return nullptr;
    const GameRecord& g = games_[static_cast<std::size_t>(selected_game_)];
    // 0, or a negative index, gives the game's own grid. Index 2 gives free_games[1].
    if (selected_screen_ <= 0) return &g.grid;
    return &g.free_games[static_cast<std::size_t>(selected_screen_ - 1)];
}

void HistoryWindow::show_screen() {
    const HistoryScreen* s = shown_screen();
    grid_frame_->setVisible(s != nullptr);
    // The win list shows only when the screen has win groups or awarded games.
    lines_->setVisible(s != nullptr && (!s->lines.empty() || s->awarded_games > 0));
    if (!s) {
        screen_title_->setText(QString());
        screens_->setVisible(false);
        return;
    }
    const GameRecord& g = games_[static_cast<std::size_t>(selected_game_)];
    // Uses the same texts the screens list holds, so the title matches the picked row.
    screen_title_->setText(texts::screen_choices(g)[selected_screen_]);
    {
        const QSignalBlocker quiet(lines_);
        const QStringList lines = texts::win_lines(*s);
        // The list is rebuilt only when its count or first text differs. A call from select_line
        // keeps the same texts, so the user's picked row is not cleared under them.
        if (lines_->count() != lines.size() || (!lines.empty() && lines_->item(0)->text() != lines.front())) {
            lines_->clear();
            lines_->addItems(lines);
        }
        // Row -1 clears the highlight when no group is picked.
        lines_->setCurrentRow(selected_line_);
    }
    // One group picked: its cells alone; else every winning cell.
    const HistoryWinLine* line = selected_line_ >= 0 ? &s->lines[static_cast<std::size_t>(selected_line_)] : nullptr;
    const auto lit = [&](int r, int c) {
        if (line == nullptr) return s->is_winning(r, c);
        for (const Cell& cell : line->cells)
            if (cell.row == r && cell.col == c) return true;
        return false;
    };
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const Symbol sym = s->grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const int mult = s->mults[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            // A symbol index beyond images_ is drawn with an empty pixmap.
            const auto i = static_cast<std::size_t>(sym);
            cell(r, c)->render(sym, i < images_.size() ? images_[i] : QPixmap(), mult, lit(r, c));
        }
}

HistoryWindow* open_history_window(QWidget* main_window, std::shared_ptr<HistorySource> source, const Theme& theme) {
    // Decoded from the sources at the cells' size on this screen, as the main window does its own.
    const qreal dpr = main_window != nullptr ? main_window->devicePixelRatioF() : qApp->devicePixelRatio();
    // The ratio is raised to at least 1. Example: 2.0 gives 64 × 2 = 128 pixels.
    const int side = static_cast<int>(std::lround(HISTORY_IMAGE_SIZE * std::max<qreal>(dpr, 1.0)));
    const SymbolImages decoded = load_symbol_images_cached(find_asset_dir(), side, symbol_cache_dir());
    std::array<QPixmap, SYMBOL_COUNT> images;
    for (std::size_t i = 0; i < decoded.size(); ++i)
        images[i] = QPixmap::fromImage(decoded[i].isNull() ? missing_image_tile(side, side) : decoded[i]);
    // An empty clock makes the window use the system clock.
    auto* window = new HistoryWindow(main_window, std::move(source), images, {}, theme);
    if (main_window != nullptr) {
        // Activating the layout first makes the main window's size current before the new window
        // is centred on it.
        if (main_window->layout() != nullptr) main_window->layout()->activate();
        const WindowPosition at = centred_over(main_window->x(), main_window->y(), main_window->width(),
                                               main_window->height(), HISTORY_WINDOW_WIDTH, HISTORY_WINDOW_HEIGHT);
        // Without a main window, the position is left to the window system.
        window->move(at.x, at.y);
    }
    window->show();
    return window;
}

}  // namespace slot
