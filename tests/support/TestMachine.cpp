/*
 * Gives a test a temporary machine folder and afterwards puts the process's state back. The
 * constructor saves VAREKONV_MACHINE and the format settings; the destructor restores both, then
 * removes the folder. That state belongs to the whole process, so objects that overlap must end in
 * the reverse order of their making.
 */
#include "TestMachine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TestMachine::TestMachine() {
    std::string pattern = (fs::temp_directory_path() / "vk-machine-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's and opens the folder to its owner alone, hence
    // the wider mode below.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary machine folder");
    path_ = pattern;
    fs::permissions(path_, fs::perms(0755));
    if (const char* old = std::getenv("VAREKONV_MACHINE"))
        savedMachine_ = old;
    savedFormats_ = Formats();
    ::setenv("VAREKONV_MACHINE", path_.c_str(), 1);
}

TestMachine::~TestMachine() {
    Formats() = savedFormats_;
    if (savedMachine_)
        ::setenv("VAREKONV_MACHINE", savedMachine_->c_str(), 1);
    else
        ::unsetenv("VAREKONV_MACHINE");
    // A folder is emptied only by an account that may write and search it; links are not
    // followed, so nothing outside is touched.
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator names a folder before it enters it, so the rights are added in time to go down
    // into it.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TestMachine::ReadLog() const {
    if (!fs::exists(LogFile()))
        return "<missing>";
    return ReadBytes(LogFile());
}

void TestMachine::WriteLog(std::string_view bytes) const {
    WriteBytes(LogFile(), bytes);
}

void TestMachine::WriteStore(std::string_view bytes) const {
    WriteBytes(StorePath(), bytes);
}

void TestMachine::WriteExport(std::string_view body) const {
    WriteStore(std::string(ExportHeader) + std::string(body));
}

std::string TestMachine::ReadStore() const {
    return ReadBytes(StorePath());
}

std::string Section(std::string_view key) {
    return "[HKEY_LOCAL_MACHINE\\" + std::string(key) + "]\r\n";
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that did not open, as when its folder is missing: none is made here, so
    // a test makes drive_c before WriteLog.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}
