// What the pay table window shows, as plain text: the figures of the moment it opens, the texts
// built from them, its placement over the main window and the donation link. No Qt here, so the
// texts and sums can be checked without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/combo.h"
#include "engine/types.h"
#include "ui/placement.h"

namespace slot {

class StatsStore;

inline constexpr int PAYTABLE_WIDTH = 760;
inline constexpr int PAYTABLE_HEIGHT = 840;
inline constexpr int PAYTABLE_RULES_LINE_COUNT = 26;

// Everything the window quotes, read once when it opens; the window never reads again, so later
// changes of bet, mode, RTP or stats leave it as it was.
struct PaytableFigures {
    int vol_idx = 0;
    std::string mode;
    int current_rtp = 95;
    int bet_amount = 50;
    double scale = 1.0;
    double effective_factor = 0.0;
    std::int64_t max_jackpot = 0;
    std::int64_t m_in = 0;
    std::int64_t m_out = 0;
    double act_rtp = 0.0;
    std::int64_t cost = 0;
    // Scaled line pays by regular symbol (pay-table order) and run length 2..5; empty where the
    // symbol has no pay for that length.
    std::array<std::array<std::optional<std::int64_t>, 4>, REGULAR_COUNT> pays{};
    std::int64_t scat_pay_3 = 0;
    std::int64_t scat_pay_4 = 0;
    std::int64_t scat_pay_5 = 0;
    std::int64_t scat_pay_retrigger = 0;
    std::string wild_desc;
    std::int64_t banked_balance = 0;
    std::int64_t saved_bonus_bank = 0;
    std::int64_t spins_without_bonus = 0;
};

// Reads the stats store (audit of the combo, banked balance, saved bonus bank) and computes every
// quoted figure for the given mode index, target RTP, bet and lock counter. cost is the bonus price.
PaytableFigures take_paytable_figures(StatsStore& store, Combo combo, int bet_amount, std::int64_t spins_without_bonus);

struct PaytableRow {
    std::string title;
    std::array<std::string, 4> cells;  // "{pay} CR" or "-", for 2..5 reels
};

struct PaytableContent {
    std::string window_title;
    std::string header;
    std::string matrix_title;
    std::array<std::string, 5> headings;
    std::array<PaytableRow, REGULAR_COUNT> rows;
    std::string rules_title;
    std::array<std::string, PAYTABLE_RULES_LINE_COUNT> rules_lines;
    std::string donate_text;

    // The rules lines joined by line breaks, none after the last.
    std::string rules_text() const;
};

PaytableContent paytable_content(const PaytableFigures& f);

// The pay table window's top-left corner over the main window.
WindowPosition paytable_position(int main_x, int main_y, int main_w, int main_h);

// Percent-encoding of a query value: RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) stay,
// every other byte (UTF-8 bytes included) becomes %XX with upper-case hex digits.
std::string percent_encode(std::string_view text);

// https://{host}/cgi-bin/webscr?cmd=_donations&business={account, encoded}&currency_code=USD&item_name=Ralliwen+Support
std::string donation_url(std::string_view host, std::string_view account);

}  // namespace slot
