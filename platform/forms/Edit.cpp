/*
 * Text crosses this edit's interface as code-page bytes and is held as a QString. ChangeCase does
 * all the case changing: the validator runs it on the user's input, setText on text from the
 * program and SetCharCase on text already present. A key press goes first to the KeyDown handler
 * as a virtual-key code, and the code left there decides what the base class gets.
 */
#include "Edit.h"

#include "forms/Application.h"
#include "runtime/Cp1252.h"

#include <QKeyEvent>
#include <QValidator>

class TEdit::CaseValidator : public QValidator {
public:
    CaseValidator(TEdit* edit) : QValidator(edit), edit_(edit) {}
    // Rejects nothing: it rewrites the input in place, one character for one, so the cursor
    // position stays right.
    State validate(QString& input, int&) const override {
        input = ChangeCase(input, edit_->CharCase());
        return Acceptable;
    }

private:
    TEdit* edit_;
};

TEdit::TEdit(QWidget* parent) : TControl<QLineEdit>(parent) {}

TEdit::~TEdit() = default;

std::string TEdit::Text() const {
    return QStringToCp1252(text());
}

void TEdit::SetText(std::string_view text) {
    setText(Cp1252ToQString(text));
}

void TEdit::setText(const QString& text) {
    QLineEdit::setText(ChangeCase(text, charCase_));
}

void TEdit::SetCharCase(TEditCharCase value) {
    charCase_ = value;
    if (value == ecNormal) {
        setValidator(nullptr);
        validator_ = nullptr;
        return;
    }
    if (!validator_) {
        validator_ = new CaseValidator(this);
        setValidator(validator_);
    }
    QLineEdit::setText(ChangeCase(text(), value));
}

QString TEdit::ChangeCase(const QString& text, TEditCharCase charCase) {
    if (charCase == ecNormal)
        return text;
    QString result = text;
    for (QChar& c : result) {
        const QChar changed = charCase == ecUpperCase ? c.toUpper() : c.toLower();
        // "?" marks a letter outside the code page: the micro sign's capital, U+039C, gives it, so
        // the micro sign stays.
        const std::string bytes = QStringToCp1252(QString(changed));
        if (bytes != "?" || changed == u'?')
            c = changed;
    }
    return result;
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    const quint16 original = VirtualKeyOf(event->key());
    if (original == 0) {
        TControl<QLineEdit>::keyPressEvent(event);
        return;
    }
    quint16 key = original;
    const TShiftState shift = ShiftStateOf(event->modifiers());
    Application->Dispatch([&] { emit KeyDown(this, key, shift); });
    if (key == 0) {
        event->accept();
        return;
    }
    if (key == original) {
        TControl<QLineEdit>::keyPressEvent(event);
        return;
    }
    // A handler that turns 65 into 66 without Shift makes this a press of B with the text "b".
    QKeyEvent changed(QEvent::KeyPress, QtKeyOf(key), event->modifiers(),
                      KeyText(key, event->modifiers()));
    TControl<QLineEdit>::keyPressEvent(&changed);
    event->setAccepted(changed.isAccepted());
}
