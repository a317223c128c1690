#include "engine/exact_rtp_lines.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>

#include "engine/draw_rules.h"
#include "engine/symbols.h"

namespace slot::exact_lines {

namespace {

constexpr std::size_t MAX_SET = MOMENT_ORDER;  // distinct symbols in one product
constexpr int MAX_WILDS = ROWS;

// One final content of a reel as the pays see it: the scatter's row dropped.
struct Content {
    double p = 0.0;
    std::array<std::uint8_t, REGULAR_COUNT> cells{};
    int wilds = 0;
    int scatter = 0;  // 0 or 1
};

std::vector<Content> contents_of(const ExactColumn& column) {
    std::map<std::array<std::uint8_t, SYMBOL_COUNT>, double> merged;
    for (const ExactColumnState& st : column.states) merged[st.counts] += column.probability(st);
    std::vector<Content> out;
    out.reserve(merged.size());
    for (const auto& [counts, p] : merged) {
        Content c;
        c.p = p;
        std::copy_n(counts.begin(), REGULAR_COUNT, c.cells.begin());
        c.wilds = counts[static_cast<std::size_t>(index_of(Symbol::WILD))];
        c.scatter = counts[static_cast<std::size_t>(index_of(Symbol::GOLD_BALL))] > 0 ? 1 : 0;
        out.push_back(c);
    }
    return out;
}

// E[M^k], k = 0..MOMENT_ORDER, of a reel's column multiplier M for its number of wilds: 1 without
// a wild; the number of wilds in the base game; in free games on reels 2 to 4 the topmost wild's
// drawn m plus one for each other wild.
using Powers = std::array<double, MOMENT_ORDER + 1>;
struct MultiplierPowers {
    std::array<Powers, MAX_WILDS + 1> plain{};             // base game, and reels without multipliers
    std::vector<std::array<Powers, MAX_WILDS + 1>> drawn;  // free games on reels 2 to 4, per odds
};

MultiplierPowers multiplier_powers(std::span<const MultiplierOdds> free_odds) {
    MultiplierPowers mp;
    for (int w = 0; w <= MAX_WILDS; ++w) {
        const double m = w > 0 ? w : 1.0;
        double x = 1.0;
        for (std::size_t k = 0; k <= MOMENT_ORDER; ++k, x *= m) mp.plain[static_cast<std::size_t>(w)][k] = x;
    }
    for (const auto& odds : free_odds) {
        std::array<Powers, MAX_WILDS + 1> t = mp.plain;
        for (int w = 1; w <= MAX_WILDS; ++w) {
            Powers e{};
            for (const MultiplierChance& mc : odds) {
                const double m = mc.times + (w - 1);
                double x = mc.chance;
                for (std::size_t k = 0; k <= MOMENT_ORDER; ++k, x *= m) e[k] += x;
            }
            t[static_cast<std::size_t>(w)] = e;
        }
        mp.drawn.push_back(t);
    }
    return mp;
}

// A reel's contents projected onto the symbols of one product: the matching cells of each
// (own cells plus wilds), the wilds and the scatter, with the summed chance.
struct Group {
    double p = 0.0;
    std::array<double, MAX_SET> matches{};
    unsigned matched = 0;  // bit i: symbol i of the set matches
    int wilds = 0;
    int scatter = 0;
};

std::vector<Group> project(const std::vector<Content>& contents, const std::array<std::size_t, MAX_SET>& set,
                           std::size_t d) {
    // Dense index: cells of each symbol 0..4, wilds 0..4, scatter 0..1.
    std::size_t size = 2 * (MAX_WILDS + 1);
    for (std::size_t i = 0; i < d; ++i) size *= ROWS + 1;
    std::vector<double> dense(size, 0.0);
    for (const Content& c : contents) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < d; ++i) k = k * (ROWS + 1) + c.cells[set[i]];
        k = (k * (MAX_WILDS + 1) + static_cast<std::size_t>(c.wilds)) * 2 + static_cast<std::size_t>(c.scatter);
        dense[k] += c.p;
    }
    std::vector<Group> groups;
    for (std::size_t k = 0; k < size; ++k) {
        if (dense[k] == 0.0) continue;
        Group g;
        g.p = dense[k];
        std::size_t rest = k;
        g.scatter = static_cast<int>(rest % 2);
        rest /= 2;
        g.wilds = static_cast<int>(rest % (MAX_WILDS + 1));
        rest /= MAX_WILDS + 1;
        for (std::size_t i = d; i-- > 0;) {
            const int cells = static_cast<int>(rest % (ROWS + 1));
            rest /= ROWS + 1;
            g.matches[i] = cells + g.wilds;
            if (cells + g.wilds > 0) g.matched |= 1u << i;
        }
        groups.push_back(g);
    }
    return groups;
}

// E[P_s1^k1 ... P_sd^kd ; N = n] for the symbols of `set` with powers `k`, through one reel walk.
// State: the symbols still alive (their runs cover every reel so far) and the scatters so far; a
// symbol that stops matching at reel c is paid table(s, c) (0 when too short, which ends the term).
std::array<double, COLS + 1> product_moment(const GameDefinition& game, const std::array<std::vector<Group>, COLS>& reels,
                                            const std::array<std::size_t, MAX_SET>& set, std::size_t d,
                                            const std::array<int, MAX_SET>& k,
                                            const std::array<const std::array<Powers, MAX_WILDS + 1>*, COLS>& mult) {
    const unsigned all = (1u << d) - 1;
    using Values = std::array<std::array<double, COLS + 1>, 1u << MAX_SET>;
    Values v{}, next{};
    v[all][0] = 1.0;
    // pay^k of each symbol for each run length, and the product over a set of them.
    std::array<std::array<double, COLS + 1>, MAX_SET> pay_k{};
    for (std::size_t i = 0; i < d; ++i) {
        for (int len = 0; len <= COLS; ++len) {
            double x = 1.0;
            for (int e = 0; e < k[i]; ++e) x *= game.line_pay(static_cast<Symbol>(set[i]), len);
            pay_k[i][static_cast<std::size_t>(len)] = x;
        }
    }
    const auto paid = [&](unsigned mask, int len) {
        double x = 1.0;
        for (std::size_t i = 0; i < d; ++i)
            if (mask & (1u << i)) x *= pay_k[i][static_cast<std::size_t>(len)];
        return x;
    };
    std::array<int, 1u << MAX_SET> power{};  // total power of the symbols in a mask
    for (unsigned m = 0; m <= all; ++m)
        for (std::size_t i = 0; i < d; ++i)
            if (m & (1u << i)) power[m] += k[i];

    for (int c = 0; c < COLS; ++c) {
        std::array<double, 1u << MAX_SET> dying{};
        for (unsigned m = 0; m <= all; ++m) dying[m] = paid(m, c);
        for (auto& row : next) row.fill(0.0);
        std::array<unsigned, 1u << MAX_SET> live{};
        std::size_t lives = 0;
        for (unsigned a = 0; a <= all; ++a) {
            for (double x : v[a])
                if (x != 0.0) {
                    live[lives++] = a;
                    break;
                }
        }
        const auto& powers = *mult[static_cast<std::size_t>(c)];
        for (const Group& g : reels[static_cast<std::size_t>(c)]) {
            for (std::size_t li = 0; li < lives; ++li) {
                const unsigned a = live[li];
                const unsigned stays = a & g.matched;
                const double die = dying[a & ~g.matched];
                if (die == 0.0) continue;
                double f = g.p * die * powers[static_cast<std::size_t>(g.wilds)][static_cast<std::size_t>(power[stays])];
                for (std::size_t i = 0; i < d; ++i) {
                    if (!(stays & (1u << i))) continue;
                    for (int e = 0; e < k[i]; ++e) f *= g.matches[i];
                }
                const auto& from = v[a];
                auto& to = next[stays];
                for (int n = 0; n + g.scatter <= COLS; ++n) to[static_cast<std::size_t>(n + g.scatter)] += from[static_cast<std::size_t>(n)] * f;
            }
        }
        v = next;
    }
    std::array<double, COLS + 1> out{};
    for (unsigned a = 0; a <= all; ++a) {
        const double last = paid(a, COLS);
        if (last == 0.0) continue;
        for (int n = 0; n <= COLS; ++n) out[static_cast<std::size_t>(n)] += v[a][static_cast<std::size_t>(n)] * last;
    }
    return out;
}

constexpr double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// Every way of giving each of d symbols a power of at least 1, the powers summing to at most the order.
std::vector<std::array<int, MAX_SET>> power_patterns(std::size_t d) {
    std::vector<std::array<int, MAX_SET>> out;
    std::array<int, MAX_SET> k{};
    const auto rec = [&](auto&& self, std::size_t i, int left) -> void {
        if (i == d) {
            out.push_back(k);
            return;
        }
        for (int e = 1; e <= left - static_cast<int>(d - i - 1); ++e) {
            k[i] = e;
            self(self, i + 1, left - e);
        }
        k[i] = 0;
    };
    rec(rec, 0, MOMENT_ORDER);
    return out;
}

}  // namespace

LineMomentSet line_moments(const GameDefinition& game, const std::array<ExactColumn, COLS>& columns,
                           std::span<const MultiplierOdds> free_odds) {
    std::array<std::vector<Content>, COLS> contents;
    for (std::size_t c = 0; c < COLS; ++c) contents[c] = contents_of(columns[c]);
    const MultiplierPowers mp = multiplier_powers(free_odds);

    LineMomentSet out;
    out.free.assign(free_odds.size(), LineMoments{});
    // No line pay at all (j = 0): the scatter count alone, a convolution over the reels.
    {
        std::array<double, COLS + 1> dist{};
        dist[0] = 1.0;
        for (std::size_t c = 0; c < COLS; ++c) {
            double p1 = 0.0;
            for (const Content& x : contents[c]) p1 += x.scatter ? x.p : 0.0;
            for (std::size_t n = c + 1; n > 0; --n) dist[n] = dist[n] * (1.0 - p1) + dist[n - 1] * p1;
            dist[0] *= 1.0 - p1;
        }
        out.base[0] = dist;
        for (LineMoments& f : out.free) f[0] = dist;
    }

    std::array<const std::array<Powers, MAX_WILDS + 1>*, COLS> plain{};
    plain.fill(&mp.plain);
    for (unsigned set_mask = 1; set_mask < (1u << REGULAR_COUNT); ++set_mask) {
        const auto d = static_cast<std::size_t>(std::popcount(set_mask));
        if (d > MAX_SET) continue;
        std::array<std::size_t, MAX_SET> set{};
        for (std::size_t s = 0, i = 0; s < REGULAR_COUNT; ++s)
            if (set_mask & (1u << s)) set[i++] = s;
        std::array<std::vector<Group>, COLS> reels;
        for (std::size_t c = 0; c < COLS; ++c) reels[c] = project(contents[c], set, d);
        for (const auto& k : power_patterns(d)) {
            int j = 0;
            double orderings = 1.0;
            for (std::size_t i = 0; i < d; ++i) {
                j += k[i];
                orderings /= factorial(k[i]);
            }
            orderings *= factorial(j);
            const auto add = [&](LineMoments& into, const std::array<const std::array<Powers, MAX_WILDS + 1>*, COLS>& m) {
                const auto e = product_moment(game, reels, set, d, k, m);
                for (int n = 0; n <= COLS; ++n) into[static_cast<std::size_t>(j)][static_cast<std::size_t>(n)] += orderings * e[static_cast<std::size_t>(n)];
            };
            add(out.base, plain);
            for (std::size_t o = 0; o < free_odds.size(); ++o) {
                std::array<const std::array<Powers, MAX_WILDS + 1>*, COLS> m = plain;
                for (int c = 1; c <= 3; ++c) m[static_cast<std::size_t>(c)] = &mp.drawn[o];
                add(out.free[o], m);
            }
        }
    }
    return out;
}

}  // namespace slot::exact_lines

namespace slot::exact_lines {

namespace {

// One step of the walk over the reels: the symbols whose runs are still alive (a mask over the
// regular symbols) with the product of their matching cells and wilds so far, in symbol order, the
// pays of the runs that ended, and the scatters so far.
struct WalkState {
    unsigned alive = 0;
    std::array<std::uint32_t, MAX_SET> product{};
    std::int64_t paid = 0;
    int scatters = 0;
    double chance = 0.0;
    auto key() const { return std::tuple(alive, product, paid, scatters); }
};

void merge_equal(std::vector<WalkState>& states) {
    std::sort(states.begin(), states.end(), [](const WalkState& a, const WalkState& b) { return a.key() < b.key(); });
    std::size_t out = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (out > 0 && states[out - 1].key() == states[i].key()) states[out - 1].chance += states[i].chance;
        else states[out++] = states[i];
    }
    states.resize(out);
}


}  // namespace

BaseReturnTail base_return_tail(const std::array<ExactColumn, COLS>& columns, std::span<const std::int64_t> thresholds,
                                bool saturate) {
    return base_return_tail(shipped_game(), columns, thresholds, saturate);
}

BaseReturnTail base_return_tail(const GameDefinition& game, const std::array<ExactColumn, COLS>& columns,
                                std::span<const std::int64_t> thresholds, bool saturate) {
    if (!std::is_sorted(thresholds.begin(), thresholds.end())) throw std::invalid_argument("exact returns: thresholds out of order");
    std::array<std::vector<Content>, COLS> contents;
    for (std::size_t c = 0; c < COLS; ++c) contents[c] = contents_of(columns[c]);
    // Scatter count of the reels from each one on, for walks whose runs have all ended.
    std::array<std::array<double, COLS + 1>, COLS + 1> later{};
    later[COLS][0] = 1.0;
    for (std::size_t c = COLS; c-- > 0;) {
        double p1 = 0.0;
        for (const Content& x : contents[c]) p1 += x.scatter ? x.p : 0.0;
        for (std::size_t n = 0; n <= COLS; ++n) {
            later[c][n] += later[c + 1][n] * (1.0 - p1);
            if (n + 1 <= COLS) later[c][n + 1] += later[c + 1][n] * p1;
        }
    }
    BaseReturnTail out;
    out.at_least.assign(thresholds.size(), 0.0);
    // Bin i: below thresholds[i], at or above the one before. Tens of millions of chances are added
    // into each: in extended precision, so that their rounding stays far below what is printed.
    std::vector<long double> in_bin(thresholds.size() + 1, 0.0L);
    // The bin of every total up to the last threshold, looked up: the walk records billions of them.
    const std::int64_t top = thresholds.empty() ? 0 : std::max<std::int64_t>(0, thresholds.back());
    std::vector<std::uint16_t> bin_of(static_cast<std::size_t>(top) + 1);
    for (std::int64_t t = 0; t <= top; ++t) {
        bin_of[static_cast<std::size_t>(t)] = static_cast<std::uint16_t>(std::upper_bound(thresholds.begin(), thresholds.end(), t) - thresholds.begin());
    }
    const auto top_bin = static_cast<std::uint16_t>(thresholds.size());
    // Held at the last threshold: a run of `matched` reels whose product reaches top / (the smallest
    // pay it can still end on) pays at least top if it pays at all, so a larger product changes no bin.
    saturate = saturate && top > 0;
    std::array<std::array<std::uint32_t, COLS + 1>, REGULAR_COUNT> product_cap;
    // The least a run of `matched` reels that already pays will pay per unit of its product.
    std::array<std::array<std::int64_t, COLS + 1>, REGULAR_COUNT> sure_pay{};
    for (std::size_t s = 0; s < REGULAR_COUNT; ++s) {
        product_cap[s].fill(std::numeric_limits<std::uint32_t>::max());
        if (!saturate) continue;
        const Symbol sym = static_cast<Symbol>(s);
        for (int matched = 1; matched <= COLS; ++matched) {
            std::int64_t smallest = 0;
            for (int len = matched; len <= COLS; ++len) {
                const std::int64_t pay = game.line_pay(sym, len);
                if (pay > 0 && (smallest == 0 || pay < smallest)) smallest = pay;
            }
            if (smallest == 0) continue;
            product_cap[s][static_cast<std::size_t>(matched)] =
                static_cast<std::uint32_t>(std::min<std::int64_t>((top + smallest - 1) / smallest, std::numeric_limits<std::uint32_t>::max()));
            if (matched >= game.min_run_length(sym)) sure_pay[s][static_cast<std::size_t>(matched)] = smallest;
        }
    }
    const auto held = [&](std::size_t symbol, std::uint32_t product, std::size_t matched) {
        return std::min(product, product_cap[symbol][matched]);
    };
    const auto record = [&](std::int64_t total, double p) {
        in_bin[total > top ? top_bin : bin_of[static_cast<std::size_t>(total)]] += p;
        if (total == 0) out.nothing += p;
        if (total >= out.largest) {
            if (total > out.largest) out.largest_chance = 0.0;
            out.largest = total;
            out.largest_chance += p;
        }
    };
    const auto settle = [&](std::int64_t paid, int scatters, double chance, std::size_t from_reel) {
        for (std::size_t n = 0; n + static_cast<std::size_t>(scatters) <= COLS; ++n) {
            const double p = chance * later[from_reel][n];
            if (p == 0.0) continue;
            const int count = scatters + static_cast<int>(n);
            record(paid + game.base_game.pay(count), p);
        }
    };
    // Each reel projected onto the symbols a walk still follows, as often as that set comes up.
    std::array<std::map<unsigned, std::vector<Group>>, COLS> projections;
    const auto groups_of = [&](std::size_t c, unsigned alive) -> const std::vector<Group>& {
        auto it = projections[c].find(alive);
        if (it != projections[c].end()) return it->second;
        std::array<std::size_t, MAX_SET> set{};
        std::size_t d = 0;
        for (std::size_t s = 0; s < REGULAR_COUNT; ++s)
            if (alive & (1u << s)) set[d++] = s;
        return projections[c].emplace(alive, project(contents[c], set, d)).first->second;
    };
    // Reel 1 shows no wild (a wild there would need pays of its own), so the symbols it shows are
    // the only ones that can win; the walks are run apart for each set of them, to keep them small.
    std::map<unsigned, std::vector<WalkState>> by_set;
    for (const Content& x : contents[0]) {
        if (x.wilds > 0) throw std::invalid_argument("exact returns: a wild on reel 1");
        WalkState st;
        std::size_t i = 0;
        for (std::size_t s = 0; s < REGULAR_COUNT; ++s) {
            if (x.cells[s] == 0) continue;
            st.alive |= 1u << s;
            st.product[i++] = held(s, x.cells[s], 1);
        }
        st.scatters = x.scatter;
        st.chance = x.p;
        by_set[st.alive].push_back(st);
    }
    // The last two reels at once: for the symbols a walk still follows, what each unit of their
    // products pays (the run ends on three, four or five reels), with the scatters those reels add.
    struct Future {
        std::array<std::int64_t, MAX_SET> per_unit{};
        int scatters = 0;
        double chance = 0.0;
    };
    constexpr std::size_t LAST_TWO = COLS - 2;
    std::map<unsigned, std::vector<Future>> futures;
    const auto future_of = [&](unsigned alive) -> const std::vector<Future>& {
        auto it = futures.find(alive);
        if (it != futures.end()) return it->second;
        std::array<std::size_t, MAX_SET> set{};
        std::size_t d = 0;
        for (std::size_t s = 0; s < REGULAR_COUNT; ++s)
            if (alive & (1u << s)) set[d++] = s;
        std::map<std::pair<std::array<std::int64_t, MAX_SET>, int>, double> merged;
        for (const Group& g3 : groups_of(LAST_TWO, alive)) {
            const auto m3 = static_cast<std::int64_t>(g3.wilds > 0 ? g3.wilds : 1);
            for (const Group& g4 : groups_of(LAST_TWO + 1, alive)) {
                const auto m4 = static_cast<std::int64_t>(g4.wilds > 0 ? g4.wilds : 1);
                std::array<std::int64_t, MAX_SET> unit{};
                for (std::size_t i = 0; i < d; ++i) {
                    const Symbol sym = static_cast<Symbol>(set[i]);
                    const auto n3 = static_cast<std::int64_t>(g3.matches[i]), n4 = static_cast<std::int64_t>(g4.matches[i]);
                    if (!(g3.matched & (1u << i))) unit[i] = game.line_pay(sym, 3);
                    else if (!(g4.matched & (1u << i))) unit[i] = n3 * m3 * game.line_pay(sym, 4);
                    else unit[i] = n3 * m3 * n4 * m4 * game.line_pay(sym, 5);
                    if (saturate) unit[i] = std::min(unit[i], top);  // times a product of at least 1
                }
                merged[{unit, g3.scatter + g4.scatter}] += g3.p * g4.p;
            }
        }
        std::vector<Future> list;
        for (const auto& [key, p] : merged) list.push_back({key.first, key.second, p});
        return futures.emplace(alive, std::move(list)).first->second;
    };
    for (auto& [mask, states] : by_set) {
        merge_equal(states);
        for (std::size_t c = 1; c < LAST_TWO && !states.empty(); ++c) {
            std::vector<WalkState> next;
            for (const WalkState& st : states) {
                std::array<std::size_t, MAX_SET> set{};
                std::size_t d = 0;
                for (std::size_t s = 0; s < REGULAR_COUNT; ++s)
                    if (st.alive & (1u << s)) set[d++] = s;
                for (const Group& g : groups_of(c, st.alive)) {
                    WalkState s2;
                    s2.paid = st.paid;
                    s2.scatters = st.scatters + g.scatter;
                    s2.chance = st.chance * g.p;
                    const std::uint32_t mult = g.wilds > 0 ? static_cast<std::uint32_t>(g.wilds) : 1u;
                    std::size_t k = 0;
                    for (std::size_t i = 0; i < d; ++i) {
                        if (g.matched & (1u << i)) {
                            s2.alive |= 1u << set[i];
                            s2.product[k++] = held(set[i], st.product[i] * static_cast<std::uint32_t>(g.matches[i]) * mult, c + 1);
                        } else {
                            s2.paid += static_cast<std::int64_t>(game.line_pay(static_cast<Symbol>(set[i]), static_cast<int>(c))) * st.product[i];
                        }
                    }
                    if (saturate) {
                        // What the grid pays whatever the later reels show: settled when it reaches top.
                        std::int64_t sure = s2.paid;
                        for (std::size_t i = 0, at = 0; i < d; ++i)
                            if (s2.alive & (1u << set[i])) sure += sure_pay[set[i]][c + 1] * s2.product[at++];
                        if (sure >= top) {
                            record(top, s2.chance);
                            continue;
                        }
                    }
                    if (s2.alive == 0) settle(s2.paid, s2.scatters, s2.chance, c + 1);
                    else next.push_back(s2);
                }
            }
            merge_equal(next);
            states.swap(next);
        }
        for (const WalkState& st : states) {
            const auto d = static_cast<std::size_t>(std::popcount(st.alive));
            for (const Future& fu : future_of(st.alive)) {
                std::int64_t total = st.paid;
                for (std::size_t i = 0; i < d; ++i) total += fu.per_unit[i] * st.product[i];
                const int count = st.scatters + fu.scatters;
                total += game.base_game.pay(count);
                record(total, st.chance * fu.chance);
            }
        }
    }
    if (saturate) {
        out.largest = 0;
        out.largest_chance = 0.0;
    }
    long double above = 0.0L;
    for (std::size_t i = thresholds.size(); i-- > 0;) {
        above += in_bin[i + 1];
        out.at_least[i] = static_cast<double>(above);
    }
    return out;
}

}  // namespace slot::exact_lines
