// The main of every test executable. Run by hand, without a display, a test executable still
// drives its widgets: it defaults to Qt's offscreen platform unless one is named.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
