// A machine without widgets: records what the play shows and keeps a screen model that treats
// "unchanged" rows the way the real window does (the widget keeps what it showed before).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/settings.h"
#include "play/play_controller.h"
#include "store/stats_store.h"

namespace slot::testing {

// Screen state as the window holds it after each refresh; the start values are what shows before
// the first dashboard arrives.
struct ScreenModel {
    std::string credits, bet, win, bonus;
    LabelLook mode{"0", "#40C4FF"};
    ButtonLook buy{"BUY BONUS", "#212121", "#757575"};
    bool buy_enabled = false;
    std::string spin_text = "SPIN (50 CR)";
    std::string spin_bg = "#00E676";
    bool spin_enabled = true;
    bool bet_dec_enabled = true;
    bool bet_inc_enabled = true;
    bool topup_enabled = true;
    std::string topup_bg, topup_fg;

    // Texts and flags are overwritten on every refresh, but the mode look, the buy-bonus look and
    // the bet step enables change only when the view carries them; e.g. a view without mode_look
    // after one that set "1" leaves mode at "1".
    void apply(const DashboardView& v) {
        credits = v.credits_text;
        bet = v.bet_text;
        win = v.win_text;
        bonus = v.bonus_text;
        if (v.mode_look) mode = *v.mode_look;
        if (v.buy_bonus_look) buy = *v.buy_bonus_look;
        buy_enabled = v.buy_bonus_enabled;
        spin_text = v.spin_text;
        spin_bg = v.spin_background;
        spin_enabled = v.spin_enabled;
        if (v.bet_dec_enabled) bet_dec_enabled = *v.bet_dec_enabled;
        if (v.bet_inc_enabled) bet_inc_enabled = *v.bet_inc_enabled;
        topup_enabled = v.topup_enabled;
        topup_bg = v.topup_background;
        topup_fg = v.topup_foreground;
    }
};

// Each overridden output is appended in call order, so tests can check both the sequence and the
// last value.
class FakeMachine : public PlayController {
public:
    using PlayController::PlayController;

    struct CellDraw {
        int row, col;
        Symbol sym;
        int multiplier;
        bool highlight;
        friend bool operator==(const CellDraw&, const CellDraw&) = default;
    };

    // Every dashboard as passed; `screen` holds their merge under the keep-unchanged rule.
    std::vector<DashboardView> views;
    ScreenModel screen;
    std::vector<std::string> subtitles;
    std::vector<std::string> statuses;
    std::vector<CellDraw> cells;
    int themes_applied = 0;

    void show_dashboard(const DashboardView& v) override {
        views.push_back(v);
        screen.apply(v);
    }
    void show_subtitle(const std::string& t) override { subtitles.push_back(t); }
    void set_status(const std::string& t) override { statuses.push_back(t); }
    void render_cell(int row, int col, Symbol sym, int multiplier, bool highlight) override {
        cells.push_back({row, col, sym, multiplier, highlight});
    }
    // Control text and enable calls are not recorded.
    void set_control_text(Control, const std::string&) override {}
    void set_control_enabled(Control, bool) override {}
    void apply_theme() override { ++themes_applied; }
};

// A private working directory with its own stats file, and the settings at their start values.
class StatsDir {
public:
    // The old directory is saved before switching, so the destructor can return to it; mkdtemp
    // rewrites the XXXXXX in tmpl in place, and the test aborts if no directory can be made.
    StatsDir() {
        old_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/slot_play_test_XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (made == nullptr) std::abort();
        dir_ = made;
        // From here the relative INI_FILE resolves inside the private directory.
        std::filesystem::current_path(dir_);
        // The global settings are reset because an earlier test in the same process may have
        // changed them.
        VOLATILITY_INDEX = 0;
        RTP_INDEX = 7;
        SPEED_INDEX = 1;
        SOUND_SETTING = 2;
        BRIGHTNESS_SETTING = 1;
    }
    ~StatsDir() {
        // The old directory is restored before removal, and the error_code overload keeps a failed
        // removal from throwing out of the destructor.
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    StatsDir(const StatsDir&) = delete;
    StatsDir& operator=(const StatsDir&) = delete;

    // Writes the stats file as given, then loads it the way the game starts.
    void load(const std::string& ini_text) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before it is loaded.
        std::ofstream(INI_FILE, std::ios::binary) << ini_text;
        load_or_init_ini();
    }
    void load_fresh() { load_or_init_ini(); }
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

}  // namespace slot::testing
