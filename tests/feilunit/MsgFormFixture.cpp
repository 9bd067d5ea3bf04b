/*
 * Prepares the machine folder and a fresh form for each test, and supplies the actions that work
 * on an open dialog. Tests reach the form through the global MsgForm, which is set last in SetUp
 * and cleared before the form is destroyed, so it never dangles.
 */
#include "MsgFormFixture.h"

#include "forms/Application.h"
#include "runtime/FormatSettings.h"

#include <QTest>
#include <QTimer>
#include <QWindow>

void FeilUnitTest::SetUp() {
    std::filesystem::create_directories(machine.DriveC());
    Formats().ShortDateFormat = "dd.MM.yyyy";
    Formats().LongTimeFormat = "HH:mm:ss";
}

void MsgFormTest::SetUp() {
    FeilUnitTest::SetUp();
    Application->Initialize();
    form_ = std::make_unique<TMsgForm>();
    MsgForm = form_.get();
}

void MsgFormTest::TearDown() {
    MsgForm = nullptr;
    form_.reset();
}

void whenShown(const std::function<void()>& action) {
    // A zero timer fires only once an event loop runs, which here is the dialog's own.
    QTimer::singleShot(0, [action] {
        if (!QTest::qWaitFor([] { return MsgForm->isVisible(); }, 5000)) {
            ADD_FAILURE() << "the dialog was not shown";
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowActive(MsgForm));
        action();
        // With MsgForm as context, the timer is dropped if the form is destroyed first.
        QTimer::singleShot(5000, MsgForm, [] {
            if (MsgForm->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                MsgForm->SetModalResult(mrAbort);
            }
        });
    });
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(MsgForm->windowHandle(), key, modifiers);
}

void closeWindow() {
    MsgForm->windowHandle()->close();
}
