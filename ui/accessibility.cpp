#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string_view>

#include "engine/number_text.h"
#include "engine/symbols.h"
#include "ui/slot_cell_widget.h"
#include "ui/style.h"

namespace slot {

namespace {

// The first number in a shown text, its group commas skipped: "NEED 1,200 CR" -> 1200.
std::optional<std::int64_t> number_in(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return std::nullopt;
    const bool negative = i > 0 && text[i - 1] == '-';
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',') continue;
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        if (v > (std::numeric_limits<std::int64_t>::max() - 9) / 10) break;  // beyond any amount shown
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

std::string credits_of(std::string_view label, std::string_view shown) {
    const auto n = number_in(shown);
    return std::string(label) + (n ? grouped_text(*n) : std::string("0")) + " credits";
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What follows "NAME: " in a top-row text, in lower case ("MODE: CLASSIC" -> "classic").
std::string value_after_colon(std::string_view s) {
    const auto at = s.find(": ");
    return lower(at == std::string_view::npos ? s : s.substr(at + 2));
}

std::string count_text(std::int64_t n, std::string_view one, std::string_view many) {
    return grouped_text(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string spoken_cell(std::optional<Symbol> symbol, int multiplier) {
    if (!symbol) return "empty";
    std::string s(symbol_title(*symbol));
    if (*symbol == Symbol::WILD && multiplier > 1) s += " " + integer_text(multiplier) + "x";
    return s;
}

SpokenDashboard spoken_top_row(const TopRowTexts& t) {
    SpokenDashboard s;
    const std::string sound = value_after_colon(t.sound);
    s.sound = sound == "off" ? "Sound off" : "Sound level " + sound;
    const std::string bright = value_after_colon(t.bright);
    s.bright = "Brightness " + (bright == "med" ? std::string("medium") : bright);
    s.mode = "Mode " + value_after_colon(t.mode);
    s.speed = "Speed " + value_after_colon(t.speed);
    s.rtp = "Target RTP " + grouped_text(number_in(t.rtp).value_or(0)) + "%";
    return s;
}

SpokenDashboard spoken_dashboard(const DashboardView& v) {
    SpokenDashboard s = spoken_top_row(v.top_row);
    s.credits = credits_of("Balance ", v.credits_text);
    s.bet = credits_of("Bet ", v.bet_text);
    s.win = credits_of("Total win ", v.win_text);
    s.bonus = credits_of("Bonus bank ", v.bonus_text);
    if (starts_with(v.mode_look.text, "FREE")) {
        s.game_state = "Game state: free games, " + grouped_text(number_in(v.mode_look.text).value_or(0)) + " left";
    } else {
        s.game_state = "Game state: " + lower(v.mode_look.text);
    }

    const std::string_view spin = v.spin_text;
    const std::int64_t spin_n = number_in(spin).value_or(0);
    if (starts_with(spin, "STOP")) s.spin = "Stop autoplay, " + count_text(spin_n, "spin", "spins") + " left";
    else if (starts_with(spin, "SKIP")) s.spin = "Skip the count-up";
    else if (starts_with(spin, "FREE SPIN")) s.spin = "Free spin, " + grouped_text(spin_n) + " left";
    else s.spin = "Spin for " + grouped_text(spin_n) + " credits";

    const std::string_view buy = v.buy_bonus_look.text;
    const std::int64_t n = number_in(buy).value_or(0);
    if (starts_with(buy, "LOCKED")) s.buy_bonus = "Buy bonus: locked for " + count_text(n, "more spin", "more spins");
    else if (starts_with(buy, "NEED")) s.buy_bonus = "Buy bonus: needs " + grouped_text(n) + " credits";
    else s.buy_bonus = "Buy bonus for " + grouped_text(n) + " credits";
    return s;
}

namespace a11y {

namespace {

constexpr const char* STATUS_LINE = "slot_a11y_status_line";
constexpr const char* REEL_TABLE = "slot_a11y_reel_table";
constexpr const char* TOLD = "slot_a11y_told";  // on a cell: the text last announced

QGridLayout* grid_of(const QWidget* table) { return qobject_cast<QGridLayout*>(table->layout()); }

// The status line: a status bar whose name is its text, with a read-only text interface so that
// a change reaches screen readers as text removed and inserted.
class StatusLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusLineAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return label()->text();
        return QAccessibleWidget::text(t);
    }

    // Read-only text without caret or selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return label()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(label()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset;
        return {};
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

// The reel grid: rows by reels of cells, each named by its symbol's title.
class ReelTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ReelTableAccessible(QWidget* frame) : QAccessibleWidget(frame, QAccessible::Table) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return QStringLiteral("%1 rows by %2 reels").arg(rowCount()).arg(columnCount());
        return QAccessibleWidget::text(t);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        QGridLayout* g = grid_of(widget());
        QLayoutItem* item = g ? g->itemAtPosition(row, column) : nullptr;
        return item && item->widget() ? QAccessible::queryAccessibleInterface(item->widget()) : nullptr;
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override { return QStringLiteral("Reel %1").arg(column + 1); }
    QString rowDescription(int row) const override { return QStringLiteral("Row %1").arg(row + 1); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override {
        QGridLayout* g = grid_of(widget());
        return g ? g->columnCount() : 0;
    }
    int rowCount() const override {
        QGridLayout* g = grid_of(widget());
        return g ? g->rowCount() : 0;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}
};

// One reel cell inside the table.
class ReelCellAccessible : public QAccessibleWidget, public QAccessibleTableCellInterface {
public:
    explicit ReelCellAccessible(SlotCellWidget* cell) : QAccessibleWidget(cell, QAccessible::Cell) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        const SlotCellWidget* c = cell();
        if (t == QAccessible::Name) return QString::fromStdString(spoken_cell(c->current_symbol(), c->multiplier()));
        if (t == QAccessible::Description) {
            QString d = QStringLiteral("Reel %1, row %2").arg(columnIndex() + 1).arg(rowIndex() + 1);
            if (c->items().border == hex_color(style::HIGHLIGHT_BORDER)) d += QStringLiteral(", highlighted");
            return d;
        }
        return QAccessibleWidget::text(t);
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return position().second; }
    int rowIndex() const override { return position().first; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return QAccessible::queryAccessibleInterface(cell()->parentWidget()); }

private:
    SlotCellWidget* cell() const { return static_cast<SlotCellWidget*>(widget()); }
    std::pair<int, int> position() const {
        QGridLayout* g = grid_of(cell()->parentWidget());
        const int index = g ? g->indexOf(cell()) : -1;
        if (index < 0) return {0, 0};
        int row = 0, col = 0, rs = 0, cs = 0;
        g->getItemPosition(index, &row, &col, &rs, &cs);
        return {row, col};
    }
};

QAccessibleInterface* game_accessible(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (w == nullptr) return nullptr;
    if (w->property(STATUS_LINE).toBool())
        if (auto* l = qobject_cast<QLabel*>(w)) return new StatusLineAccessible(l);
    if (w->property(REEL_TABLE).toBool()) return new ReelTableAccessible(w);
    if (auto* cell = dynamic_cast<SlotCellWidget*>(w); cell && cell->parentWidget() &&
                                                     cell->parentWidget()->property(REEL_TABLE).toBool())
        return new ReelCellAccessible(cell);
    return nullptr;
}

// A widget marked after the toolkit made its interface (a label makes one as it gets its first
// text) gets a new one, from the game's factory.
void forget_interface(QWidget* w) {
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

}  // namespace

void install() {
    static bool done = false;
    if (done) return;
    done = true;
    QAccessible::installFactory(game_accessible);
}

void mark_status_line(QLabel* label) {
    install();
    label->setProperty(STATUS_LINE, true);
    forget_interface(label);
}

void mark_reel_table(QWidget* frame, const QString& name) {
    install();
    frame->setProperty(REEL_TABLE, true);
    frame->setAccessibleName(name);
    forget_interface(frame);
}

void set_texts(QWidget* w, const QString& name, const QString& description) {
    if (w->accessibleName() != name) w->setAccessibleName(name);
    if (w->accessibleDescription() != description) w->setAccessibleDescription(description);
}

bool announce_cells(QWidget* reel_table) {
    QGridLayout* g = grid_of(reel_table);
    if (g == nullptr) return false;
    bool changed = false;
    for (int i = 0; i < g->count(); ++i) {
        auto* cell = dynamic_cast<SlotCellWidget*>(g->itemAt(i)->widget());
        if (cell == nullptr) continue;
        const QString now = QString::fromStdString(spoken_cell(cell->current_symbol(), cell->multiplier()));
        if (cell->property(TOLD).toString() == now) continue;
        cell->setProperty(TOLD, now);
        changed = true;
        QAccessibleEvent event(cell, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    return changed;
}

void announce_status(QLabel* status_line, const QString& before, bool again) {
    const QString now = status_line->text();
    if (now == before) {
        if (!again) return;
        // The label says nothing itself when its text stays.
        QAccessibleEvent name(status_line, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
    }
    QAccessibleTextUpdateEvent event(status_line, 0, before, now);
    QAccessible::updateAccessibility(&event);
}

}  // namespace a11y
}  // namespace slot
