// A program of its own for the paths that end the process or run the message loop.

#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/OpenDialog.h"
#include "runtime/Cp1252.h"
#include "runtime/Exceptions.h"
#include "runtime/Modules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class NamedForm : public TForm {
public:
    explicit NamedForm(const char* name) { SetCaption(name); }
    ~NamedForm() override { say("freed: " + Caption()); }
};

struct First : NamedForm {
    First() : NamedForm("First") {}
};
struct Second : NamedForm {
    Second() : NamedForm("Second") {}
};
struct Broken : TForm {
    Broken() { throw EInvalidOperation("Component Broken cannot be created"); }
};

// Reports and answers the boxes as they come up.
void answerBoxes() {
    auto* ticker = new QTimer(qApp);
    QObject::connect(ticker, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                say("box: " + QStringToCp1252(box->windowTitle()));
                say(QStringToCp1252(box->text()));
                say(box->textFormat() == Qt::PlainText ? "format: plain text" : "format: markup");
                box->button(QMessageBox::Ok)->click();
            }
    });
    ticker->start(5);
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const bool startupFails = std::strcmp(mode, "startup-failure") == 0;
    Modules::Register(
        "Probe",
        [startupFails] {
            if (startupFails) {
                Application->Initialize();
                answerBoxes();
                throw EConvertError("bad settings");
            }
        },
        [] { say("exit work: Probe"); });
    // Registered after the probe, so that a failing probe leaves the QApplication (and the
    // timer that answers the boxes) standing: the forms module never started.
    RegisterFormsModule(argc, argv);
    Modules::Startup();
    Application->Initialize();
    Application->SetTitle("Helper");

    First* first = nullptr;
    Second* second = nullptr;
    Application->CreateForm(first);
    if (std::strcmp(mode, "open-dialog") == 0) {
        // The dialog's own title and its buttons, in the language of the system.
        QTimer::singleShot(0, [] {
            QFileDialog* dialog = TOpenDialog::CurrentDialog();
            if (!dialog)
                return;
            say("title: " + dialog->windowTitle().toStdString());
            for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->isVisible() && !button->text().isEmpty())
                    say("button: " + button->text().toStdString());
            dialog->reject();
        });
        TOpenDialog open;
        open.Execute();
        return 0;
    }
    if (std::strcmp(mode, "create-failure") == 0) {
        answerBoxes();
        Broken* broken = nullptr;
        Application->CreateForm(broken);
        say("not reached");
        return 0;
    }
    Application->CreateForm(second);
    say("main form: " + Application->MainForm()->Caption());
    QTimer::singleShot(0, [second] {
        QTimer::singleShot(20, [] { QCoreApplication::quit(); });
        say("modal result when told to end: " + std::to_string(second->ShowModal()));
        // The main window was closed along with the rest; the loop must end anyway.
    });
    Application->Run();
    say("loop ended");
    Application->FreeForms();
    Modules::Shutdown();
    return 0;
}
