#pragma once

#include "forms/GlyphButton.h"

#include <QPushButton>

// A push button with an optional glyph. Pressing it (mouse, or Enter or Space while it has the
// focus) sets its form's ModalResult to the button's ModalResult when that is nonzero, then
// emits Click. No button is a default or cancel button. Tab and the arrow keys move the focus.
class TBitBtn : public TGlyphButton<QPushButton> {
    Q_OBJECT
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(QPixmap Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)

public:
    explicit TBitBtn(QWidget* parent = nullptr);

    int ModalResult() const { return modalResult_; }
    void SetModalResult(int value) { modalResult_ = value; }

signals:
    void Click(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pressed();

    int modalResult_ = 0;
};
