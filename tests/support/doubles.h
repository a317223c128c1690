// Test doubles of the platform seams: scripted grid draws and recording dialogs, clipboard, browser,
// sound cues; with the virtual clock, all a test needs to run the play without a window.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/random.h"
#include "play/platform.h"
#include "tests/support/virtual_clock.h"

namespace slot::testing {

// Hands out the outcomes and symbols it was given, in order. When a queue runs dry it falls back:
// outcomes come from the machine's own draw, symbols cycle through REGULAR_SYMBOLS.
class ScriptedGridSource final : public GridSource {
public:
    void push_outcome(Outcome o) { outcomes_.push_back(std::move(o)); }
    void push_grid(const Grid& g);  // with every multiplier 1
    void push_symbols(const std::vector<Symbol>& syms) { symbols_.insert(symbols_.end(), syms.begin(), syms.end()); }

    Outcome draw_outcome(const ReelPools& pools, bool is_bonus, Combo combo) override;
    Symbol draw_regular_symbol() override;

    struct DrawCall {
        bool is_bonus;
        int vol_idx;
        int rtp_pct;
        ReelPools pools;  // what the machine drew from
    };
    std::vector<DrawCall> draw_calls;  // every draw_outcome, in order
    int symbol_draws = 0;

private:
    std::deque<Outcome> outcomes_;
    std::deque<Symbol> symbols_;
    int cycle_ = 0;
    // Draws past the end of the script come from a fixed seed, so no test depends on luck.
    Rng rng_{0x5107'7E57ULL};
};

// Answers the yes/no questions from a queue (no when it is empty) and records every box shown:
// what it means and, in the game's words, its title and text.
class RecordingDialogs final : public Dialogs {
public:
    struct Box {
        bool question;
        std::string title;
        std::string text;
        std::optional<Question> asked;  // a question's meaning
        std::optional<Notice> told;     // a notice's meaning
    };
    std::deque<bool> answers;
    std::vector<Box> shown;

    bool ask_yes_no(const Question& question) override;
    void show_info(const Notice& notice) override;
};

class RecordingClipboard final : public Clipboard {
public:
    std::vector<std::string> texts;
    void set_text(const std::string& text) override { texts.push_back(text); }
};

class RecordingBrowser final : public Browser {
public:
    std::vector<std::string> urls;
    bool succeed = true;
    bool open_url(const std::string& url) override {
        urls.push_back(url);
        return succeed;
    }
};

// Records every sound cue as a short name ("bell_1", "tune_base", "tally_2", "jingle",
// "stop_audio", ...), in order, and plays nothing.
class RecordingSoundCues final : public SoundCues {
public:
    std::vector<std::string> cues;
    std::vector<double> tally_durations;

    void bell_1() override { cues.push_back("bell_1"); }
    void bell_2() override { cues.push_back("bell_2"); }
    void bell_trigger() override { cues.push_back("bell_trigger"); }
    void start_spin_tune(bool is_bonus) override { cues.push_back(is_bonus ? "tune_bonus" : "tune_base"); }
    void stop_spin_tune() override { cues.push_back("stop_tune"); }
    void win_tally(int tier, double duration_ms) override {
        cues.push_back("tally_" + std::to_string(tier));
        tally_durations.push_back(duration_ms);
    }
    void bonus_20x_jingle() override { cues.push_back("jingle"); }
    void stop_audio() override { cues.push_back("stop_audio"); }
    void set_level(int l) override { level = l; }  // a setting, not a cue: not in cues
    int level = -1;

    int count(const std::string& name) const {
        int n = 0;
        for (const auto& c : cues) n += c == name ? 1 : 0;
        return n;
    }
};

}  // namespace slot::testing
