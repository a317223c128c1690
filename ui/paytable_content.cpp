/*
 * Turns the game state into the pay table's figures and then into its texts. take_paytable_figures
 * reads the stats store once and computes every quoted pay for the combo and bet. paytable_content
 * only formats those figures into titles, the pay matrix and the rules lines, so the window's text
 * never changes after it opens. The file also places the window and builds the donation link,
 * percent-encoding the account.
 */
#include "ui/paytable_content.h"

#include <algorithm>

#include "engine/pricing.h"
#include "engine/symbols.h"
#include "ui/texts.h"
#include "store/stats_store.h"

namespace slot {

namespace {

std::string str(std::string_view s) { return std::string(s); }
std::string num(std::int64_t v) { return std::to_string(v); }
// Grouped in threes, as every number of the game's screens.
std::string number_text(std::int64_t v) { return texts::number(v).toStdString(); }

}  // namespace

PaytableFigures take_paytable_figures(StatsStore& store, Combo combo, int bet_amount, std::int64_t spins_without_bonus) {
    const int vol_idx = combo.mode(), rtp_pct = combo.rtp();
    PaytableFigures f;
    f.vol_idx = vol_idx;
    f.mode = str(combo.mode_name());
    f.current_rtp = rtp_pct;
    f.bet_amount = bet_amount;
    // Floating division keeps odd bets exact: a bet of 100 gives 2.0 and a bet of 25 gives 0.5.
    f.scale = bet_amount / 50.0;
    f.effective_factor = effective_factor(combo);
    f.max_jackpot = max_jackpot(bet_amount, combo);
    // The audit is kept per mode name and RTP, so each combo reports its own money in, money out
    // and actual RTP.
    const ComboStats s = store.get_stats_for_combo(f.mode, rtp_pct);
    f.m_in = s.money_in;
    f.m_out = s.money_out;
    f.act_rtp = s.actual_rtp;
    f.cost = bonus_price(bet_amount, combo);
    for (std::size_t i = 0; i < REGULAR_SYMBOLS.size(); ++i) {
        // A run length len is stored at index len - 2; lengths without a pay keep the empty
        // optional from value-initialisation and later show as "-".
        for (int len = 2; len <= 5; ++len) {
            if (has_line_pay(REGULAR_SYMBOLS[i], len))
                f.pays[i][static_cast<std::size_t>(len - 2)] =
                    scaled_pay(line_pay(REGULAR_SYMBOLS[i], len), bet_amount, combo);
        }
    }
    f.scat_pay_3 = scaled_pay(scatter_pay_base(3), bet_amount, combo);
    f.scat_pay_4 = scaled_pay(scatter_pay_base(4), bet_amount, combo);
    f.scat_pay_5 = scaled_pay(scatter_pay_base(5), bet_amount, combo);
    // The retrigger pay is the bonus scatter pay for 2 gold balls, matching the rules line that
    // quotes it.
    f.scat_pay_retrigger = scaled_pay(scatter_pay_bonus(2), bet_amount, combo);
    f.wild_desc = str(wild_desc(vol_idx));
    f.banked_balance = store.get_banked_balance();
    f.saved_bonus_bank = store.get_saved_bonus_bank();
    f.spins_without_bonus = spins_without_bonus;
    return f;
}


// Example: the lines "a", "" and "b" give "a\n\nb".
std::string PaytableContent::rules_text() const {
    std::string out;
    for (std::size_t i = 0; i < rules_lines.size(); ++i) {
        if (i != 0) out += '\n';
        out += rules_lines[i];
    }
    return out;
}

PaytableContent paytable_content(const PaytableFigures& f) {
    PaytableContent c;
    const std::string& mode = f.mode;
    const std::string rtp = num(f.current_rtp);
    const std::string bet = num(f.bet_amount);

    c.window_title = "Pay Table & Game Rules - " + mode + " (" + rtp + "% RTP)";
    c.header = "1024 WAYS PAYTABLE & RULES (" + mode + " MODE - " + rtp + "% RTP)";
    c.matrix_title = "SYMBOL PAYOUT MATRIX (WAYS TO WIN @ " + bet + " CR BET - " + mode + " MODE)";
    c.headings = {"Equipment Symbol", "2 Reels", "3 Reels", "4 Reels", "5 Reels"};
    for (std::size_t i = 0; i < REGULAR_SYMBOLS.size(); ++i) {
        PaytableRow& row = c.rows[i];
        row.title = str(symbol_title(REGULAR_SYMBOLS[i]));
        // Index k 0..3 is the "2 Reels".."5 Reels" column of headings.
        for (std::size_t k = 0; k < 4; ++k) {
            const auto& pay = f.pays[i][k];
            // The matrix uses ungrouped digits (1500 gives "1500 CR"), while the rules lines group
            // theirs with number_text.
            row.cells[k] = pay ? num(*pay) + " CR" : "-";
        }
    }
    c.rules_title = "COMPREHENSIVE GAME RULES & SPECIFICATIONS";

    // Each rules bullet is three spaces followed by a bullet character and a space.
    const std::string b = "   \u2022 ";
    // The braced list fills the fixed-size rules_lines array: more entries than
    // PAYTABLE_RULES_LINE_COUNT would not compile, and fewer would leave the remaining lines as
    // empty strings.
    c.rules_lines = {
        "1. 1024 WAYS REEL SYSTEM",
        b + "Combinations pay left-to-right on adjacent reels starting on reel 1.",
        b + "Matching symbols on consecutive reels multiply together to form total winning ways (up to 1,024 ways).",
        b + "Payouts shown above are calibrated directly for " + mode + " Mode @ " + rtp + "% RTP and wager " + bet +
            " CR.",
        "",
        "2. VOLATILITY MODES & MULTIPLIER WILDS",
        b + "Active Mode: " + mode + " (Wild Multipliers in Free Spins: " + f.wild_desc + ").",
        b + "Wild substitutes for all standard symbols (except Gold Bonus Balls).",
        b + "Multipliers appear on reels 2, 3, and 4 during Free Games and multiply each other.",
        b + "Maximum Theoretical Single-Spin Jackpot (" + mode + "): " + number_text(f.max_jackpot) + " Credits.",
        "",
        "3. GOLD BALL SCATTERS & FREE SPINS FEATURE",
        b + "3 Gold Balls = 8 Free Games + " + number_text(f.scat_pay_3) + " CR Scatter Pay.",
        b + "4 Gold Balls = 15 Free Games + " + number_text(f.scat_pay_4) + " CR Scatter Pay.",
        b + "5 Gold Balls = 20 Free Games + " + number_text(f.scat_pay_5) + " CR Scatter Pay.",
        b + "Retrigger in Bonus: 2 Gold Balls award +5 Free Games and +" + number_text(f.scat_pay_retrigger) +
            " CR Scatter Pay.",
        b + "Fanfare Celebration: Any spin yielding 20x bet or more triggers a 5-second celebration jingle!",
        "",
        "4. BUY BONUS FEATURE & LOCK RULES",
        b + "Unlocks after 80 consecutive base spins without a natural bonus feature.",
        b + "Current calibrated cost: " + number_text(f.cost) +
            " CR (resets lock counter if Mode, RTP, or Bet is modified).",
        "",
        "5. PERSISTENCE & AUDIT LOG",
        b + "Banked Credits: " + number_text(f.banked_balance) + " CR | Bonus Bank: " + number_text(f.saved_bonus_bank) +
            " CR.",
        b + "Buy Bonus Progress: " + num(f.spins_without_bonus) + "/80 spins logged.",
        b + "Audit Tracking (" + mode + " @ " + rtp + "% RTP): In: " + number_text(f.m_in) +
            " CR | Out: " + number_text(f.m_out) + " CR | Actual RTP: " + texts::two_decimals(f.act_rtp).toStdString() + "%.",
    };
    c.donate_text = "\u2615 Support Development via PayPal";
    return c;
}

WindowPosition paytable_position(int main_x, int main_y, int main_w, int main_h) {
    // The window is centred using its fixed size constants rather than a measured size.
    return centred_over(main_x, main_y, main_w, main_h, PAYTABLE_WIDTH, PAYTABLE_HEIGHT);
}

std::string percent_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Reserves the worst case, three output bytes for every input byte.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Taking the byte as unsigned keeps bytes above 127 from indexing HEX with a negative
        // value. Example: byte 0xC3 gives HEX[12] and HEX[3], that is "%C3"; a space gives "%20".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0x0F]);
        }
    }
    return out;
}

std::string donation_url(std::string_view host, std::string_view account) {
    // Only the account is encoded; the host goes in exactly as given.
    return "https://" + str(host) + "/cgi-bin/webscr?cmd=_donations&business=" + percent_encode(account) +
           "&currency_code=USD&item_name=Ralliwen+Support";
}

}  // namespace slot
