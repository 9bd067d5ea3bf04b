#pragma once

#include "forms/Bevel.h"
#include "forms/BitBtn.h"
#include "forms/CheckBox.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/SpeedButton.h"

#include <string>
#include <vector>

// A small stored form whose events are bound by name in its .ui connections.
class TDemoForm : public TForm {
    Q_OBJECT

public:
    explicit TDemoForm(QWidget* parent = nullptr);

    TBevel* Bevel1 = nullptr;
    TLabel* Linje = nullptr;
    TLabel* Overskrift = nullptr;
    TEdit* Dir = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* OkKnapp = nullptr;
    TCheckBox* Hurtig = nullptr;

    // What the handlers saw, in order.
    std::vector<std::string> Events;

public slots:
    void FormCreate(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void DirKeyDown(QObject* Sender, quint16& Key, TShiftState Shift);
    void HurtigClick(QObject* Sender);
};
