// Test doubles of the platform seams: scripted grid draws and recording dialogs, clipboard, browser.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "play/platform.h"

namespace slot::testing {

// Hands out the outcomes and symbols it was given, in order. When a queue runs dry it falls back:
// outcomes come from the machine's own draw, symbols cycle through REGULAR_SYMBOLS.
class ScriptedGridSource final : public GridSource {
public:
    void push_outcome(Outcome o) { outcomes_.push_back(std::move(o)); }
    void push_grid(const Grid& g);  // with every multiplier 1
    void push_symbols(const std::vector<Symbol>& syms) { symbols_.insert(symbols_.end(), syms.begin(), syms.end()); }

    Outcome draw_outcome(const ReelPools& pools, bool is_bonus, int vol_idx, int rtp_pct) override;
    Symbol draw_regular_symbol() override;

    struct DrawCall {
        bool is_bonus;
        int vol_idx;
        int rtp_pct;
    };
    std::vector<DrawCall> draw_calls;  // every draw_outcome, in order
    int symbol_draws = 0;

private:
    std::deque<Outcome> outcomes_;
    std::deque<Symbol> symbols_;
    int cycle_ = 0;
};

// Answers the yes/no questions from a queue (no when it is empty) and records every box shown.
class RecordingDialogs final : public Dialogs {
public:
    struct Box {
        bool question;
        std::string title;
        std::string text;
    };
    std::deque<bool> answers;
    std::vector<Box> shown;

    bool ask_yes_no(const std::string& title, const std::string& question) override;
    void show_info(const std::string& title, const std::string& text) override;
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

}  // namespace slot::testing
