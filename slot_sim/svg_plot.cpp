/*
 * Builds the win-distribution and RTP-convergence pictures as one SVG string. mode_rows groups the
 * combos by volatility mode, and each mode gets one row of two panels, the distribution on the
 * left and the convergence on the right, placed ROW_HEIGHT apart. Svg gathers element markup in
 * body_, and document() later wraps it in the header, title and white background. Frame turns data
 * values into pixel positions through a linear or log10 Scale. runs, exact and tails are read with
 * the same combo index, and par_plot_size must count the same rows that par_plot_svg draws.
 */
#include "slot_sim/svg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/number_text.h"
#include "engine/symbols.h"
#include "sim/spin_tally.h"
#include "slot_sim/markup_text.h"
#include "slot_sim/number_text.h"
#include "slot_sim/par_sheet.h"

namespace slot {

namespace {

// The width is fixed; only the height grows with the number of mode rows.
constexpr int WIDTH = 1600;
constexpr double TOP = 78.0;         // below the title and caption
constexpr double ROW_HEIGHT = 430.0;  // one mode: its two panels with their axes
constexpr double PANEL_W = 470.0, PANEL_H = 300.0;
// The left legend starts at 95 + 470 + 40 = 605 and ends at 810, before the right panel at 880.
// The right legend spans 1390 to 1595, inside WIDTH.
constexpr double LEFT_X = 95.0, RIGHT_X = 880.0;  // panels; each legend stands right of its panel
constexpr double LEGEND_W = 205.0;

// Each entry must be "#rrggbb", because shade reads the channels at offsets 1, 3 and 5. The
// entries are indexed by mode_of's result.
constexpr std::array<std::string_view, 3> MODE_COLOURS{"#1f77b4", "#d9730d", "#c01c28"};

// Every coordinate and size is written with two decimals.
std::string num(double v) { return fixed_text(v, 2); }

// The mode's colour, darkened for higher targets so the lines of one mode stay apart; each line
// also carries its target at its right end.
std::string shade(int mode, int rtp, int lowest, int highest) {
    // t places rtp within [lowest, highest]. With a single target the two are equal, t is 0 and
    // the base colour is kept.
    const std::string_view base = MODE_COLOURS[static_cast<std::size_t>(mode)];
    // Parses two hex digits of the base colour as one channel value from 0 to 255.
    const auto channel = [&](std::size_t at) { return std::stoi(std::string(base.substr(at, 2)), nullptr, 16); };
    const double t = highest > lowest ? static_cast<double>(rtp - lowest) / (highest - lowest) : 0.0;
    // k runs from 1 at the lowest target to 0.55 at the highest. For #1f77b4 at the highest
    // target, red becomes 31 × 0.55 = 17, written "11".
    const double k = 1.0 - 0.45 * t;  // up to 45 % darker
    char buf[8];
    // Takes only the low nibble, so hex(r >> 4) gives the high digit and hex(r) the low digit of a
    // channel of 255 or less.
    const auto hex = [](int v) { return "0123456789abcdef"[v & 15]; };
    const int r = static_cast<int>(channel(1) * k), g = static_cast<int>(channel(3) * k), b = static_cast<int>(channel(5) * k);
    buf[0] = '#';
    buf[1] = hex(r >> 4);
    buf[2] = hex(r);
    buf[3] = hex(g >> 4);
    buf[4] = hex(g);
    buf[5] = hex(b >> 4);
    buf[6] = hex(b);
    buf[7] = '\0';
    return buf;
}

// unit maps v to 0 at lo and 1 at hi, in log10 when log is set, so log scales need positive lo, hi
// and v. Values outside the range give results below 0 or above 1.
struct Scale {
    double lo, hi;
    bool log;
    double unit(double v) const {
        const auto f = [this](double x) { return log ? std::log10(x) : x; };
        return (f(v) - f(lo)) / (f(hi) - f(lo));
    }
};

struct Frame {
    double x0, y0, w, h;
    Scale x, y;
    // y is flipped: y.lo lands on the bottom edge y0 + h and y.hi on the top edge y0.
    std::pair<double, double> at(double vx, double vy) const { return {x0 + x.unit(vx) * w, y0 + h - y.unit(vy) * h}; }
};

// Each drawing call appends one element to body_, so later calls paint over earlier ones.
class Svg {
public:
    void line(double x1, double y1, double x2, double y2, std::string_view colour, double width, std::string_view dash = {}) {
        body_ += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) +
                 "\" stroke=\"" + std::string(colour) + "\" stroke-width=\"" + num(width) + "\"";
        if (!dash.empty()) body_ += " stroke-dasharray=\"" + std::string(dash) + "\"";
        body_ += "/>\n";
    }
    void rect(double x, double y, double w, double h, std::string_view fill, std::string_view stroke = "none",
              double opacity = 1.0) {
        body_ += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
                 "\" fill=\"" + std::string(fill) + "\" stroke=\"" + std::string(stroke) + "\"";
        // fill-opacity is written only below 1, so opaque rectangles keep the default.
        if (opacity < 1.0) body_ += " fill-opacity=\"" + fixed_text(opacity, 3) + "\"";
        body_ += "/>\n";
    }
    void circle(double x, double y, double r, std::string_view fill, std::string_view stroke) {
        body_ += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\" fill=\"" + std::string(fill) +
                 "\" stroke=\"" + std::string(stroke) + "\" stroke-width=\"1.2\"/>\n";
    }
    void polygon(const std::vector<std::pair<double, double>>& pts, std::string_view fill, double opacity) {
        body_ += "<polygon points=\"";
        for (const auto& [x, y] : pts) body_ += num(x) + "," + num(y) + " ";
        body_ += "\" fill=\"" + std::string(fill) + "\" fill-opacity=\"" + fixed_text(opacity, 3) + "\" stroke=\"none\"/>\n";
    }
    void text(double x, double y, std::string_view s, int px, std::string_view anchor = "start", bool bold = false,
              std::string_view colour = "#000000", double rotate = 0.0) {
        body_ += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"" +
                 std::to_string(px) + "\" text-anchor=\"" + std::string(anchor) + "\" fill=\"" + std::string(colour) + "\"";
        if (bold) body_ += " font-weight=\"bold\"";
        // The rotation turns about the text's own anchor point, which is how axes() stands the y
        // title upright.
        if (rotate != 0.0) body_ += " transform=\"rotate(" + num(rotate) + " " + num(x) + " " + num(y) + ")\"";
        body_ += ">" + markup_text(s) + "</text>\n";
    }
    // A line through points, cut to the frame (the SVG of some renderers does not clip).
    void polyline(const std::vector<std::pair<double, double>>& pts, const Frame& fr, std::string_view colour, double width,
                  std::string_view dash = {}) {
        // Each segment is clipped on its own, so a line that leaves the frame and comes back keeps
        // both visible stretches. Fewer than two points draw nothing.
        for (std::size_t i = 1; i < pts.size(); ++i) {
            auto a = pts[i - 1], b = pts[i];
            if (clip(a, b, fr)) line(a.first, a.second, b.first, b.second, colour, width, dash);
        }
    }
    // width, height and viewBox match, so one user unit is one pixel. The white background
    // rectangle comes before body_ so it lies underneath everything.
    std::string document(int width, int height, std::string_view title) const {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" baseProfile=\"tiny\" width=\"" +
               std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
               std::to_string(width) + " " + std::to_string(height) + "\">\n<title>" + markup_text(title) + "</title>\n" +
               "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
               "\" fill=\"#ffffff\"/>\n" + body_ + "</svg>\n";
    }

private:
    // Liang-Barsky: the part of segment a-b inside the frame; false when none.
    static bool clip(std::pair<double, double>& a, std::pair<double, double>& b, const Frame& r) {
        // t0 and t1 bound the visible part as fractions of a→b. Each edge pair (p, q) keeps the
        // points where p·t ≤ q.
        double t0 = 0.0, t1 = 1.0;
        const double dx = b.first - a.first, dy = b.second - a.second;
        const std::array<std::pair<double, double>, 4> edges{{{-dx, a.first - r.x0},
                                                              {dx, r.x0 + r.w - a.first},
                                                              {-dy, a.second - r.y0},
                                                              {dy, r.y0 + r.h - a.second}}};
        for (const auto& [pe, qe] : edges) {
            // A segment parallel to an edge (p = 0) is wholly outside when q < 0 and is left
            // unchanged by that edge otherwise.
            if (pe == 0.0) {
                if (qe < 0.0) return false;
                continue;
            }
            const double t = qe / pe;
            // A negative p marks entering, which raises t0; a positive p marks leaving, which
            // lowers t1. From x = −10 to x = 10 with x0 = 0, the left edge gives p = −20 and q =
            // −10, so t0 = 0.5 and a moves to x = 0.
            if (pe < 0.0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
            if (t0 > t1) return false;
        }
        // a is copied first because it is overwritten before b is computed from the same start.
        const auto start = a;
        a = {start.first + dx * t0, start.second + dy * t0};
        b = {start.first + dx * t1, start.second + dy * t1};
        return true;
    }
    std::string body_;
};

// Draws the grey grid and labels for each tick, then the black outline over the grid, then the x
// title 36 px below the frame, the y title rotated 62 px to its left, and the bold panel title 10
// px above it.
void axes(Svg& s, const Frame& fr, const std::vector<std::pair<double, std::string>>& xt,
          const std::vector<std::pair<double, std::string>>& yt, std::string_view xtitle, std::string_view ytitle,
          std::string_view title) {
    for (const auto& [v, label] : xt) {
        // fr.y.lo is passed only to get the tick's x; its y is not used.
        const auto [x, y] = fr.at(v, fr.y.lo);
        s.line(x, fr.y0, x, fr.y0 + fr.h, "#dddddd", 1);
        s.text(x, fr.y0 + fr.h + 16, label, 12, "middle");
    }
    for (const auto& [v, label] : yt) {
        const auto [x, y] = fr.at(fr.x.lo, v);
        s.line(fr.x0, y, fr.x0 + fr.w, y, "#dddddd", 1);
        s.text(fr.x0 - 6, y + 4, label, 12, "end");
    }
    s.rect(fr.x0, fr.y0, fr.w, fr.h, "none", "#000000");
    s.text(fr.x0 + fr.w / 2, fr.y0 + fr.h + 36, xtitle, 13, "middle");
    s.text(fr.x0 - 62, fr.y0 + fr.h / 2, ytitle, 13, "middle", false, "#000000", -90);
    s.text(fr.x0 + fr.w / 2, fr.y0 - 10, title, 14, "middle", true);
}

// kind selects the swatch that legend() draws: a solid or dashed line, a filled dot, a white ring,
// a translucent band in the colour, or a grey bar.
struct LegendItem {
    enum Kind { line, dashed, dot, ring, band, bar } kind;
    std::string colour;
    std::string label;
};

// A legend label in lines of at most LEGEND_CHARS characters, broken between words, so that each
// item reads as one phrase however many lines it takes.
constexpr std::size_t LEGEND_CHARS = 26;
// Words are never split, so a word longer than LEGEND_CHARS gets a line of its own. An empty label
// gives no lines. "bars: 95% interval of a share" (29 characters) becomes "bars: 95% interval of
// a" (23) and "share".
std::vector<std::string> legend_lines(const std::string& label) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < label.size()) {
        std::size_t end = label.find(' ', start);
        if (end == std::string::npos) end = label.size();
        const std::string word = label.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > LEGEND_CHARS) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void legend(Svg& s, double x, double y, const std::vector<LegendItem>& items) {
    std::size_t lines = 0;
    for (const LegendItem& it : items) lines += legend_lines(it.label).size();
    // The box height matches the loop below: 14 px to the first baseline, 16 px per line, 2 px per
    // item, with a small margin left at the bottom.
    const double h = 10.0 + 16.0 * static_cast<double>(lines) + 2.0 * static_cast<double>(items.size());
    s.rect(x, y, LEGEND_W, h, "#ffffff", "#aaaaaa");
    double ly = y + 14;
    for (const LegendItem& it : items) {
        // The swatch sits on the first line's baseline, 8 to 32 px from the left edge, and the
        // text starts at 38 px.
        const double sx = x + 8, ex = x + 32;
        switch (it.kind) {
            case LegendItem::line: s.line(sx, ly, ex, ly, it.colour, 2); break;
            case LegendItem::dashed: s.line(sx, ly, ex, ly, it.colour, 2, "6,4"); break;
            case LegendItem::dot: s.circle((sx + ex) / 2, ly, 3.2, it.colour, it.colour); break;
            case LegendItem::ring: s.circle((sx + ex) / 2, ly, 3.2, "#ffffff", it.colour); break;
            case LegendItem::band: s.rect(sx, ly - 6, ex - sx, 12, it.colour, "none", 0.22); break;
            case LegendItem::bar: s.rect(sx, ly - 6, ex - sx, 12, "#888888", "none", 0.18); break;
        }
        for (const std::string& line : legend_lines(it.label)) {
            s.text(x + 38, ly + 4, line, 11);
            ly += 16;
        }
        ly += 2;
    }
}

// For example k = −3 gives "1e-3", and k = 0 gives "1".
std::string power_label(int k) { return k == 0 ? "1" : "1e" + std::to_string(k); }

// Returns the position of the combo's mode in VOLATILITY_MODES. An unknown mode throws, which
// par_plot_size catches and par_plot_svg passes on.
int mode_of(const ComboResult& r) {
    for (int v = 0; v < MODE_COUNT; ++v)
        if (VOLATILITY_MODES[static_cast<std::size_t>(v)] == r.mode) return v;
    throw std::invalid_argument("plot: unknown mode");
}

// Shares of spins returning at least each bucket edge, counted from a bucket table.
std::vector<double> at_least(const std::array<std::int64_t, WIN_BUCKET_COUNT>& buckets, double n) {
    std::vector<double> out;
    for (std::size_t k = 0; k < WIN_BUCKET_EDGES.size(); ++k) {
        double c = 0.0;
        for (std::size_t b = k + 2; b < WIN_BUCKET_COUNT; ++b) c += static_cast<double>(buckets[b]);
        out.push_back(n > 0.0 ? c / n : 0.0);
    }
    return out;
}

// lowest and highest are the extreme target RTPs of the row's combos and set the range of shade().
struct ModeRow {
    int mode;
    std::vector<std::size_t> combos;  // indexes into the inputs
    int lowest, highest;
};

// Rows follow the order in which each mode first appears, and each row lists its combos in input
// order. A repeated target is kept as a separate combo.
std::vector<ModeRow> mode_rows(const PlotInputs& in) {
    std::vector<ModeRow> rows;
    for (std::size_t i = 0; i < in.runs.size(); ++i) {
        const int v = mode_of(in.runs[i].result);
        auto it = std::find_if(rows.begin(), rows.end(), [v](const ModeRow& r) { return r.mode == v; });
        if (it == rows.end()) {
            rows.push_back({v, {}, in.runs[i].result.target_rtp, in.runs[i].result.target_rtp});
            it = rows.end() - 1;
        }
        it->combos.push_back(i);
        it->lowest = std::min(it->lowest, in.runs[i].result.target_rtp);
        it->highest = std::max(it->highest, in.runs[i].result.target_rtp);
    }
    return rows;
}

std::string rtp_list(const PlotInputs& in, const ModeRow& row) {
    std::string s;
    for (std::size_t i : row.combos) {
        if (!s.empty()) s += ", ";
        s += std::to_string(in.runs[i].result.target_rtp) + "%";
    }
    return s;
}

// "target 95%", or "targets 95%, 99% (darker = higher)".
std::string targets_text(const PlotInputs& in, const ModeRow& row) {
    if (row.combos.size() == 1) return "target " + rtp_list(in, row);
    return "targets " + rtp_list(in, row) + " (darker = higher)";
}

// lowest is the smallest positive share any of the row's points or lines will show. It includes
// 3/n, where zero shares are drawn, and exact tail values above 1e-13.
void distribution(Svg& s, const PlotInputs& in, const ModeRow& row, double top) {
    const std::string name(VOLATILITY_MODES[static_cast<std::size_t>(row.mode)]);
    double lowest = 1.0;
    for (std::size_t i : row.combos) {
        const double n = static_cast<double>(in.runs[i].tally.spins);
        for (double v : at_least(in.runs[i].tally.buckets, n))
            if (v > 0.0) lowest = std::min(lowest, v);
        for (double v : at_least(in.runs[i].par.grid_buckets, n))
            if (v > 0.0) lowest = std::min(lowest, v);
        if (n > 0.0) lowest = std::min(lowest, 3.0 / n);
        if (!in.tails.empty())
            for (double v : in.tails[i].at_least)
                if (v > 1e-13) lowest = std::min(lowest, v);
    }
    // A 0.2 decade margin leaves room below the lowest point. For lowest = 2e-6: log10 gives
    // −5.70, minus 0.2 is −5.90, the floor is −6, so the axis bottom is 1e-6.
    const int bottom = static_cast<int>(std::floor(std::log10(lowest) - 0.2));
    const Frame fr{LEFT_X, top, PANEL_W, PANEL_H, {0.8, 1250.0, true}, {std::pow(10.0, bottom), 1.0, true}};
    std::vector<std::pair<double, std::string>> xt, yt;
    for (double e : WIN_BUCKET_EDGES) xt.emplace_back(e, exact_text(e));
    // Below 1e-8 only every second power gets a tick, so the labels stay apart.
    const int step = bottom < -8 ? 2 : 1;
    for (int k = 0; k >= bottom; k -= step) yt.emplace_back(std::pow(10.0, k), power_label(k));
    axes(s, fr, xt, yt, "x, bets", "share of base spins returning x or more", name + ": win distribution");
    for (std::size_t i : row.combos) {
        const TalliedComboResult& r = in.runs[i];
        const int rtp = r.result.target_rtp;
        const std::string c = shade(row.mode, rtp, row.lowest, row.highest);
        const double n = static_cast<double>(r.tally.spins);
        // Zero exact shares are left out because the log axis cannot place them.
        if (!in.tails.empty()) {  // the exact line of the base grid alone
            std::vector<std::pair<double, double>> pts;
            for (std::size_t k = 0; k < WIN_BUCKET_EDGES.size(); ++k) {
                const double v = in.tails[i].at_least[k];
                if (v > 0.0) pts.push_back(fr.at(WIN_BUCKET_EDGES[k], v));
            }
            s.polyline(pts, fr, c, 1.6, "6,4");
        }
        // Simulated points with their 95 % bars; a share of 0 is drawn as its 95 % upper bound 3/n.
        const auto points = [&](const std::vector<double>& share, bool filled, double nudge) {
            std::vector<std::pair<double, double>> pts;
            for (std::size_t k = 0; k < share.size(); ++k) {
                const double x = WIN_BUCKET_EDGES[k] * nudge;
                const double p = share[k];
                if (n <= 0.0) continue;
                // A share of 0 becomes a triangle at 3/n. It is drawn only when that height is not
                // below the bottom of the frame.
                if (p <= 0.0) {
                    const auto [px, py] = fr.at(x, 3.0 / n);
                    if (py <= fr.y0 + fr.h) s.polygon({{px - 4, py - 3}, {px + 4, py - 3}, {px, py + 4}}, c, 0.8);
                    continue;
                }
                // This is the normal approximation of a binomial share. The lower end is raised to
                // the axis bottom because the log axis cannot show zero or less, and the upper end
                // is capped at 1.
                const double se = std::sqrt(p * (1.0 - p) / n);
                const double lo = std::max(p - CONFIDENCE_Z95 * se, std::pow(10.0, bottom)), hi = std::min(1.0, p + CONFIDENCE_Z95 * se);
                const auto [px, py] = fr.at(x, p);
                const auto [bx, by_lo] = fr.at(x, lo);
                const auto [cx, by_hi] = fr.at(x, hi);
                s.line(px, by_lo, px, by_hi, c, 1.0);
                s.line(px - 2.5, by_lo, px + 2.5, by_lo, c, 1.0);
                s.line(px - 2.5, by_hi, px + 2.5, by_hi, c, 1.0);
                s.circle(px, py, 3.0, filled ? c : "#ffffff", c);
                pts.emplace_back(px, py);
            }
            return pts;
        };
        // Only the with-free-games points are joined by a line and labelled with their target.
        const auto with = points(at_least(r.tally.buckets, n), true, 1.0);
        const auto alone = points(at_least(r.par.grid_buckets, n), false, 0.93);
        s.polyline(with, fr, c, 1.0);
        if (!with.empty()) s.text(with.back().first + 6, with.back().second + 4, std::to_string(rtp) + "%", 11, "start", false, c);
        (void)alone;
    }
    // The legend swatches use the unshaded mode colour, whatever the targets.
    const std::string colour(MODE_COLOURS[static_cast<std::size_t>(row.mode)]);
    std::vector<LegendItem> items{{LegendItem::dot, colour, "with free games, simulated"},
                                  {LegendItem::ring, colour, "base grid alone, simulated"}};
    if (!in.tails.empty()) items.push_back({LegendItem::dashed, colour, "base grid alone, exact"});
    items.push_back({LegendItem::line, "#555555", "bars: 95% interval of a share"});
    items.push_back({LegendItem::line, colour, targets_text(in, row)});
    legend(s, LEFT_X + PANEL_W + 40, top, items);
}

// x runs log-scaled from 100 base spins to the longest run of the mode, and y is symmetric around
// zero in RTP points.
void convergence(Svg& s, const PlotInputs& in, const ModeRow& row, double top) {
    const std::string name(VOLATILITY_MODES[static_cast<std::size_t>(row.mode)]);
    std::int64_t spins = 0;
    for (std::size_t i : row.combos) spins = std::max(spins, in.runs[i].tally.spins);
    const double first = 100.0;
    const Frame box{RIGHT_X, top, PANEL_W, PANEL_H, {first, 1000.0, true}, {-1.0, 1.0, false}};
    // With 100 spins or fewer there is no log span to draw, so only the outline and a message are
    // drawn. box is used for its geometry alone.
    if (static_cast<double>(spins) <= first) {
        s.rect(box.x0, box.y0, box.w, box.h, "none", "#000000");
        s.text(box.x0 + box.w / 2, box.y0 + box.h / 2, name + ": too few spins to draw the convergence (more than 100 needed)",
               13, "middle");
        return;
    }
    // The band of the mode's widest-spread combo: where 95 % of runs' actual minus exact RTP fall,
    // as the sheet judges them: from the reference law as far as it reaches, then with the
    // skewness correction; runs too short for either are shaded.
    std::size_t widest = row.combos.front();
    // The combo with the largest exact per-spin sd sets the band. On a tie the earlier combo
    // stays.
    for (std::size_t i : row.combos)
        if (in.exact[i].spin.sd() > in.exact[widest].spin.sd()) widest = i;
    const ReturnShape shape = spin_shape(in.exact[widest]);
    // need is the most spins any combo's moments call for (0 when none is given). law_reach is the
    // shortest reach of the reference law among the combos.
    std::int64_t need = 0, law_reach = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i : row.combos) {
        const ReturnShape sh = spin_shape(in.exact[i]);
        need = std::max(need, rtp_min_spins(sh).value_or(0));
        law_reach = std::min(law_reach, law_max_spins(sh));
    }
    // Judged from the first spins on when the law reaches as far as the moments are needed.
    if (law_reach >= need) need = 0;
    // Up to law_reach the band comes from rtp_confidence centred on the exact RTP, turned into
    // offsets from it. When that gives nothing by law, a skewness-shifted normal band is used
    // instead.
    const auto band = [&](double n) {
        const auto spins_n = static_cast<std::int64_t>(std::llround(n));
        if (spins_n <= law_reach) {
            const double exact_rtp = in.exact[widest].simulation.total_rtp;
            if (const auto c = rtp_confidence(exact_rtp, exact_rtp, shape, spins_n); c && c->by_law)
                return std::pair{exact_rtp - c->high, exact_rtp - c->low};
        }
        // se is in RTP points. For sd 10 over 10,000 spins, se = 10 and, with skewness 20, shift =
        // 0.2 × 2.8416 / 6 ≈ 0.095, giving about −18.65 to +20.55.
        const double se = 100.0 * shape.sd / std::sqrt(n);
        const double shift = shape.skewness / std::sqrt(n) * (CONFIDENCE_Z95 * CONFIDENCE_Z95 - 1.0) / 6.0;
        return std::pair{se * (-CONFIDENCE_Z95 + shift), se * (CONFIDENCE_Z95 + shift)};
    };
    // When the law reaches the whole run, the legend credits the band to the law alone.
    const bool by_law_only = law_reach >= spins;
    // The last two decades (or all of them) in full height; earlier wanderings leave the frame.
    const double view_from = std::max(first, static_cast<double>(spins) / 100.0);
    double half = 0.0;
    // The band also widens the y range, taken at the earliest spin count that is both shown and
    // judged.
    if (const double band_view = std::max(view_from, static_cast<double>(need)); band_view < static_cast<double>(spins)) {
        const auto [blo, bhi] = band(band_view);
        half = std::max({half, std::abs(blo), std::abs(bhi)});
    }
    for (std::size_t i : row.combos) {
        for (const auto& [n, coin_out] : in.runs[i].tally.path) {
            if (static_cast<double>(n) < view_from) continue;
            // dev is the running RTP in percent minus the exact RTP, in points. Non-finite values
            // are skipped.
            const double dev = coin_out / static_cast<double>(n * SIM_BET) * 100.0 - in.exact[i].simulation.total_rtp;
            if (std::isfinite(dev)) half = std::max(half, std::abs(dev));
        }
    }
    // A range with nothing in it falls back to ±1. The 10 % widening keeps the extremes off the
    // frame edge.
    if (!(half > 0.0)) half = 1.0;
    half *= 1.1;
    const Frame fr{RIGHT_X, top, PANEL_W, PANEL_H, {first, static_cast<double>(spins), true}, {-half, half, false}};
    std::vector<std::pair<double, std::string>> xt, yt;
    // Ticks fall on powers of ten from 100 up to spins. The 1.0001 factor tolerates drift from
    // repeatedly multiplying by 10.
    for (double n = first; n <= static_cast<double>(spins) * 1.0001; n *= 10.0) xt.emplace_back(n, grouped_text(static_cast<std::int64_t>(n)));
    // The step is the smallest 1, 2, 5 or 10 times a power of ten that gives at most about four
    // steps per half. For half = 3.3, raw is 0.825, mag is 0.1 and the step is 1.0, with no
    // decimals.
    const double raw = half / 4.0;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * mag >= raw) {
            step = m * mag;
            break;
        }
    }
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step))));
    // A tick within half a step of zero is printed as 0, so rounding drift cannot show as −0.00.
    for (double v = -std::floor(half / step) * step; v <= half; v += step) yt.emplace_back(v, fixed_text(std::abs(v) < step / 2 ? 0.0 : v, decimals));
    axes(s, fr, xt, yt, "base spins played", "actual minus exact RTP, points", name + ": RTP convergence");
    const std::string colour(MODE_COLOURS[static_cast<std::size_t>(row.mode)]);
    // Grey shading covers the stretch from 100 spins up to need, capped at the run length.
    if (static_cast<double>(need) > first) {  // too short to judge
        const auto [x1, y1] = fr.at(std::min(static_cast<double>(need), static_cast<double>(spins)), 0.0);
        s.rect(fr.x0, fr.y0, x1 - fr.x0, fr.h, "#888888", "none", 0.18);
    }
    // The band only where it holds: from the spins the combos need on.
    const double band_from = std::max(first, static_cast<double>(need));
    if (band_from < static_cast<double>(spins)) {
        std::vector<std::pair<double, double>> poly;
        constexpr int STEPS = 120;
        const double span = std::log10(static_cast<double>(spins) / band_from);
        for (int k = 0; k <= STEPS; ++k) {
            const double n = band_from * std::pow(10.0, span * k / STEPS);
            poly.push_back(fr.at(n, std::clamp(band(n).second, -half, half)));
        }
        for (int k = STEPS; k >= 0; --k) {
            const double n = band_from * std::pow(10.0, span * k / STEPS);
            poly.push_back(fr.at(n, std::clamp(band(n).first, -half, half)));
        }
        s.polygon(poly, colour, 0.22);
    }
    // The dashed zero line marks the exact RTP.
    const auto [zx1, zy] = fr.at(first, 0.0);
    const auto [zx2, zy2] = fr.at(static_cast<double>(spins), 0.0);
    s.line(zx1, zy, zx2, zy2, "#000000", 1.2, "6,4");
    for (std::size_t i : row.combos) {
        const TalliedComboResult& r = in.runs[i];
        const std::string c = shade(row.mode, r.result.target_rtp, row.lowest, row.highest);
        std::vector<std::pair<double, double>> pts;
        for (const auto& [n, coin_out] : r.tally.path) {
            // Path points before 100 spins are dropped because the x axis starts there.
            if (static_cast<double>(n) < first) continue;
            const double dev = coin_out / static_cast<double>(n * SIM_BET) * 100.0 - in.exact[i].simulation.total_rtp;
            if (std::isfinite(dev)) pts.push_back(fr.at(static_cast<double>(n), std::clamp(dev, -half, half)));
        }
        s.polyline(pts, fr, c, 1.3);
        // Each target label sits just right of the frame, at the height of its line's last point.
        if (!pts.empty()) s.text(fr.x0 + fr.w + 4, pts.back().second + 4, std::to_string(r.result.target_rtp) + "%", 11, "start", false, c);
    }
    // law_reach of 0 means the band is skewness-corrected throughout. A reach short of the run
    // means the law is used first and the moments after.
    const std::string band_source = by_law_only ? "from the reference law"
                                    : law_reach > 0 ? "from the reference law, then the moments"
                                                    : "skewness-corrected";
    std::vector<LegendItem> items{{LegendItem::line, colour, "actual - exact RTP, " + targets_text(in, row)},
                                  {LegendItem::dashed, "#000000", "exact RTP"},
                                  {LegendItem::band, colour, "where 95% of runs fall at target " +
                                                                 std::to_string(in.runs[widest].result.target_rtp) + "%, " + band_source}};
    if (static_cast<double>(need) > first) items.push_back({LegendItem::bar, "#888888", "too few spins to judge"});
    legend(s, RIGHT_X + PANEL_W + 40, top, items);
}

}  // namespace

// Rows are counted only when runs and exact have the same size. An unknown mode counts as one row,
// and the minimum is one row. Two modes give 78 + 2 × 430 = 938 px.
PlotSize par_plot_size(const PlotInputs& in) {
    std::size_t rows = 0;
    if (in.runs.size() == in.exact.size()) {
        try {
            rows = mode_rows(in).size();
        } catch (const std::invalid_argument&) {
            // Not logged here: par_plot_svg meets the same inputs and throws this to its caller.
            rows = 1;
        }
    }
    return {WIDTH, static_cast<int>(TOP + ROW_HEIGHT * static_cast<double>(std::max<std::size_t>(rows, 1)))};
}

std::string par_plot_svg(const PlotInputs& in) {
    // Throws before any drawing, so an invalid input yields no partial document.
    if (in.runs.size() != in.exact.size() || in.runs.empty()) throw std::invalid_argument("plot: nothing to draw");
    if (!in.tails.empty() && in.tails.size() != in.runs.size()) throw std::invalid_argument("plot: tails do not match");
    const PlotSize size = par_plot_size(in);
    Svg s;
    s.text(WIDTH / 2.0, 28, "Win distribution and RTP convergence", 18, "middle", true);
    s.text(WIDTH / 2.0, 52, in.caption, 13, "middle");
    // The first row starts 24 px below TOP, so the panel titles drawn 10 px above their frames sit
    // clear of the caption at 52.
    double top = TOP + 24;
    for (const ModeRow& row : mode_rows(in)) {
        distribution(s, in, row, top);
        convergence(s, in, row, top);
        top += ROW_HEIGHT;
    }
    // This title names the document itself; the heading drawn at the top is separate text inside
    // body_.
    return s.document(size.width, size.height, "slot-sim win distribution and RTP convergence");
}

}  // namespace slot
