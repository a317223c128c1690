#include "play/resume_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>

#include "engine/number_text.h"
#include "play/play_state.h"

namespace slot {
namespace {

constexpr std::array<std::string_view, 5> KIND_NAMES{"spin", "win", "trigger", "free_games", "summary"};
constexpr std::array<int, 5> MULTIPLIERS{1, 2, 3, 5, 10};
// The most free games a bonus can reach is far below this; anything above is not ours.
constexpr int MAX_FREE_GAMES = 100000;

// FNV-1a over "key=value\n" of every key before the checksum: an edited or torn record fails it.
std::uint64_t checksum(const RecordKeys& keys, std::size_t count) {
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](std::string_view s) {
        for (const char ch : s) {
            h ^= static_cast<unsigned char>(ch);
            h *= 1099511628211ull;
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        mix(keys[i].first);
        mix("=");
        mix(keys[i].second);
        mix("\n");
    }
    return h;
}

std::string hex_text(std::uint64_t v) {
    std::array<char, 16> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, 16);
    (void)ec;
    return std::string(buf.data(), end);
}

std::optional<std::int64_t> parse_int(std::string_view s, std::int64_t lo, std::int64_t hi) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || s.empty() || v < lo || v > hi) return std::nullopt;
    return v;
}

template <class T, class F>
std::string cells_text(const std::array<std::array<T, COLS>, ROWS>& cells, F&& value) {
    std::string out;
    for (const auto& row : cells)
        for (const T& v : row) {
            if (!out.empty()) out += ',';
            out += integer_text(value(v));
        }
    return out;
}

// Twenty comma-separated whole numbers, row by row, each passing `ok`.
template <class T, class F>
bool parse_cells(std::string_view s, std::array<std::array<T, COLS>, ROWS>& out, F&& convert) {
    std::size_t pos = 0;
    for (int i = 0; i < ROWS * COLS; ++i) {
        const std::size_t comma = s.find(',', pos);
        const bool last = i == ROWS * COLS - 1;
        if (last != (comma == std::string_view::npos)) return false;
        const auto item = s.substr(pos, last ? std::string_view::npos : comma - pos);
        const auto v = parse_int(item, 0, 1000);
        if (!v) return false;
        const auto cell = convert(static_cast<int>(*v));
        if (!cell) return false;
        out[static_cast<std::size_t>(i / COLS)][static_cast<std::size_t>(i % COLS)] = *cell;
        pos = comma + 1;
    }
    return true;
}

std::string money_text(std::int64_t v) { return grouped_text(v); }

}  // namespace

bool operator==(const ResumeRecord& a, const ResumeRecord& b) {
    const auto same_drawn = [](const std::optional<Outcome>& x, const std::optional<Outcome>& y) {
        if (!x || !y) return x.has_value() == y.has_value();
        return x->grid == y->grid && x->wild_mults == y->wild_mults;
    };
    return a.kind == b.kind && a.combo == b.combo && a.bet == b.bet && a.balance == b.balance &&
           a.bonus_bank == b.bonus_bank && same_drawn(a.drawn, b.drawn) && a.bought == b.bought &&
           a.free_games == b.free_games && a.amount == b.amount && a.bonus == b.bonus;
}

RecordKeys to_keys(const ResumeRecord& r) {
    RecordKeys keys{
        {"kind", std::string(KIND_NAMES[static_cast<std::size_t>(r.kind)])},
        {"mode", std::string(r.combo.mode_name())},
        {"rtp", integer_text(r.combo.rtp())},
        {"bet", integer_text(r.bet)},
        {"balance", integer_text(r.balance)},
        {"bonus_bank", integer_text(r.bonus_bank)},
        {"bought", r.bought ? "1" : "0"},
        {"free_games", integer_text(r.free_games)},
        {"amount", integer_text(r.amount)},
        {"bonus", r.bonus ? "1" : "0"},
    };
    if (r.drawn) {
        keys.emplace_back("grid", cells_text(r.drawn->grid, [](Symbol s) { return static_cast<int>(s); }));
        keys.emplace_back("mults", cells_text(r.drawn->wild_mults, [](int m) { return m; }));
    }
    keys.emplace_back("check", "");
    sign(keys);
    return keys;
}

void sign(RecordKeys& keys) {
    if (!keys.empty()) keys.back().second = hex_text(checksum(keys, keys.size() - 1));
}

std::optional<ResumeRecord> from_keys(const RecordKeys& keys) {
    constexpr std::int64_t MONEY_MAX = std::numeric_limits<std::int64_t>::max();
    if (keys.size() != 11 && keys.size() != 13) return std::nullopt;
    if (keys.back().first != "check" || keys.back().second != hex_text(checksum(keys, keys.size() - 1)))
        return std::nullopt;
    const auto value = [&](std::size_t i, std::string_view name) -> std::optional<std::string_view> {
        if (keys[i].first != name) return std::nullopt;
        return keys[i].second;
    };
    const auto number = [&](std::size_t i, std::string_view name, std::int64_t lo, std::int64_t hi) {
        const auto v = value(i, name);
        return v ? parse_int(*v, lo, hi) : std::nullopt;
    };

    ResumeRecord r;
    const auto kind = value(0, "kind");
    if (!kind) return std::nullopt;
    const auto k = std::find(KIND_NAMES.begin(), KIND_NAMES.end(), *kind);
    if (k == KIND_NAMES.end()) return std::nullopt;
    r.kind = static_cast<ResumeRecord::Kind>(k - KIND_NAMES.begin());

    const auto mode = value(1, "mode");
    if (!mode) return std::nullopt;
    const auto m = std::find(VOLATILITY_MODES.begin(), VOLATILITY_MODES.end(), *mode);
    const auto rtp = number(2, "rtp", 0, 1000);
    if (m == VOLATILITY_MODES.end() || !rtp || !valid_rtp(static_cast<int>(*rtp))) return std::nullopt;
    r.combo = Combo(static_cast<int>(m - VOLATILITY_MODES.begin()), static_cast<int>(*rtp));

    const auto bet = number(3, "bet", MIN_BET, MAX_BET);
    const auto balance = number(4, "balance", 0, MONEY_MAX);
    const auto bank = number(5, "bonus_bank", 0, MONEY_MAX);
    const auto bought = number(6, "bought", 0, 1);
    const auto games = number(7, "free_games", 0, MAX_FREE_GAMES);
    const auto amount = number(8, "amount", 0, MONEY_MAX);
    const auto bonus = number(9, "bonus", 0, 1);
    if (!bet || *bet % BET_STEP != 0 || !balance || !bank || !bought || !games || !amount || !bonus)
        return std::nullopt;
    r.bet = static_cast<int>(*bet);
    r.balance = *balance;
    r.bonus_bank = *bank;
    r.bought = *bought == 1;
    r.free_games = static_cast<int>(*games);
    r.amount = *amount;
    r.bonus = *bonus == 1;

    if (keys.size() == 13) {
        Outcome o;
        const auto grid = value(10, "grid");
        const auto mults = value(11, "mults");
        if (!grid || !mults) return std::nullopt;
        const bool ok_grid = parse_cells(*grid, o.grid, [](int v) -> std::optional<Symbol> {
            if (v >= SYMBOL_COUNT) return std::nullopt;
            return static_cast<Symbol>(v);
        });
        const bool ok_mults = parse_cells(*mults, o.wild_mults, [](int v) -> std::optional<int> {
            if (std::find(MULTIPLIERS.begin(), MULTIPLIERS.end(), v) == MULTIPLIERS.end()) return std::nullopt;
            return v;
        });
        if (!ok_grid || !ok_mults) return std::nullopt;
        r.drawn = o;
    }

    // What each kind needs to go on.
    switch (r.kind) {
        case ResumeRecord::Kind::spin:
            if (!r.drawn) return std::nullopt;
            break;
        case ResumeRecord::Kind::win:
            if (r.amount == 0) return std::nullopt;
            break;
        case ResumeRecord::Kind::trigger:
            if (r.free_games == 0) return std::nullopt;
            break;
        case ResumeRecord::Kind::free_games:
            // None left but the summary: the last game settled, its summary not yet shown.
            if (r.free_games == 0 && r.drawn) return std::nullopt;
            break;
        case ResumeRecord::Kind::summary: break;
    }
    return r;
}

std::string resume_status_text(const ResumeRecord& r) {
    switch (r.kind) {
        case ResumeRecord::Kind::spin: return "RESUMING INTERRUPTED SPIN: SETTLING ITS RESULT.";
        case ResumeRecord::Kind::win:
            return "RESUMING INTERRUPTED " + std::string(r.bonus ? "BONUS PAYOUT" : "WIN") + ": +" +
                   money_text(r.amount) + " CREDITS.";
        case ResumeRecord::Kind::trigger:
            return "RESUMING INTERRUPTED BONUS: " + integer_text(r.free_games) + " FREE GAMES AWARDED.";
        case ResumeRecord::Kind::free_games:
            return "RESUMING INTERRUPTED BONUS: " + integer_text(r.free_games) + " FREE GAMES LEFT";
        case ResumeRecord::Kind::summary:
            return "RESUMING INTERRUPTED BONUS: " + money_text(r.amount) + " CREDITS TO COLLECT.";
    }
    return {};
}

std::string resume_damaged_text(const std::string& file_name) {
    return "An interrupted game was found in " + file_name +
           ", but its record is damaged or does not match the balance, so it was not resumed.\n\n"
           "The game starts idle. The file as it was is kept as " + file_name + ".bak.";
}

}  // namespace slot
