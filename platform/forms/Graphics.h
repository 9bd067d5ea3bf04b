#pragma once

#include <QFont>

#include <string_view>

class QWidget;

// A font of the stored face, which keeps its name, and the stored height: a negative height is
// the character height in pixels, as the stored forms give it at 96 dots per inch; a positive one
// is taken as the same pixel size.
QFont MakeFont(std::string_view face, int height);

// The stored forms name Windows faces that Linux lacks. Each is drawn with the installed face
// whose metrics come closest, on every machine alike, rather than with whatever the font
// configuration falls back to: "Arial" with its metric-compatible "Liberation Sans", and the
// 8-point "MS Sans Serif" also with "Liberation Sans", whose widths of the stored captions are
// within a pixel or two of the stored ones (DejaVu Sans is a fifth wider).
void SubstituteStoredFaces();

// The stored forms give pixel font heights and font colours as the dynamic properties
// "FontHeight" (int) and "FontColor" (QColor). This applies them to `root` and every widget
// below it, parents before children, so that the controls that keep the form's font inherit it.
void ApplyStoredFonts(QWidget* root);
