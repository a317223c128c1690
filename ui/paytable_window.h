// The pay table and rules window: the pays of the eleven regular symbols scaled to the bet, mode
// and RTP of the moment it opened, the rules with the stored figures, and the donation button.
// Every opening is a window of its own that nobody keeps; it lives until the user closes it.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/types.h"
#include "play/platform.h"
#include "ui/paytable_content.h"
#include "ui/widget_kit.h"

namespace slot {

// The donation endpoint's host and recipient account, fixed at build time (SLOT_DONATION_HOST,
// SLOT_DONATION_ACCOUNT in ui/CMakeLists.txt).
std::string_view donation_host();
std::string_view donation_account();
// donation_url() of those two.
std::string configured_donation_url();

class PaytableWindow : public QWidget {
public:
    // A transient, non-modal child window of main_window; deletes itself when closed.
    PaytableWindow(const PaytableContent& content, std::shared_ptr<Browser> browser, std::string donation_url,
                   QWidget* main_window);

    // Opens the donation page in the browser; a browser that cannot be started changes nothing.
    void open_donation_page();
    const std::string& donation_url() const { return donation_url_; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    // Up, Down, Page Up, Page Down, Home and End scroll the content.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Widgets; each one's objectName is its field's name, the matrix's labels are
    // "heading_label_{column}" and "cell_label_{row}_{column}".
    QLabel* lbl_header = nullptr;
    QScrollArea* canvas = nullptr;
    QWidget* inner_frame = nullptr;
    QLabel* lbl_matrix_title = nullptr;
    QFrame* matrix_frame = nullptr;
    std::array<QLabel*, 5> heading_labels{};
    // [symbol row][column]: the title, then the pays for 2, 3, 4 and 5 reels.
    std::array<std::array<QLabel*, 5>, REGULAR_COUNT> cell_labels{};
    QLabel* lbl_rules_title = nullptr;
    QFrame* rules_frame = nullptr;
    FitLabel* lbl_rules = nullptr;
    QScrollBar* scrollbar = nullptr;
    QFrame* donate_row = nullptr;
    GameButton* btn_donate = nullptr;

    // The window's parts: the scroll area (the matrix and the rules in it), the donation row and
    // the scroll bar beside it.
    QScrollArea* build_canvas(const PaytableContent& content);
    QFrame* build_matrix(const PaytableContent& content);
    QFrame* build_rules(const PaytableContent& content);
    QFrame* build_donate_row(const std::string& donate_text);
    QScrollBar* build_scroll_bar();
    void name_widgets();

    std::shared_ptr<Browser> browser_;
    std::string donation_url_;
};

// Builds the window from the figures, places it centred over main_window (never off the top or
// left screen edge) and shows it; returns at once.
PaytableWindow* open_paytable_window(QWidget* main_window, const PaytableFigures& figures,
                                     std::shared_ptr<Browser> browser);

}  // namespace slot
