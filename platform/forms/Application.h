#pragma once

#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class QApplication;
class TForm;

// The application object: the QApplication beneath, the title, the forms it owns, the message
// loop and the default handler for an exception that an event handler lets through.
//
// Exceptions never unwind through Qt Widgets: every control event that reaches program code goes
// through Dispatch, which hands a failure to HandleException.
class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Creates the QApplication (from the arguments given to RegisterFormsModule), or adopts the
    // one that exists. Calling it again does nothing.
    void Initialize();

    // Names the program in the caption of its error boxes; by default the program file's name.
    std::string Title() const;
    void SetTitle(std::string_view title);

    // Builds a form of class T, stores it in `reference` and takes ownership; the first form
    // created becomes the main window. A failure while the form is built shows the
    // "Application Error" box, runs the modules' exit work and ends the process with exit code 1.
    template <class T> void CreateForm(T*& reference) {
        static_assert(std::is_base_of_v<TForm, T>, "CreateForm builds forms");
        CreateFormWith([&reference]() -> TForm* {
            reference = new T();
            return reference;
        });
    }
    TForm* MainForm() const;

    // Shows the main window and runs the message loop until the main window closes.
    void Run();
    // Ends the message loop, or keeps Run from starting it; the main window closing calls it.
    void Terminate();
    bool Terminated() const;

    // Runs an event handler; an exception it lets through goes to HandleException.
    void Dispatch(const std::function<void()>& handler) noexcept;
    // The default handler: a box with an error icon and an OK button, captioned with the title,
    // showing the message as plain text with a full stop added when its last character comes after
    // '.' in the code page. EAbort shows nothing.
    void HandleException(const std::exception& failure) noexcept;

    // Frees the owned forms, the last created first. The forms module's exit work calls it; the
    // main block may call it earlier so that the forms go before the other modules' exit work.
    void FreeForms();
    // Frees the forms and the QApplication that Initialize created.
    void Finish();

private:
    void CreateFormWith(const std::function<TForm*()>& make);
    [[noreturn]] void FormCreationFailed(const std::exception& failure, const void* where);

    std::unique_ptr<QApplication> ownApp_;
    std::string title_;
    bool titleSet_ = false;
    bool terminated_ = false;
    bool running_ = false;
    std::vector<QPointer<TForm>> forms_;
    QPointer<TForm> mainForm_;
};

// `Application->...` reaches the one application object, made on first use.
struct TApplicationAccess {
    TApplication* operator->() const;
    TApplication& operator*() const;
};
inline constexpr TApplicationAccess Application{};

// Registers the forms platform module: keeps argc/argv for Initialize, installs the run-time
// error box (titled "Error") when a display is present, and frees the forms and the QApplication
// at exit.
void RegisterFormsModule(int& argc, char** argv);

// True when a window system is there to show boxes on (QT_QPA_PLATFORM, DISPLAY or
// WAYLAND_DISPLAY set).
bool DisplayPresent();

// The message as the error boxes show it: with a full stop added when the last character's code
// is above that of '.'.
std::string WithFullStop(std::string message);
