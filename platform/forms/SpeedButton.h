#pragma once

#include "forms/Control.h"

#include <QPixmap>
#include <QToolButton>

#include <string>
#include <string_view>

// A tool button that never takes the focus, so clicking it leaves the focus where it was. Flat
// (no frame until the mouse is over it) only when Flat is set.
class TSpeedButton : public TControl<QToolButton> {
    Q_OBJECT
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(QPixmap Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)

public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    std::string Caption() const;
    void SetCaption(std::string_view caption);

    bool Flat() const { return autoRaise(); }
    void SetFlat(bool value) { setAutoRaise(value); }

    QPixmap Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& strip);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int value);

signals:
    void Click(QObject* Sender);

private:
    void glyphChanged();

    QPixmap glyph_;
    int numGlyphs_ = 1;
};
