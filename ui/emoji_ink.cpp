/*
 * Measures where a colour emoji's visible pixels fall by drawing it on a transparent image, and
 * caches each result in a process-wide table keyed by emoji, pixel size and screen scale.
 * emoji_ink fills the table on demand and marks it changed. load_emoji_ink merges in a file of
 * earlier measurements only when its first two lines match the running setup. save_emoji_ink
 * writes the whole table back when something was measured since.
 */
#include "ui/emoji_ink.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cmath>

#include "ui/fonts.h"
#include "ui/symbol_cache.h"

namespace slot {

namespace {

constexpr auto HEADER = "pingpong-slot emoji ink 1";

struct InkStore {
    QHash<QString, QRectF> ink;  // by "emoji/pixel size/dpr"
    bool changed = false;        // measured something since the last load or save
};

InkStore& store() {
    static InkStore s;
    return s;
}

// The dpr is written with QString::number's default six significant digits, so lookups, the saved
// file and its reload all use the same text for a scale.
QString key_of(const QString& emoji, int pixel_size, qreal dpr) {
    return emoji + QLatin1Char('/') + QString::number(pixel_size) + QLatin1Char('/') + QString::number(dpr);
}

QRectF measure(const QString& emoji, int pixel_size, qreal dpr) {
    // Example: pixel size 128 at dpr 2 gives a side of 256, so the image is 1024×512 device
    // pixels, or 512×256 logical.
    const int side = static_cast<int>(std::ceil(pixel_size * dpr));
    QImage img(side * 4, side * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    // The pen sits half an em from the left and one and a half ems down, leaving room for ink up
    // to 1.5 em above the baseline and 0.5 em below it.
    const QPoint pen(pixel_size / 2, pixel_size * 3 / 2);
    {
        QPainter p(&img);
        p.setFont(emoji_font(pixel_size));
        p.setPen(Qt::black);
        p.drawText(pen, emoji);
    }
    const int width = img.width(), height = img.height();
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // Pixels under a quarter opacity are skipped, so faint antialiased edges do not widen
            // the box.
            if (qAlpha(row[x]) < 64) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    // Nothing drawn (no glyph): an em square standing on the baseline.
    return x1 < 0 ? QRectF(0, -pixel_size, pixel_size, pixel_size)
                  : QRectF(x0 / dpr - pen.x(), y0 / dpr - pen.y(), (x1 - x0 + 1) / dpr, (y1 - y0 + 1) / dpr);
}

// What the kept measurements depend on: the toolkit (it scales the bitmap glyphs) and the emoji
// font itself, told apart by its name and its header table (revision, checksum, modification time).
QString font_setup_key() {
    // The raw font at the reference size supplies the family name, with its spaces replaced so it
    // stays one word, and the hex of its head table.
    const QRawFont raw = QRawFont::fromFont(emoji_font(EMOJI_INK_REF_PX));
    return QStringLiteral("qt %1 font %2 head %3")
        .arg(QString::fromLatin1(qVersion()), raw.familyName().simplified().replace(QLatin1Char(' '), QLatin1Char('_')),
             QString::fromLatin1(raw.fontTable("head").toHex()));
}

QString emoji_hex(const QString& emoji) {
    QStringList parts;
    for (const uint c : emoji.toUcs4()) parts << QString::number(c, 16);
    return parts.join(QLatin1Char('-'));
}

QString emoji_from_hex(const QString& hex, bool& ok) {
    QList<uint> cps;
    ok = !hex.isEmpty();
    for (const QString& part : hex.split(QLatin1Char('-'))) {
        bool good = false;
        const uint c = part.toUInt(&good, 16);
        // A part that is not hex, is zero or lies beyond the Unicode range fails the whole string,
        // and so does an empty string.
        if (!good || c == 0 || c > 0x10FFFF) ok = false;
        cps << c;
    }
    return ok ? QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size()) : QString();
}

}  // namespace

QRectF emoji_ink(const QString& emoji, int pixel_size, qreal dpr) {
    InkStore& s = store();
    const QString key = key_of(emoji, pixel_size, dpr);
    // A hit returns without drawing; a miss measures once and marks the store changed so the next
    // save writes it.
    if (auto it = s.ink.constFind(key); it != s.ink.constEnd()) return *it;
    const QRectF ink = measure(emoji, pixel_size, dpr);
    s.ink.insert(key, ink);
    s.changed = true;
    return ink;
}

std::filesystem::path emoji_ink_file(const std::filesystem::path& cache_dir) {
    return cache_dir.empty() ? std::filesystem::path() : cache_dir / "emoji-ink.txt";
}

bool load_emoji_ink(const std::filesystem::path& file) {
    if (file.empty()) return false;
    QFile in(QString::fromStdString(file.string()));
    // A few dozen lines; anything much larger is not ours.
    if (!in.open(QIODevice::ReadOnly) || in.size() > 256 * 1024) return false;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first line must be the header and the second must match the current toolkit and font
    // exactly, or every entry is refused.
    if (lines.size() < 2 || lines[0] != QLatin1String(HEADER) || lines[1] != font_setup_key()) return false;
    QHash<QString, QRectF> read;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // "<code points> <pixel size> <dpr> <x> <y> <width> <height>"
        const QStringList f = lines[i].split(QLatin1Char(' '));
        // Any bad line rejects the whole file; entries go into a local table and reach the store
        // only after all lines pass.
        if (f.size() != 7) return false;
        bool ok = false;
        const QString emoji = emoji_from_hex(f[0], ok);
        if (!ok) return false;
        const int pixel_size = f[1].toInt(&ok);
        if (!ok || pixel_size < 1 || pixel_size > 4096) return false;
        double v[5];
        for (int k = 0; k < 5; ++k) {
            v[k] = f[2 + k].toDouble(&ok);
            if (!ok || !std::isfinite(v[k])) return false;
        }
        const double dpr = v[0];
        const QRectF ink(v[1], v[2], v[3], v[4]);
        // An ink outside the canvas it was measured on cannot have come from a measurement.
        if (!(dpr > 0 && dpr <= 16) || !(ink.width() > 0 && ink.height() > 0) || ink.width() > 4.0 * pixel_size ||
            ink.height() > 2.0 * pixel_size)
            return false;
        read.insert(key_of(emoji, pixel_size, dpr), ink);
    }
    InkStore& s = store();
    // Loaded entries replace measurements already held under the same key; the changed flag is
    // left as it was.
    for (auto it = read.constBegin(); it != read.constEnd(); ++it) s.ink.insert(it.key(), it.value());
    return true;
}

bool save_emoji_ink(const std::filesystem::path& file) {
    InkStore& s = store();
    if (!s.changed) return true;
    if (file.empty() || !make_private_directories(file.parent_path())) return false;
    QString text = QLatin1String(HEADER) + QLatin1Char('\n') + font_setup_key() + QLatin1Char('\n');
    for (auto it = s.ink.constBegin(); it != s.ink.constEnd(); ++it) {
        const QStringList key = it.key().split(QLatin1Char('/'));
        const QRectF& r = it.value();
        text += emoji_hex(key[0]) + QLatin1Char(' ') + key[1] + QLatin1Char(' ') + key[2];
        // Seventeen significant digits bring each double back exactly when it is read.
        for (const double v : {r.x(), r.y(), r.width(), r.height()}) text += QLatin1Char(' ') + QString::number(v, 'g', 17);
        text += QLatin1Char('\n');
    }
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = text.toUtf8();
    // A short write or a failed commit leaves the old file in place and the changed flag still
    // set, so a later save tries again.
    if (out.write(bytes) != bytes.size() || !out.commit()) return false;
    s.changed = false;
    return true;
}

}  // namespace slot
