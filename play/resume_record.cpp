/*
 * Turns the play state and what is in progress into a resume record, writes it as named text keys
 * sealed by a checksum, and reads it back with strict checks. to_keys and from_keys are inverses:
 * every value to_keys writes is one that from_keys accepts. A record that fails from_keys is not
 * thrown away. read_claims salvages what each key still says, tolerating repeats, unknown keys and
 * an earlier layout, and settlement_of turns those claims into a refund or a payment. The record's
 * kind is chosen by resume_record_of from the spin in flight first, and from the play phase only
 * when no spin is pending.
 */
#include "play/resume_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "engine/money.h"
#include "engine/number_text.h"
#include "engine/pricing.h"

namespace slot {
namespace {

using Kind = ResumeRecord::Kind;

// Kind names are indexed by the enumerator's value, so this order must stay spin, win, trigger,
// free_games, summary; kind_from_text maps an index back with a cast.
constexpr std::array<std::string_view, 5> KIND_NAMES{"spin", "win", "trigger", "free_games", "summary"};
// The only multipliers accepted for a drawn grid's wilds. A history screen's multipliers accept
// any whole number from 1.
constexpr std::array<int, 5> MULTIPLIERS{1, 2, 3, 5, 10};
// The most free games a bonus can reach is far below this; anything above is not ours.
constexpr int MAX_FREE_GAMES = 100000;
// The upper bound for every money value read back; parse_int's lower bound of 0 keeps out negative
// amounts.
constexpr std::int64_t MONEY_MAX = std::numeric_limits<std::int64_t>::max();
// "listed": the game is in the history already (a win counting up).
constexpr std::string_view LISTED = "listed";
// Free game screens are keyed "fg1", "fg2", … in play order.
constexpr std::string_view FREE_GAME_KEY = "fg";

// FNV-1a over "key=value\n" of every key before the checksum: an edited or torn record fails it.
std::uint64_t checksum(const RecordKeys& keys, std::size_t count) {
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](std::string_view s) {
        for (const char ch : s) {
            h ^= static_cast<unsigned char>(ch);
            h *= 1099511628211ull;
        }
    };
    // Key names, values, the separators and the order all feed the hash. Reordering or renaming
    // keys changes the checksum even when the values agree.
    for (std::size_t i = 0; i < count; ++i) {
        mix(keys[i].first);
        mix("=");
        mix(keys[i].second);
        mix("\n");
    }
    return h;
}

// A 64-bit value is at most 16 hex digits, so the buffer always suffices. The text is lowercase
// and carries no leading zeros.
std::string hex_text(std::uint64_t v) {
    std::array<char, 16> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, 16);
    (void)ec;
    return std::string(buf.data(), end);
}

// Accepts only an exact decimal within [lo, hi]. "", "12x", " 12" and "+5" fail; "-3" fails
// whenever lo is 0.
std::optional<std::int64_t> parse_int(std::string_view s, std::int64_t lo, std::int64_t hi) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || s.empty() || v < lo || v > hi) return std::nullopt;
    return v;
}

// Writes ROWS×COLS values row by row, separated by commas with no trailing comma.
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

// Twenty comma-separated whole numbers, row by row, each accepted by `convert`.
template <class T, class F>
bool parse_cells(std::string_view s, std::array<std::array<T, COLS>, ROWS>& out, F&& convert) {
    // The last item must be the only one without a comma after it. With 21 items, item 20 still
    // finds a comma and fails; with 19, item 19 finds none too early and fails.
    std::size_t pos = 0;
    for (int i = 0; i < ROWS * COLS; ++i) {
        const std::size_t comma = s.find(',', pos);
        const bool last = i == ROWS * COLS - 1;
        if (last != (comma == std::string_view::npos)) return false;
        const auto item = s.substr(pos, last ? std::string_view::npos : comma - pos);
        // Each raw value must lie in 0..1000 before convert narrows it further.
        const auto v = parse_int(item, 0, 1000);
        if (!v) return false;
        const auto cell = convert(static_cast<int>(*v));
        if (!cell) return false;
        out[static_cast<std::size_t>(i / COLS)][static_cast<std::size_t>(i % COLS)] = *cell;
        pos = comma + 1;
    }
    return true;
}

// Negative values never reach here, because parse_cells has already rejected them.
std::optional<Symbol> symbol_of(int v) {
    if (v >= SYMBOL_COUNT) return std::nullopt;
    return static_cast<Symbol>(v);
}

std::string grid_text(const Grid& g) { return cells_text(g, [](Symbol s) { return static_cast<int>(s); }); }
std::string mults_text(const WildMults& m) { return cells_text(m, [](int v) { return v; }); }

// A screen as "grid/mults/winning cells as a bit mask/win", then, when it has them, "/free games
// awarded/scatter pay/win groups" (the history's own text for the groups).
std::string screen_text(const HistoryScreen& s) {
    // The three optional parts are written all together or not at all, which gives the 4 or 7
    // parts parse_screen insists on.
    std::string t = grid_text(s.grid) + "/" + mults_text(s.mults) + "/" + integer_text(cell_mask(s.win_cells)) + "/" +
                    integer_text(s.win);
    if (s.awarded_games > 0 || s.scatter_pay > 0 || !s.lines.empty())
        t += "/" + integer_text(s.awarded_games) + "/" + integer_text(s.scatter_pay) + "/" + win_lines_text(s.lines);
    return t;
}

// Splits on every '/', so the last part is whatever follows the final slash.
std::optional<HistoryScreen> parse_screen(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t slash = text.find('/');
        parts.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    // 4 parts: no free games, scatter pay or groups. 7 parts: all of them. Any other count is
    // rejected.
    if (parts.size() != 4 && parts.size() != 7) return std::nullopt;
    HistoryScreen s;
    if (!parse_cells(parts[0], s.grid, symbol_of)) return std::nullopt;
    if (!parse_cells(parts[1], s.mults, [](int v) -> std::optional<int> {
            if (v < 1) return std::nullopt;
            return v;
        }))
        return std::nullopt;
    // The mask has one bit per cell, so it must fit in ROWS×COLS bits.
    const auto mask = parse_int(parts[2], 0, (std::int64_t{1} << (ROWS * COLS)) - 1);
    const auto win = parse_int(parts[3], 0, MONEY_MAX);
    if (!mask || !win) return std::nullopt;
    s.win_cells = cells_of_mask(*mask);
    s.win = *win;
    if (parts.size() == 7) {
        const auto awarded = parse_int(parts[4], 0, 1000);
        const auto scatter_pay = parse_int(parts[5], 0, MONEY_MAX);
        if (!awarded || !scatter_pay) return std::nullopt;
        s.awarded_games = static_cast<int>(*awarded);
        s.scatter_pay = *scatter_pay;
        s.lines = parse_win_lines(parts[6]);
    }
    return s;
}

// Win groups are compared through their text form, which is also the form that is saved.
bool same_screen(const HistoryScreen& a, const HistoryScreen& b) {
    const auto same_lines = [](const HistoryScreen& x, const HistoryScreen& y) {
        return win_lines_text(x.lines) == win_lines_text(y.lines);  // cells compared as masks
    };
    return a.grid == b.grid && a.mults == b.mults && cell_mask(a.win_cells) == cell_mask(b.win_cells) &&
           a.win == b.win && a.awarded_games == b.awarded_games && a.scatter_pay == b.scatter_pay && same_lines(a, b);
}

// A game already in the history is written as the word "listed" instead of a game id.
std::string_view game_text(std::optional<GameKind> g) { return g ? game_kind_id(*g) : LISTED; }

// False when s names no game; `game` is left empty for a listed one.
bool game_from_text(std::string_view s, std::optional<GameKind>& game) {
    // Cleared first, so a failed lookup leaves no stale game behind.
    game.reset();
    if (s == LISTED) return true;
    game = game_kind_from_id(s);
    return game.has_value();
}

std::optional<Kind> kind_from_text(std::string_view s) {
    const auto k = std::find(KIND_NAMES.begin(), KIND_NAMES.end(), s);
    if (k == KIND_NAMES.end()) return std::nullopt;
    return static_cast<Kind>(k - KIND_NAMES.begin());
}

// The mode number is the name's position in VOLATILITY_MODES.
std::optional<int> mode_from_text(std::string_view s) {
    const auto m = std::find(VOLATILITY_MODES.begin(), VOLATILITY_MODES.end(), s);
    if (m == VOLATILITY_MODES.end()) return std::nullopt;
    return static_cast<int>(m - VOLATILITY_MODES.begin());
}

// Both texts must be present. The RTP must parse within 0..1000 and also pass valid_rtp.
std::optional<Combo> combo_from(std::optional<std::string_view> mode, std::optional<std::string_view> rtp) {
    if (!mode || !rtp) return std::nullopt;
    const auto m = mode_from_text(*mode);
    const auto r = parse_int(*rtp, 0, 1000);
    if (!m || !r || !valid_rtp(static_cast<int>(*r))) return std::nullopt;
    return Combo(*m, static_cast<int>(*r));
}

// A bet must lie within MIN_BET..MAX_BET and be a whole multiple of BET_STEP.
std::optional<std::int64_t> parse_bet(std::string_view s) {
    const auto bet = parse_int(s, MIN_BET, MAX_BET);
    if (!bet || *bet % BET_STEP != 0) return std::nullopt;
    return bet;
}

// Numbering is 1-based: index 0 gives "fg1".
std::string free_game_key(std::size_t i) { return std::string(FREE_GAME_KEY) + integer_text(static_cast<std::int64_t>(i + 1)); }

}  // namespace

// Only the grid and wild multipliers of drawn are compared, since those are all that to_keys saves
// of an Outcome.
bool operator==(const ResumeRecord& a, const ResumeRecord& b) {
    const auto same_drawn = [](const std::optional<Outcome>& x, const std::optional<Outcome>& y) {
        if (!x || !y) return x.has_value() == y.has_value();
        return x->grid == y->grid && x->wild_mults == y->wild_mults;
    };
    const auto same_trigger = [](const std::optional<HistoryScreen>& x, const std::optional<HistoryScreen>& y) {
        if (!x || !y) return x.has_value() == y.has_value();
        return same_screen(*x, *y);
    };
    return a.kind == b.kind && a.combo == b.combo && a.bet == b.bet && a.balance == b.balance &&
           a.bonus_bank == b.bonus_bank && same_drawn(a.drawn, b.drawn) && a.free_games == b.free_games &&
           a.amount == b.amount && a.bonus == b.bonus && a.game == b.game &&
           // The game's own part means something only while there is a game.
           (!a.game || (a.game_combo == b.game_combo && a.price == b.price && same_trigger(a.trigger, b.trigger) &&
                        std::equal(a.played.begin(), a.played.end(), b.played.begin(), b.played.end(), same_screen)));
}

// Fills the record from the shared play state plus the machine's in-progress data. Returns nothing
// when idle, while spinning with no spin recorded, or in a roll-up with nothing unsaved.
std::optional<ResumeRecord> resume_record_of(const PlayState& s, const PlayInProgress& p) {
    ResumeRecord r;
    r.combo = s.settings.combo();
    r.bet = s.bet_amount;
    r.bonus_bank = s.accumulated_bonus_bank;
    // During a roll-up the balance already holds what is still being counted; the file does not.
    r.balance = saturating_sub(s.credits, p.rollup_unsaved);
    const auto grid_in_play = [&s]() -> std::optional<Outcome> {
        if (!s.last_grid) return std::nullopt;
        return Outcome{*s.last_grid, s.last_wild_mults};
    };

    const Phase phase = phase_of(s);
    // A drawn but unsettled spin is saved as itself, so a resume can settle it. Inside a bonus it
    // counts as one of the free games left.
    if (p.spin && !p.spin->settled) {
        r.kind = s.free_spins_left > 0 ? Kind::free_games : Kind::spin;
        r.free_games = s.free_spins_left;
        r.drawn = grid_in_play();
    } else if (p.spin && s.free_spins_left > 0) {
        // A free game has settled: a retrigger adds its award and keeps the game just played,
        // otherwise that game is done.
        r.kind = Kind::free_games;
        // Example: with 3 left, a retrigger of 5 saves 8. Without a retrigger it saves 2.
        r.free_games = p.spin->bonus_spins > 0 ? s.free_spins_left + p.spin->bonus_spins : s.free_spins_left - 1;
    } else if (p.spin && p.spin->bonus_spins > 0) {
        // A base spin has triggered; its panel is due.
        r.kind = Kind::trigger;
        r.free_games = p.spin->bonus_spins;
        r.amount = p.spin->scatter_pay;
        r.drawn = grid_in_play();
    } else if (p.spin && p.spin->win > 0) {
        // A base win is in the audit; its roll-up has not begun.
        r.kind = Kind::win;
        r.amount = p.spin->win;
    } else {
        // Reached only when no pending spin decided the kind.
        switch (phase) {
            case Phase::rolling_up:
            case Phase::payout:
                // A roll-up or payout with nothing left to add has no record to keep.
                if (p.rollup_unsaved <= 0) return std::nullopt;
                r.kind = Kind::win;
                r.amount = p.rollup_unsaved;
                r.bonus = phase == Phase::payout;
                break;
            case Phase::trigger_panel:
                r.kind = Kind::trigger;
                // Relies on bonus_overlay being set whenever the phase is the trigger panel; the
                // summary case below relies on the same.
                r.free_games = s.bonus_overlay->bonus_spins;
                r.amount = s.bonus_overlay->scatter_pay;
                r.drawn = grid_in_play();
                break;
            case Phase::free_spinning:  // a retrigger's wait: its award is counted already
            case Phase::free_game:
                r.kind = Kind::free_games;
                r.free_games = s.free_spins_left;
                break;
            case Phase::summary_panel:
                r.kind = Kind::summary;
                r.amount = s.bonus_overlay->total_payout;
                break;
            case Phase::idle:
            case Phase::spinning: return std::nullopt;
        }
    }

    // A game still being gathered for the history supplies its own part of the record.
    if (p.game) {
        r.game = p.game->kind;
        const auto mode = mode_from_text(p.game->mode);
        // An unknown mode name or an invalid RTP on the game falls back to the combo current now.
        r.game_combo = mode && valid_rtp(p.game->rtp_pct) ? Combo(*mode, p.game->rtp_pct) : r.combo;
        r.price = p.game->price;
        // A bonus's own grid is its trigger once the triggering spin has settled.
        if (p.game->kind != GameKind::paid_spin && r.kind != Kind::spin) r.trigger = p.game->grid;
        r.played = p.game->free_games;
    } else {
        // Without a game, game_combo mirrors combo, matching the default that from_keys sets.
        r.game_combo = r.combo;
    }
    return r;
}

// The fixed keys come first, the game part only when there is a game, the drawn grid only when
// there is one, and "check" always last.
RecordKeys to_keys(const ResumeRecord& r) {
    RecordKeys keys{
        {"version", integer_text(RESUME_RECORD_VERSION)},
        {"kind", std::string(KIND_NAMES[static_cast<std::size_t>(r.kind)])},
        {"mode", std::string(r.combo.mode_name())},
        {"rtp", integer_text(r.combo.rtp())},
        {"bet", integer_text(r.bet)},
        {"balance", integer_text(r.balance)},
        {"bonus_bank", integer_text(r.bonus_bank)},
        {"free_games", integer_text(r.free_games)},
        {"amount", integer_text(r.amount)},
        {"bonus", r.bonus ? "1" : "0"},
        {"game", std::string(game_text(r.game))},
    };
    // These keys are written only with a game, so from_keys treats them as unknown, and rejects
    // them, when "game" is "listed".
    if (r.game) {
        keys.emplace_back("game_mode", std::string(r.game_combo.mode_name()));
        keys.emplace_back("game_rtp", integer_text(r.game_combo.rtp()));
        keys.emplace_back("price", integer_text(r.price));
        if (r.trigger) keys.emplace_back("trigger", screen_text(*r.trigger));
        keys.emplace_back("played", integer_text(static_cast<std::int64_t>(r.played.size())));
        for (std::size_t i = 0; i < r.played.size(); ++i) keys.emplace_back(free_game_key(i), screen_text(r.played[i]));
    }
    if (r.drawn) {
        keys.emplace_back("grid", grid_text(r.drawn->grid));
        keys.emplace_back("mults", mults_text(r.drawn->wild_mults));
    }
    // An empty placeholder. sign fills it with the checksum of every key before it.
    keys.emplace_back("check", "");
    sign(keys);
    return keys;
}

// An empty list is left as it is. Otherwise the last value is overwritten whatever its name.
void sign(RecordKeys& keys) {
    if (!keys.empty()) keys.back().second = hex_text(checksum(keys, keys.size() - 1));
}

// A checksum mismatch is rejected before any value is parsed.
std::optional<ResumeRecord> from_keys(const RecordKeys& keys) {
    if (keys.size() < 2 || keys.back().first != "check" ||
        keys.back().second != hex_text(checksum(keys, keys.size() - 1)))
        return std::nullopt;
    // Every key once, by name.
    std::map<std::string_view, std::string_view> at;
    // The "check" key is left out of the map. A repeated name anywhere else rejects the record.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i)
        if (!at.emplace(keys[i].first, keys[i].second).second) return std::nullopt;
    // Counts each successful lookup. Each name is looked up at most once, so it ends equal to the
    // number of distinct keys read.
    std::size_t used = 0;
    const auto value = [&](std::string_view name) -> std::optional<std::string_view> {
        const auto it = at.find(name);
        if (it == at.end()) return std::nullopt;
        ++used;
        return it->second;
    };
    const auto number = [&](std::string_view name, std::int64_t lo, std::int64_t hi) -> std::optional<std::int64_t> {
        const auto v = value(name);
        return v ? parse_int(*v, lo, hi) : std::nullopt;
    };

    // A missing or unreadable version compares unequal to RESUME_RECORD_VERSION, so it rejects the
    // record too.
    const auto version = number("version", 0, 1000);
    if (version != RESUME_RECORD_VERSION) return std::nullopt;
    ResumeRecord r;
    const auto kind_text = value("kind");
    const auto kind = kind_text ? kind_from_text(*kind_text) : std::nullopt;
    const auto combo = combo_from(value("mode"), value("rtp"));
    const auto bet_text = value("bet");
    const auto bet = bet_text ? parse_bet(*bet_text) : std::nullopt;
    const auto balance = number("balance", 0, MONEY_MAX);
    const auto bank = number("bonus_bank", 0, MONEY_MAX);
    const auto games = number("free_games", 0, MAX_FREE_GAMES);
    const auto amount = number("amount", 0, MONEY_MAX);
    const auto bonus = number("bonus", 0, 1);
    const auto game_value = value("game");
    // The game is parsed first because it decides which further keys are read below.
    if (!game_value || !game_from_text(*game_value, r.game)) return std::nullopt;
    // Every fixed key is looked up before this check, so even a rejected record has counted them
    // all.
    if (!kind || !combo || !bet || !balance || !bank || !games || !amount || !bonus) return std::nullopt;
    r.kind = *kind;
    r.combo = *combo;
    r.bet = static_cast<int>(*bet);
    r.balance = *balance;
    r.bonus_bank = *bank;
    r.free_games = static_cast<int>(*games);
    r.amount = *amount;
    r.bonus = *bonus == 1;
    // The default when there is no game; overwritten below when there is one.
    r.game_combo = r.combo;

    if (r.game) {
        const auto game_combo = combo_from(value("game_mode"), value("game_rtp"));
        const auto price = number("price", 0, MONEY_MAX);
        const auto played = number("played", 0, MAX_FREE_GAMES);
        if (!game_combo || !price || !played) return std::nullopt;
        r.game_combo = *game_combo;
        r.price = *price;
        // The trigger is optional. A present but malformed one still rejects the record.
        if (at.contains("trigger")) {
            r.trigger = parse_screen(*value("trigger"));
            if (!r.trigger) return std::nullopt;
        }
        // Exactly "played" free game screens must be present. A key "fg" beyond that count is
        // never read, so the used count rejects it.
        for (std::size_t i = 0; i < static_cast<std::size_t>(*played); ++i) {
            const auto text = value(free_game_key(i));
            const auto screen = text ? parse_screen(*text) : std::nullopt;
            if (!screen) return std::nullopt;
            r.played.push_back(*screen);
        }
    }
    // A grid and its multipliers come as a pair; either one alone rejects the record.
    if (at.contains("grid") || at.contains("mults")) {
        Outcome o;
        const auto grid = value("grid");
        const auto mults = value("mults");
        if (!grid || !mults || !parse_cells(*grid, o.grid, symbol_of) ||
            !parse_cells(*mults, o.wild_mults, [](int v) -> std::optional<int> {
                if (std::find(MULTIPLIERS.begin(), MULTIPLIERS.end(), v) == MULTIPLIERS.end()) return std::nullopt;
                return v;
            }))
            return std::nullopt;
        r.drawn = o;
    }
    // A key the reader did not ask for is not ours.
    if (used != at.size()) return std::nullopt;

    // What each kind needs to go on.
    const bool game_in_play = r.game.has_value();
    // Each kind needs certain parts to be resumable: a spin needs a grid and a game, a win a
    // nonzero amount, and a trigger an award and a game.
    switch (r.kind) {
        case Kind::spin:
            if (!r.drawn || !game_in_play) return std::nullopt;
            break;
        case Kind::win:
            if (r.amount == 0) return std::nullopt;
            break;
        case Kind::trigger:
            if (r.free_games == 0 || !game_in_play) return std::nullopt;
            break;
        case Kind::free_games:
            // None left but the summary: the last game settled, its summary not yet shown.
            if ((r.free_games == 0 && r.drawn) || !game_in_play) return std::nullopt;
            break;
        case Kind::summary: break;
    }
    return r;
}

// Unlike from_keys, this ignores the checksum, the version, unknown keys and repeats.
std::optional<RecordClaims> read_claims(const RecordKeys& keys) {
    // The first value of each name; anything unreadable is simply not claimed.
    const auto value = [&keys](std::string_view name) -> std::optional<std::string_view> {
        for (const auto& [k, v] : keys)
            if (k == name) return std::string_view(v);
        return std::nullopt;
    };
    const auto number = [&](std::string_view name) -> std::optional<std::int64_t> {
        const auto v = value(name);
        return v ? parse_int(*v, 0, MONEY_MAX) : std::nullopt;
    };
    const auto kind_text = value("kind");
    const auto kind = kind_text ? kind_from_text(*kind_text) : std::nullopt;
    if (!kind) return std::nullopt;

    RecordClaims c;
    c.kind = *kind;
    const auto combo = combo_from(value("mode"), value("rtp"));
    // The game's own combo comes first, then the current combo, then a default Combo.
    c.game_combo = combo_from(value("game_mode"), value("game_rtp")).value_or(combo.value_or(Combo{}));
    const auto game = value("game");
    const auto bought = value("bought");  // the earlier layout's flag
    // A bought game is recognised by the game text "bought" or by the earlier layout's "bought"
    // flag set to "1".
    c.bought = (game && *game == "bought") || (bought && *bought == "1");
    const auto bet_text = value("bet");
    const auto bet = bet_text ? parse_bet(*bet_text) : std::nullopt;
    const int bet_value = static_cast<int>(bet.value_or(0));
    const std::int64_t price = number("price").value_or(0);
    // Not bought: the stake is the bet, or 0 if the bet is unreadable. Bought: the stored price,
    // else a price derived from the bet, else 0.
    if (!c.bought) c.stake = bet_value;
    else if (price > 0) c.stake = price;
    // An earlier layout kept no price; the price follows from the bet and the combo.
    else if (bet_value > 0) c.stake = bonus_price(bet_value, c.game_combo);
    c.amount = number("amount").value_or(0);
    const auto bonus = value("bonus");
    c.bonus = bonus && *bonus == "1";
    c.balance = number("balance");
    c.bonus_bank = number("bonus_bank");
    return c;
}

// With no claims, the default is returned: nothing to pay or refund, settled as nothing_read.
Settlement settlement_of(const std::optional<RecordClaims>& claims) {
    Settlement s;
    // From here, spins refund their stake. Triggers and free games also refund the stake and clear
    // the bank. Wins and summaries pay their amount.
    if (!claims) return s;
    const RecordClaims& c = *claims;
    s.combo = c.game_combo;
    switch (c.kind) {
        case Kind::spin:
            s.refund = c.stake;
            s.settled = {Settled::Kind::spin_called_off, c.stake, c.bought, false};
            break;
        case Kind::trigger:
        case Kind::free_games:
            s.refund = c.stake;
            s.clear_bank = true;
            s.settled = {Settled::Kind::bonus_called_off, c.stake, c.bought, false};
            break;
        case Kind::win:
        case Kind::summary:
            s.pay = c.amount;
            s.clear_bank = c.kind == Kind::summary;
            // A payout never counts as bought. It is marked as a bonus payout for a summary, or
            // for a win flagged as a bonus.
            s.settled = {Settled::Kind::payout_paid, c.amount, false, c.bonus || c.kind == Kind::summary};
            break;
    }
    return s;
}

}  // namespace slot
