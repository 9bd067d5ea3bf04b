/*
 * Gives the test process, and then each MachineTest, a temporary folder of its own through
 * VAREKONV_MACHINE, so that tests work on a registry store that can be thrown away. The
 * process-wide folder is set before the first test. The fixture's SetUp then points the variable
 * at its own folder and saves the formats, which TearDown puts back.
 */
#include "MachineFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::filesystem::path MakeTempFolder() {
    // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds the
    // folder's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "vk-common-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

// Every test process gets its own machine folder, even for tests that never touch it.
class ProcessMachineFolder : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = MakeTempFolder();
        setenv("VAREKONV_MACHINE", folder_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

// Registered during static initialization, before main runs the tests; GoogleTest owns and deletes
// the object.
[[maybe_unused]] auto* const processMachineFolder =
    ::testing::AddGlobalTestEnvironment(new ProcessMachineFolder);

} // namespace

void MachineTest::SetUp() {
    savedFormats_ = Formats();
    machine_ = MakeTempFolder();
    setenv("VAREKONV_MACHINE", machine_.c_str(), 1);
}

void MachineTest::TearDown() {
    Formats() = savedFormats_;
    std::error_code ignored;
    std::filesystem::remove_all(machine_, ignored);
}

void MachineTest::WriteStore(std::string_view body) {
    std::ofstream out(StorePath(), std::ios::binary | std::ios::trunc);
    out << "Windows Registry Editor Version 5.00\r\n\r\n" << body;
    ASSERT_TRUE(out.good());
}

std::string MachineTest::ReadStore() const {
    std::ifstream in(StorePath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Section(std::string_view key) {
    return "[HKEY_LOCAL_MACHINE\\" + std::string(key) + "]\r\n";
}
