#pragma once

#include "Utf16File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

// A machine folder of the test's own, named by VAREKONV_MACHINE, removed afterwards.
class TestMachine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path StorePath() const { return folder_ / "HKEY_LOCAL_MACHINE.reg"; }
    void WriteStore(const std::string& text) const;
    std::string ReadStore() const;

private:
    std::filesystem::path folder_;
};

// Runs body in a forked child and gives back what the body returned (empty: all went well) or
// why the child failed. With asNobody the child is unprivileged: root drops to the account
// nobody, since file modes do not bind root; any other account is bound by them already.
std::string InChild(const std::function<std::string()>& body, bool asNobody);
