#include "BitBtn.h"

#include "forms/Application.h"
#include "forms/Form.h"

#include <QKeyEvent>

TBitBtn::TBitBtn(QWidget* parent) : TGlyphButton<QPushButton>(parent) {
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QAbstractButton::clicked, this, [this] { pressed(); });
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
    TGlyphButton<QPushButton>::keyPressEvent(event);
}
