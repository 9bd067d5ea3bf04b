#pragma once

#include "forms/StoredForm.h"

#include "ui_DemoForm.h"

#include <string>
#include <vector>

// A small stored form whose events are bound by name in its .ui connections.
class TDemoForm : public TStoredForm<Ui_DemoForm> {
    Q_OBJECT

public:
    explicit TDemoForm(QWidget* parent = nullptr);

    // What the handlers saw, in order.
    std::vector<std::string> Events;

public slots:
    void FormCreate(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void DirKeyDown(QObject* Sender, quint16& Key, TShiftState Shift);
    void HurtigClick(QObject* Sender);
};
