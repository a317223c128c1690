#include "ui/paytable_window.h"

#include <QKeyEvent>

#include <QCoreApplication>
#include <QEvent>
#include <QWheelEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

#include "ui/fonts.h"

#if !defined(SLOT_DONATION_HOST) || !defined(SLOT_DONATION_ACCOUNT)
#error "SLOT_DONATION_HOST and SLOT_DONATION_ACCOUNT are set by the build (ui/CMakeLists.txt)"
#endif

namespace slot {

using kit::make_button;
using kit::make_label;
using kit::qs;

using style::Across;
using style::stack;

std::string_view donation_host() { return SLOT_DONATION_HOST; }
std::string_view donation_account() { return SLOT_DONATION_ACCOUNT; }
std::string configured_donation_url() { return donation_url(donation_host(), donation_account()); }

PaytableWindow::PaytableWindow(const PaytableContent& content, std::shared_ptr<Browser> browser,
                               std::string donation_url, QWidget* main_window)
    : QWidget(main_window, Qt::Dialog), browser_(std::move(browser)), donation_url_(std::move(donation_url)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qs(content.window_title));
    set_background(this, hex_color(style::WINDOW_BG));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // 1. Header.
    lbl_header = make_label(this, content.header, game_font("Impact", 18), Fg{style::GOLD}, Bg{style::WINDOW_BG});
    stack(root, lbl_header, 8, 8);

    // 2. Scroll area: takes all spare height.
    stack(root, build_canvas(content), 4, 4, Across::fill, 12, 1);

    // 3 and 4. The strip below the scroll area: the donation row, and the scroll bar at its right.
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    strip->addWidget(build_donate_row(content.donate_text), 1);
    strip->addWidget(build_scroll_bar());
    root->addLayout(strip);

    name_widgets();
    close_on_escape(this);
    btn_donate->setAccessibleName(QStringLiteral("Support development via PayPal"));
    lbl_rules->setAccessibleDescription(QStringLiteral("Game rules"));
}

void PaytableWindow::name_widgets() {
    name_by_field({
        {lbl_header, "lbl_header"}, {canvas, "canvas"}, {inner_frame, "inner_frame"},
        {lbl_matrix_title, "lbl_matrix_title"}, {matrix_frame, "matrix_frame"},
        {lbl_rules_title, "lbl_rules_title"}, {rules_frame, "rules_frame"}, {lbl_rules, "lbl_rules"},
        {scrollbar, "scrollbar"}, {donate_row, "donate_row"}, {btn_donate, "btn_donate"},
    });
    for (std::size_t c = 0; c < heading_labels.size(); ++c)
        heading_labels[c]->setObjectName(QStringLiteral("heading_label_%1").arg(c));
    for (std::size_t r = 0; r < cell_labels.size(); ++r)
        for (std::size_t c = 0; c < cell_labels[r].size(); ++c)
            cell_labels[r][c]->setObjectName(QStringLiteral("cell_label_%1_%2").arg(r).arg(c));
}

void PaytableWindow::keyPressEvent(QKeyEvent* event) {
    // The keyboard scrolls the content as the wheel does.
    QScrollBar* bar = canvas->verticalScrollBar();
    switch (event->key()) {
        case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
        case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

// The scroll area with the matrix and the rules. Its own bars stay hidden; the window's bar drives it.
QScrollArea* PaytableWindow::build_canvas(const PaytableContent& content) {
    canvas = new QScrollArea(this);
    canvas->setFrameShape(QFrame::NoFrame);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setWidgetResizable(true);
    canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    set_background(canvas, hex_color(style::WINDOW_BG));
    set_background(canvas->viewport(), hex_color(style::WINDOW_BG));

    inner_frame = new QWidget;
    set_background(inner_frame, hex_color(style::WINDOW_BG));
    auto* col = new QVBoxLayout(inner_frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    lbl_matrix_title = make_label(inner_frame, content.matrix_title, game_font("Segoe UI", 11, true),
                                  Fg{style::TITLE_GREEN}, Bg{style::WINDOW_BG});
    stack(col, lbl_matrix_title, 6, 2, Across::left, 10);
    stack(col, build_matrix(content), 4, 4, Across::fill, 10);

    lbl_rules_title = make_label(inner_frame, content.rules_title, game_font("Segoe UI", 11, true),
                                 Fg{style::GOLD}, Bg{style::WINDOW_BG});
    stack(col, lbl_rules_title, 12, 2, Across::left, 10);
    stack(col, build_rules(content), 4, 4, Across::fill, 10);
    col->addStretch(1);

    canvas->setWidget(inner_frame);
    return canvas;
}

// The headings over the symbols' rows: title, then the pays for 2 to 5 reels.
QFrame* PaytableWindow::build_matrix(const PaytableContent& content) {
    matrix_frame = new QFrame(inner_frame);
    set_background(matrix_frame, hex_color(style::STRIP_BG));
    set_border(matrix_frame, Relief::ridge, 2);
    auto* grid = new QGridLayout(matrix_frame);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    const QFont heading_font = game_font("Arial", 9, true);
    for (int c = 0; c < 5; ++c) {
        QLabel* h = make_label(matrix_frame, content.headings[static_cast<std::size_t>(c)], heading_font, Fg{style::GOLD},
                                Bg{style::STRIP_BG});
        h->setContentsMargins(14, 6, 14, 6);
        h->setAlignment(Qt::AlignCenter);
        grid->addWidget(h, 0, c, Qt::AlignCenter);
        heading_labels[static_cast<std::size_t>(c)] = h;
    }
    const QFont title_font = game_font("Segoe UI", 8, true);
    const QFont pay_font = game_font("Segoe UI", 8);
    for (std::size_t r = 0; r < content.rows.size(); ++r) {
        const PaytableRow& row = content.rows[r];
        const int grid_row = static_cast<int>(r) + 1;
        QLabel* t = make_label(matrix_frame, row.title, title_font, Fg{style::WHITE}, Bg{style::STRIP_BG});
        t->setContentsMargins(12, 3, 12, 3);
        grid->addWidget(t, grid_row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        cell_labels[r][0] = t;
        for (std::size_t k = 0; k < 4; ++k) {
            QLabel* p = make_label(matrix_frame, row.cells[k], pay_font, Fg{style::SOFT_GREEN}, Bg{style::STRIP_BG});
            p->setContentsMargins(0, 3, 0, 3);
            p->setAlignment(Qt::AlignCenter);
            grid->addWidget(p, grid_row, static_cast<int>(k) + 1, Qt::AlignCenter);
            cell_labels[r][k + 1] = p;
        }
    }
    // Spare width goes to the pay columns alike, so each column's pays stay centred under its heading.
    for (int c = 1; c < 5; ++c) grid->setColumnStretch(c, 1);
    return matrix_frame;
}

QFrame* PaytableWindow::build_rules(const PaytableContent& content) {
    rules_frame = new QFrame(inner_frame);
    set_background(rules_frame, hex_color(style::PANEL_BG));
    set_border(rules_frame, Relief::ridge, 2);
    auto* rules_box = new QVBoxLayout(rules_frame);
    rules_box->setContentsMargins(12, 10, 12, 10);
    lbl_rules = new FitLabel(qs(content.rules_text()), rules_frame);
    lbl_rules->setTextFormat(Qt::PlainText);
    lbl_rules->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    set_background(lbl_rules, hex_color(style::PANEL_BG));
    set_text_color(lbl_rules, hex_color(style::RULES_TEXT));
    lbl_rules->set_base_font(game_font("Consolas", 8));
    // The longest lines carry the audit sums, which grow without bound: rather than cut a line
    // off at the window's edge, the text steps its font down until every line fits.
    lbl_rules->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lbl_rules->set_shrink_to_fit(true);
    rules_box->addWidget(lbl_rules);
    return rules_frame;
}

QFrame* PaytableWindow::build_donate_row(const std::string& donate_text) {
    donate_row = new QFrame(this);
    set_background(donate_row, hex_color(style::WINDOW_BG));
    auto* donate_box = new QVBoxLayout(donate_row);
    donate_box->setContentsMargins(0, 8, 0, 8);
    btn_donate = make_button(donate_row, donate_text, game_font("Segoe UI", 10, true), Fg{style::WHITE},
                             Bg{style::DONATE_BUTTON});
    btn_donate->set_pressed_background(hex_color(style::DONATE_PRESSED));
    btn_donate->set_relief_width(2);
    btn_donate->set_padding(16, 4);
    donate_box->addWidget(btn_donate, 0, Qt::AlignCenter);
    QObject::connect(btn_donate, &QPushButton::clicked, this, [this] { open_donation_page(); });
    return donate_row;
}

// The bar stands in the short foot strip, where arrow buttons would leave no room for the handle
// to travel: a track without arrows, and a handle in the titles' green that shows on the dark
// window and is never shorter than a finger's width. It drives the scroll area.
QScrollBar* PaytableWindow::build_scroll_bar() {
    scrollbar = new QScrollBar(Qt::Vertical, this);
    scrollbar->setStyleSheet(style::slim_scroll_bar_sheet());
    // As tall as the strip that the donation row makes, never taller.
    scrollbar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    couple_scroll_bar(scrollbar, canvas->verticalScrollBar());
    return scrollbar;
}

void PaytableWindow::open_donation_page() {
    // No browser, nothing to show: the window simply stays as it is.
    if (browser_) browser_->open_url(donation_url_);
}

void PaytableWindow::wheelEvent(QWheelEvent* event) {
    // The content scrolls itself under the wheel; over the header and the foot strip the wheel
    // comes here and moves the content all the same.
    if (scrollbar != nullptr) {
        QCoreApplication::sendEvent(scrollbar, event);
        return;
    }
    QWidget::wheelEvent(event);
}

PaytableWindow* open_paytable_window(QWidget* main_window, const PaytableFigures& figures,
                                     std::shared_ptr<Browser> browser) {
    auto* window = new PaytableWindow(paytable_content(figures), std::move(browser), configured_donation_url(),
                                      main_window);
    // The main window's pending layout first, so its size is the one on the screen.
    if (main_window != nullptr && main_window->layout() != nullptr) main_window->layout()->activate();
    const WindowPosition at = main_window != nullptr
                                  ? paytable_position(main_window->x(), main_window->y(), main_window->width(),
                                                      main_window->height())
                                  : WindowPosition{};
    window->resize(PAYTABLE_WIDTH, PAYTABLE_HEIGHT);
    window->move(at.x, at.y);
    window->show();
    return window;
}

}  // namespace slot
