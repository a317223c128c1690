/*
 * Draws a 1400 by 640 picture in two panels: on the left, for each run, the share of base spins
 * returning at least each bucket edge on log-log axes; on the right, each run's actual RTP minus
 * its exact RTP over the spins played, over a shaded 95 % band for each mode. write_par_plot
 * checks the name and that runs and exact figures pair up. It then keeps Qt's non-critical notices
 * quiet and starts an offscreen QGuiApplication if none is running. Finally it has paint draw both
 * panels onto an SVG generator or an ARGB image. Frame and Scale turn data values into pixels,
 * draw_axes and draw_legend lay out each panel, and mode_colour gives every run a colour that
 * depends on its mode and target.
 */
#include "tools/slot_sim/par_plot.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSvgGenerator>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>

#include "engine/sim_report.h"
#include "engine/spin_tally.h"
#include "engine/symbols.h"
#include "tools/slot_sim/number_text.h"

namespace slot {

namespace {

constexpr int WIDTH = 1400;
constexpr int HEIGHT = 640;
const QRectF LEFT_PANEL(90, 100, 560, 430);
const QRectF RIGHT_PANEL(800, 100, 560, 430);

// vol_idx must be 0, 1 or 2. Each RTP point above the first option darkens the colour by another 5
// %, so a target four points up is drawn with darker(120).
QColor mode_colour(int vol_idx, int rtp) {
    static const std::array<QColor, 3> base{QColor(0x1f, 0x77, 0xb4), QColor(0xe6, 0x7e, 0x00), QColor(0xc0, 0x1c, 0x28)};
    // Higher targets a little darker, so the lines of one mode stay apart.
    return base[static_cast<std::size_t>(vol_idx)].darker(100 + (rtp - RTP_OPTIONS.front()) * 5);
}

// A value range on a linear or log10 scale, mapped onto a span of pixels.
struct Scale {
    double lo, hi;
    bool log;
    // Gives 0 at lo and 1 at hi, with values outside the range landing below 0 or above 1. A log
    // scale needs lo and v above zero. For example, on 0.8 to 1250 (log), v = 1 gives about 0.097
    // / 3.19 ≈ 0.03.
    double unit(double v) const {
        const auto f = [this](double x) { return log ? std::log10(x) : x; };
        return (f(v) - f(lo)) / (f(hi) - f(lo));
    }
};

struct Frame {
    QRectF area;
    Scale x, y;
    // y is flipped because pixel rows grow downward, so lo sits on the bottom edge of the area.
    QPointF at(double vx, double vy) const {
        return {area.left() + x.unit(vx) * area.width(), area.bottom() - y.unit(vy) * area.height()};
    }
};

QFont font_px(int px, bool bold = false) {
    QFont f("DejaVu Sans");
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// The text goes into a 600 by 40 box centred on at. Left alignment moves the box's left edge to
// at, right alignment moves its right edge there, and the text is always centred vertically on at.
void draw_text(QPainter& p, QPointF at, const QString& text, Qt::Alignment align) {
    const QRectF box(at.x() - 300, at.y() - 20, 600, 40);
    QRectF r = box;
    if (align & Qt::AlignLeft) r.moveLeft(at.x());
    if (align & Qt::AlignRight) r.moveRight(at.x());
    p.drawText(r, static_cast<int>(align | Qt::AlignVCenter), text);
}

// Axes box, grid lines and tick labels of a frame, and the axis titles.
void draw_axes(QPainter& p, const Frame& fr, const std::vector<std::pair<double, std::string>>& xticks,
               const std::vector<std::pair<double, std::string>>& yticks, const QString& xtitle, const QString& ytitle,
               const QString& title) {
    p.setFont(font_px(12));
    // The light grid lines are drawn first so the black box and the labels land on top of them.
    p.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
    for (const auto& [v, label] : xticks) p.drawLine(fr.at(v, fr.y.lo), fr.at(v, fr.y.hi));
    for (const auto& [v, label] : yticks) p.drawLine(fr.at(fr.x.lo, v), fr.at(fr.x.hi, v));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(fr.area);
    for (const auto& [v, label] : xticks) {
        // x labels hang 14 px below the bottom edge, and y labels end 6 px left of the left edge.
        draw_text(p, fr.at(v, fr.y.lo) + QPointF(0, 14), q(label), Qt::AlignHCenter);
    }
    for (const auto& [v, label] : yticks) {
        draw_text(p, fr.at(fr.x.lo, v) - QPointF(6, 0), q(label), Qt::AlignRight);
    }
    p.setFont(font_px(13));
    draw_text(p, QPointF(fr.area.center().x(), fr.area.bottom() + 40), xtitle, Qt::AlignHCenter);
    // save and restore keep the rotation for the y title from turning everything drawn after it.
    p.save();
    p.translate(fr.area.left() - 62, fr.area.center().y());
    p.rotate(-90);
    draw_text(p, QPointF(0, 0), ytitle, Qt::AlignHCenter);
    p.restore();
    p.setFont(font_px(14, true));
    draw_text(p, QPointF(fr.area.center().x(), fr.area.top() - 18), title, Qt::AlignHCenter);
}

struct LegendEntry {
    QColor colour;
    QString text;
    bool band = false;
    bool dashed = false;
};

void draw_legend(QPainter& p, QPointF top_right, const std::vector<LegendEntry>& entries) {
    p.setFont(font_px(12));
    const QFontMetricsF fm(p.font());
    double w = 0;
    for (const auto& e : entries) w = std::max(w, fm.horizontalAdvance(e.text));
    // Wide enough for the longest text plus 42 px for the swatch and margins. The right edge ends
    // up 6 px inside top_right ((x - w - 48) + (w + 42)), and the box is 8 px plus 18 px per entry
    // high.
    const QRectF box(top_right.x() - w - 48, top_right.y() + 6, w + 42, 8 + 18.0 * static_cast<double>(entries.size()));
    p.setPen(QPen(QColor(0xaa, 0xaa, 0xaa), 1));
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRect(box);
    double y = box.top() + 13;
    for (const auto& e : entries) {
        // A band entry shows as a translucent square matching the shaded bands; any other entry
        // shows as a short line, dashed when asked.
        if (e.band) {
            p.setPen(Qt::NoPen);
            QColor c = e.colour;
            c.setAlpha(60);
            p.setBrush(c);
            p.drawRect(QRectF(box.left() + 6, y - 6, 24, 12));
        } else {
            p.setPen(QPen(e.colour, 2, e.dashed ? Qt::DashLine : Qt::SolidLine));
            p.drawLine(QPointF(box.left() + 6, y), QPointF(box.left() + 30, y));
        }
        p.setPen(Qt::black);
        draw_text(p, QPointF(box.left() + 36, y), e.text, Qt::AlignLeft);
        y += 18;
    }
}

// Liang-Barsky: the part of segment a-b inside r; false when none. The SVG writer does not clip,
// so lines are cut to their frame here.
bool clip_segment(QPointF& a, QPointF& b, const QRectF& r) {
    // t runs from 0 at a to 1 at b. Each edge pair is (pe, qe): pe = 0 means the segment is
    // parallel to that edge and wholly outside when qe < 0. A negative pe marks entry and raises
    // t0, a positive one marks exit and lowers t1, and t0 > t1 means nothing is left.
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const std::array<std::pair<double, double>, 4> edges{{{-dx, a.x() - r.left()},
                                                          {dx, r.right() - a.x()},
                                                          {-dy, a.y() - r.top()},
                                                          {dy, r.bottom() - a.y()}}};
    for (const auto& [pe, qe] : edges) {
        if (pe == 0.0) {
            if (qe < 0.0) return false;
            continue;
        }
        const double t = qe / pe;
        if (pe < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // The start point is kept because a is overwritten before b is computed from it.
    const QPointF start = a;
    a = start + QPointF(dx * t0, dy * t0);
    b = start + QPointF(dx * t1, dy * t1);
    return true;
}

void draw_clipped_line(QPainter& p, const QPolygonF& line, const QRectF& r) {
    // Segments are clipped one at a time, so a point outside the frame drops only its own
    // segments. A polygon with fewer than two points draws nothing.
    for (qsizetype i = 1; i < line.size(); ++i) {
        QPointF a = line[i - 1], b = line[i];
        if (clip_segment(a, b, r)) p.drawLine(a, b);
    }
}

// 0 gives "1" and -3 gives "1e-3".
std::string power_label(int k) { return k == 0 ? "1" : "1e" + std::to_string(k); }

// Share of spins returning at least each bucket edge (1 to 1000 bets).
std::vector<double> at_least(const SpinTally& t) {
    std::vector<double> out;
    for (std::size_t k = 0; k < WIN_BUCKET_EDGES.size(); ++k) {
        double s = 0.0;
        // Bucket k + 2 is the first that starts at edge k (bucket 0 is zero and bucket 1 lies
        // below the first edge), so summing from there to the last bucket gives the share at or
        // above edge k.
        for (std::size_t b = k + 2; b < WIN_BUCKET_COUNT; ++b) s += t.share(b);
        out.push_back(s);
    }
    return out;
}

std::vector<LegendEntry> mode_entries(std::span<const TalliedComboResult> runs) {
    // Keyed by mode index, so the entries come out in mode order, one for each mode present in
    // runs.
    std::map<int, std::pair<int, int>> rtps;  // mode -> lowest, highest target
    std::map<std::string_view, int> index;
    for (int v = 0; v < MODE_COUNT; ++v) index[VOLATILITY_MODES[static_cast<std::size_t>(v)]] = v;
    for (const TalliedComboResult& tr : runs) {
        const ComboResult& r = tr.result;
        // A mode name missing from VOLATILITY_MODES reads as index 0 here, as it does in mode_of.
        const int v = index[r.mode];
        // The first run of a mode seeds both ends with its target, and later runs widen them.
        // Targets 92, 96 and 94 give "92% to 96%", while a single target is printed once.
        auto [it, fresh] = rtps.try_emplace(v, r.target_rtp, r.target_rtp);
        it->second.first = std::min(it->second.first, r.target_rtp);
        it->second.second = std::max(it->second.second, r.target_rtp);
    }
    std::vector<LegendEntry> entries;
    for (const auto& [v, range] : rtps) {
        std::string text(VOLATILITY_MODES[static_cast<std::size_t>(v)]);
        text += " " + std::to_string(range.first) + "%";
        if (range.second != range.first) text += " to " + std::to_string(range.second) + "%";
        entries.push_back({mode_colour(v, 88), q(text)});
    }
    return entries;
}

int mode_of(const TalliedComboResult& r) {
    for (int v = 0; v < MODE_COUNT; ++v)
        if (VOLATILITY_MODES[static_cast<std::size_t>(v)] == r.result.mode) return v;
    return 0;
}

void draw_distribution(QPainter& p, std::span<const TalliedComboResult> runs) {
    // The smallest positive share over all runs, or 1.0 when every share is zero.
    double lowest = 1.0;
    for (const TalliedComboResult& r : runs)
        for (double s : at_least(r.tally))
            if (s > 0.0) lowest = std::min(lowest, s);
    // Half a decade of room, rounded down to a power of ten. A lowest share of 3e-4 gives log10
    // -3.52 - 0.3 → floor -4, so the axis starts at 1e-4.
    const int bottom = static_cast<int>(std::floor(std::log10(lowest) - 0.3));  // room below the lowest point
    // The x range 0.8 to 1250 lies just outside the bucket edges, so the first and last points sit
    // inside the box.
    const Frame fr{LEFT_PANEL, {0.8, 1250.0, true}, {std::pow(10.0, bottom), 1.0, true}};
    std::vector<std::pair<double, std::string>> xt, yt;
    for (double e : WIN_BUCKET_EDGES) xt.emplace_back(e, exact_text(e));
    for (int k = bottom; k <= 0; ++k) yt.emplace_back(std::pow(10.0, k), power_label(k));
    draw_axes(p, fr, xt, yt, "x, bets (a base spin with all its free games)", "share of base spins returning x or more",
              "Win distribution");
    for (const TalliedComboResult& r : runs) {
        const QColor c = mode_colour(mode_of(r), r.result.target_rtp);
        const std::vector<double> s = at_least(r.tally);
        QPolygonF line;
        // The pen is set on each flush because drawing the dots switches it to NoPen.
        const auto flush = [&] {
            p.setPen(QPen(c, 1.5));
            draw_clipped_line(p, line, fr.area);
            line.clear();
        };
        for (std::size_t k = 0; k < s.size(); ++k) {
            // A zero share has no place on a log axis, so the line breaks there and the pieces on
            // either side are drawn apart.
            if (s[k] <= 0.0) {
                flush();
                continue;
            }
            const QPointF pt = fr.at(WIN_BUCKET_EDGES[k], s[k]);
            line << pt;
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(pt, 2.5, 2.5);
        }
        flush();
    }
    draw_legend(p, fr.area.topRight() - QPointF(4, 0), mode_entries(runs));
}

void draw_convergence(QPainter& p, std::span<const TalliedComboResult> runs, std::span<const ExactComboResult> exact) {
    std::int64_t spins = 0;
    // The x axis runs from 100 spins to the longest run's count.
    for (const TalliedComboResult& r : runs) spins = std::max(spins, r.tally.spins);
    const double first = 100.0;
    // With 100 spins or fewer, the log axis from 100 to spins would have no width, so a message is
    // drawn in the panel instead.
    if (static_cast<double>(spins) <= first) {
        p.setFont(font_px(14));
        p.setPen(Qt::black);
        p.drawRect(RIGHT_PANEL);
        draw_text(p, RIGHT_PANEL.center(), "RTP convergence: too few spins to draw (more than 100 needed)", Qt::AlignHCenter);
        return;
    }
    // The band of each mode: the widest SD among its chosen combos.
    std::map<int, double> widest;
    // Pairs runs[i] with exact[i]. A non-finite SD is skipped, and a mode's first entry starts
    // from 0.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const double sd = exact[i].spin_sd;
        if (std::isfinite(sd)) widest[mode_of(runs[i])] = std::max(widest[mode_of(runs[i])], sd);
    }
    // Half-width in RTP points: SD in bets per spin, times 100 for percent, over √n. With sd 10
    // and n = 1,000,000 it comes to CONFIDENCE_Z95 × 1.0 points.
    const auto band = [](double sd, double n) { return CONFIDENCE_Z95 * 100.0 * sd / std::sqrt(n); };
    // The last two decades (or all of them) in full height; earlier wanderings leave the frame.
    const double view_from = std::max(first, static_cast<double>(spins) / 100.0);
    double half = 0.0;
    for (const auto& [v, sd] : widest) half = std::max(half, band(sd, view_from));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (const auto& [n, coin_out] : runs[i].tally.path) {
            if (static_cast<double>(n) < view_from) continue;
            // The path holds (spins, coin out) pairs, and dev is that point's actual RTP in
            // percent minus the exact total.
            const double dev = coin_out / static_cast<double>(n * SIM_BET) * 100.0 - exact[i].simulation.total_rtp;
            if (std::isfinite(dev)) half = std::max(half, std::abs(dev));
        }
    }
    // A zero or NaN half falls back to 1, and then 10 % margin is added.
    if (!(half > 0.0)) half = 1.0;
    half *= 1.1;
    const Frame fr{RIGHT_PANEL, {first, static_cast<double>(spins), true}, {-half, half, false}};

    std::vector<std::pair<double, std::string>> xt, yt;
    // Ticks fall at 100, 1,000, 10,000 and so on; the 1.0001 keeps a final tick equal to spins
    // despite rounding in the repeated multiply.
    for (double n = first; n <= static_cast<double>(spins) * 1.0001; n *= 10.0) {
        xt.emplace_back(n, group_thousands(static_cast<std::int64_t>(n)));
    }
    // The step is the first of 1, 2, 5 or 10 times the power of ten below half / 4 that reaches
    // half / 4. Half 0.66 gives raw 0.165, mag 0.1, step 0.2, one decimal, and ticks from -0.6 to
    // 0.6.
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
    for (double v = -std::floor(half / step) * step; v <= half; v += step) {
        // A tick within half a step of zero prints as 0, so summing steps does not show as -0.0.
        yt.emplace_back(v, fixed_text(std::abs(v) < step / 2 ? 0.0 : v, decimals));
    }
    draw_axes(p, fr, xt, yt, "base spins played", "actual RTP minus exact RTP, points", "RTP convergence");

    // Each band runs along its upper edge left to right, then back along its lower edge. Both
    // edges have 121 points spaced evenly in log n and are capped at ±half so they stay in the
    // frame.
    for (const auto& [v, sd] : widest) {
        QPolygonF poly;
        constexpr int STEPS = 120;
        const double span = std::log10(static_cast<double>(spins) / first);
        for (int k = 0; k <= STEPS; ++k) {
            const double n = first * std::pow(10.0, span * k / STEPS);
            poly << fr.at(n, std::min(half, band(sd, n)));
        }
        for (int k = STEPS; k >= 0; --k) {
            const double n = first * std::pow(10.0, span * k / STEPS);
            poly << fr.at(n, -std::min(half, band(sd, n)));
        }
        QColor c = mode_colour(v, 88);
        c.setAlpha(45);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(poly);
    }
    p.setPen(QPen(Qt::black, 1.5, Qt::DashLine));
    // The dashed zero line stands for the exact RTP.
    p.drawLine(fr.at(first, 0.0), fr.at(static_cast<double>(spins), 0.0));
    p.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        QPolygonF line;
        for (const auto& [n, coin_out] : runs[i].tally.path) {
            // Points before 100 spins lie left of the axis. Points between 100 and view_from are
            // still drawn and cut at the frame.
            if (static_cast<double>(n) < first) continue;
            const double dev = coin_out / static_cast<double>(n * SIM_BET) * 100.0 - exact[i].simulation.total_rtp;
            if (std::isfinite(dev)) line << fr.at(static_cast<double>(n), dev);
        }
        p.setPen(QPen(mode_colour(mode_of(runs[i]), runs[i].result.target_rtp), 1.2));
        draw_clipped_line(p, line, fr.area);
    }
    std::vector<LegendEntry> entries = mode_entries(runs);
    entries.push_back({Qt::black, "exact RTP", false, true});
    // With a single mode the band entry takes that mode's colour; otherwise it is a neutral grey.
    if (widest.size() == 1) entries.push_back({mode_colour(widest.begin()->first, 88), "95% band", true});
    else entries.push_back({QColor(0x66, 0x66, 0x66), "95% band of each mode (its widest SD)", true});
    draw_legend(p, fr.area.topRight() - QPointF(4, 0), entries);
}

void paint(QPainter& p, std::span<const TalliedComboResult> runs, std::span<const ExactComboResult> exact,
           std::string_view caption) {
    // Clears the whole picture to white, writes the title and caption, then draws the left panel
    // and the right panel.
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, WIDTH, HEIGHT), Qt::white);
    p.setPen(Qt::black);
    p.setFont(font_px(18, true));
    draw_text(p, QPointF(WIDTH / 2.0, 24), "Win distribution and RTP convergence", Qt::AlignHCenter);
    p.setFont(font_px(13));
    draw_text(p, QPointF(WIDTH / 2.0, 48), q(std::string(caption)), Qt::AlignHCenter);
    draw_distribution(p, runs);
    draw_convergence(p, runs, exact);
}

bool ends_with(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    // Only the characters of s are lowered, so tail must be passed in lower case; "PLOT.PNG" then
    // matches ".png".
    return std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

bool plot_file_name_ok(std::string_view path) { return ends_with(path, ".png") || ends_with(path, ".svg"); }

std::string write_par_plot(const std::string& path, std::span<const TalliedComboResult> runs,
                           std::span<const ExactComboResult> exact, std::string_view caption) {
    // Both checks run before any Qt object is made. Only the sizes are compared, not whether the
    // combos match.
    if (!plot_file_name_ok(path)) return "the plot file must end in .png or .svg";
    if (runs.size() != exact.size() || runs.empty()) return "nothing to plot";
    // Text needs a GUI application; without a display, the offscreen platform serves.
    // Qt's notices about the offscreen session (runtime directory, fonts) are not slot-sim's output.
    static QtMessageHandler previous = nullptr;
    // previous is static so the capture-free lambda, which must convert to a plain handler
    // pointer, can reach it. Only critical and fatal messages are passed on.
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) previous(type, context, text);
    });
    // Puts back the previous handler on every return path.
    struct Restore {
        ~Restore() { qInstallMessageHandler(previous); }
    } restore;
    // app is declared after restore, so it is destroyed first and notices from its teardown are
    // still filtered. It is made only when no Qt application exists and ends when this call
    // returns.
    std::unique_ptr<QGuiApplication> app;
    // The application takes the options it reads out of argv, so they are set afresh each time;
    // both must outlive it.
    static char name[] = "slot-sim", platform_opt[] = "-platform", offscreen[] = "offscreen";
    static char* argv[4];
    static int argc;
    if (!QCoreApplication::instance()) {
        argv[0] = name;
        argv[1] = platform_opt;
        argv[2] = offscreen;
        argv[3] = nullptr;
        argc = 3;
        app = std::make_unique<QGuiApplication>(argc, argv);
    }

    const QString file = q(path);
    // The ending is compared case-insensitively, and anything other than .svg is written as PNG,
    // the name having been checked above.
    if (ends_with(path, ".svg")) {
        QSvgGenerator svg;
        svg.setFileName(file);
        svg.setSize(QSize(WIDTH, HEIGHT));
        svg.setViewBox(QRect(0, 0, WIDTH, HEIGHT));
        svg.setTitle("slot-sim win distribution and RTP convergence");
        QPainter p;
        // begin fails when the file cannot be opened, and end reports a failed write.
        if (!p.begin(&svg)) return "cannot write " + path;
        paint(p, runs, exact, caption);
        if (!p.end()) return "cannot write " + path;
        return {};
    }
    QImage image(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        paint(p, runs, exact, caption);
    }
    if (!image.save(file, "PNG")) return "cannot write " + path;
    return {};
}

}  // namespace slot
