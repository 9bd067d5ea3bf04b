#pragma once

#include "forms/StoredForm.h"
#include "runtime/ShortString.h"

#include "ui_MsgForm.h"

#include <QDateTime>
#include <QObject>
#include <array>
#include <functional>

// The message dialog: its form, ShowMessageDialog and the error log.

// The dialog's form; its controls are those of MsgForm.ui.
class TMsgForm : public TStoredForm<Ui_MsgForm> {
    Q_OBJECT

public:
    explicit TMsgForm(QWidget* parent = nullptr);

public slots:
    void FormCreate(QObject* Sender);
    void HurtigClick(QObject* Sender);
    void LetStrKeyDown(QObject* Sender, quint16& Key, TShiftState Shift);
};

extern TMsgForm* MsgForm;

constexpr unsigned char mkQuestion = 0;
constexpr unsigned char mkInformation = 1;
constexpr unsigned char mkError = 2;

// Shows MsgForm modally with a main line and two detail lines; True when the user answers Ja or
// Ok. An error (mkError) is written to the error log once the dialog has closed.
bool ShowMessageDialog(ShortString<255> main, ShortString<255> line1, ShortString<255> line2,
                       unsigned char kind);

// While false, WriteErrorLog does nothing at all.
extern bool LogErrors;

// Adds "<date time>  <Msg>", cut to 255 characters, to "C:\PROGRAM.LOG"; raises EInOutError.
void WriteErrorLog(ShortString<255> Msg);
// The same with the clock given (tests).
void WriteErrorLog(ShortString<255> Msg, const QDateTime& now);

// The dialog's sideways layout, apart from the widgets so that any widths can be fed to it.
struct MsgDialogLayout {
    int FormWidth = 0;
    std::array<int, 3> LabelLeft{}; // FeilMsg, Msg1, Msg2
    int OkLeft = 0;
    int JaLeft = 0;
    int NeiLeft = 0;
};
// applyWidth sets the form's outer width and returns the width it reads back afterwards.
MsgDialogLayout LayOutMsgDialog(const std::array<int, 3>& labelWidths, int okWidth, int jaWidth,
                                const std::function<int(int)>& applyWidth);

// The module "FeilUnit", which has no start-up or exit work.
void RegisterFeilUnitModule();
