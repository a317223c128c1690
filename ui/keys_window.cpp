/*
 * Builds the keys help window and opens it. KeysWindow is a separate dialog-flagged window that
 * deletes itself when closed. It shows a gold heading, a two-column dark list of key rows, a note
 * and a close row, and the list is sized so that every row shows without scrolling.
 * open_keys_window builds one, lets it take its final size, centres it over the main window's
 * geometry when there is one, and shows it without blocking.
 */
#include "ui/keys_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/placement.h"
#include "ui/widget_kit.h"

namespace slot {

using kit::make_label;

// Qt::Dialog turns this parented widget into its own top-level window instead of a child drawn
// inside the parent.
KeysWindow::KeysWindow(QWidget* parent, const std::vector<texts::KeyHelp>& rows) : QWidget(parent, Qt::Dialog) {
    const texts::KeysWindowTexts t = texts::keys_window();
    // Closing frees the window, so the pointer returned by open_keys_window must not be used after
    // the window is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(t.title);
    set_background(this, hex_color(style::WINDOW_BG));
    close_on_escape(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 10, 14, 12);
    root->setSpacing(8);
    // The window takes its layout's size hint and cannot be resized, so the fixed list size set
    // below decides the window's size.
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = make_label(this, t.heading, game_font("Impact", 18), Fg{style::GOLD}, Bg{style::WINDOW_BG});
    heading->setAlignment(Qt::AlignCenter);
    root->addWidget(heading);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("keys_list"));
    list_->setAccessibleName(t.list_name);
    style::use_dark_list_colors(list_);
    style::use_dark_list_colors(list_->header());
    list_->setFont(game_font("Segoe UI", 10));
    list_->header()->setFont(game_font("Segoe UI", 9, true));
    list_->setColumnCount(2);
    list_->setHeaderLabels({t.key_column, t.what_column});
    list_->setRootIsDecorated(false);
    list_->setIndentation(0);
    list_->setUniformRowHeights(true);
    list_->setAlternatingRowColors(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Both scroll bars are off because setFixedSize below makes the list exactly fit every row and
    // both columns.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFont bold = game_font("Segoe UI", 10, true);
    for (const texts::KeyHelp& k : rows) {
        auto* item = new QTreeWidgetItem({k.keys, k.what});
        item->setFont(0, bold);
        item->setForeground(0, hex_color(style::GOLD));
        list_->addTopLevelItem(item);
    }
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(1);
    // Each column first fits its contents; then the key column gets 16 extra pixels as a gap
    // before the descriptions.
    list_->setColumnWidth(0, list_->columnWidth(0) + 16);
    // Every row shown without scrolling.
    const int shown_rows = list_->topLevelItemCount();
    const int row_h = list_->sizeHintForRow(0);
    // Example: columns of 120 and 300 with a frame of 1 give 120 + 300 + 2 + 8 = 430 wide; a
    // 24-pixel header and 10 rows of 20 give 24 + 200 + 2 + 2 = 228 high. One row's height stands
    // for all because rows were made uniform.
    list_->setFixedSize(list_->columnWidth(0) + list_->columnWidth(1) + 2 * list_->frameWidth() + 8,
                        list_->header()->sizeHint().height() + shown_rows * row_h + 2 * list_->frameWidth() + 2);
    // Starts keyboard navigation on the first row; with no rows there is no item to make current.
    list_->setCurrentItem(list_->topLevelItem(0));
    root->addWidget(list_);

    auto* note = make_label(this, t.note,
                            game_font("Segoe UI", 8, true), Fg{style::SOFT_GREEN}, Bg{style::WINDOW_BG});
    note->setAlignment(Qt::AlignCenter);
    root->addWidget(note);

    kit::add_close_row(root, this, "keys_close");
}

KeysWindow* open_keys_window(QWidget* main_window, const std::vector<texts::KeyHelp>& rows) {
    auto* window = new KeysWindow(main_window, rows);
    // The size is settled before it is read for centring, because the layout has not applied its
    // fixed size yet.
    window->adjustSize();
    // Without a main window the window system chooses the position.
    if (main_window != nullptr) {
        const QRect frame = main_window->geometry();
        const WindowPosition at =
            centred_over(frame.x(), frame.y(), frame.width(), frame.height(), window->width(), window->height());
        window->move(at.x, at.y);
    }
    window->show();
    return window;
}

}  // namespace slot
