// A view without widgets: records what the play shows, as it means it and in the game's words
// and colours (ui/texts, ui/dashboard_look). `screen` is what the window shows now: the last
// refresh, with the top row of any setting changed since.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "play/play_controller.h"
#include "store/stats_store.h"
#include "tests/support/qstring_compare.h"
#include "ui/dashboard_look.h"
#include "ui/texts.h"

namespace slot::testing {

class RecordingView : public PlayView {
public:
    struct CellDraw {
        int row, col;
        Symbol sym;
        int multiplier;
        bool highlight;
        friend bool operator==(const CellDraw&, const CellDraw&) = default;
    };

    std::vector<Dashboard> dashboards;  // every refresh, as meant
    std::vector<DashboardLook> views;   // the same, as shown
    DashboardLook screen;
    Dashboard shown;                    // the meaning of `screen`
    std::vector<AuditLine> audits;
    std::vector<std::string> subtitles;
    std::vector<StatusMessage> messages;
    std::vector<std::string> statuses;
    std::vector<CellDraw> cells;
    std::vector<int> themes;  // every apply_theme, with its theme
    std::vector<BonusPanel> panels_shown;
    std::vector<texts::PanelTexts> panel_texts;
    int panels_destroyed = 0;
    std::vector<StatsWrite> writes;

    void show_dashboard(const Dashboard& d) override {
        dashboards.push_back(d);
        shown = d;
        screen = dashboard_look(d);
        views.push_back(screen);
    }
    void show_top_row(const MachineSettings& s) override {
        shown.top_row = s;
        screen.top_row = top_row_texts(s);
    }
    void show_subtitle(const AuditLine& a) override {
        audits.push_back(a);
        subtitles.push_back(texts::audit_line(a).toStdString());
    }
    void set_status(const StatusMessage& m) override {
        messages.push_back(m);
        statuses.push_back(texts::status(m).toStdString());
    }
    void render_cell(int row, int col, Symbol sym, int multiplier, bool highlight) override {
        cells.push_back({row, col, sym, multiplier, highlight});
    }
    void apply_theme(int theme) override { themes.push_back(theme); }
    void show_bonus_panel(const BonusPanel& p) override {
        panels_shown.push_back(p);
        panel_texts.push_back(texts::panel(p));
    }
    void destroy_bonus_panel() override { ++panels_destroyed; }
    void on_stats_written(const StatsWrite& w) override { writes.push_back(w); }

    // What the screen model shows for the last cell drawn at (row, col).
    const CellDraw* last_cell(int row, int col) const {
        for (auto it = cells.rbegin(); it != cells.rend(); ++it)
            if (it->row == row && it->col == col) return &*it;
        return nullptr;
    }
};

// The stats file as it is on disk now: the GENERAL values and each combo's money in and out.
struct FileStats {
    std::int64_t balance = -1, bank = -1, lock = -1;
    bool resume = false;  // a record of a game in progress is in the file
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> combos;  // section -> (in, out)
    std::pair<std::int64_t, std::int64_t> combo(const std::string& key) const {
        auto it = combos.find(key);
        return it == combos.end() ? std::pair<std::int64_t, std::int64_t>{-1, -1} : it->second;
    }
};

inline FileStats read_stats_file(const std::filesystem::path& file) {
    FileStats f;
    std::ifstream in(file, std::ios::binary);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        if (section == "resume") {
            f.resume = true;
            continue;
        }
        const std::string key = line.substr(0, eq);
        const std::int64_t v = std::stoll(line.substr(eq + 3));
        if (section == "GENERAL") {
            if (key == "banked_amount") f.balance = v;
            else if (key == "bonus_bank") f.bank = v;
            else if (key == "bonus_spins_count") f.lock = v;
        } else if (key == "money_in") {
            f.combos[section].first = v;
        } else if (key == "money_out") {
            f.combos[section].second = v;
        }
    }
    return f;
}

// A private folder with its own stats file and the store on it.
class StatsDir {
public:
    StatsDir() {
        char tmpl[] = "/tmp/slot_play_test_XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (made == nullptr) std::abort();
        dir_ = made;
        store = std::make_shared<StatsStore>(dir_ / INI_FILE);
    }
    ~StatsDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    StatsDir(const StatsDir&) = delete;
    StatsDir& operator=(const StatsDir&) = delete;

    // Writes the stats file as given, then loads it the way the game starts.
    void load(const std::string& ini_text) {
        std::ofstream(file(), std::ios::binary) << ini_text;
        store->load_or_init_ini();
    }
    void load_fresh() { store->load_or_init_ini(); }
    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path file() const { return dir_ / INI_FILE; }
    FileStats stats() const { return read_stats_file(file()); }
    // A platform whose only member is this store; the rest is filled in by whoever builds.
    Platform platform() const {
        Platform p;
        p.store = store;
        return p;
    }

    std::shared_ptr<StatsStore> store;

private:
    std::filesystem::path dir_;
};

}  // namespace slot::testing
