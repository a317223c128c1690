/*
 * Builds the interfaces a screen reader sees for widgets tagged with dynamic properties: a label
 * tagged as the status line, a frame tagged as the reel table, and the SlotCellWidget children of
 * that frame. The factory set up by install() reads those tags each time the toolkit asks for an
 * interface, and returns nullptr for any other widget. Marking drops any interface made before the
 * tag, so the next query goes through the factory. The announce functions then send change events:
 * cells compare their spoken text with the text stored on them last time, and the status line
 * sends one text update from its old text to its new one.
 */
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

#include "ui/slot_cell_widget.h"
#include "ui/style.h"
#include "ui/texts.h"

namespace slot {

namespace a11y {

namespace {

// Property names: the marking functions set the first two to true, and game_accessible reads them
// on every query to decide which interface to build.
constexpr const char* STATUS_LINE = "slot_a11y_status_line";
constexpr const char* REEL_TABLE = "slot_a11y_reel_table";
constexpr const char* TOLD = "slot_a11y_told";  // on a cell: the text last announced

// Returns nullptr when the widget has no layout or its layout is not a grid; every caller checks
// for that and then reports no rows, no columns, no cell or position 0,0.
QGridLayout* grid_of(const QWidget* table) { return qobject_cast<QGridLayout*>(table->layout()); }

// The status line: a status bar whose name is its text, with a read-only text interface so that
// a change reaches screen readers as text removed and inserted.
class StatusLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusLineAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

    // Returns this object as its own text interface, so the toolkit reaches the read-only text
    // methods below; every other interface type is left to the widget base.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // The name is the label's current text at each query, so no separate accessible name has to be
    // kept in step with it.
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
    // Takes the characters from start up to end; e.g. for the text "Win 50", start 4 and end 6
    // give "50".
    QString text(int start, int end) const override { return label()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(label()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    // -1 tells the caller that no character lies at the point, as no character geometry is kept.
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // Reports an empty run at the offset: the text carries no attributes.
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset;
        return {};
    }

private:
    // The cast holds because game_accessible builds this interface only after qobject_cast has
    // confirmed a QLabel.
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
        // A description set on the frame wins; without one the table describes itself by its size,
        // e.g. a grid with 3 rows and 5 columns gives spoken_table(3, 5).
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return texts::spoken_table(rowCount(), columnCount());
        return QAccessibleWidget::text(t);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Looks the cell up by grid position, so an empty position, or an item that holds no widget,
    // gives nullptr.
    QAccessibleInterface* cellAt(int row, int column) const override {
        QGridLayout* g = grid_of(widget());
        QLayoutItem* item = g ? g->itemAtPosition(row, column) : nullptr;
        return item && item->widget() ? QAccessible::queryAccessibleInterface(item->widget()) : nullptr;
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    // Columns are the reels and rows are the rows; ui/texts words each header from its index.
    QString columnDescription(int column) const override { return texts::spoken_reel(column); }
    QString rowDescription(int row) const override { return texts::spoken_row(row); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    // Read from the layout at each call, so the table follows cells that are added or removed
    // without being told about them.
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
        // The same words that announce_cells compares and stores, so what is announced and what is
        // read on focus agree.
        if (t == QAccessible::Name) return texts::spoken_cell(c->current_symbol(), c->multiplier());
        // Gives the cell's reel and row and whether it is highlighted, judged by its border
        // matching the style's highlight border colour.
        if (t == QAccessible::Description)
            return texts::spoken_place(columnIndex(), rowIndex(), c->items().border == hex_color(style::HIGHLIGHT_BORDER));
        return QAccessibleWidget::text(t);
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // position() returns the row first and the column second.
    int columnIndex() const override { return position().second; }
    int rowIndex() const override { return position().first; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // The parent widget is the reel table, for which the factory builds a ReelTableAccessible.
    QAccessibleInterface* table() const override { return QAccessible::queryAccessibleInterface(cell()->parentWidget()); }

private:
    SlotCellWidget* cell() const { return static_cast<SlotCellWidget*>(widget()); }
    // Finds the cell's own position in its parent's grid; a cell that is not found there is placed
    // at row 0, column 0.
    std::pair<int, int> position() const {
        QGridLayout* g = grid_of(cell()->parentWidget());
        const int index = g ? g->indexOf(cell()) : -1;
        if (index < 0) return {0, 0};
        int row = 0, col = 0, rs = 0, cs = 0;
        g->getItemPosition(index, &row, &col, &rs, &cs);
        return {row, col};
    }
};

// The toolkit calls this for objects that need an interface, and the choice rests on the tags
// alone. A status-line tag on a widget that is not a QLabel falls through to the later checks. A
// cell qualifies only while its parent carries the reel-table tag. A null return leaves the object
// to the toolkit's other interfaces.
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
    // Deleting the cached interface by its id makes the next query build a fresh one through
    // game_accessible.
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

}  // namespace

// The static flag stops the factory from being installed twice; both marking functions call this
// themselves, so callers need not call it first.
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
    // The tag and the name go on the frame before the old interface is dropped, so the interface
    // built next sees both.
    frame->setProperty(REEL_TABLE, true);
    frame->setAccessibleName(name);
    forget_interface(frame);
}

void set_texts(QWidget* w, const QString& name, const QString& description) {
    // Each set sends an event to the screen reader, so a value that is already there is not set
    // again.
    if (w->accessibleName() != name) w->setAccessibleName(name);
    if (w->accessibleDescription() != description) w->setAccessibleDescription(description);
}

// Walks every grid item, compares each cell's spoken text with the one stored in its TOLD
// property, and sends NameChanged only for cells whose text differs.
bool announce_cells(QWidget* reel_table) {
    QGridLayout* g = grid_of(reel_table);
    if (g == nullptr) return false;
    bool changed = false;
    for (int i = 0; i < g->count(); ++i) {
        // Items that hold no SlotCellWidget give nullptr here and are skipped.
        auto* cell = dynamic_cast<SlotCellWidget*>(g->itemAt(i)->widget());
        if (cell == nullptr) continue;
        const QString now = texts::spoken_cell(cell->current_symbol(), cell->multiplier());
        if (cell->property(TOLD).toString() == now) continue;
        // Stored before the event is sent, so a second call with nothing changed sends nothing and
        // returns false.
        cell->setProperty(TOLD, now);
        changed = true;
        QAccessibleEvent event(cell, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    return changed;
}

// before is the label's text as the caller read it before the change; the update replaces before
// with now from offset 0.
void announce_status(QLabel* status_line, const QString& before, bool again) {
    const QString now = status_line->text();
    // With equal texts and again set, a NameChanged event goes out first, then a text update whose
    // old and new texts are the same.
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
