/*
 * Turns a TOML game description into a GameDefinition, checking every field and collecting every
 * fault before giving up. parse_game_definition hashes the raw bytes and parses the TOML; a syntax
 * error is thrown at once with its line. A Reader then walks the sections, writing into the
 * GameDefinition it holds by reference and recording each field's source line in its lines map,
 * which where() later uses to point at fields. Faults pile up in the Reader and are thrown
 * together as one GameDefinitionError; only a fault-free read goes on to derive the cleanup
 * trigger. load_game_definition reads a file's bytes and hands them to the parser.
 */
#include "engine/game_definition.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "engine/reels.h"
#include "engine/rounding.h"
#include "engine/sha256.h"
#include "engine/symbols.h"

namespace slot {

namespace {

// Only used in fault messages; the mode keys themselves are checked against VOLATILITY_MODES.
constexpr std::string_view MODE_LIST = "CLASSIC, VOLATILE, EXTREME";
// The exact figures enumerate a reel's draws with 64-bit weights: a pool may hold this many.
constexpr std::int64_t MOST_POOL_ENTRIES = 4096;

// Gives 0 for a null node, and fail and where() leave out the ":line" part for 0, so a fault on an
// absent node names only the source.
int line_of(const toml::node* n) { return n ? static_cast<int>(n->source().begin.line) : 0; }

// Lists every symbol id, comma separated and in enum order, for the unknown-symbol messages.
std::string all_symbol_ids() {
    std::string s;
    for (int i = 0; i < SYMBOL_COUNT; ++i) {
        if (i > 0) s += ", ";
        s += symbol_id(static_cast<Symbol>(i));
    }
    return s;
}

// Reads the document into a GameDefinition, gathering every fault as one line.
class Reader {
public:
    // Holds a reference to the game being filled, so that game must outlive the Reader; source_
    // starts every fault message.
    Reader(GameDefinition& game, std::string source) : g_(game), source_(std::move(source)) {}

    // Returned by reference so parse_game_definition can move the list straight into the
    // exception.
    std::vector<std::string>& errors() { return errors_; }

    void fail(int line, std::string_view field, std::string_view what) {
        std::string m = source_;
        if (line > 0) m += ":" + std::to_string(line);
        m += ": ";
        m += field;
        m += ": ";
        m += what;
        errors_.push_back(std::move(m));
    }

    // A table field of `parent`; a missing one or one of another type is a fault.
    const toml::table* table(const toml::table& parent, int parent_line, std::string_view key, const std::string& field) {
        const toml::node* n = parent.get(key);
        if (!n) {
            fail(parent_line, field, "missing table");
            return nullptr;
        }
        if (!n->is_table()) {
            fail(line_of(n), field, "must be a table");
            return nullptr;
        }
        // Only a table that is present records its line, so later messages about it can point at
        // it.
        g_.lines[field] = line_of(n);
        return n->as_table();
    }

    // A missing field is reported at its parent's line. The node is returned whatever its type,
    // and the typed readers below give nullopt for null without a second message, so a missing
    // field yields exactly one fault.
    const toml::node* field(const toml::table& parent, int parent_line, std::string_view key, const std::string& name) {
        const toml::node* n = parent.get(key);
        if (!n) fail(parent_line, name, "missing");
        else g_.lines[name] = line_of(n);
        return n;
    }

    // Keys of `t` that the format does not know are faults: a misspelt name would otherwise be
    // silently ignored.
    void only_keys(const toml::table& t, std::initializer_list<std::string_view> known, const std::string& prefix) {
        for (auto&& [k, v] : t) {
            if (std::find(known.begin(), known.end(), k.str()) == known.end())
                fail(line_of(&v), prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str()), "unknown field");
        }
    }

    // With least >= 0 a negative value gets the "negative" message first, so callers with least 0
    // pass an empty least_text that is never shown. With least 1 and a value of 0 the message is
    // "must be at least 1 (0)".
    std::optional<std::int64_t> integer(const toml::node* n, const std::string& name, std::int64_t least, std::string_view least_text) {
        if (!n) return std::nullopt;
        if (!n->is_integer()) {
            fail(line_of(n), name, "must be a whole number");
            return std::nullopt;
        }
        const std::int64_t v = n->as_integer()->get();
        if (v < 0 && least >= 0) {
            fail(line_of(n), name, "negative (" + std::to_string(v) + ")");
            return std::nullopt;
        }
        if (v < least) {
            fail(line_of(n), name, std::string(least_text) + " (" + std::to_string(v) + ")");
            return std::nullopt;
        }
        return v;
    }

    // Accepts integer nodes as well as floats. The !(v > 0.0) test also rejects NaN, and the
    // isfinite test rejects infinities.
    std::optional<double> positive(const toml::node* n, const std::string& name) {
        if (!n) return std::nullopt;
        if (!n->is_number()) {
            fail(line_of(n), name, "must be a number");
            return std::nullopt;
        }
        const double v = n->value<double>().value_or(0.0);
        if (!(v > 0.0) || !std::isfinite(v)) {
            fail(line_of(n), name, v < 0.0 ? "negative" : "must be above 0");
            return std::nullopt;
        }
        return v;
    }

    // Returns nullopt for a missing node (already reported by field), a value that is not a
    // string, or an unknown id; only the last two are reported here.
    std::optional<Symbol> symbol(const toml::node* n, const std::string& name) {
        if (!n) return std::nullopt;
        const auto id = n->value<std::string_view>();
        if (!id) {
            fail(line_of(n), name, "must be a symbol id in quotes");
            return std::nullopt;
        }
        const auto s = symbol_from_id(*id);
        if (!s) fail(line_of(n), name, "unknown symbol " + std::string(*id) + " (the symbols are " + all_symbol_ids() + ")");
        return s;
    }

    // A value for each mode, keyed by mode name.
    template <class Read>
    void per_mode(const toml::table& parent, int parent_line, std::string_view key, const std::string& name, Read&& read) {
        const toml::node* n = field(parent, parent_line, key, name);
        if (!n) return;
        const toml::table* t = n->as_table();
        if (!t) {
            fail(line_of(n), name, "must be a table by mode (" + std::string(MODE_LIST) + ")");
            return;
        }
        modes_of(*t, line_of(n), name, read);
    }

    // `read` for the value of each mode in a table keyed by mode name; an unknown mode is a fault.
    template <class Read>
    void modes_of(const toml::table& t, int line, const std::string& name, Read&& read) {
        // First reports keys that are not modes, then requires every mode and calls read with its
        // index, so each value lands at index m of the per-mode arrays. A missing mode is reported
        // at the table's own line.
        for (auto&& [k, v] : t) {
            if (std::find(VOLATILITY_MODES.begin(), VOLATILITY_MODES.end(), k.str()) == VOLATILITY_MODES.end())
                fail(line_of(&v), name + "." + std::string(k.str()), "unknown mode (the modes are " + std::string(MODE_LIST) + ")");
        }
        for (int m = 0; m < MODE_COUNT; ++m) {
            const std::string mode(VOLATILITY_MODES[static_cast<std::size_t>(m)]);
            const toml::node* v = t.get(mode);
            if (!v) {
                fail(line, name, "missing mode " + mode);
            } else {
                g_.lines[name + "." + mode] = line_of(v);
                read(m, *v, name + "." + mode);
            }
        }
    }

    void read(const toml::table& doc) {
        const toml::table* game = table(doc, 1, "game", "game");
        if (game) {
            only_keys(*game, {"name"}, "game");
            if (const toml::node* n = field(*game, line_of(game), "name", "game.name")) {
                const auto name = n->value<std::string>();
                // value<std::string> is empty for a value that is not a string, so a number here
                // is reported the same way as "".
                if (!name || name->empty()) fail(line_of(n), "game.name", "must be a text that is not empty");
                else g_.name = *name;
            }
        }
        only_keys(doc, {"game", "symbols", "pays", "scatter", "pay_factor", "reels", "cleanup", "wild_multipliers", "bought_bonus"}, "");
        read_symbols(doc);
        read_pays(doc);
        read_scatter(doc);
        read_pay_factor(doc);
        read_reels(doc);
        read_cleanup(doc);
        read_multipliers(doc);
        if (const toml::table* t = table(doc, 1, "bought_bonus", "bought_bonus")) {
            only_keys(*t, {"price_bets"}, "bought_bonus");
            per_mode(*t, line_of(t), "price_bets", "bought_bonus.price_bets", [&](int m, const toml::node& v, const std::string& name) {
                if (const auto x = positive(&v, name)) g_.bonus_price_bets[static_cast<std::size_t>(m)] = *x;
            });
        }
    }

private:
    // Every symbol needs a non-empty title. seen is marked only after the title passes, so an
    // unknown key or bad title never counts toward the final "missing" check.
    void read_symbols(const toml::table& doc) {
        const toml::table* t = table(doc, 1, "symbols", "symbols");
        if (!t) return;
        std::array<bool, SYMBOL_COUNT> seen{};
        for (auto&& [k, v] : *t) {
            const std::string name = "symbols." + std::string(k.str());
            const auto s = symbol_from_id(k.str());
            if (!s) {
                fail(line_of(&v), name, "unknown symbol (the symbols are " + all_symbol_ids() + ")");
                continue;
            }
            const auto title = v.value<std::string>();
            if (!title || title->empty()) {
                fail(line_of(&v), name, "the title must be a text that is not empty");
                continue;
            }
            seen[static_cast<std::size_t>(*s)] = true;
            g_.titles[static_cast<std::size_t>(*s)] = *title;
        }
        for (int i = 0; i < SYMBOL_COUNT; ++i)
            if (!seen[static_cast<std::size_t>(i)]) fail(line_of(t), "symbols", "missing " + std::string(symbol_id(static_cast<Symbol>(i))));
    }

    // An inline table of whole numbers keyed by a count from `lowest` to 5 ("3 = 80").
    std::optional<std::array<int, COLS + 1>> counted(const toml::node* n, const std::string& name, int lowest, std::string_view what) {
        if (!n) return std::nullopt;
        const toml::table* t = n->as_table();
        if (!t) {
            fail(line_of(n), name, "must be a table like { 3 = 80 }");
            return std::nullopt;
        }
        if (t->empty()) {
            fail(line_of(n), name, "empty");
            return std::nullopt;
        }
        std::array<int, COLS + 1> out{};
        bool ok = true;
        for (auto&& [k, v] : *t) {
            int key = -1;
            const std::string_view ks = k.str();
            if (ks.size() == 1 && ks[0] >= '0' && ks[0] <= '9') key = ks[0] - '0';
            if (key < lowest || key > COLS) {
                fail(line_of(&v), name + "." + std::string(ks), std::string(what) + " must be " + std::to_string(lowest) + " to " + std::to_string(COLS));
                ok = false;
                continue;
            }
            const auto x = integer(&v, name + "." + std::string(ks), 0, "");
            if (!x || *x > 1'000'000'000) {
                if (x) fail(line_of(&v), name + "." + std::string(ks), "too large");
                ok = false;
                continue;
            }
            out[static_cast<std::size_t>(key)] = static_cast<int>(*x);
        }
        if (!ok) return std::nullopt;
        return out;
    }

    // Only regular symbols take line pays. The final check walks enum values 0 to REGULAR_COUNT -
    // 1.
    void read_pays(const toml::table& doc) {
        const toml::table* t = table(doc, 1, "pays", "pays");
        if (!t) return;
        std::array<bool, REGULAR_COUNT> seen{};
        for (auto&& [k, v] : *t) {
            const std::string name = "pays." + std::string(k.str());
            g_.lines[name] = line_of(&v);
            const auto s = symbol_from_id(k.str());
            if (!s) {
                fail(line_of(&v), name, "unknown symbol (the symbols are " + all_symbol_ids() + ")");
                continue;
            }
            if (!is_regular(*s)) {
                fail(line_of(&v), name, "only the eleven regular symbols have line pays");
                continue;
            }
            // Marked before the pay table is checked, so a symbol whose table is faulty is not
            // also reported as missing.
            seen[static_cast<std::size_t>(*s)] = true;
            const auto pays = counted(&v, name, 2, "a run length");
            if (!pays) continue;
            for (int len = 2; len <= COLS; ++len) {
                if (len >= 3 && (*pays)[static_cast<std::size_t>(len)] == 0) {
                    fail(line_of(&v), name, "no pay for a run of " + std::to_string(len) + " reels (every regular symbol pays for 3, 4 and 5 reels)");
                }
            }
            g_.line_pays[static_cast<std::size_t>(*s)] = *pays;
        }
        for (int i = 0; i < REGULAR_COUNT; ++i)
            if (!seen[static_cast<std::size_t>(i)]) fail(line_of(t), "pays", "missing " + std::string(symbol_id(static_cast<Symbol>(i))));
    }

    // Reads the base_game and free_games tables, which share a shape: pays and awards keyed by
    // scatter counts 1 to 5.
    void read_scatter(const toml::table& doc) {
        const toml::table* t = table(doc, 1, "scatter", "scatter");
        if (!t) return;
        only_keys(*t, {"base_game", "free_games"}, "scatter");
        for (const bool free : {false, true}) {
            const std::string key = free ? "free_games" : "base_game";
            const std::string name = "scatter." + key;
            const toml::table* s = table(*t, line_of(t), key, name);
            if (!s) continue;
            only_keys(*s, {"pays", "awards"}, name);
            ScatterTable& st = free ? g_.free_games : g_.base_game;
            if (const auto pays = counted(field(*s, line_of(s), "pays", name + ".pays"), name + ".pays", 1, "a scatter count")) st.pays = *pays;
            const toml::node* an = field(*s, line_of(s), "awards", name + ".awards");
            if (const auto awards = counted(an, name + ".awards", 1, "a scatter count")) {
                st.awards = *awards;
                // The bought bonus seeds three scatters, and its grid holds up to five: each must
                // start the free games.
                for (int n = 3; n <= COLS && !free; ++n) {
                    // The !free in the loop condition limits this check to the base game's awards;
                    // the free-games awards may leave any count at 0.
                    if (st.awards[static_cast<std::size_t>(n)] == 0)
                        fail(line_of(an), name + ".awards", "no award for " + std::to_string(n) + " scatters (a bought bonus's grid holds 3 to 5 and must start the free games)");
                }
            }
        }
    }

    // calibration must be a positive number, and mode_scale needs a positive value for every mode.
    void read_pay_factor(const toml::table& doc) {
        const toml::table* t = table(doc, 1, "pay_factor", "pay_factor");
        if (!t) return;
        only_keys(*t, {"calibration", "mode_scale"}, "pay_factor");
        if (const auto c = positive(field(*t, line_of(t), "calibration", "pay_factor.calibration"), "pay_factor.calibration")) g_.calibration = *c;
        per_mode(*t, line_of(t), "mode_scale", "pay_factor.mode_scale", [&](int m, const toml::node& v, const std::string& name) {
            if (const auto x = positive(&v, name)) g_.pay_scales[static_cast<std::size_t>(m)] = *x;
        });
    }

    // Five whole numbers, one per reel, or one for all of them.
    std::optional<std::array<int, COLS>> per_reel(const toml::node* n, const std::string& name, bool one_for_all, std::int64_t least, std::int64_t most) {
        if (!n) return std::nullopt;
        std::array<int, COLS> out{};
        const auto check = [&](const toml::node* x, const std::string& at) -> std::optional<int> {
            // The least text is built only when least > 0; for least 0, integer reports negatives
            // on its own.
            const auto v = integer(x, at, least, least > 0 ? "must be at least " + std::to_string(least) : "");
            if (!v) return std::nullopt;
            if (*v > most) {
                fail(line_of(x), at, "must be at most " + std::to_string(most));
                return std::nullopt;
            }
            return static_cast<int>(*v);
        };
        if (one_for_all && n->is_integer()) {
            const auto v = check(n, name);
            if (!v) return std::nullopt;
            out.fill(*v);
            return out;
        }
        const toml::array* a = n->as_array();
        if (!a || a->size() != COLS) {
            fail(line_of(n), name, one_for_all ? "must be a whole number or a list of 5, one per reel" : "must be a list of 5 whole numbers, one per reel");
            return std::nullopt;
        }
        bool ok = true;
        for (std::size_t c = 0; c < COLS; ++c) {
            const auto v = check(a->get(c), name + "[" + std::to_string(c + 1) + "]");
            if (v) out[c] = *v;
            else ok = false;
        }
        if (!ok) return std::nullopt;
        return out;
    }

    // pool_scale is read first because the scaled weights further down use g_.pool_scales. Entries
    // collect per-mode, per-reel counts from weights and then extra, and the pools are built from
    // them only when nothing failed.
    void read_reels(const toml::table& doc) {
        const toml::table* t = table(doc, 1, "reels", "reels");
        if (!t) return;
        only_keys(*t, {"pool_scale", "weights", "extra"}, "reels");
        bool ok = true;
        // A bad scale clears ok so that no pool is built from counts that used it.
        per_mode(*t, line_of(t), "pool_scale", "reels.pool_scale", [&](int m, const toml::node& v, const std::string& name) {
            if (const auto x = positive(&v, name)) g_.pool_scales[static_cast<std::size_t>(m)] = *x;
            else ok = false;
        });
        // Per mode, the entries of every reel, in order: (symbol, how many) per reel.
        struct Entry {
            Symbol symbol;
            std::array<std::array<int, COLS>, MODE_COUNT> count{};
        };
        std::vector<Entry> entries;
        std::set<Symbol> weighted;
        const auto weights = field(*t, line_of(t), "weights", "reels.weights");
        if (weights && !weights->is_array()) fail(line_of(weights), "reels.weights", "must be a list of { symbol = ..., weight = ... }");
        else if (weights && weights->as_array()->empty()) fail(line_of(weights), "reels.weights", "empty");
        if (weights && weights->is_array()) {
            std::size_t i = 0;
            for (const toml::node& w : *weights->as_array()) {
                const std::string name = "reels.weights[" + std::to_string(++i) + "]";
                const toml::table* e = w.as_table();
                if (!e) {
                    fail(line_of(&w), name, "must be a table { symbol = ..., weight = ... }");
                    ok = false;
                    continue;
                }
                only_keys(*e, {"symbol", "weight", "scaled_weight", "floor"}, name);
                const auto s = symbol(field(*e, line_of(e), "symbol", name + ".symbol"), name + ".symbol");
                if (!s) {
                    ok = false;
                    continue;
                }
                // A duplicate is reported, but its entry is still read so that its other faults
                // surface. The recorded fault alone makes the parse throw.
                if (!weighted.insert(*s).second) fail(line_of(e), name, std::string(symbol_id(*s)) + " listed twice");
                const toml::node* plain = e->get("weight");
                const toml::node* scaled = e->get("scaled_weight");
                Entry entry{*s, {}};
                // Exactly one of weight or scaled_weight must be given; both or neither is a
                // fault.
                if ((plain != nullptr) == (scaled != nullptr)) {
                    fail(line_of(e), name, "give either weight or scaled_weight (with floor)");
                    ok = false;
                    continue;
                }
                if (plain) {
                    if (e->get("floor")) fail(line_of(e), name + ".floor", "only a scaled_weight has a floor");
                    const auto x = integer(plain, name + ".weight", 0, "");
                    // One entry may not exceed the whole-pool cap. A missing or negative weight
                    // was already reported, so only the cap gets a message here.
                    if (!x || *x > MOST_POOL_ENTRIES) {
                        if (x) fail(line_of(plain), name + ".weight", "too large");
                        ok = false;
                        continue;
                    }
                    for (auto& mode : entry.count) mode.fill(static_cast<int>(*x));
                } else {
                    const auto x = integer(scaled, name + ".scaled_weight", 0, "");
                    const auto floor = integer(field(*e, line_of(e), "floor", name + ".floor"), name + ".floor", 0, "");
                    // A missing or invalid value was reported by integer, so only an over-cap
                    // value gets a message here.
                    if (!x || !floor || *x > MOST_POOL_ENTRIES || *floor > MOST_POOL_ENTRIES) {
                        if (x && floor) fail(line_of(scaled), name, "too large");
                        ok = false;
                        continue;
                    }
                    for (int m = 0; m < MODE_COUNT; ++m) {
                        const double scale = g_.pool_scales[static_cast<std::size_t>(m)];
                        // The count differs by mode. With scaled_weight 30 and a scale of 1.5 the
                        // count is 45, and a floor of 50 raises it to 50. round_half_even sends
                        // 12.5 to 12.
                        const std::int64_t w = std::max<std::int64_t>(*floor, round_half_even(static_cast<double>(*x) * scale));
                        // Clamping to MOST_POOL_ENTRIES + 1 keeps the int cast in range and still
                        // trips the pool-size check below.
                        entry.count[static_cast<std::size_t>(m)].fill(static_cast<int>(std::min<std::int64_t>(w, MOST_POOL_ENTRIES + 1)));
                    }
                }
                entries.push_back(entry);
            }
        }
        // extra is optional. Its per-reel counts are the same in every mode (count.fill copies one
        // reel array into each mode). A symbol may appear in both weights and extra, and its pool
        // then holds both counts.
        if (const toml::node* extra = t->get("extra")) {
            g_.lines["reels.extra"] = line_of(extra);
            if (!extra->is_array()) {
                fail(line_of(extra), "reels.extra", "must be a list of { symbol = ..., per_reel = [...] }");
                ok = false;
            } else {
                std::size_t i = 0;
                for (const toml::node& x : *extra->as_array()) {
                    const std::string name = "reels.extra[" + std::to_string(++i) + "]";
                    const toml::table* e = x.as_table();
                    if (!e) {
                        fail(line_of(&x), name, "must be a table { symbol = ..., per_reel = [...] }");
                        ok = false;
                        continue;
                    }
                    only_keys(*e, {"symbol", "per_reel"}, name);
                    const auto s = symbol(field(*e, line_of(e), "symbol", name + ".symbol"), name + ".symbol");
                    const auto counts = per_reel(field(*e, line_of(e), "per_reel", name + ".per_reel"), name + ".per_reel", false, 0, MOST_POOL_ENTRIES);
                    if (!s || !counts) {
                        ok = false;
                        continue;
                    }
                    Entry entry{*s, {}};
                    entry.count.fill(*counts);
                    entries.push_back(entry);
                }
            }
        }
        // Any fault stops here, so pools are never built from partial or unchecked entries.
        if (!ok) return;
        for (int m = 0; m < MODE_COUNT; ++m) {
            for (int c = 0; c < COLS; ++c) {
                ReelPool& pool = g_.pools[static_cast<std::size_t>(m)][static_cast<std::size_t>(c)];
                std::int64_t size = 0;
                for (const Entry& e : entries) size += e.count[static_cast<std::size_t>(m)][static_cast<std::size_t>(c)];
                const std::string where = "reel " + std::to_string(c + 1) + " of " + std::string(VOLATILITY_MODES[static_cast<std::size_t>(m)]);
                // A pool smaller than ROWS cannot supply a reel's distinct draws.
                if (size < ROWS) {
                    fail(line_of(weights), "reels", (size == 0 ? "the pool of " + where + " is empty" : "the pool of " + where + " has " + std::to_string(size) + " entries") + "; a reel draws 4 different entries");
                    continue;
                }
                // Checked per mode and per reel because scaled weights make each mode's pool size
                // different.
                if (size > MOST_POOL_ENTRIES) {
                    fail(line_of(weights), "reels", "the pool of " + where + " has " + std::to_string(size) + " entries; at most " + std::to_string(MOST_POOL_ENTRIES));
                    continue;
                }
                // Each entry's symbol is repeated count times, in entry order (weights first, then
                // extra). A weighted at 3 and B at 2 give A A A B B, and a count of 0 adds
                // nothing.
                for (const Entry& e : entries)
                    pool.insert(pool.end(), static_cast<std::size_t>(e.count[static_cast<std::size_t>(m)][static_cast<std::size_t>(c)]), e.symbol);
            }
        }
    }

    // cleanup is an array of tables. Each pass gives a list of symbols that share one keep and one
    // fill, and it becomes one CleanupPass per symbol, kept in file order. keep is 1 to ROWS per
    // reel.
    void read_cleanup(const toml::table& doc) {
        const toml::node* n = doc.get("cleanup");
        if (!n) {
            fail(1, "cleanup", "missing table");
            return;
        }
        g_.lines["cleanup"] = line_of(n);
        const toml::array* passes = n->as_array();
        if (!passes || passes->empty()) {
            fail(line_of(n), "cleanup", passes ? "empty" : "must be a list of [[cleanup]] passes");
            return;
        }
        std::size_t i = 0;
        for (const toml::node& p : *passes) {
            const std::string name = "cleanup[" + std::to_string(++i) + "]";
            const toml::table* t = p.as_table();
            if (!t) {
                fail(line_of(&p), name, "must be a table with symbols, keep and fill");
                continue;
            }
            only_keys(*t, {"symbols", "keep", "fill"}, name);
            const auto symbols = symbol_list(field(*t, line_of(t), "symbols", name + ".symbols"), name + ".symbols");
            const auto fill = symbol_list(field(*t, line_of(t), "fill", name + ".fill"), name + ".fill");
            const auto keep = per_reel(field(*t, line_of(t), "keep", name + ".keep"), name + ".keep", true, 1, ROWS);
            // Reported even when other parts of the pass fail, since the check needs only fill.
            if (fill && std::find(fill->begin(), fill->end(), Symbol::GOLD_BALL) != fill->end())
                fail(line_of(t), name + ".fill", "the scatter cannot fill a replaced pick (a reel shows at most one scatter)");
            if (!symbols || !fill || !keep) continue;
            for (Symbol s : *symbols) {
                // Any GOLD_BALL pass whose keep is not 1 on every reel is reported, though the
                // pass is still added.
                if (s == Symbol::GOLD_BALL && *keep != std::array<int, COLS>{1, 1, 1, 1, 1})
                    fail(line_of(t), name + ".keep", "the scatter keeps 1 on every reel (a reel shows at most one scatter)");
                g_.cleanup.push_back(CleanupPass{s, *keep, *fill});
            }
        }
        // Requires at least one scatter pass. It is reported only when no other fault is recorded,
        // so a scatter pass dropped for another fault is not also reported as absent.
        const bool scatter_pass = std::any_of(g_.cleanup.begin(), g_.cleanup.end(), [](const CleanupPass& p) { return p.symbol == Symbol::GOLD_BALL; });
        if (!scatter_pass && errors_.empty()) fail(line_of(n), "cleanup", "no pass for the scatter GOLD_BALL (a reel shows at most one scatter: give it keep = 1)");
    }

    // A non-empty list of symbol ids, duplicates allowed. Every id is checked, but one bad id
    // drops the whole list.
    std::optional<std::vector<Symbol>> symbol_list(const toml::node* n, const std::string& name) {
        if (!n) return std::nullopt;
        const toml::array* a = n->as_array();
        if (!a || a->empty()) {
            fail(line_of(n), name, a ? "empty" : "must be a list of symbol ids");
            return std::nullopt;
        }
        std::vector<Symbol> out;
        bool ok = true;
        std::size_t i = 0;
        for (const toml::node& x : *a) {
            const auto s = symbol(&x, name + "[" + std::to_string(++i) + "]");
            if (s) out.push_back(*s);
            else ok = false;
        }
        if (!ok) return std::nullopt;
        return out;
    }

    // Each mode gets a list of { times, chance }. times runs from 1 to 1000. Every entry but the
    // last needs a chance of 0 or more, and the last takes the remaining chance, so it must give
    // none.
    void read_multipliers(const toml::table& doc) {
        const toml::table* t = table(doc, 1, "wild_multipliers", "wild_multipliers");
        if (!t) return;
        modes_of(*t, line_of(t), "wild_multipliers", [&](int m, const toml::node& node, const std::string& name) {
            const toml::node* n = &node;
            const toml::array* a = n->as_array();
            if (!a || a->empty()) {
                fail(line_of(n), name, a ? "empty" : "must be a list of { times = ..., chance = ... }");
                return;
            }
            std::vector<WildMultiplier> list;
            double sum = 0.0;
            bool ok = true;
            for (std::size_t i = 0; i < a->size(); ++i) {
                const std::string at = name + "[" + std::to_string(i + 1) + "]";
                const toml::table* e = a->get(i)->as_table();
                if (!e) {
                    fail(line_of(a->get(i)), at, "must be a table { times = ..., chance = ... }");
                    ok = false;
                    continue;
                }
                only_keys(*e, {"times", "chance"}, at);
                WildMultiplier w;
                const auto times = integer(field(*e, line_of(e), "times", at + ".times"), at + ".times", 1, "must be at least 1");
                if (times && *times > 1000) fail(line_of(e), at + ".times", "must be at most 1000");
                if (!times || *times > 1000) {
                    ok = false;
                    continue;
                }
                w.times = static_cast<int>(*times);
                const toml::node* chance = e->get("chance");
                if (i + 1 == a->size()) {
                    if (chance) fail(line_of(chance), at + ".chance", "the last multiplier takes the rest: give it no chance");
                } else if (!chance) {
                    fail(line_of(e), at + ".chance", "missing (only the last multiplier takes the rest)");
                    ok = false;
                } else if (!chance->is_number() || !(chance->value<double>().value_or(-1.0) >= 0.0)) {
                    fail(line_of(chance), at + ".chance", chance->is_number() ? "negative" : "must be a number");
                    ok = false;
                } else {
                    w.chance = *chance->value<double>();
                    sum += w.chance;
                }
                list.push_back(w);
            }
            // Scaled by RTP / 95, the chances must leave room for the last multiplier at RTP 99.
            if (ok && sum * RTP_OPTIONS.back() / 95.0 > 1.0)
                fail(line_of(n), name, "the chances add up to more than 1 at RTP " + std::to_string(RTP_OPTIONS.back()) + " (they are scaled by RTP / 95)");
            // The mode's list is replaced only when every entry read cleanly; otherwise it is left
            // as it was.
            if (ok) g_.wild_multipliers[static_cast<std::size_t>(m)] = std::move(list);
        });
    }

    GameDefinition& g_;
    std::string source_;
    std::vector<std::string> errors_;
};

// Puts a newline between messages and none after the last one, for the exception's what().
std::string join_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) {
        if (!s.empty()) s += '\n';
        s += l;
    }
    return s;
}

}  // namespace

// Returns 0 for a symbol that is not regular or for a length outside 0 to COLS, so callers may ask
// about any symbol and length. Lengths 0 and 1 are always 0 because counted only accepts keys from
// 2 upward for pays.
int GameDefinition::line_pay(Symbol s, int run_length) const {
    if (!is_regular(s) || run_length < 0 || run_length > COLS) return 0;
    return line_pays[static_cast<std::size_t>(index_of(s))][static_cast<std::size_t>(run_length)];
}

// Uses the same "source:line: field" form as Reader::fail, from the lines recorded while reading.
// The line is left out when the field was never recorded or its line is 0.
std::string GameDefinition::where(std::string_view field) const {
    const auto it = lines.find(field);
    std::string m = source;
    if (it != lines.end() && it->second > 0) m += ":" + std::to_string(it->second);
    return m + ": " + std::string(field);
}

// what() holds all the messages joined by newlines; messages_ keeps them one by one.
GameDefinitionError::GameDefinitionError(std::vector<std::string> messages)
    : std::runtime_error(join_lines(messages)), messages_(std::move(messages)) {}

GameDefinition parse_game_definition(std::string_view bytes, std::string_view source) {
    GameDefinition g;
    g.source = std::string(source);
    // The hash covers the exact bytes as given, so any edit, even to whitespace, changes it.
    g.sha256 = sha256_hex(bytes);
    toml::table doc;
    try {
        doc = toml::parse(bytes, source);
    } catch (const toml::parse_error& e) {
        // A syntax error is thrown alone, since there is no document to check further.
        throw GameDefinitionError({g.source + ":" + std::to_string(e.source().begin.line) + ": TOML: " + std::string(e.description())});
    }
    Reader r(g, g.source);
    r.read(doc);
    // Any recorded fault throws here, so cleanup_trigger only ever sees a fully read definition.
    if (!r.errors().empty()) throw GameDefinitionError(std::move(r.errors()));
    g.cleanup_trigger = detail::cleanup_trigger(g);
    return g;
}

GameDefinition load_game_definition(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload keeps is_directory from throwing; a folder gets its own message, and
    // a query that fails falls through to the open.
    if (std::filesystem::is_directory(path, ec)) throw GameDefinitionError({path.string() + ": cannot be read (a folder)"});
    // Opened in binary mode so the bytes, and therefore the hash, are exactly those of the file,
    // with no newline translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in || in.bad()) throw GameDefinitionError({path.string() + ": cannot be read"});
    return parse_game_definition(bytes.view(), path.string());
}

}  // namespace slot
