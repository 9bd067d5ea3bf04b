#include "RuntimeTestSupport.h"

#include "runtime/MachineFolder.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using rt_test::MachineTest;
using rt_test::WriteBytes;

namespace {

class MachineFolderTest : public MachineTest {
protected:
    fs::path driveC() const { return machine() / "drive_c"; }
};

TEST_F(MachineFolderTest, DriveLettersMapIntoTheMachineFolder) {
    fs::create_directories(driveC() / "ff" / "data");
    fs::create_directories(machine() / "drive_d");
    struct Case {
        const char* dos;
        fs::path expected;
    };
    const Case cases[] = {
        {"c:\\ff\\data\\priser.txt", driveC() / "ff/data/priser.txt"},
        {"C:\\PROGRAM.LOG", driveC() / "PROGRAM.LOG"},
        {"C:/ff/data", driveC() / "ff/data"},
        {"D:\\x", machine() / "drive_d/x"},
        {"\\PROGRAM.LOG", driveC() / "PROGRAM.LOG"},
        {"c:\\ff\\.\\data\\..\\data\\\\p.txt", driveC() / "ff/data/p.txt"},
        // Nothing climbs out of the drive.
        {"C:\\..\\..\\etc\\passwd", driveC() / "etc/passwd"},
        {"C:", driveC()},
        // A backslash anywhere makes a DOS path, where a leading slash is the drive's root.
        {"/ff/data\\x", driveC() / "ff/data/x"},
        {"\\ff/data/x", driveC() / "ff/data/x"},
        {"c:/ff\\x", driveC() / "ff/x"},
        {"/ff\\..\\..\\x", driveC() / "x"},
        {"ff/data\\x", "ff/data/x"},
        {"..\\x", "../x"},
        // POSIX paths are left alone.
        {"/etc/passwd", "/etc/passwd"},
        {"data/x.txt", "data/x.txt"},
        {"../x", "../x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapDosPath(c.dos), c.expected) << c.dos;
}

TEST_F(MachineFolderTest, MissingComponentsMatchCaseInsensitively) {
    fs::create_directories(driveC() / "FF" / "Data");
    WriteBytes(driveC() / "FF" / "Data" / "Priser.TXT", "");
    fs::create_directories(driveC() / "Pris\xC3\xB8r"); // "Prisør" in UTF-8
    // The exact name wins over a name of another case.
    fs::create_directories(driveC() / "both");
    fs::create_directories(driveC() / "BOTH");

    EXPECT_EQ(MapDosPath("c:\\ff\\data\\priser.txt"), driveC() / "FF/Data/Priser.TXT");
    EXPECT_EQ(MapDosPath("C:\\PRIS\xC3\x98R\\new.txt"), driveC() / "Pris\xC3\xB8r/new.txt");
    // The same name in the program's own code page.
    EXPECT_EQ(MapDosPath("C:\\PRIS\xD8R\\new.txt"), driveC() / "Pris\xC3\xB8r/new.txt");
    EXPECT_EQ(MapDosPath("c:\\BOTH"), driveC() / "BOTH");
    EXPECT_EQ(MapDosPath("c:\\both"), driveC() / "both");
    // What does not exist keeps the case it was given.
    EXPECT_EQ(MapDosPath("c:\\ff\\NEW\\File.txt"), driveC() / "FF/NEW/File.txt");
}

// The program names files in Windows-1252; the names on disk are UTF-8.
TEST_F(MachineFolderTest, PosixPathsFindTheirNamesOnDisk) {
    const fs::path folder = machine() / "mappe_\xC3\xA6\xC3\xB8\xC3\xA5"; // "mappe_æøå"
    fs::create_directories(folder);
    WriteBytes(folder / "pris\xC3\xB8r.txt", "");
    WriteBytes(machine() / "Priser.TXT", "");
    const std::string m = machine().string();
    struct Case {
        std::string path;
        fs::path expected;
    };
    const Case cases[] = {
        {m + "/mappe_\xE6\xF8\xE5/pris\xF8r.txt", folder / "pris\xC3\xB8r.txt"},
        {m + "/MAPPE_\xC6\xD8\xC5/PRIS\xD8R.TXT", folder / "pris\xC3\xB8r.txt"},
        {m + "/mappe_\xC3\xA6\xC3\xB8\xC3\xA5/pris\xC3\xB8r.txt", folder / "pris\xC3\xB8r.txt"},
        {m + "/priser.txt", machine() / "Priser.TXT"},
        // A name that is not there yet is made in the file system's encoding.
        {m + "/mappe_\xE6\xF8\xE5/ny\xE6.txt", folder / "ny\xC3\xA6.txt"},
        {m + "/ny/\xC5r.txt", machine() / "ny/\xC3\x85r.txt"},
        // "." and ".." are the kernel's to follow.
        {m + "/mappe_\xE6\xF8\xE5/../priser.txt", folder / "../Priser.TXT"},
        {m + "/./priser.txt", machine() / "./Priser.TXT"},
        {m + "//priser.txt", machine() / "Priser.TXT"},
        {"/dev/null", "/dev/null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapDosPath(c.path), c.expected) << c.path;
}

// What the open-file dialog hands the program, and MapDosPath reads back as the same file.
TEST_F(MachineFolderTest, NamesOnDiskBecomeTheProgramsText) {
    const fs::path m = machine();
    struct Case {
        fs::path onDisk;
        std::string text;
    };
    const Case cases[] = {
        {m / "priser.txt", m.string() + "/priser.txt"},
        {m / "mappe_\xC3\xA6\xC3\xB8\xC3\xA5/pris\xC3\xB8r.txt",
         m.string() + "/mappe_\xE6\xF8\xE5/pris\xF8r.txt"},
        // Windows-1252 has no Greek: such a name goes as the bytes it has on disk.
        {m / "\xCF\x84\xCE\xB9\xCE\xBC\xCE\xAE.txt",
         m.string() + "/\xCF\x84\xCE\xB9\xCE\xBC\xCE\xAE.txt"},
        {m / "mappe_\xC3\xA6/\xCF\x81.txt", m.string() + "/mappe_\xE6/\xCF\x81.txt"},
        // "Ã¦" in Windows-1252 would read as the UTF-8 of "æ", another name.
        {m / "\xC3\x83\xC2\xA6.txt", m.string() + "/\xC3\x83\xC2\xA6.txt"},
    };
    for (const Case& c : cases) {
        fs::create_directories(c.onDisk.parent_path());
        WriteBytes(c.onDisk, "");
        EXPECT_EQ(PathToProgramText(c.onDisk), c.text) << c.onDisk;
        EXPECT_EQ(MapDosPath(c.text), c.onDisk) << c.onDisk;
    }
}

TEST_F(MachineFolderTest, RelativeDosPathsMatchFromTheCurrentFolder) {
    fs::create_directories(machine() / "Work" / "Sub");
    fs::path saved = fs::current_path();
    fs::current_path(machine());
    fs::path mapped = MapDosPath("work\\sub\\f.txt");
    fs::current_path(saved);
    EXPECT_EQ(mapped, fs::path("Work/Sub/f.txt"));
}

TEST_F(MachineFolderTest, DriveCAndSubfoldersAreMadeWhenFirstNeeded) {
    ::setenv("VAREKONV_MACHINE", (machine() / "fresh").c_str(), 1);
    EXPECT_FALSE(fs::exists(machine() / "fresh"));
    MapDosPath("C:\\x.txt");
    EXPECT_TRUE(fs::is_directory(machine() / "fresh" / "drive_c"));
    MapDosPath("E:\\x.txt");
    EXPECT_FALSE(fs::exists(machine() / "fresh" / "drive_e"));
    EXPECT_EQ(MachineSubfolder("server"), machine() / "fresh" / "server");
    EXPECT_TRUE(fs::is_directory(machine() / "fresh" / "server"));
}

TEST_F(MachineFolderTest, DefaultsUnderTheUsersDataFolder) {
    ::unsetenv("VAREKONV_MACHINE");
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    ::setenv("XDG_DATA_HOME", machine().c_str(), 1);
    EXPECT_EQ(MachineFolder(), machine() / "varekonvertering");
    ::setenv("XDG_DATA_HOME", "", 1);
    const char* home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(MachineFolder(), fs::path(home) / ".local/share/varekonvertering");
    }
    if (oldXdg)
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

} // namespace
