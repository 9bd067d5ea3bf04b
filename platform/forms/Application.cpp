#include "Application.h"

#include "forms/Form.h"
#include "forms/Graphics.h"
#include "forms/Translations.h"
#include "runtime/Cp1252.h"
#include "runtime/Exceptions.h"
#include "runtime/ImageOffset.h"
#include "runtime/Modules.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <typeinfo>

namespace {

// Qt keeps references to these for the life of the QApplication.
int* gArgc = nullptr;
char** gArgv = nullptr;
int gDefaultArgc = 1;
char gDefaultName[] = "varekonvertering";
char* gDefaultArgv[] = {gDefaultName, nullptr};

std::string programFileName() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        return exe.filename().string();
    return gArgv && gArgv[0] ? std::filesystem::path(gArgv[0]).filename().string() : "program";
}

std::string className(const std::exception& failure) {
    if (auto* own = dynamic_cast<const Exception*>(&failure))
        return own->ClassName();
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(failure).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : typeid(failure).name();
    std::free(name);
    return result;
}

std::string messageOf(const std::exception& failure) {
    if (auto* own = dynamic_cast<const Exception*>(&failure))
        return own->Message();
    return failure.what();
}

// The text comes from files and from the program; markup in it is shown as it stands.
void showBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

TApplication::TApplication() = default;

TApplication::~TApplication() {
    Finish();
}

void TApplication::Initialize() {
    if (!QApplication::instance()) {
        // With the X server's shared-memory images, Qt waits for the server's answer before it
        // paints again where it painted last; the status line, repainted while a run works, waited
        // so at every paint. Images sent through the connection let the run go on at once.
        if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
            qputenv("QT_XCB_NO_MITSHM", "1");
        if (!gArgc) {
            gArgc = &gDefaultArgc;
            gArgv = gDefaultArgv;
        }
        ownApp_ = std::make_unique<QApplication>(*gArgc, gArgv);
    }
    // The loop ends with the main window, not with the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    // Once for each QApplication: the faces the stored forms name, and Qt's own texts in the
    // language of the system.
    static QPointer<QCoreApplication> prepared;
    if (prepared != QCoreApplication::instance()) {
        prepared = QCoreApplication::instance();
        SubstituteStoredFaces();
        LoadQtTranslations(QLocale());
    }
}

std::string TApplication::Title() const {
    if (titleSet_)
        return title_;
    std::string name = programFileName();
    return name.substr(0, name.rfind('.'));
}

void TApplication::SetTitle(std::string_view title) {
    title_ = title;
    titleSet_ = true;
}

TForm* TApplication::MainForm() const {
    return mainForm_;
}

void TApplication::CreateFormWith(const std::function<TForm*()>& make) {
    Initialize();
    TForm* form = nullptr;
    try {
        form = make();
    } catch (const std::exception& failure) {
        FormCreationFailed(failure, __builtin_return_address(0));
    } catch (...) {
        FormCreationFailed(Exception("Unknown exception"), __builtin_return_address(0));
    }
    forms_.emplace_back(form);
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::FormCreationFailed(const std::exception& failure, const void* where) {
    char address[16];
    std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(ImageOffset(where)));
    const std::string text = "Exception " + className(failure) + " in module " + programFileName() +
                             " at " + address + ".\n" + WithFullStop(messageOf(failure));
    std::fprintf(stderr, "%s\n", Cp1252ToUtf8(text).c_str());
    std::fflush(stderr);
    if (DisplayPresent())
        showBox(QMessageBox::Critical, QStringLiteral("Application Error"), Cp1252ToQString(text));
    Finish();
    Modules::Shutdown();
    std::exit(1);
}

void TApplication::Run() {
    Initialize();
    if (!mainForm_ || terminated_)
        return;
    mainForm_->show();
    if (terminated_)
        return;
    running_ = true;
    QApplication::exec();
    running_ = false;
}

void TApplication::Terminate() {
    terminated_ = true;
    // Outside the loop Qt would refuse every later nested loop, modal showings included.
    if (running_)
        QCoreApplication::exit(0);
}

bool TApplication::Terminated() const {
    return terminated_;
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& failure) {
        HandleException(failure);
    } catch (...) {
        HandleException(Exception("Unknown exception"));
    }
}

void TApplication::HandleException(const std::exception& failure) noexcept {
    if (dynamic_cast<const EAbort*>(&failure))
        return;
    try {
        showBox(QMessageBox::Critical, Cp1252ToQString(Title()),
                Cp1252ToQString(WithFullStop(messageOf(failure))));
    } catch (...) {
        // Nothing is left to report with; the loop goes on.
    }
}

void TApplication::FreeForms() {
    while (!forms_.empty()) {
        QPointer<TForm> form = forms_.back();
        forms_.pop_back();
        delete form.data();
    }
    mainForm_ = nullptr;
}

void TApplication::Finish() {
    FreeForms();
    ownApp_.reset();
}

TApplication* TApplicationAccess::operator->() const {
    return &**this;
}

TApplication& TApplicationAccess::operator*() const {
    // Never destroyed: the forms and the QApplication go at the forms module's exit work, not
    // among the static destructors, where Qt may already be gone.
    static TApplication* instance = new TApplication();
    return *instance;
}

void RegisterFormsModule(int& argc, char** argv) {
    gArgc = &argc;
    gArgv = argv;
    // Installed at once, so that a module started before this one can fail into the box too.
    if (DisplayPresent())
        Modules::SetRuntimeErrorBox([](const std::string& text) {
            Application->Initialize();
            showBox(QMessageBox::Critical, QStringLiteral("Error"), Cp1252ToQString(text));
        });
    Modules::Register("Forms", {}, [] { Application->Finish(); });
}

bool DisplayPresent() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

std::string WithFullStop(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}
