// The main of every test executable. Run by hand, without a display, a test executable still
// drives its widgets: it defaults to Qt's offscreen platform unless one is named.
#include "TestMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    // The process has a machine folder of its own, also for tests that make none, so that no
    // test reaches the machine folder of the account that runs it. A local of main: a child that
    // ends with exit() leaves it to the parent.
    const TestMachine machine;
    return RUN_ALL_TESTS();
}
