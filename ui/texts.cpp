/*
 * Builds the player-facing strings of the slot game from plain values: numbers, settings indices,
 * status and notice variants, bonus panels, autoplay stops, screen-reader labels and game history
 * records. Each text goes through tr() of one small context struct, so a translator sees the
 * strings grouped by where they appear. Numbers are formatted apart from the words, with plain()
 * for bare digits and number() for grouped ones. Variant messages become text through std::visit
 * over an overloaded set of lambdas, one per alternative. The button texts clamp mode, speed, RTP,
 * theme and sound values before choosing a word or indexing a table, and no function keeps state,
 * so they can be called in any order.
 */
#include "ui/texts.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <type_traits>

#include "engine/combo.h"
#include "engine/number_text.h"
#include "engine/pricing.h"
#include "engine/symbols.h"
#include "play/speed.h"
#include "store/stats_store.h"

namespace slot::texts {

namespace {

// The translation contexts: one per place the player reads a text.
struct MainWindow {
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
};
struct Status {
    Q_DECLARE_TR_FUNCTIONS(Status)
};
struct Panel {
    Q_DECLARE_TR_FUNCTIONS(Panel)
};
struct Boxes {
    Q_DECLARE_TR_FUNCTIONS(Boxes)
};
struct Autoplay {
    Q_DECLARE_TR_FUNCTIONS(Autoplay)
};
struct Keys {
    Q_DECLARE_TR_FUNCTIONS(Keys)
};
struct Spoken {
    Q_DECLARE_TR_FUNCTIONS(Spoken)
};
struct History {
    Q_DECLARE_TR_FUNCTIONS(History)
};
struct Windows {
    Q_DECLARE_TR_FUNCTIONS(Windows)
};

// Merges any number of lambdas into one callable whose operator() overloads are all of theirs, so
// std::visit in status() and notice() picks the lambda whose parameter matches the variant's
// current alternative.
template <class... F>
struct overloaded : F... {
    using F::operator()...;
};
// Deduction guide: lets overloaded{lambda, lambda, ...} deduce F... from the lambdas' own types,
// which cannot be written out by name.
template <class... F>
overloaded(F...) -> overloaded<F...>;

// Uses the view's size rather than a terminator, so a string_view into a larger buffer converts
// only its own characters.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Clamps before indexing, so -1 reads as the first mode and any mode at or past MODE_COUNT as the
// last; every mode name in this file goes through here.
QString mode_name(int mode) {
    return qs(VOLATILITY_MODES[static_cast<std::size_t>(std::clamp(mode, 0, MODE_COUNT - 1))]);
}

QString symbol_name(Symbol s) { return qs(symbol_title(s)); }

// Two digits at least, for clock times: 7 -> "07".
QString two_digits(std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Converts milliseconds since the epoch to local broken-down time in out; returns false when
// localtime_r fails, and callers then show a fallback instead of reading out.
bool local_time(std::int64_t ms, std::tm& out) {
    // Floor to whole seconds, also before 1970.
    const std::int64_t secs = ms >= 0 ? ms / 1000 : -((-(ms + 1)) / 1000) - 1;
    const std::time_t t = static_cast<std::time_t>(secs);
    return localtime_r(&t, &out) != nullptr;
}

}  // namespace

// ---- Numbers --------------------------------------------------------------------------------------

QString number(std::int64_t v) { return QString::fromStdString(grouped_text(v)); }

// Bare digits with no grouping, for counts and short captions; number() above groups the digits
// through the engine's grouped_text.
QString plain(std::int64_t v) { return QString::number(static_cast<qlonglong>(v)); }

// Non-finite values such as NaN or infinity are formatted as 0, so the RTP field never shows nan
// or inf.
QString two_decimals(double v) { return QString::fromStdString(fixed_text(std::isfinite(v) ? v : 0.0, 2)); }

QString close_button() { return Windows::tr("Close"); }

// ---- The main window ------------------------------------------------------------------------------

QString window_title() { return MainWindow::tr("Quorvin's Marlstone Table Tennis Slot"); }
QString welcome() { return MainWindow::tr("WELCOME TO QUORVIN'S MARLSTONE TABLE TENNIS SLOT! 1024 WAYS TO WIN."); }
QString header() { return MainWindow::tr("🏓 MARLSTONE SLOTS 🏓"); }

std::array<QString, 5> stat_box_titles() {
    return {MainWindow::tr("CREDITS"), MainWindow::tr("STAKE / BET"), MainWindow::tr("TOTAL WIN"),
            MainWindow::tr("BONUS BANK"), MainWindow::tr("GAME STATE")};
}

QString simulate_button() { return MainWindow::tr("SIMULATE 📊"); }
QString reset_button() { return MainWindow::tr("RESET ↺"); }
QString reset_all_button() { return MainWindow::tr("RESET ALL ⚠️"); }
QString paytable_button() { return MainWindow::tr("PAY TABLE 📖"); }
QString topup_button() { return MainWindow::tr("TOP UP ➕"); }
QString buy_bonus_button() { return MainWindow::tr("BUY BONUS"); }

// Level 0 or below reads OFF; a level past the top shows the top, SOUND_LEVELS - 1, so with
// SOUND_LEVELS of 4 a level of 9 shows VOL: 3.
QString sound_button(int level) {
    if (level <= 0) return MainWindow::tr("VOL: OFF");
    return MainWindow::tr("VOL: %1").arg(plain(std::min(level, MachineSettings::SOUND_LEVELS - 1)));
}

// Clamps first, so a negative theme reads LOW; 1 is MED and every theme from 2 up falls to the
// default HIGH.
QString bright_button(int theme) {
    switch (std::clamp(theme, 0, MachineSettings::THEME_COUNT - 1)) {
        case 0: return MainWindow::tr("BRIGHT: LOW");
        case 1: return MainWindow::tr("BRIGHT: MED");
        default: return MainWindow::tr("BRIGHT: HIGH");
    }
}

QString mode_button(int mode) { return MainWindow::tr("MODE: %1").arg(mode_name(mode)); }

// Clamps the index so no value reads outside SPEED_OPTIONS; the option itself, not the index, is
// shown.
QString speed_button(int speed_index) {
    const int i = std::clamp(speed_index, 0, MachineSettings::SPEED_STEPS - 1);
    return MainWindow::tr("SPEED: %1x").arg(plain(SPEED_OPTIONS[static_cast<std::size_t>(i)]));
}

// Same clamp as speed_button; the literal percent sign after %1 stays, since arg() only fills
// numbered markers.
QString rtp_display(int rtp_index) {
    const int i = std::clamp(rtp_index, 0, MachineSettings::RTP_STEPS - 1);
    return MainWindow::tr("RTP: %1%").arg(plain(RTP_OPTIONS[static_cast<std::size_t>(i)]));
}

QString bet_value(std::int64_t bet) { return MainWindow::tr("%1 CR").arg(plain(bet)); }

// An autoplay count takes priority over the role, so during autoplay the spin button reads as its
// stop button; otherwise skip and free spin have their own texts and spin falls through to the
// stake caption.
QString spin_caption(const SpinButton& spin) {
    if (spin.autoplay_left) return autoplay_button(*spin.autoplay_left);
    switch (spin.role) {
        case SpinRole::skip: return MainWindow::tr("SKIP / CLAIM ⏩");
        case SpinRole::free_spin: return MainWindow::tr("FREE SPIN (%1)").arg(plain(spin.count));
        case SpinRole::spin: break;
    }
    return MainWindow::tr("SPIN (%1 CR)").arg(plain(spin.count));
}

// locked shows a bare count, while need and offer show credit amounts grouped by number(); offer
// falls through to the final return.
QString buy_caption(const BuyButton& buy) {
    switch (buy.role) {
        case BuyRole::locked: return MainWindow::tr("LOCKED (%1)").arg(plain(buy.count));
        case BuyRole::need: return MainWindow::tr("NEED %1 CR").arg(number(buy.count));
        case BuyRole::offer: break;
    }
    return MainWindow::tr("BUY BONUS\n(%1 CR)").arg(number(buy.count));
}

QString game_state(const GameStateBox& box) {
    // Only the free_games role shows a count; any other role reads as base game.
    if (box.role == GameStateRole::free_games) return MainWindow::tr("FREE (%1)").arg(plain(box.free_games));
    return MainWindow::tr("BASE GAME");
}

QString audit_line(const AuditLine& a) {
    // All five values are filled in one arg() call, so a value that happens to contain %n is not
    // read again as a marker.
    return MainWindow::tr("1024 WAYS • %1 MODE (%2% TARGET) [IN: %3 | OUT: %4 | RTP: %5%]")
        .arg(mode_name(a.mode), plain(a.target_rtp), number(a.money_in), number(a.money_out), two_decimals(a.actual_rtp));
}

// The wild part appears only for a multiplier above 1: length 4, 6 ways, wild 2, pay 48 gives the
// [Wild 2x] form, while wild 1 gives the shorter one. Live line wins and history lines both use
// this.
QString win_line(Symbol symbol, int length, std::int64_t ways, std::int64_t wild_mult, std::int64_t pay) {
    if (wild_mult > 1)
        return Status::tr("%1 (%2-in-a-row) × %3 Ways [Wild %4x] = %5 CR")
            .arg(symbol_name(symbol), plain(length), plain(ways), plain(wild_mult), plain(pay));
    return Status::tr("%1 (%2-in-a-row) × %3 Ways = %4 CR").arg(symbol_name(symbol), plain(length), plain(ways), plain(pay));
}

QString status(const StatusMessage& message) {
    // Each alternative of StatusMessage needs a lambda here; lambdas with two return statements
    // return QString from both, so their deduced return type agrees.
    return std::visit(
        overloaded{
            [](const msg::OutOfCredits&) { return Status::tr("OUT OF CREDITS! PRESS 'TOP UP' TO REFILL."); },
            [](const msg::BonusTriggered& m) {
                return Status::tr("🏆 %1 GOLD BALLS HIT! BONUS TRIGGERED! (+%2 SCATTER PAY)")
                    .arg(plain(m.scatters), plain(m.scatter_pay));
            },
            [](const msg::BigHit& m) {
                return Status::tr("🌟 20x+ BIG HIT! %1 CR (%2x STAKE) BANKED!").arg(plain(m.win), plain(m.stake_multiple));
            },
            [](const msg::FreeSpinWin& m) {
                // A zero or negative free spin win reads as no win rather than +0.
                if (m.win <= 0) return Status::tr("FREE SPIN: NO WIN.");
                return Status::tr("FREE SPIN WIN: +%1 CR (BANKED)").arg(plain(m.win));
            },
            [](const msg::MassiveWin& m) {
                // During autoplay the hint says a first click stops autoplay and a second claims,
                // so it differs from the manual hint.
                if (m.autoplay) return Status::tr("🌟 MASSIVE WIN! %1 CREDITS! (CLICK: STOP AUTOPLAY · AGAIN: CLAIM)").arg(plain(m.win));
                return Status::tr("🌟 MASSIVE WIN! %1 CREDITS! (CLICK ANYWHERE OR 'SPIN' TO CLAIM)").arg(plain(m.win));
            },
            [](const msg::Win& m) {
                if (m.win <= 0) return Status::tr("NO WIN. SERVE AGAIN!");
                return Status::tr("WIN: %1 CREDITS!").arg(plain(m.win));
            },
            [](const msg::Retrigger& m) {
                return Status::tr("🔔 RETRIGGER! %1 GOLD BALLS: +%2 FREE GAMES & +%3 CR SCATTER PAY!")
                    .arg(plain(m.scatters), plain(m.free_games), plain(m.scatter_pay));
            },
            [](const msg::LineWin& m) {
                return Status::tr("LINE WIN: %1")
                    .arg(win_line(m.line.symbol, m.line.length, m.line.ways, m.line.wild_mult, m.line.pay));
            },
            [](const msg::CannotBuyBonus& m) {
                return Status::tr("INSUFFICIENT CREDITS TO BUY BONUS! NEED %1 CR.").arg(number(m.price));
            },
            [](const msg::BonusBought& m) {
                return Status::tr("BONUS PURCHASED FOR %1 CR! PREPARING FREE SPINS...").arg(number(m.price));
            },
            [](const msg::BonusStarted& m) {
                return Status::tr("CHAMPIONSHIP BONUS ACTIVE! %1 FREE SPINS REMAINING.").arg(plain(m.free_games));
            },
            [](const msg::BonusPayout& m) {
                return Status::tr("ROLLING OVER %1 BONUS CREDITS! (CLICK TO SKIP)").arg(plain(m.total));
            },
            [](const msg::ModeSet& m) {
                return Status::tr("MACHINE MODE SET TO %1. BUY BONUS RESET TO 80 SPINS.").arg(mode_name(m.mode));
            },
            [](const msg::RtpStepped& m) {
                if (m.up) return Status::tr("RTP STEPPED UP TO %1%. BUY BONUS RESET TO 80 SPINS.").arg(plain(m.rtp));
                return Status::tr("RTP STEPPED DOWN TO %1%. BUY BONUS RESET TO 80 SPINS.").arg(plain(m.rtp));
            },
            [](const msg::BetStepped& m) {
                if (m.up) return Status::tr("WAGER INCREASED TO %1 CR. BUY BONUS RESET TO 80 SPINS.").arg(plain(m.bet));
                return Status::tr("WAGER DECREASED TO %1 CR. BUY BONUS RESET TO 80 SPINS.").arg(plain(m.bet));
            },
            [](const msg::ToppedUp& m) { return Status::tr("REFILLED! +%1 CREDITS BANKED.").arg(plain(m.balance)); },
            [](const msg::ComboReset& m) {
                return Status::tr("STATS FOR %1 @ %2% RTP RESET TO ZERO.").arg(mode_name(m.mode), plain(m.rtp));
            },
            [](const msg::AllReset&) { return Status::tr("ALL AUDIT TRACKING ACROSS ALL MODES AND RTPS RESET TO ZERO."); },
            [](const msg::AutoplayStopped& m) {
                // Reuses the autoplay stop text, adding the claim hint only when claim_hint is
                // set.
                if (m.claim_hint) return Autoplay::tr("%1 · CLICK OR 'SPIN' TO CLAIM").arg(autoplay_stop(m.stop));
                return autoplay_stop(m.stop);
            },
            [](const msg::Resuming& m) {
                // summary breaks out of the switch and takes the final return, an amount to
                // collect; spin needs no number at all.
                switch (m.kind) {
                    case ResumeRecord::Kind::spin: return Status::tr("RESUMING INTERRUPTED SPIN: SETTLING ITS RESULT.");
                    case ResumeRecord::Kind::win:
                        if (m.bonus) return Status::tr("RESUMING INTERRUPTED BONUS PAYOUT: +%1 CREDITS.").arg(number(m.amount));
                        return Status::tr("RESUMING INTERRUPTED WIN: +%1 CREDITS.").arg(number(m.amount));
                    case ResumeRecord::Kind::trigger:
                        return Status::tr("RESUMING INTERRUPTED BONUS: %1 FREE GAMES AWARDED.").arg(plain(m.free_games));
                    case ResumeRecord::Kind::free_games:
                        return Status::tr("RESUMING INTERRUPTED BONUS: %1 FREE GAMES LEFT").arg(plain(m.free_games));
                    case ResumeRecord::Kind::summary: break;
                }
                return Status::tr("RESUMING INTERRUPTED BONUS: %1 CREDITS TO COLLECT.").arg(number(m.amount));
            },
            [](const msg::HistoryNotice& m) { return QString::fromStdString(m.text); },
        },
        message);
}

QString extras_hint() {
    return Status::tr("RIGHT-CLICK FOR MORE · F1: KEYS · H: HISTORY · A: AUTOPLAY · SPACE: SPIN");
}

// ---- The bonus panels -----------------------------------------------------------------------------

PanelTexts panel(const BonusPanel& p) {
    PanelTexts t;
    // Two layouts: the summary panel when the kind is summary, and for any other kind the trigger
    // panel with scatter pay, awarded games and rules.
    if (p.kind == BonusPanel::Kind::summary) {
        t.title = Panel::tr("🎉 CHAMPIONSHIP COMPLETE! 🎉");
        // The empty QString is a blank spacer line between the heading and the total.
        t.lines = {Panel::tr("ALL FREE SPINS PLAYED!"), QString(), Panel::tr("TOTAL ACCUMULATED WIN:"),
                   Panel::tr("%1 CREDITS").arg(plain(p.total_payout))};
        t.button = Panel::tr("COLLECT BONUS PAYOUT 💰");
        // spoken_name and spoken_button are what a screen reader hears for the panel and its
        // button, written as words instead of the visible decorated texts.
        t.spoken_name = Panel::tr("Championship complete");
        t.spoken_button = Panel::tr("Collect bonus payout");
        return t;
    }
    t.title = Panel::tr("🏆 GRAND SLAM BONUS! 🏆");
    t.lines = {
        Panel::tr("YOU HIT %1 GOLD BONUS BALLS!").arg(plain(p.scatter_count)),
        Panel::tr("SCATTER PAY: %1 CREDITS").arg(plain(p.scatter_pay)),
        Panel::tr("AWARDED: %1 FREE GAMES").arg(plain(p.bonus_spins)),
        QString(),
        Panel::tr("• Mode: %1 (Wild Multipliers: %2)").arg(mode_name(p.mode), qs(wild_desc(std::clamp(p.mode, 0, MODE_COUNT - 1)))),
        Panel::tr("• Free Games run at 0.5x speed without music interference!"),
        Panel::tr("• 5-Second celebratory jingle plays on any hit of 20x bet or more!"),
        Panel::tr("• Max 1 Multiplier Wild per reel on reels 2, 3, 4!"),
        Panel::tr("• 2 Gold Balls in bonus awards +5 Free Games & 40 CR pay!"),
        Panel::tr("• Maximum Jackpot: %1 Credits!").arg(number(p.max_jackpot)),
    };
    t.button = Panel::tr("PRESS TO START FREE SPINS 🏓");
    t.spoken_name = Panel::tr("Grand slam bonus");
    t.spoken_button = Panel::tr("Press to start free spins");
    return t;
}

// ---- Message boxes --------------------------------------------------------------------------------

BoxTexts question(const Question& q) {
    // Any kind other than reset_all is the reset of the single mode and RTP pair given in q.
    if (q.kind == Question::Kind::reset_all)
        return {Boxes::tr("Reset All Stats"), Boxes::tr("Are you sure you want to RESET ALL tracking across all Modes and RTPs to 0?")};
    return {Boxes::tr("Reset Combo Audit"),
            Boxes::tr("Reset Money In / Money Out stats for %1 @ %2% RTP to 0?").arg(mode_name(q.mode), plain(q.rtp))};
}

BoxTexts notice(const Notice& n) {
    // Same visitor pattern as status(); each notice yields a title and a body for a message box.
    return std::visit(
        overloaded{
            [](const notice::NotSaved& m) {
                return BoxTexts{Boxes::tr("Progress Not Saved"),
                                Boxes::tr("Your progress is not being saved.\n\n%1\n\nThe game plays on; what happens from now "
                                          "on is lost when it closes.")
                                    .arg(QString::fromStdString(m.reason))};
            },
            [](const notice::NumbersCapped&) {
                // %1 occurs twice in this text and arg() fills both with the file name; %2 is the
                // int64 maximum, the cap the text speaks of.
                return BoxTexts{Boxes::tr("Stats File"),
                                Boxes::tr("Some numbers in %1 are beyond what the game can hold and are read as the nearest "
                                          "it can hold (%2 at most). The file as it was is kept as %1.bak before the game "
                                          "first changes it.")
                                    .arg(QString::fromUtf8(INI_FILE), number(std::numeric_limits<std::int64_t>::max()))};
            },
            [](const notice::ResumeRefused& m) {
                // The text from settled() tells what was done instead of resuming and lands
                // between the two paragraphs.
                return BoxTexts{Boxes::tr("Interrupted Game"),
                                Boxes::tr("An interrupted game was found in %1, but its record is damaged or does not match "
                                          "the balance, so it was not resumed.\n\n%2\n\nThe game starts idle. The file as it "
                                          "was is kept as %1.bak.")
                                    .arg(QString::fromStdString(m.file_name), settled(m.settled))};
            },
            [](const notice::NothingToCopy&) {
                return BoxTexts{Boxes::tr("Clipboard"), Boxes::tr("No simulation results to copy!")};
            },
            [](const notice::ResultsCopied&) {
                return BoxTexts{Boxes::tr("Copied"), Boxes::tr("Simulation results copied to clipboard!")};
            },
        },
        n);
}

QString settled(const Settled& s) {
    // Formats the amount once; each kind then picks a text by whether the amount is zero and, for
    // refunds, whether the game was a bought bonus. nothing_read breaks to the final return.
    const QString amount = number(s.amount);
    switch (s.kind) {
        case Settled::Kind::nothing_read: break;
        case Settled::Kind::spin_called_off:
            // A zero amount means nothing was returned, so no credit figure is shown.
            if (s.amount == 0) return Boxes::tr("Its spin was called off.");
            if (s.bought) return Boxes::tr("Its bought bonus was called off and the price of %1 credits returned.").arg(amount);
            return Boxes::tr("Its spin was called off and the stake of %1 credits returned.").arg(amount);
        case Settled::Kind::bonus_called_off:
            if (s.amount == 0) return Boxes::tr("Its bonus was called off and the bonus bank cleared.");
            if (s.bought)
                return Boxes::tr("Its bonus was called off: the price of %1 credits was returned and the bonus bank cleared.")
                    .arg(amount);
            return Boxes::tr("Its bonus was called off: the stake of %1 credits was returned and the bonus bank cleared.")
                .arg(amount);
        case Settled::Kind::payout_paid:
            // A zero payout is reported as unreadable rather than as a paid 0.
            if (s.amount == 0) return Boxes::tr("Its payout could not be read, so nothing was paid.");
            if (s.bonus) return Boxes::tr("Its bonus payout of %1 credits was paid into the balance.").arg(amount);
            return Boxes::tr("Its win of %1 credits was paid into the balance.").arg(amount);
    }
    return Boxes::tr("Nothing in it could be read, so nothing was settled.");
}

// ---- Autoplay -------------------------------------------------------------------------------------

QString autoplay_stop(const AutoplayStop& stop) {
    // invalid_settings breaks to the final return, since autoplay never began.
    switch (stop.reason) {
        // For spins_done, value is the count of spins played; the limit cases show the reached
        // value beside the set limit.
        case AutoplayStopReason::spins_done: return Autoplay::tr("AUTOPLAY DONE: %1 SPINS PLAYED").arg(number(stop.value));
        case AutoplayStopReason::player: return Autoplay::tr("AUTOPLAY STOPPED");
        case AutoplayStopReason::bonus: return Autoplay::tr("AUTOPLAY STOPPED: BONUS TRIGGERED");
        case AutoplayStopReason::trigger_panel: return Autoplay::tr("AUTOPLAY STOPPED: START YOUR FREE SPINS");
        case AutoplayStopReason::win_reached:
            return Autoplay::tr("AUTOPLAY STOPPED: WIN %1 CR (LIMIT %2)").arg(number(stop.value), number(stop.limit));
        case AutoplayStopReason::balance_below:
            return Autoplay::tr("AUTOPLAY STOPPED: BALANCE %1 CR (LIMIT %2)").arg(number(stop.value), number(stop.limit));
        case AutoplayStopReason::loss_reached:
            return Autoplay::tr("AUTOPLAY STOPPED: LOSS %1 CR (LIMIT %2)").arg(number(stop.value), number(stop.limit));
        case AutoplayStopReason::cannot_cover_bet:
            return Autoplay::tr("AUTOPLAY STOPPED: NOT ENOUGH CREDITS FOR %1 CR").arg(number(stop.value));
        case AutoplayStopReason::invalid_settings: break;
    }
    return Autoplay::tr("AUTOPLAY NOT STARTED");
}

// Negative counts are shown as 0.
QString autoplay_button(int remaining_spins) { return Autoplay::tr("STOP (%1)").arg(plain(std::max(remaining_spins, 0))); }

AutoplayDialogTexts autoplay_dialog() {
    // Brace initialization fills AutoplayDialogTexts by position, so these strings must stay in
    // the order the struct declares its fields.
    return {Autoplay::tr("Autoplay - Quorvin's Slot"),
            Autoplay::tr("▶ AUTOPLAY"),
            Autoplay::tr("NUMBER OF SPINS"),
            Autoplay::tr("STOP AUTOPLAY"),
            Autoplay::tr("ON ANY BONUS"),
            Autoplay::tr("WHEN ONE WIN REACHES"),
            Autoplay::tr("WHEN THE BALANCE FALLS BELOW"),
            Autoplay::tr("WHEN THE LOSS REACHES"),
            Autoplay::tr("CR"),
            Autoplay::tr("ANY CLICK OR KEY STOPS AUTOPLAY. IT ALSO STOPS AT THE BONUS PANEL."),
            Autoplay::tr("CANCEL"),
            Autoplay::tr("START")};
}

// The visible choice is a bare number; the spoken form adds the word spins for a screen reader.
QString spins_choice(int spins) { return plain(spins); }
QString spins_choice_spoken(int spins) { return Autoplay::tr("%1 spins").arg(plain(spins)); }
// Lowers the visible condition caption, for instance WHEN THE LOSS REACHES, and appends the unit
// so it is heard as one phrase.
QString amount_spoken(const QString& condition) { return Autoplay::tr("%1, credits").arg(condition.toLower()); }

// ---- The right-click menu and the keys window -----------------------------------------------------

MenuTexts menu() {
    // Filled by position like the dialog texts: three menu entries, then the spin and bet actions,
    // then pressing and marking controls.
    return {Keys::tr("Game history…"), Keys::tr("Autoplay…"),   Keys::tr("Keys…"),
            Keys::tr("Spin"),          Keys::tr("Bet up"),      Keys::tr("Bet down"),
            Keys::tr("Press"),         Keys::tr("Mark next"),   Keys::tr("Mark previous")};
}

KeysHelp keys_help() {
    // Designated initializers name each field, so they must follow the declaration order of
    // KeysHelp; pairs such as tab hold a key name and what it does.
    return {
        .spin_what = Keys::tr("Spin; at a bonus panel, its button. With a control marked: press it"),
        .press_what = Keys::tr("Press the marked control (without one, as Space)"),
        .arrows = Keys::tr("Arrow keys"),
        .marks_what = Keys::tr("Mark the next or previous control"),
        .bets = Keys::tr("+ and −"),
        .bets_what = Keys::tr("Bet up and down"),
        .history_what = Keys::tr("Game history"),
        .autoplay_what = Keys::tr("Autoplay"),
        .keys_what = Keys::tr("These keys"),
        .tab = {Keys::tr("Tab, Shift+Tab"), Keys::tr("Mark the next or previous control (a gold ring)")},
        .menu = {Keys::tr("Menu, Shift+F10"), Keys::tr("The menu of extras (as a right click)")},
        .escape = {Keys::tr("Escape, Ctrl+W"), Keys::tr("Close a window of the game")},
        .any_key = {Keys::tr("Any key or click"), Keys::tr("Stops autoplay, and does nothing else")},
    };
}

KeysWindowTexts keys_window() {
    // Filled by position: window title, heading, two column headings, the table's spoken name and
    // the hint under it.
    return {Keys::tr("Keys - Quorvin's Slot"), Keys::tr("KEYS"), Keys::tr("KEY"), Keys::tr("WHAT IT DOES"),
            Keys::tr("Keys of the game"),
            Keys::tr("The gold ring appears when you use Tab or the arrow keys; a click hides it.")};
}

// ---- What a screen reader hears -------------------------------------------------------------------

QString spoken_cell(std::optional<Symbol> symbol, int multiplier) {
    // No symbol means an empty cell; only a wild with a multiplier above 1 adds it, so a wild with
    // 3 reads as its name followed by 3x.
    if (!symbol) return Spoken::tr("empty");
    if (*symbol == Symbol::WILD && multiplier > 1) return Spoken::tr("%1 %2x").arg(symbol_name(*symbol), plain(multiplier));
    return symbol_name(*symbol);
}

QString spoken_table(int rows, int reels) { return Spoken::tr("%1 rows by %2 reels").arg(plain(rows), plain(reels)); }
// Columns and rows are zero-based in the code but spoken one-based: col 0 is Reel 1.
QString spoken_reel(int col) { return Spoken::tr("Reel %1").arg(plain(col + 1)); }
QString spoken_row(int row) { return Spoken::tr("Row %1").arg(plain(row + 1)); }
QString spoken_place(int col, int row, bool highlighted) {
    if (highlighted) return Spoken::tr("Reel %1, row %2, highlighted").arg(plain(col + 1), plain(row + 1));
    return Spoken::tr("Reel %1, row %2").arg(plain(col + 1), plain(row + 1));
}

SpokenDashboard spoken_top_row(const MachineSettings& settings) {
    SpokenDashboard s;
    // Sound 0 is spoken as off; any other level is spoken as stored.
    s.sound = settings.sound() == 0 ? Spoken::tr("Sound off") : Spoken::tr("Sound level %1").arg(plain(settings.sound()));
    // As in bright_button, 0 and 1 have their own words and any other theme is high.
    switch (settings.theme()) {
        case 0: s.bright = Spoken::tr("Brightness low"); break;
        case 1: s.bright = Spoken::tr("Brightness medium"); break;
        default: s.bright = Spoken::tr("Brightness high"); break;
    }
    s.mode = Spoken::tr("Mode %1").arg(mode_name(settings.mode()).toLower());
    s.speed = Spoken::tr("Speed %1x").arg(plain(SPEED_OPTIONS[static_cast<std::size_t>(settings.speed())]));
    s.rtp = Spoken::tr("Target RTP %1%").arg(number(settings.rtp()));
    return s;
}

SpokenDashboard spoken_dashboard(const Dashboard& d) {
    // Starts from the top-row texts and adds balances, game state, spin and buy-bonus texts; the
    // spin text keeps the priority of spin_caption: autoplay, then skip, free spin and paid spin.
    SpokenDashboard s = spoken_top_row(d.top_row);
    s.credits = Spoken::tr("Balance %1 credits").arg(number(d.credits));
    s.bet = Spoken::tr("Bet %1 credits").arg(number(d.bet));
    s.win = Spoken::tr("Total win %1 credits").arg(number(d.win));
    s.bonus = Spoken::tr("Bonus bank %1 credits").arg(number(d.bonus_bank));
    s.game_state = d.game_state.role == GameStateRole::free_games
                       ? Spoken::tr("Game state: free games, %1 left").arg(number(d.game_state.free_games))
                       : Spoken::tr("Game state: base game");
    if (d.spin.autoplay_left) {
        const int n = *d.spin.autoplay_left;
        // tr() here has no plural form, so singular and plural are separate strings chosen on n ==
        // 1: 1 gives spin left, 2 gives spins left.
        s.spin = n == 1 ? Spoken::tr("Stop autoplay, %1 spin left").arg(number(n))
                        : Spoken::tr("Stop autoplay, %1 spins left").arg(number(n));
    } else if (d.spin.role == SpinRole::skip) {
        s.spin = Spoken::tr("Skip the count-up");
    } else if (d.spin.role == SpinRole::free_spin) {
        s.spin = Spoken::tr("Free spin, %1 left").arg(number(d.spin.count));
    } else {
        s.spin = Spoken::tr("Spin for %1 credits").arg(number(d.spin.count));
    }
    // locked counts spins still to play, with its own singular and plural texts; need and offer
    // count credits.
    switch (d.buy_bonus.role) {
        case BuyRole::locked:
            s.buy_bonus = d.buy_bonus.count == 1 ? Spoken::tr("Buy bonus: locked for %1 more spin").arg(number(d.buy_bonus.count))
                                                 : Spoken::tr("Buy bonus: locked for %1 more spins").arg(number(d.buy_bonus.count));
            break;
        case BuyRole::need: s.buy_bonus = Spoken::tr("Buy bonus: needs %1 credits").arg(number(d.buy_bonus.count)); break;
        case BuyRole::offer: s.buy_bonus = Spoken::tr("Buy bonus for %1 credits").arg(number(d.buy_bonus.count)); break;
    }
    return s;
}

SpokenControls spoken_controls() {
    SpokenControls c;
    c.header = Spoken::tr("Marlstone Slots");
    c.rtp_down = Spoken::tr("RTP down");
    c.rtp_up = Spoken::tr("RTP up");
    c.simulate = Spoken::tr("Simulate");
    c.simulate_what = Spoken::tr("Opens the RTP simulator window");
    c.reset = Spoken::tr("Reset audit");
    c.reset_what = Spoken::tr("Sets money in and out of the current mode and RTP to zero");
    c.reset_all = Spoken::tr("Reset all audits");
    c.reset_all_what = Spoken::tr("Sets money in and out of every mode and RTP to zero");
    c.bet_down = Spoken::tr("Bet down");
    c.bet_up = Spoken::tr("Bet up");
    c.paytable = Spoken::tr("Pay table");
    c.paytable_what = Spoken::tr("Opens the pay table and the rules");
    c.topup = Spoken::tr("Top up");
    // Quotes TOP_UP_BALANCE, so the spoken help follows that constant.
    c.topup_what = Spoken::tr("Sets the balance to %1 credits when it is below the bet").arg(number(TOP_UP_BALANCE));
    c.box_title = Spoken::tr("Title");
    c.sound_what = Spoken::tr("Press for the next sound level");
    c.bright_what = Spoken::tr("Press for the next brightness");
    c.mode_what = Spoken::tr("Press for the next volatility mode");
    c.speed_what = Spoken::tr("Press for the next speed");
    c.reels = Spoken::tr("Reels");
    return c;
}

// ---- The history window ---------------------------------------------------------------------------

QString history_title() { return History::tr("Game History - Quorvin's Slot"); }

QString history_time(std::int64_t ended_ms, std::int64_t now_ms) {
    std::tm at{}, now{};
    // Returns ? when the end time cannot be converted; if now cannot be converted, the game counts
    // as not today and gets a full date.
    if (!local_time(ended_ms, at)) return QStringLiteral("?");
    // Today means same local year and day of year, so a game at 23:59 seen at 00:01 shows a full
    // date.
    const bool today = local_time(now_ms, now) && now.tm_year == at.tm_year && now.tm_yday == at.tm_yday;
    // Older games show year-month-day with minutes; today's show the clock with seconds. The year
    // is tm_year + 1900 padded to four digits.
    if (!today)
        return History::tr("%1-%2-%3 %4:%5")
            .arg(QStringLiteral("%1").arg(at.tm_year + 1900LL, 4, 10, QLatin1Char('0')), two_digits(at.tm_mon + 1),
                 two_digits(at.tm_mday), two_digits(at.tm_hour), two_digits(at.tm_min));
    return History::tr("%1:%2:%3").arg(two_digits(at.tm_hour), two_digits(at.tm_min), two_digits(at.tm_sec));
}

QString played_time(std::int64_t ms) {
    // Negative durations show as 0:00:00; hours are not wrapped at 24, so 90061000 ms gives
    // 25:01:01.
    const std::int64_t secs = ms > 0 ? ms / 1000 : 0;
    return History::tr("%1:%2:%3").arg(plain(secs / 3600), two_digits(secs / 60 % 60), two_digits(secs % 60));
}

QString session_line(const SessionTotals& s, std::int64_t now_ms) {
    // A clock behind the session start gives 0 elapsed rather than a negative time.
    const std::int64_t elapsed = now_ms > s.started_ms ? now_ms - s.started_ms : 0;
    const std::int64_t net = s.net();
    // Only a positive net gets an explicit +; zero and negative nets are shown as number() formats
    // them.
    const QString net_text = net > 0 ? History::tr("+%1").arg(number(net)) : number(net);
    return History::tr("SESSION %1   GAMES %2   IN %3   OUT %4   NET %5")
        .arg(played_time(elapsed), number(s.games), number(s.money_in), number(s.money_out), net_text);
}

QString game_kind(GameKind kind) {
    // paid_spin breaks to the final return, SPIN.
    switch (kind) {
        case GameKind::bonus: return History::tr("BONUS");
        case GameKind::bought_bonus: return History::tr("BOUGHT");
        case GameKind::paid_spin: break;
    }
    return History::tr("SPIN");
}

std::array<QString, HISTORY_COLUMNS> history_headings() {
    return {History::tr("TIME"), History::tr("GAME"), History::tr("MODE"),   History::tr("RTP"),
            History::tr("BET"),  History::tr("WIN"),  History::tr("BALANCE")};
}

std::array<QString, HISTORY_COLUMNS> history_row(const GameRecord& g, std::int64_t now_ms) {
    // The price, when it is known; one paid in an earlier run is not this session's.
    const QString bet = g.kind != GameKind::bought_bonus ? number(g.bet)
                        : g.price > 0                    ? History::tr("%1 BUY").arg(number(g.price))
                                                         : History::tr("BUY");
    // The cells come in the order of history_headings: time, kind, mode, RTP, bet, win and balance
    // after the game.
    return {history_time(g.ended_ms, now_ms),
            game_kind(g.kind),
            QString::fromStdString(g.mode),
            History::tr("%1%").arg(plain(g.rtp_pct)),
            bet,
            number(g.win),
            number(g.balance_after)};
}

namespace {

QString screen_text(const HistoryScreen& s) {
    // The win text, with the free games this screen awarded appended when there were any.
    const QString win = s.win > 0 ? History::tr("WIN %1").arg(number(s.win)) : History::tr("NO WIN");
    if (s.awarded_games > 0) return History::tr("%1  ·  +%2 FREE GAMES").arg(win, number(s.awarded_games));
    return win;
}

}  // namespace

QStringList screen_choices(const GameRecord& g) {
    // Entry 0 is the game's own grid labelled by its kind; entry i + 1 is free game i, numbered
    // one-based, so a bonus with 3 free games gives 4 entries ending in FREE GAME 3 OF 3.
    QStringList out;
    const QString own = g.kind == GameKind::paid_spin      ? History::tr("PAID SPIN")
                        : g.kind == GameKind::bought_bonus ? History::tr("BOUGHT TRIGGER")
                                                           : History::tr("TRIGGERING SPIN");
    out << History::tr("%1  ·  %2").arg(own, screen_text(g.grid));
    const auto total = static_cast<std::int64_t>(g.free_games.size());
    for (std::size_t i = 0; i < g.free_games.size(); ++i)
        out << History::tr("FREE GAME %1 OF %2  ·  %3")
                   .arg(plain(static_cast<std::int64_t>(i + 1)), plain(total), screen_text(g.free_games[i]));
    return out;
}

QStringList win_lines(const HistoryScreen& s) {
    QStringList out;
    for (const HistoryWinLine& l : s.lines) out << win_line(l.symbol, l.length, l.ways, l.mult, l.pay);
    // The gold ball count is recounted from the grid, each true comparison adding 1, and only for
    // a screen that awarded games.
    if (s.awarded_games > 0) {
        int balls = 0;
        for (const auto& row : s.grid)
            for (Symbol sym : row) balls += sym == Symbol::GOLD_BALL;
        out << History::tr("%1 GOLD BALLS: +%2 FREE GAMES & +%3 CR SCATTER PAY")
                   .arg(plain(balls), number(s.awarded_games), number(s.scatter_pay));
    }
    return out;
}

QString game_title(const GameRecord& g) {
    QString title;
    // A paid spin returns at once with no game count; the two bonus kinds go on to add it.
    switch (g.kind) {
        case GameKind::paid_spin: return History::tr("PAID SPIN");
        case GameKind::bonus: title = History::tr("BONUS"); break;
        case GameKind::bought_bonus: title = History::tr("BOUGHT BONUS  ·  PRICE %1").arg(number(g.price)); break;
    }
    const auto n = static_cast<std::int64_t>(g.free_games.size());
    // Singular and plural are separate strings chosen on n == 1.
    const QString games = n == 1 ? History::tr("%1 FREE GAME").arg(plain(n)) : History::tr("%1 FREE GAMES").arg(plain(n));
    return History::tr("%1  ·  %2").arg(title, games);
}

QString game_summary(const GameRecord& g, std::int64_t now_ms) {
    // Uses the same time rule as the history row: a full date unless the game ended today.
    return History::tr("%1 %2%   BET %3   WIN %4   BALANCE %5   %6")
        .arg(QString::fromStdString(g.mode), plain(g.rtp_pct), number(g.bet), number(g.win), number(g.balance_after),
             history_time(g.ended_ms, now_ms));
}

QString no_games(bool history_off) {
    // With the history off the games are not gone, only out of reach.
    return history_off ? History::tr("NO GAMES TO SHOW") : History::tr("NO GAMES YET");
}

QString balance_chart(const std::vector<std::int64_t>& b) {
    // The first balance is the start and each later one follows a game, so n balances cover n - 1
    // games: {100, 90, 130} gives 2 games, from 100 to 130, lowest 90, highest 130. Fewer than two
    // entries means no game yet.
    if (b.size() < 2) return History::tr("No games yet");
    // minmax_element finds both extremes in one pass and returns iterators, dereferenced below.
    const auto [lo, hi] = std::minmax_element(b.begin(), b.end());
    const auto games = static_cast<std::int64_t>(b.size() - 1);
    const QString over = games == 1 ? History::tr("Balance over %1 game").arg(number(games))
                                    : History::tr("Balance over %1 games").arg(number(games));
    return History::tr("%1: from %2 to %3 credits, lowest %4, highest %5")
        .arg(over, number(b.front()), number(b.back()), number(*lo), number(*hi));
}

QString balance_chart_caption() { return History::tr("BALANCE THIS SESSION"); }
QString balance_chart_empty() { return History::tr("BALANCE OVER THE SESSION: NO GAMES YET"); }
QString balance_chart_name() { return History::tr("Balance over the session"); }

HistoryNames history_names() {
    return {History::tr("Games, newest first"), History::tr("Grid of the game"), History::tr("Wins of the grid"),
            History::tr("Grids of the game")};
}

}  // namespace slot::texts
