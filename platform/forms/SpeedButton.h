#pragma once

#include "forms/GlyphButton.h"

#include <QToolButton>

// A tool button that never takes the focus, so clicking it leaves the focus where it was. Flat
// (no frame until the mouse is over it) only when Flat is set.
class TSpeedButton : public TGlyphButton<QToolButton> {
    Q_OBJECT
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(QPixmap Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)

public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    bool Flat() const { return autoRaise(); }
    void SetFlat(bool value) { setAutoRaise(value); }

signals:
    void Click(QObject* Sender);
};
