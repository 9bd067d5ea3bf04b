#include "BitBtn.h"

#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/Glyph.h"
#include "runtime/Cp1252.h"

#include <QKeyEvent>

TBitBtn::TBitBtn(QWidget* parent) : TControl<QPushButton>(parent) {
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QAbstractButton::clicked, this, [this] { pressed(); });
}

std::string TBitBtn::Caption() const {
    return QStringToCp1252(text());
}

void TBitBtn::SetCaption(std::string_view caption) {
    setText(Cp1252ToQString(caption));
}

void TBitBtn::SetGlyph(const QPixmap& strip) {
    glyph_ = strip;
    glyphChanged();
}

void TBitBtn::SetNumGlyphs(int value) {
    numGlyphs_ = value;
    glyphChanged();
}

void TBitBtn::glyphChanged() {
    SetButtonGlyph(this, glyph_, numGlyphs_);
}

void TBitBtn::pressed() {
    Application->Dispatch([this] {
        if (modalResult_ != 0)
            if (auto* form = qobject_cast<TForm*>(window()))
                form->SetModalResult(modalResult_);
        emit Click(this);
    });
}

void TBitBtn::keyPressEvent(QKeyEvent* event) {
    // A form is no dialog, so Qt would leave Enter to the default button; here it presses the
    // focused one.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    TControl<QPushButton>::keyPressEvent(event);
}
