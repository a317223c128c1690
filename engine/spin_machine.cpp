#include "engine/spin_machine.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdexcept>

#include "engine/cleanup_pass.h"
#include "engine/pricing.h"
#include "engine/reels.h"
#include "engine/symbol_counts.h"
#include "engine/symbols.h"

namespace slot {

namespace {

constexpr std::uint64_t REGULAR_ONES = 0x11111111111ull;  // the low bit of each regular nibble
constexpr int WILD_SHIFT = 4 * static_cast<int>(Symbol::WILD);
constexpr int SCATTER_SHIFT = 4 * static_cast<int>(Symbol::GOLD_BALL);

// Low bit of each regular nibble set where the nibble is not zero (nibbles hold 0..4).
inline std::uint64_t nonzero_nibbles(std::uint64_t v) { return (v | (v >> 1) | (v >> 2)) & REGULAR_ONES; }

}  // namespace

SpinMachine::SpinMachine(const GameDefinition& game, const ReelPools& pools, Combo combo, int bet)
    : game_(&game), cleanup_trigger_(game.cleanup_trigger), f_(effective_factor(game, combo)) {
    for (std::size_t c = 0; c < COLS; ++c) {
        if (pools[c].size() < ROWS) throw std::invalid_argument("reel pool with fewer than 4 entries");
        // Positions are 16-bit pieces (a definition allows 4096 entries a pool).
        if (pools[c].size() >= Rng::PIECE_RANGE) throw std::invalid_argument("reel pool of 65536 entries or more");
        symbols_[c] = pools[c];
        for (Symbol s : pools[c]) counts_[c].push_back(detail::count_one(s));
        sizes_[c] = static_cast<std::uint32_t>(pools[c].size());
    }
    // The evaluation's own order of operations: table value x scale, x ways, x multiplier, x f.
    const double scale = bet / 50.0;
    for (std::size_t s = 0; s < REGULAR_COUNT; ++s) {
        for (std::size_t len = 0; len <= COLS; ++len) pay_[s][len] = game.line_pays[s][len] * scale;
        if (game.line_pays[s][2] > 0) two_reel_payers_ |= 1ull << (4 * s);
    }
    for (int n = 0; n <= COLS; ++n) {
        const auto i = static_cast<std::size_t>(n);
        base_scatter_paid_[i] = game.base_game.pay(n) > 0;
        free_scatter_paid_[i] = game.free_games.pay(n) > 0;
        base_scatter_raw_[i] = game.base_game.pay(n) * scale * f_;
        free_scatter_raw_[i] = game.free_games.pay(n) * scale * f_;
        base_award_[i] = game.base_game.award(n);
        free_award_[i] = game.free_games.award(n);
    }
    // The passes by symbol (a bit at the pass's place), when no symbol has two.
    std::array<std::uint32_t, SYMBOL_COUNT> pass_of{};
    bool unique = game.cleanup.size() < 32;
    for (std::size_t i = 0; i < game.cleanup.size() && unique; ++i) {
        auto& bit = pass_of[static_cast<std::size_t>(game.cleanup[i].symbol)];
        unique = bit == 0;
        bit = 1u << i;
    }
    if (unique) pass_of_symbol_ = pass_of;
    // multiplier_for's running sums, added in the same order.
    const double rtp_scale = combo.rtp() / 95.0;
    const auto& list = game.wild_multipliers[static_cast<std::size_t>(combo.mode())];
    double below = 0.0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i + 1 < list.size()) {
            below += list[i].chance * rtp_scale;
            multiplier_below_.push_back(below);
        }
        multiplier_times_.push_back(list[i].times);
    }
}

int SpinMachine::multiplier(double u) const {
    for (std::size_t i = 0; i < multiplier_below_.size(); ++i)
        if (u < multiplier_below_[i]) return multiplier_times_[i];
    return multiplier_times_.back();
}

[[gnu::noinline]] SpinMachine::Settled SpinMachine::settle_column(int c, std::uint64_t pos, bool is_bonus, Rng rng) const {
    const auto& pool = symbols_[static_cast<std::size_t>(c)];
    std::array<Symbol, ROWS> picks{pool[pos & 0xFFFF], pool[(pos >> 16) & 0xFFFF], pool[(pos >> 32) & 0xFFFF], pool[pos >> 48]};
    using detail::count_one;
    std::uint64_t v = count_one(picks[0]) + count_one(picks[1]) + count_one(picks[2]) + count_one(picks[3]);
    const std::uint64_t trigger = cleanup_trigger_[static_cast<std::size_t>(c)];
    if (!pass_of_symbol_) {
        if ((v + trigger) & detail::CLEANUP_NEEDED) {
            detail::run_cleanup(*game_, picks, c, rng);
            v = count_one(picks[0]) + count_one(picks[1]) + count_one(picks[2]) + count_one(picks[3]);
        }
    } else {
        // One pass a symbol: go straight to the next pass whose symbol has more picks than it
        // keeps; the passes in between would find nothing to do, as nothing changed.
        const auto& passes = game_->cleanup;
        std::uint32_t done = 0;  // passes 0 .. done-1 are behind
        for (;;) {
            std::uint64_t over = (v + trigger) & detail::CLEANUP_NEEDED;
            std::uint32_t due = 0;
            for (; over != 0; over &= over - 1) due |= (*pass_of_symbol_)[static_cast<std::size_t>(std::countr_zero(over) / 4)];
            due &= ~((1u << done) - 1);
            if (due == 0) break;
            const int i = std::countr_zero(due);
            detail::run_pass(passes[static_cast<std::size_t>(i)], c, picks, v, rng);
            done = static_cast<std::uint32_t>(i) + 1;
        }
    }
    const auto wilds = static_cast<std::int64_t>((v >> WILD_SHIFT) & 0xF);
    std::int64_t col_mult = wilds > 0 ? wilds : 1;
    if (is_bonus && c >= 1 && c <= 3 && wilds > 0) {
        // The topmost wild carries the drawn multiplier, every other counts 1.
        col_mult = multiplier(rng.uniform()) + (wilds - 1);
    }
    return {rng, v, col_mult};
}

namespace {

// The positions of Rng::sample_small<4>(n) from its first output, when that output alone gives
// them (four usable pieces, all different): the same test in a few vector instructions.
// The positions come as four 16-bit pieces of one word, lowest first. Returns false for the other
// case, which the caller completes with Rng::sample4_from.
inline bool four_at_once(std::uint64_t first, std::uint32_t n, std::uint64_t& pos) {
#if defined(__SSE2__)
    // Four 16-bit pieces, lowest first; piece x n is a 32-bit product: its high half is the
    // position, its low half decides whether the piece is usable (at least n: never biased).
    const __m128i pieces = _mm_cvtsi64_si128(static_cast<long long>(first));
    const __m128i nv = _mm_set1_epi16(static_cast<short>(n));
    const __m128i low = _mm_mullo_epi16(pieces, nv);
    const __m128i high = _mm_mulhi_epu16(pieces, nv);
    // low >= n unsigned: n - low saturates to 0.
    const __m128i usable = _mm_cmpeq_epi16(_mm_subs_epu16(nv, low), _mm_setzero_si128());
    // Every pair of the four positions: against the positions turned by one and by two places.
    const __m128i turn1 = _mm_shufflelo_epi16(high, _MM_SHUFFLE(0, 3, 2, 1));
    const __m128i turn2 = _mm_shufflelo_epi16(high, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i same = _mm_or_si128(_mm_cmpeq_epi16(high, turn1), _mm_cmpeq_epi16(high, turn2));
    if ((_mm_movemask_epi8(_mm_andnot_si128(same, usable)) & 0xFF) != 0xFF) return false;
    pos = static_cast<std::uint64_t>(_mm_cvtsi128_si64(high));
    return true;
#else
    const std::uint32_t m0 = static_cast<std::uint32_t>(first & 0xFFFF) * n;
    const std::uint32_t m1 = static_cast<std::uint32_t>((first >> 16) & 0xFFFF) * n;
    const std::uint32_t m2 = static_cast<std::uint32_t>((first >> 32) & 0xFFFF) * n;
    const std::uint32_t m3 = static_cast<std::uint32_t>(first >> 48) * n;
    pos = std::uint64_t{m0 >> 16} | std::uint64_t{m1 >> 16} << 16 | std::uint64_t{m2 >> 16} << 32 | std::uint64_t{m3 >> 16} << 48;
    const bool usable = ((m0 & 0xFFFF) >= n) & ((m1 & 0xFFFF) >= n) & ((m2 & 0xFFFF) >= n) & ((m3 & 0xFFFF) >= n);
    const std::uint32_t p0 = m0 >> 16, p1 = m1 >> 16, p2 = m2 >> 16, p3 = m3 >> 16;
    const bool distinct = (p0 != p1) & (p0 != p2) & (p0 != p3) & (p1 != p2) & (p1 != p3) & (p2 != p3);
    return usable & distinct;
#endif
}

inline std::uint32_t nibble(std::uint64_t v, int shift) { return static_cast<std::uint32_t>((v >> shift) & 0xF); }

struct Sampled {
    Rng rng;
    std::uint64_t pos;
};

// The rest of a sample that its first output did not give at once; by value, like settle_column.
[[gnu::noinline]] Sampled sample_rest(Rng rng, std::uint64_t first, std::uint32_t n) {
    const auto p = rng.sample4_from(first, n);
    return {rng, std::uint64_t{p[0]} | std::uint64_t{p[1]} << 16 | std::uint64_t{p[2]} << 32 | std::uint64_t{p[3]} << 48};
}

}  // namespace

template <bool Bonus>
WaysTotal SpinMachine::play_grid(Rng& rng) const {
    // A local copy of the generator, so that its state stays in registers.
    Rng local = rng;
    // Every entry is written below, before it is read.
    std::array<std::uint64_t, COLS> matches;
    std::array<std::int64_t, COLS> col_mult;
    std::array<std::uint64_t, COLS> alive;
    std::uint64_t run = REGULAR_ONES;
    std::uint64_t run_lengths = 0;  // per regular nibble: how many reels its run covers
    int scatters = 0;
#pragma GCC unroll 5
    for (int c = 0; c < COLS; ++c) {
        const auto ci = static_cast<std::size_t>(c);
        const std::uint32_t n = sizes_[ci];
        std::uint64_t pos;
        const std::uint64_t first = local.next_u64();
        if (!four_at_once(first, n, pos)) [[unlikely]] {
            const Sampled rest = sample_rest(local, first, n);
            local = rest.rng;
            pos = rest.pos;
        }
        const std::uint64_t* counts = counts_[ci].data();
        std::uint64_t v = counts[pos & 0xFFFF] + counts[(pos >> 16) & 0xFFFF] + counts[(pos >> 32) & 0xFFFF] + counts[pos >> 48];
        auto wilds = static_cast<std::int64_t>((v >> WILD_SHIFT) & 0xF);
        const bool multiplier_wild = Bonus && wilds > 0 && c >= 1 && c <= 3;
        if (((v + cleanup_trigger_[ci]) & detail::CLEANUP_NEEDED) || multiplier_wild) [[unlikely]] {
            const Settled settled = settle_column(c, pos, Bonus, local);
            local = settled.rng;
            v = settled.counts;
            col_mult[ci] = settled.col_mult;
            wilds = static_cast<std::int64_t>((v >> WILD_SHIFT) & 0xF);
        } else {
            col_mult[ci] = wilds + (wilds == 0);  // 1 without a wild
        }
        scatters += static_cast<int>((v >> SCATTER_SHIFT) & 0xF);
        const std::uint64_t m = (v & (REGULAR_ONES * 0xF)) + static_cast<std::uint64_t>(wilds) * REGULAR_ONES;
        matches[ci] = m;
        run &= nonzero_nibbles(m);
        alive[ci] = run;
        run_lengths += run;  // at most 5 a nibble: no carry
    }
    rng = local;

    WaysTotal out;
    std::uint64_t winners = (alive[1] & two_reel_payers_) | alive[2];
    if (winners != 0) {
        // The group multiplier of a run of L reels, and each reel's matches with the reels beyond
        // a symbol's run counting 1, so that a winner's ways are one product without a loop.
        std::array<std::int64_t, COLS + 1> group_mult{1};
        std::array<std::uint64_t, COLS> counted{};
        for (std::size_t c = 0; c < COLS; ++c) {
            group_mult[c + 1] = group_mult[c] * col_mult[c];
            const std::uint64_t in_run = alive[c] * 0xF;
            counted[c] = (matches[c] & in_run) | (REGULAR_ONES & ~in_run);
        }
        // In pay-table order, so the total adds up as the evaluation adds it.
        do {
            const int shift = std::countr_zero(winners) & ~3;
            winners &= winners - 1;
            const auto length = static_cast<std::size_t>(nibble(run_lengths, shift));
            const auto ways = static_cast<int>(nibble(counted[0], shift) * nibble(counted[1], shift) * nibble(counted[2], shift) *
                                               nibble(counted[3], shift) * nibble(counted[4], shift));
            out.total_payout += pay_[static_cast<std::size_t>(shift / 4)][length] * ways * static_cast<double>(group_mult[length]) * f_;
        } while (winners != 0);
    }
    const auto key = static_cast<std::size_t>(scatters > COLS ? COLS : scatters);
    out.scatter_count = scatters;
    out.awarded_spins = Bonus ? free_award_[key] : base_award_[key];
    if (Bonus ? free_scatter_paid_[key] : base_scatter_paid_[key]) {
        out.total_payout += Bonus ? free_scatter_raw_[key] : base_scatter_raw_[key];
    }
    return out;
}

template WaysTotal SpinMachine::play_grid<false>(Rng&) const;
template WaysTotal SpinMachine::play_grid<true>(Rng&) const;

}  // namespace slot
