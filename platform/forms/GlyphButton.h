#pragma once

#include "forms/Control.h"
#include "forms/Glyph.h"
#include "runtime/Cp1252.h"

#include <QPixmap>

#include <string>
#include <string_view>

// What the bitmap and the speed button share: a caption and a glyph strip of NumGlyphs images.
template <class Button> class TGlyphButton : public TControl<Button> {
public:
    using TControl<Button>::TControl;

    std::string Caption() const { return QStringToCp1252(this->text()); }
    void SetCaption(std::string_view caption) { this->setText(Cp1252ToQString(caption)); }

    QPixmap Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& strip) {
        glyph_ = strip;
        SetButtonGlyph(this, glyph_, numGlyphs_);
    }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int value) {
        numGlyphs_ = value;
        SetButtonGlyph(this, glyph_, numGlyphs_);
    }

private:
    QPixmap glyph_;
    int numGlyphs_ = 1;
};
