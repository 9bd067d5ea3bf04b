#pragma once

#include "forms/Control.h"

#include <QCheckBox>

#include <string>
#include <string_view>

// A check box with its caption to the right. Click comes when the user toggles it and when
// Checked is set to another value.
class TCheckBox : public TControl<QCheckBox> {
    Q_OBJECT

public:
    explicit TCheckBox(QWidget* parent = nullptr);

    std::string Caption() const;
    void SetCaption(std::string_view caption);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool value);

signals:
    void Click(QObject* Sender);
};
