#pragma once

#include "runtime/FormatSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

// Points VAREKONV_MACHINE at a fresh temporary folder for one test and removes it afterwards;
// keeps the locale's formats as they were.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Machine() const { return machine_; }
    std::filesystem::path StorePath() const { return machine_ / "HKEY_LOCAL_MACHINE.reg"; }

    // Writes the HKEY_LOCAL_MACHINE store with `body` after the export header; `body` holds
    // sections "[HKEY_LOCAL_MACHINE\...]" and value lines, UTF-8.
    void WriteStore(std::string_view body);
    std::string ReadStore() const;

private:
    std::filesystem::path machine_;
    FormatSettings savedFormats_;
};

// The section line of a key below HKEY_LOCAL_MACHINE.
std::string Section(std::string_view key);
