// The game's words: every text the player reads or hears from the main window, its boxes and
// panels, the history, autoplay and keys windows, made here from what the play means. Each text
// is one whole phrase through Qt's translation (QCoreApplication::translate with a context, so
// Qt Linguist finds it), with its numbers put in through the number formats below.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/types.h"
#include "play/autoplay.h"
#include "play/play_state.h"
#include "play/resume_record.h"
#include "play/screen.h"
#include "store/game_history.h"

namespace slot::texts {

// ---- Numbers on the screen ----------------------------------------------------------------------
// A whole number grouped in threes: 1,250 and -1,250.
QString number(std::int64_t v);
// A whole number without separators, as the stat boxes and the game's messages show it.
QString plain(std::int64_t v);
// A percentage's number with exactly two decimals: 97.20.
QString two_decimals(double v);

// The Close button of the game's windows.
QString close_button();

// ---- The main window ----------------------------------------------------------------------------
QString window_title();
QString welcome();
QString header();
// The stat boxes' titles, left to right.
std::array<QString, 5> stat_box_titles();
// Buttons whose text never changes.
QString simulate_button();
QString reset_button();
QString reset_all_button();
QString paytable_button();
QString topup_button();
QString buy_bonus_button();
// The top row.
QString sound_button(int level);          // "VOL: OFF", "VOL: 1" .. "VOL: 3"
QString bright_button(int theme);         // "BRIGHT: LOW" / "MED" / "HIGH"
QString mode_button(int mode);            // "MODE: CLASSIC"
QString speed_button(int speed_index);    // "SPEED: 2x"
QString rtp_display(int rtp_index);       // "RTP: 95%"
// The dashboard.
QString bet_value(std::int64_t bet);      // "50 CR"
QString spin_caption(const SpinButton& spin);
QString buy_caption(const BuyButton& buy);
QString game_state(const GameStateBox& box);
QString audit_line(const AuditLine& audit);
// The status line.
QString status(const StatusMessage& message);
// One win group, as the status line and the history say it.
QString win_line(Symbol symbol, int length, std::int64_t ways, std::int64_t wild_mult, std::int64_t pay);
// The mention of the extras, once at start; it fits the status line at its base font.
QString extras_hint();

// ---- The bonus panels ---------------------------------------------------------------------------
struct PanelTexts {
    QString title;
    QStringList lines;  // centred; an empty one is an empty line
    QString button;
    QString spoken_name;    // the panel and its button as a screen reader names them
    QString spoken_button;
};
PanelTexts panel(const BonusPanel& panel);

// ---- Message boxes ------------------------------------------------------------------------------
struct BoxTexts {
    QString title;
    QString text;
};
BoxTexts question(const Question& question);
BoxTexts notice(const Notice& notice);
// What was settled of a record that was not trusted, one sentence.
QString settled(const Settled& settled);

// ---- Autoplay -----------------------------------------------------------------------------------
// The status line's text of a stop: "AUTOPLAY STOPPED: BONUS TRIGGERED".
QString autoplay_stop(const AutoplayStop& stop);
// The SPIN button while autoplay runs: "STOP (23)".
QString autoplay_button(int remaining_spins);
// The dialog.
struct AutoplayDialogTexts {
    QString title, heading, spins_section, stop_section, on_bonus, win_reaches, balance_below, loss_reaches, credits,
        note, cancel, start;
};
AutoplayDialogTexts autoplay_dialog();
QString spins_choice(int spins);         // "25"
QString spins_choice_spoken(int spins);  // "25 spins"
QString amount_spoken(const QString& condition);  // "when one win reaches, credits"

// ---- The right-click menu and the keys window ---------------------------------------------------
struct MenuTexts {
    QString history, autoplay, keys, spin, bet_up, bet_down;
    QString press, mark_next, mark_previous;  // keys only, not in the menu
};
MenuTexts menu();
// One line of the keys window: the keys and what they do.
struct KeyHelp {
    QString keys;
    QString what;
};
// What each key does, for the keys window: the help of each action (and the names of the keys
// that share a line), and the lines of the keys that belong to no action.
struct KeysHelp {
    QString spin_what, press_what, arrows, marks_what, bets, bets_what, history_what, autoplay_what, keys_what;
    KeyHelp tab, menu, escape, any_key;
};
KeysHelp keys_help();
struct KeysWindowTexts {
    QString title, heading, key_column, what_column, list_name, note;
};
KeysWindowTexts keys_window();

// ---- What a screen reader hears -----------------------------------------------------------------
// A cell as it is read: "Black Paddle", "Wild 3x", "Gold Bonus Ball"; "empty" before any draw.
QString spoken_cell(std::optional<Symbol> symbol, int multiplier);
// The reel table: "4 rows by 5 reels", "Reel 3", "Row 2", "Reel 3, row 2, highlighted" (counted
// from 0 in, from 1 out).
QString spoken_table(int rows, int reels);
QString spoken_reel(int col);
QString spoken_row(int row);
QString spoken_place(int col, int row, bool highlighted);
// The dashboard in words (numbers grouped: "Balance 5,000 credits").
struct SpokenDashboard {
    QString credits;     // "Balance 5,000 credits"
    QString bet;         // "Bet 50 credits"
    QString win;         // "Total win 38 credits"
    QString bonus;       // "Bonus bank 0 credits"
    QString game_state;  // "Game state: base game", "Game state: free games, 3 left"
    QString spin;        // "Spin for 50 credits", "Free spin, 3 left", "Skip the count-up", "Stop autoplay, 23 spins left"
    QString buy_bonus;   // "Buy bonus for 1,200 credits", "Buy bonus: locked for 80 more spins", "Buy bonus: needs 1,200 credits"
    QString sound;       // "Sound level 2", "Sound off"
    QString bright;      // "Brightness medium"
    QString mode;        // "Mode classic"
    QString speed;       // "Speed 2x"
    QString rtp;         // "Target RTP 95%"
};
SpokenDashboard spoken_dashboard(const Dashboard& dashboard);
// The top row alone: only sound, bright, mode, speed and rtp are filled in.
SpokenDashboard spoken_top_row(const MachineSettings& settings);
// Names and descriptions of the main window's controls that never change.
struct SpokenControls {
    QString header, rtp_down, rtp_up, simulate, simulate_what, reset, reset_what, reset_all, reset_all_what, bet_down,
        bet_up, paytable, paytable_what, topup, topup_what, box_title, sound_what, bright_what, mode_what, speed_what,
        reels;
};
SpokenControls spoken_controls();

// ---- The history window -------------------------------------------------------------------------
QString history_title();
// "14:03:27" for a game of today (local time), "2026-12-15 14:03" for an older one.
QString history_time(std::int64_t ended_ms, std::int64_t now_ms);
// "0:42:10": hours, minutes and seconds; never negative.
QString played_time(std::int64_t ms);
// "SESSION 0:42:10   GAMES 37   IN 1,850   OUT 1,420   NET -430" (a gain shows as "+120").
QString session_line(const SessionTotals& s, std::int64_t now_ms);
// "SPIN", "BONUS", "BOUGHT".
QString game_kind(GameKind kind);
// The list's headings, left to right.
inline constexpr int HISTORY_COLUMNS = 7;
std::array<QString, HISTORY_COLUMNS> history_headings();
// One row of the list: time, game, mode, RTP, bet, win, balance after. A bought bonus shows its
// price in the bet column ("1,200 BUY"), so that the column adds up to the session's money in.
std::array<QString, HISTORY_COLUMNS> history_row(const GameRecord& g, std::int64_t now_ms);
// The grid choices of a game: its own grid first, then "FREE GAME 1 OF 12 ..." for a bonus; a
// grid that awarded free games says how many ("+5 FREE GAMES").
QStringList screen_choices(const GameRecord& g);
// One line per win group of a grid, in the game's own words, then its scatters when they awarded
// free games ("3 GOLD BALLS: +8 FREE GAMES & +61 CR SCATTER PAY").
QStringList win_lines(const HistoryScreen& s);
// The selected game's title and summary.
QString game_title(const GameRecord& g);
QString game_summary(const GameRecord& g, std::int64_t now_ms);
QString no_games(bool history_off);
// What the balance chart says to a screen reader: "Balance over 8 games: from 5,000 to 6,823
// credits, lowest 4,950, highest 6,903"; and the chart's own captions.
QString balance_chart(const std::vector<std::int64_t>& balances);
QString balance_chart_caption();
QString balance_chart_empty();
QString balance_chart_name();
struct HistoryNames {
    QString games, grid, lines, screens;
};
HistoryNames history_names();

}  // namespace slot::texts
