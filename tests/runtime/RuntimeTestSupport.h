#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace rt_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points VAREKONV_MACHINE at a temporary folder for the test's length.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path machine() const { return machine_->path(); }

private:
    std::unique_ptr<TempFolder> machine_;
    std::string saved_;
    bool hadSaved_ = false;
};

void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& path);

struct ChildResult {
    int exitCode = -1; // -1 when the child did not exit normally
    std::string standardError;
};

// Runs body in a forked child and returns its exit code and what it wrote to standard error.
// With asNobody the child first drops to the unprivileged user nobody (root ignores modes).
ChildResult RunInChild(const std::function<int()>& body, bool asNobody = false);

} // namespace rt_test
