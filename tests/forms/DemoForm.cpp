/*
 * Logs each event of the demo form in Events, in the order they come, and lets some handlers
 * change the form too. The constructor calls CreateStored, which has run FormCreate by the time it
 * returns.
 */
#include "DemoForm.h"

TDemoForm::TDemoForm(QWidget* parent) : TStoredForm(parent) {
    CreateStored();
}

void TDemoForm::FormCreate(QObject* Sender) {
    Events.push_back(Sender == this ? "FormCreate" : "FormCreate from elsewhere");
    Overskrift->SetCaption("Varekonvertering");
}

void TDemoForm::BitBtn1Click(QObject* Sender) {
    Events.push_back(Sender == BitBtn1 ? "BitBtn1Click" : "BitBtn1Click from elsewhere");
    Linje->SetCaption("1 Varenr Tekst");
}

void TDemoForm::SpeedButton1Click(QObject*) {
    Events.push_back("SpeedButton1Click");
}

void TDemoForm::DirKeyDown(QObject*, quint16& Key, TShiftState Shift) {
    Events.push_back("DirKeyDown " + std::to_string(Key) +
                     (Shift.Contains(ssShift) ? " shift" : ""));
    // Enter ends a modal showing with mrOk; other keys are only logged.
    if (Key == VK_RETURN)
        SetModalResult(mrOk);
}

void TDemoForm::HurtigClick(QObject*) {
    Events.push_back("HurtigClick");
}
