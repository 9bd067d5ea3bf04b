#pragma once

#include "TestMachine.h"

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// Each forms test has its own machine folder and the one application object initialised.
class FormsTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Runs `action` from the event loop once `ready` holds (polled every few milliseconds); gives up
// after a few seconds and runs `rescue` instead, so that a modal showing that never gets what it
// waits for still ends and the test fails rather than hangs.
void WhenReady(std::function<bool()> ready, std::function<void()> action,
               std::function<void()> rescue);

// The message box on the screen, if any.
QMessageBox* FindMessageBox();

// Grabs `widget` and returns the columns [first, last] that hold pixels other than the
// background colour at (0, 0); {-1, -1} when all are background.
std::pair<int, int> InkColumns(QWidget* widget);
