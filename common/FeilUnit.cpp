/*
 * Shows a modal message box on one shared form and appends timestamped lines to an error log.
 * ShowMessageDialog reuses the form behind MsgForm, so it resets captions, visibility and
 * positions on each call, and it leaves the arithmetic to LayOutMsgDialog, which reaches the form
 * only through a callback. Errors go on to WriteErrorLog after the user has answered.
 */
#include "common/FeilUnit.h"

#include "runtime/FormatSettings.h"
#include "runtime/Modules.h"
#include "runtime/TextFile.h"

#include <string>

TMsgForm* MsgForm = nullptr;
bool LogErrors = true;

// Resources of a static library are registered only when asked for.
static void initGlyphs() {
    // The macro cannot be used inside a namespace, hence a function at global scope; the
    // constructor calls it before CreateStored so the resources are registered by then.
    Q_INIT_RESOURCE(FeilUnit);
}

TMsgForm::TMsgForm(QWidget* parent) : TStoredForm(parent) {
    initGlyphs();
    CreateStored();
}

void TMsgForm::FormCreate(QObject* /*Sender*/) {
    Msg1->SetCaption("");
    Msg2->SetCaption("");
    FeilMsg->SetCaption("");
}

void TMsgForm::HurtigClick(QObject* /*Sender*/) {}

// Enter gives modal result 1, the value ShowMessageDialog reads as True; Esc gives 2.
void TMsgForm::LetStrKeyDown(QObject* /*Sender*/, quint16& Key, TShiftState /*Shift*/) {
    if (Key == 13)
        SetModalResult(1);
    else if (Key == 27)
        SetModalResult(2);
}

MsgDialogLayout LayOutMsgDialog(const std::array<int, 3>& labelWidths, int okWidth, int jaWidth,
                                const std::function<int(int)>& applyWidth) {
    MsgDialogLayout layout;
    int w = applyWidth(202);
    // Each label is compared with the width read back last, so the form grows only as needed. If
    // widths are applied unchanged, labels of 100, 250 and 240 give 202, then 280, and 240 still
    // fits; the lefts become 90, 15 and 20.
    for (int labelWidth : labelWidths)
        if (labelWidth > w - 20)
            w = applyWidth(labelWidth + 30);
    for (std::size_t i = 0; i < labelWidths.size(); ++i)
        layout.LabelLeft[i] = (w - labelWidths[i]) / 2;
    layout.OkLeft = w / 2 - okWidth / 2;
    // Ja ends 15 left of the middle and Nei starts 15 right of it, a gap of 30.
    layout.JaLeft = w / 2 - jaWidth - 15;
    layout.NeiLeft = w / 2 + 15;
    layout.FormWidth = w;
    return layout;
}

bool ShowMessageDialog(ShortString<255> main, ShortString<255> line1, ShortString<255> line2,
                       unsigned char kind) {
    // MsgForm starts as null and must point to a form before the first call.
    TMsgForm& form = *MsgForm;
    if (kind == mkQuestion || kind == mkInformation)
        form.SetCaption("Melding...");
    else if (kind == mkError)
        form.SetCaption("Feilmelding...");
    form.SetActiveControl(nullptr);
    form.JaKnapp->SetCaption("Ja");
    form.NeiKnapp->SetCaption("Nei");

    // The order must match the widths passed to LayOutMsgDialog, since LabelLeft is applied by
    // index.
    TLabel* const labels[] = {form.FeilMsg, form.Msg1, form.Msg2};
    for (TLabel* label : labels)
        label->SetVisible(true);
    form.FeilMsg->SetCaption(main);
    form.Msg1->SetCaption(line1);
    form.Msg2->SetCaption(line2);

    // The label widths are read after the new captions are set, so the layout works from this
    // message and not the one before.
    MsgDialogLayout layout =
        LayOutMsgDialog({form.FeilMsg->Width(), form.Msg1->Width(), form.Msg2->Width()},
                        form.OkKnapp->Width(), form.JaKnapp->Width(), [&form](int width) {
                            form.SetWidth(width);
                            return form.Width();
                        });
    for (std::size_t i = 0; i < 3; ++i)
        labels[i]->SetLeft(layout.LabelLeft[i]);
    form.OkKnapp->SetLeft(layout.OkLeft);
    form.JaKnapp->SetLeft(layout.JaLeft);
    form.NeiKnapp->SetLeft(layout.NeiLeft);

    // A kind other than the three constants would show no button and keep the previous form
    // caption.
    form.JaKnapp->SetVisible(kind == mkQuestion);
    form.NeiKnapp->SetVisible(kind == mkQuestion);
    form.OkKnapp->SetVisible(kind == mkInformation || kind == mkError);
    form.LetStr->SetVisible(false);
    form.LetLabel->SetVisible(false);
    form.Hurtig->SetVisible(false);
    form.FraStart->SetVisible(false);

    bool result = form.ShowModal() == 1;
    form.Close();
    if (kind == mkError)
        WriteErrorLog("ERROR: " + main + " " + line1 + " " + line2);
    return result;
}

void WriteErrorLog(ShortString<255> Msg) {
    WriteErrorLog(Msg, QDateTime::currentDateTime());
}

void WriteErrorLog(ShortString<255> Msg, const QDateTime& now) {
    if (!LogErrors)
        return;
    // Joined first and cut once, so a long message loses its end, never the time stamp.
    ShortString<255> line(DateTimeToStr(now) + "  " + Msg.str());

    // Created or added to in one step: another instance that makes the file at the same moment
    // must not have its line emptied away.
    TextFile log;
    log.Assign("C:\\PROGRAM.LOG");
    log.AppendOrCreate();
    log.WriteLn(line);
    log.Close();
}

void RegisterFeilUnitModule() {
    Modules::Register("FeilUnit", {});
}
