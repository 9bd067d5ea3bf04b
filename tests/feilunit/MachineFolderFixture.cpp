/*
 * Gives each test a temporary directory, named to the program through VAREKONV_MACHINE until
 * TearDown, and builds all its paths from that one directory. SetUp has to run first, as it makes
 * drive_c, where the log lies.
 */
#include "MachineFolderFixture.h"

#include "runtime/FormatSettings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

void MachineFolderTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    ::setenv("VAREKONV_MACHINE", dir_.path().toLocal8Bit().constData(), 1);
    fs::create_directories(driveC());
    Formats().ShortDateFormat = "dd.MM.yyyy";
    Formats().LongTimeFormat = "HH:mm:ss";
}

void MachineFolderTest::TearDown() {
    ::unsetenv("VAREKONV_MACHINE");
}

fs::path MachineFolderTest::machine() const {
    return fs::path(dir_.path().toStdString());
}

fs::path MachineFolderTest::driveC() const {
    return machine() / "drive_c";
}

fs::path MachineFolderTest::logFile() const {
    return driveC() / "PROGRAM.LOG";
}

std::string MachineFolderTest::readLog() const {
    std::ifstream in(logFile(), std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void MachineFolderTest::writeLog(const std::string& bytes) const {
    // Opening for output truncates, so the bytes replace an earlier log instead of following it.
    std::ofstream(logFile(), std::ios::binary) << bytes;
}
