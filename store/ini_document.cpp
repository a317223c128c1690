#include "store/ini_document.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace slot::ini {
namespace {

constexpr std::string_view BLANKS = " \t\r\n\v\f";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(BLANKS);
    return s.substr(first, last - first + 1);
}

// ASCII only: keys the game uses are ASCII, other bytes pass through untouched.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Positions of names in a list, found by hash. Open addressing over a power-of-two table that
// holds only each name's hash and position, so a lookup touches one slot and at most one name;
// a node-based map chases a pointer per step and made large files slow.
class NameIndex {
public:
    // The position of `name` among the names added so far; when it is new, `next` is recorded
    // for it and returned. `name_at(pos)` gives the name at a recorded position.
    template <class NameAt>
    std::size_t find_or_add(std::string_view name, std::size_t next, NameAt&& name_at) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        const std::uint64_t h = std::hash<std::string_view>{}(name);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.pos == EMPTY) {
                s = Slot{h, next};
                ++count_;
                return next;
            }
            if (s.hash == h && name_at(s.pos) == name) return s.pos;
        }
    }

private:
    static constexpr std::size_t EMPTY = static_cast<std::size_t>(-1);
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t pos = EMPTY;
    };
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.pos == EMPTY) continue;
            std::size_t i = s.hash & mask;
            while (slots_[i].pos != EMPTY) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace

const std::string* Section::find(std::string_view key) const {
    for (const auto& [k, v] : keys)
        if (k == key) return &v;
    return nullptr;
}

void Section::set(std::string_view key, std::string_view value) {
    for (auto& [k, v] : keys) {
        if (k == key) {
            v.assign(value);
            return;
        }
    }
    keys.emplace_back(std::string(key), std::string(value));
}

const Section* Document::find(std::string_view name) const {
    for (const auto& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

Section* Document::find(std::string_view name) {
    for (auto& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

Section& Document::get_or_add(std::string_view name) {
    if (Section* s = find(name)) return *s;
    sections.push_back(Section{std::string(name), {}});
    return sections.back();
}

ParseResult parse(std::string_view text, std::string_view kept_apart) {
    ParseResult result;
    Document& doc = result.doc;
    // A byte-order mark that an editor put in front of "[GENERAL]" is not part of the first line.
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());

    // Where each section and each key already is: a file of many sections or keys reads in time
    // that grows with its length, not with its square. Keys of a small section are found by a walk, which costs less than a map per section; a
    // section that grows past a few keys gets a map of its own.
    constexpr std::size_t WALK_KEYS = 16;
    NameIndex section_at;
    std::unordered_map<std::size_t, NameIndex> key_at;
    std::size_t current = 0;
    bool in_section = false;
    bool apart = false;  // the current section is one of kept_apart
    bool apart_seen = false;

    std::size_t pos = 0;
    while (pos < text.size()) {
        // A plain loop: find_first_of would search its set once for every byte.
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;

        const std::string_view stripped = trim(line);
        if (stripped.empty() || stripped.front() == '#' || stripped.front() == ';') continue;

        if (stripped.size() >= 2 && stripped.front() == '[' && stripped.back() == ']') {
            const std::string_view name = stripped.substr(1, stripped.size() - 2);
            const std::size_t next = doc.sections.size();
            in_section = true;
            apart = !kept_apart.empty() && name == kept_apart;
            if (apart) {
                if (apart_seen) result.irregular = true;
                apart_seen = true;
                doc.sections.push_back(Section{std::string(name), {}});
                current = next;
                continue;
            }
            current = section_at.find_or_add(name, next, [&](std::size_t i) -> std::string_view {
                return doc.sections[i].name;
            });
            if (current == next) doc.sections.push_back(Section{std::string(name), {}});
            else result.irregular = true;
            continue;
        }

        std::size_t delim = 0;
        while (delim < line.size() && line[delim] != '=' && line[delim] != ':') ++delim;
        if (delim == line.size()) delim = std::string_view::npos;
        if (!in_section || delim == std::string_view::npos) {
            result.irregular = true;
            continue;
        }
        std::string key = lower_ascii(trim(line.substr(0, delim)));
        const std::string_view value = trim(line.substr(delim + 1));
        auto& keys = doc.sections[current].keys;
        std::size_t at = keys.size();
        if (apart) {
            // Every line as written: a key given twice stays twice, for its reader to judge.
        } else if (keys.size() < WALK_KEYS) {
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (keys[i].first == key) at = i;
        } else {
            const auto key_of = [&](std::size_t i) -> std::string_view { return keys[i].first; };
            auto [it, fresh] = key_at.try_emplace(current);
            if (fresh)
                for (std::size_t i = 0; i < keys.size(); ++i) it->second.find_or_add(keys[i].first, i, key_of);
            at = it->second.find_or_add(key, keys.size(), key_of);
        }
        if (at == keys.size()) {
            keys.emplace_back(std::move(key), std::string(value));
        } else {
            result.irregular = true;
            keys[at].second.assign(value);
        }
    }
    return result;
}

std::string serialize(const Document& doc) {
    std::size_t size = 0;
    for (const auto& s : doc.sections) {
        size += s.name.size() + 4;
        for (const auto& [k, v] : s.keys) size += k.size() + v.size() + 4;
    }
    std::string out;
    out.reserve(size);
    for (const auto& s : doc.sections) {
        out += '[';
        out += s.name;
        out += "]\n";
        for (const auto& [k, v] : s.keys) {
            out += k;
            out += " = ";
            out += v;
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

std::optional<Integer> read_integer(std::string_view text) {
    std::string_view s = trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Accumulate toward the negative side, which holds one more value than the positive one.
    std::int64_t acc = 0;
    bool capped = false;
    constexpr std::int64_t MIN = INT64_MIN;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        if (capped) continue;  // the rest must still be digits
        const int digit = c - '0';
        if (acc < MIN / 10 || acc * 10 < MIN + digit) {
            capped = true;
            acc = MIN;
            continue;
        }
        acc = acc * 10 - digit;
    }
    if (negative) return Integer{acc, capped};
    if (acc == MIN) return Integer{INT64_MAX, true};
    return Integer{-acc, capped};
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    const auto n = read_integer(text);
    if (!n) return std::nullopt;
    return n->value;
}

std::string combo_key(std::string_view mode, int rtp_pct) {
    std::string key(mode);
    key += '_';
    key += std::to_string(rtp_pct);
    key += '%';
    return key;
}

namespace {

void add_general_defaults(Section& general) {
    general.set("banked_amount", "5000");
    general.set("bonus_bank", "0");
    general.set("bonus_spins_count", "0");
}

template <typename F>
void for_each_combo(F&& f) {
    for (std::string_view mode : COMBO_MODES)
        for (int rtp = COMBO_RTP_FIRST; rtp <= COMBO_RTP_LAST; ++rtp) f(mode, rtp);
}

}  // namespace

Document default_document() {
    Document doc;
    add_general_defaults(doc.get_or_add("GENERAL"));
    for_each_combo([&](std::string_view mode, int rtp) {
        Section& s = doc.get_or_add(combo_key(mode, rtp));
        s.set("money_in", "0");
        s.set("money_out", "0");
    });
    return doc;
}

bool repair(Document& doc) {
    bool added = false;
    if (Section* general = doc.find("GENERAL")) {
        if (general->find("bonus_spins_count") == nullptr) {
            general->set("bonus_spins_count", "0");
            added = true;
        }
    } else {
        add_general_defaults(doc.get_or_add("GENERAL"));
        added = true;
    }
    for_each_combo([&](std::string_view mode, int rtp) {
        const std::string key = combo_key(mode, rtp);
        if (doc.find(key) != nullptr) return;
        Section& s = doc.get_or_add(key);
        s.set("money_in", "0");
        s.set("money_out", "0");
        added = true;
    });
    return added;
}

}  // namespace slot::ini
