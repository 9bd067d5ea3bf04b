#include "SpeedButton.h"

#include "forms/Application.h"
#include "forms/Glyph.h"
#include "runtime/Cp1252.h"

TSpeedButton::TSpeedButton(QWidget* parent) : TControl<QToolButton>(parent) {
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QAbstractButton::clicked, this,
            [this] { Application->Dispatch([this] { emit Click(this); }); });
}

std::string TSpeedButton::Caption() const {
    return QStringToCp1252(text());
}

void TSpeedButton::SetCaption(std::string_view caption) {
    setText(Cp1252ToQString(caption));
}

void TSpeedButton::SetGlyph(const QPixmap& strip) {
    glyph_ = strip;
    glyphChanged();
}

void TSpeedButton::SetNumGlyphs(int value) {
    numGlyphs_ = value;
    glyphChanged();
}

void TSpeedButton::glyphChanged() {
    SetButtonGlyph(this, glyph_, numGlyphs_);
}
