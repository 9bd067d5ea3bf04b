#include "CheckBox.h"

#include "forms/Application.h"
#include "runtime/Cp1252.h"

TCheckBox::TCheckBox(QWidget* parent) : TControl<QCheckBox>(parent) {
    connect(this, &QAbstractButton::clicked, this,
            [this] { Application->Dispatch([this] { emit Click(this); }); });
}

std::string TCheckBox::Caption() const {
    return QStringToCp1252(text());
}

void TCheckBox::SetCaption(std::string_view caption) {
    setText(Cp1252ToQString(caption));
}

void TCheckBox::SetChecked(bool value) {
    if (value == isChecked())
        return;
    setChecked(value);
    // Set from program code: a failure in the handler goes to that code.
    emit Click(this);
}
