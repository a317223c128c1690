// The in-memory INI document of the stats store: reader, writer, integer rule and start-up repair.
// Pure functions over bytes, so the reader can be tested and fuzzed without touching the disk.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/symbols.h"

namespace slot::ini {

// Canonical combo walk: modes outer, target RTPs inner; the machine's own modes and RTPs.
inline constexpr const auto& COMBO_MODES = VOLATILITY_MODES;
inline constexpr int COMBO_RTP_FIRST = RTP_OPTIONS.front();
inline constexpr int COMBO_RTP_LAST = RTP_OPTIONS.back();

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;  // in insertion order

    const std::string* find(std::string_view key) const;
    // Changes an existing key in place or appends it.
    void set(std::string_view key, std::string_view value);
    friend bool operator==(const Section&, const Section&) = default;
};

struct Document {
    std::vector<Section> sections;  // in insertion order

    const Section* find(std::string_view name) const;
    Section* find(std::string_view name);
    // The section, appended empty at the end when missing.
    Section& get_or_add(std::string_view name);
    friend bool operator==(const Document&, const Document&) = default;
};

struct ParseResult {
    Document doc;
    // True when the text broke the grammar (stray text, a line without "=" or ":", a section or
    // key given twice): the next save would drop or merge something the player wrote.
    bool irregular = false;
};

inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Lines end at LF, CR LF or a lone CR; a leading UTF-8 byte-order mark is skipped. Lenient: stray lines are skipped, a repeated section is
// merged into its first place, a repeated key keeps its first place and takes the last value.
// Sections named `kept_apart` are the exception: each one stands as it was written, in its own
// place and with every key line it holds, so that a reader can tell a repeat from one section.
ParseResult parse(std::string_view text, std::string_view kept_apart = {});

// "[name]", "key = value" lines, one empty line after each section, LF endings.
std::string serialize(const Document& doc);

// An integer of the file: optional sign and one or more decimal digits after trimming blanks.
// Any length is an integer; one beyond the 64-bit range reads as the range's end, marked capped.
struct Integer {
    std::int64_t value = 0;
    bool capped = false;
};
std::optional<Integer> read_integer(std::string_view text);
// The same, without the mark.
std::optional<std::int64_t> parse_integer(std::string_view text);

std::string combo_key(std::string_view mode, int rtp_pct);

// The document of a newly created file.
Document default_document();

// Start-up repair: adds a missing GENERAL (or its missing lock counter) and missing combo
// sections at the end. Returns whether anything was added.
bool repair(Document& doc);

}  // namespace slot::ini
