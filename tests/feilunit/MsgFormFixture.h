#pragma once

#include "TestMachine.h"

#include "common/FeilUnit.h"

#include <functional>
#include <memory>

// Each test has a machine folder of its own, with drive C made, and fixed date and time formats.
class FeilUnitTest : public MachineTest {
protected:
    void SetUp() override;
};

// A fresh MsgForm for each test, in its own machine folder.
class MsgFormTest : public FeilUnitTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<TMsgForm> form_;
};

// Runs action from the event loop once the modal dialog is on the screen and active. A dialog
// still open five seconds after the action fails the test and is ended.
void whenShown(const std::function<void()>& action);
// A real key through the window system, to whichever control has the focus.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The window's close box.
void closeWindow();
