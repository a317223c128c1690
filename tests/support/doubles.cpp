/*
 * Implements the two scripted doubles. ScriptedGridSource replays queued outcomes and symbols,
 * logs each outcome draw and counts symbol draws; when a queue is empty it falls back to the
 * engine's own draw or to a cycle through REGULAR_SYMBOLS. RecordingDialogs turns each question or
 * notice into the game's title and text, records it, and answers questions from a queue, with "no"
 * once the queue is empty.
 */
#include "tests/support/doubles.h"

#include "ui/texts.h"

#include "engine/reels.h"
#include "engine/symbols.h"

namespace slot::testing {

void ScriptedGridSource::push_grid(const Grid& g) {
    Outcome o;
    o.grid = g;
    for (auto& row : o.wild_mults) row.fill(1);
    outcomes_.push_back(o);
}

Outcome ScriptedGridSource::draw_outcome(const ReelPools& pools, bool is_bonus, Combo combo) {
    // The call is logged before the queue is checked, so fallback draws appear in draw_calls too.
    draw_calls.push_back({is_bonus, combo.mode(), combo.rtp(), pools});
    if (outcomes_.empty()) return generate_grid_outcome(pools, is_bonus, combo, rng_);
    Outcome o = outcomes_.front();
    outcomes_.pop_front();
    return o;
}

Symbol ScriptedGridSource::draw_regular_symbol() {
    ++symbol_draws;
    // The k-th fallback draw (counting from 0) returns REGULAR_SYMBOLS[k % REGULAR_COUNT]; queued
    // symbols do not advance cycle_.
    if (symbols_.empty()) return REGULAR_SYMBOLS[static_cast<std::size_t>(cycle_++ % REGULAR_COUNT)];
    const Symbol s = symbols_.front();
    symbols_.pop_front();
    return s;
}

bool RecordingDialogs::ask_yes_no(const Question& question) {
    const texts::BoxTexts t = texts::question(question);
    // The box is recorded whether or not an answer is queued.
    shown.push_back({true, t.title.toStdString(), t.text.toStdString(), question, std::nullopt});
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

void RecordingDialogs::show_info(const Notice& notice) {
    const texts::BoxTexts t = texts::notice(notice);
    shown.push_back({false, t.title.toStdString(), t.text.toStdString(), std::nullopt, notice});
}

}  // namespace slot::testing
