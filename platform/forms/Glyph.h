#pragma once

#include <QIcon>
#include <QImage>

// A button glyph: a strip of NumGlyphs images side by side, the first for the normal state and
// the second for the disabled one. The colour of the strip's bottom-left pixel (olive in the
// stored glyphs) is drawn transparent. Without a disabled image Qt greys the normal one.
QIcon GlyphIcon(const QImage& strip, int numGlyphs);
// The size of one image of the strip.
QSize GlyphSize(const QImage& strip, int numGlyphs);

class QAbstractButton;
class QPixmap;
// Puts a glyph strip on a button, the icon sized to one image.
void SetButtonGlyph(QAbstractButton* button, const QPixmap& strip, int numGlyphs);
