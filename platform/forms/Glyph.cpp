/*
 * Turns a strip of side-by-side images into a button icon with a transparent background. GlyphIcon
 * and GlyphSize divide the strip by the same clamped count, so the icon size that SetButtonGlyph
 * sets matches the images cut out.
 */
#include "Glyph.h"

#include <QAbstractButton>
#include <QPixmap>

#include <algorithm>

namespace {

int imageCount(const QImage& strip, int numGlyphs) {
    // Keeps the count between 1 and the strip's width, so the division is never by zero and an
    // image is at least one pixel wide.
    return std::clamp(numGlyphs, 1, std::max(1, strip.width()));
}

QPixmap transparentPart(const QImage& strip, int index, int width, QRgb background) {
    QImage part =
        strip.copy(index * width, 0, width, strip.height()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        // Alpha is left out of the comparison; a matching pixel becomes 0, fully transparent.
        for (int x = 0; x < part.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (background & 0xFFFFFF))
                line[x] = 0;
    }
    return QPixmap::fromImage(part);
}

} // namespace

QSize GlyphSize(const QImage& strip, int numGlyphs) {
    if (strip.isNull())
        return {};
    return {strip.width() / imageCount(strip, numGlyphs), strip.height()};
}

QIcon GlyphIcon(const QImage& strip, int numGlyphs) {
    if (strip.isNull())
        return {};
    const int count = imageCount(strip, numGlyphs);
    const int width = strip.width() / count;
    // Taken once from the whole strip, so both images lose the same colour.
    const QRgb background = strip.pixel(0, strip.height() - 1);
    QIcon icon;
    icon.addPixmap(transparentPart(strip, 0, width, background), QIcon::Normal);
    if (count >= 2)
        icon.addPixmap(transparentPart(strip, 1, width, background), QIcon::Disabled);
    return icon;
}

void SetButtonGlyph(QAbstractButton* button, const QPixmap& strip, int numGlyphs) {
    const QImage image = strip.toImage();
    button->setIcon(GlyphIcon(image, numGlyphs));
    if (!image.isNull())
        button->setIconSize(GlyphSize(image, numGlyphs));
}
