#pragma once

#include "runtime/FormatSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A machine folder of its own: a fresh temporary folder that VAREKONV_MACHINE names while the
// object lives, open to every account so that an unprivileged child reaches it. Destruction puts
// back what was there before: VAREKONV_MACHINE and the format settings; and it gives the folders
// inside back the modes that tests took away, so that everything is removed.
class TestMachine {
public:
    TestMachine();
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Drive C's folder, and the error log at its root; neither is made here.
    std::filesystem::path DriveC() const { return path_ / "drive_c"; }
    std::filesystem::path LogFile() const { return DriveC() / "PROGRAM.LOG"; }
    // The log's bytes, or "<missing>" when there is no file.
    std::string ReadLog() const;
    void WriteLog(std::string_view bytes) const;

    // The HKEY_LOCAL_MACHINE store, written and read as bytes.
    std::filesystem::path StorePath() const { return path_ / "HKEY_LOCAL_MACHINE.reg"; }
    void WriteStore(std::string_view bytes) const;
    // Writes the store as the registry editor exports it: its header, then `body` (sections
    // "[HKEY_LOCAL_MACHINE\...]" and value lines, UTF-8).
    void WriteExport(std::string_view body) const;
    std::string ReadStore() const;

private:
    std::filesystem::path path_;
    std::optional<std::string> savedMachine_;
    FormatSettings savedFormats_;
};

// Every test of the fixture has a machine folder of its own.
class MachineTest : public ::testing::Test {
protected:
    TestMachine machine;
};

// The header of a registry export, with the blank line after it.
inline constexpr std::string_view ExportHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
// The section line of a key below HKEY_LOCAL_MACHINE.
std::string Section(std::string_view key);

void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
// The file's bytes; empty when there is no file.
std::string ReadBytes(const std::filesystem::path& path);
