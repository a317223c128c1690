#include "ui/fonts.h"

#include <QFontMetrics>
#include <algorithm>

namespace slot {

namespace {
const QString EMOJI_FAMILY = QStringLiteral("Noto Color Emoji");
}

QStringList font_families_for(std::string_view design_family) {
    QStringList families;
    if (design_family == "Segoe UI") {
        // A humanist sans of the same proportions. The emoji font comes before DejaVu here so
        // that a sign both have (the warning sign of RESET ALL) shows as the emoji it is written
        // as; DejaVu still supplies the arrows that are no emoji.
        return {QStringLiteral("Open Sans"), EMOJI_FAMILY, QStringLiteral("DejaVu Sans")};
    } else if (design_family == "Arial") {
        families = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    } else if (design_family == "Arial Black") {
        families = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    } else if (design_family == "Impact") {
        families = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    } else if (design_family == "Consolas") {
        families = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")};
    } else {
        families = {QString::fromUtf8(design_family.data(), static_cast<qsizetype>(design_family.size())),
                    QStringLiteral("DejaVu Sans")};
    }
    families << EMOJI_FAMILY;
    return families;
}

QFont game_font(std::string_view design_family, int point_size, bool bold) {
    QFont f;
    f.setFamilies(font_families_for(design_family));
    f.setPointSize(point_size);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    if (design_family == "Arial Black") {
        // A black face in the design: the heaviest DejaVu cut.
        f.setWeight(QFont::Bold);
    } else if (design_family == "Impact") {
        // Impact is a heavy condensed face whatever weight is asked for.
        f.setWeight(QFont::Bold);
        f.setStretch(QFont::Condensed);
    }
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont emoji_font(int pixel_size) {
    QFont f;
    f.setFamilies({EMOJI_FAMILY});
    f.setPixelSize(std::max(1, pixel_size));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

int char_width_px(const QFont& font) { return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')); }

int line_height_px(const QFont& font) { return QFontMetrics(font).lineSpacing(); }

}  // namespace slot
