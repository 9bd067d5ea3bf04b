#pragma once

#include <QColor>
#include <QFont>

#include <cstdint>
#include <string_view>

class QWidget;

// The platform's colours: 0x00BBGGRR, or a system colour (0x80000000 + index) that follows the
// palette of the desktop.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindow = 0x80000005;
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clBtnShadow = 0x80000010;
constexpr TColor clBtnText = 0x80000012;
constexpr TColor clBtnHighlight = 0x80000014;

QColor ColorToQColor(TColor color);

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
