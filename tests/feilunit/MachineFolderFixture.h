#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <string>

// Each test gets a machine folder of its own, with drive C made, and fixed date and time
// formats.
class MachineFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path machine() const;
    std::filesystem::path driveC() const;
    std::filesystem::path logFile() const;
    // The log's bytes, or "<missing>" when there is no file.
    std::string readLog() const;
    void writeLog(const std::string& bytes) const;

private:
    QTemporaryDir dir_;
};
