#include "TestMachine.h"

#include "runtime/MachineFolder.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using MachineFolderTest = MachineTest;

TEST_F(MachineFolderTest, DriveLettersMapIntoTheMachineFolder) {
    fs::create_directories(machine.DriveC() / "ff" / "data");
    fs::create_directories(machine.Path() / "drive_d");
    struct Case {
        const char* dos;
        fs::path expected;
    };
    const Case cases[] = {
        {"c:\\ff\\data\\priser.txt", machine.DriveC() / "ff/data/priser.txt"},
        {"C:\\PROGRAM.LOG", machine.DriveC() / "PROGRAM.LOG"},
        {"C:/ff/data", machine.DriveC() / "ff/data"},
        {"D:\\x", machine.Path() / "drive_d/x"},
        {"\\PROGRAM.LOG", machine.DriveC() / "PROGRAM.LOG"},
        {"c:\\ff\\.\\data\\..\\data\\\\p.txt", machine.DriveC() / "ff/data/p.txt"},
        // Nothing climbs out of the drive.
        {"C:\\..\\..\\etc\\passwd", machine.DriveC() / "etc/passwd"},
        {"C:", machine.DriveC()},
        // A backslash anywhere makes a DOS path, where a leading slash is the drive's root.
        {"/ff/data\\x", machine.DriveC() / "ff/data/x"},
        {"\\ff/data/x", machine.DriveC() / "ff/data/x"},
        {"c:/ff\\x", machine.DriveC() / "ff/x"},
        {"/ff\\..\\..\\x", machine.DriveC() / "x"},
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
    fs::create_directories(machine.DriveC() / "FF" / "Data");
    WriteBytes(machine.DriveC() / "FF" / "Data" / "Priser.TXT", "");
    fs::create_directories(machine.DriveC() / "Pris\xC3\xB8r"); // "Prisør" in UTF-8
    // The exact name wins over a name of another case.
    fs::create_directories(machine.DriveC() / "both");
    fs::create_directories(machine.DriveC() / "BOTH");

    EXPECT_EQ(MapDosPath("c:\\ff\\data\\priser.txt"), machine.DriveC() / "FF/Data/Priser.TXT");
    EXPECT_EQ(MapDosPath("C:\\PRIS\xC3\x98R\\new.txt"), machine.DriveC() / "Pris\xC3\xB8r/new.txt");
    // The same name in the program's own code page.
    EXPECT_EQ(MapDosPath("C:\\PRIS\xD8R\\new.txt"), machine.DriveC() / "Pris\xC3\xB8r/new.txt");
    EXPECT_EQ(MapDosPath("c:\\BOTH"), machine.DriveC() / "BOTH");
    EXPECT_EQ(MapDosPath("c:\\both"), machine.DriveC() / "both");
    // What does not exist keeps the case it was given.
    EXPECT_EQ(MapDosPath("c:\\ff\\NEW\\File.txt"), machine.DriveC() / "FF/NEW/File.txt");
}

// The program names files in Windows-1252; the names on disk are UTF-8.
TEST_F(MachineFolderTest, PosixPathsFindTheirNamesOnDisk) {
    const fs::path folder = machine.Path() / "mappe_\xC3\xA6\xC3\xB8\xC3\xA5"; // "mappe_æøå"
    fs::create_directories(folder);
    WriteBytes(folder / "pris\xC3\xB8r.txt", "");
    WriteBytes(machine.Path() / "Priser.TXT", "");
    const std::string m = machine.Path().string();
    struct Case {
        std::string path;
        fs::path expected;
    };
    const Case cases[] = {
        {m + "/mappe_\xE6\xF8\xE5/pris\xF8r.txt", folder / "pris\xC3\xB8r.txt"},
        {m + "/MAPPE_\xC6\xD8\xC5/PRIS\xD8R.TXT", folder / "pris\xC3\xB8r.txt"},
        {m + "/mappe_\xC3\xA6\xC3\xB8\xC3\xA5/pris\xC3\xB8r.txt", folder / "pris\xC3\xB8r.txt"},
        {m + "/priser.txt", machine.Path() / "Priser.TXT"},
        // A name that is not there yet is made in the file system's encoding.
        {m + "/mappe_\xE6\xF8\xE5/ny\xE6.txt", folder / "ny\xC3\xA6.txt"},
        {m + "/ny/\xC5r.txt", machine.Path() / "ny/\xC3\x85r.txt"},
        // "." and ".." are the kernel's to follow.
        {m + "/mappe_\xE6\xF8\xE5/../priser.txt", folder / "../Priser.TXT"},
        {m + "/./priser.txt", machine.Path() / "./Priser.TXT"},
        {m + "//priser.txt", machine.Path() / "Priser.TXT"},
        {"/dev/null", "/dev/null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapDosPath(c.path), c.expected) << c.path;
}

// What the open-file dialog hands the program, and MapDosPath reads back as the same file.
TEST_F(MachineFolderTest, NamesOnDiskBecomeTheProgramsText) {
    const fs::path m = machine.Path();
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
    fs::create_directories(machine.Path() / "Work" / "Sub");
    fs::path saved = fs::current_path();
    fs::current_path(machine.Path());
    fs::path mapped = MapDosPath("work\\sub\\f.txt");
    fs::current_path(saved);
    EXPECT_EQ(mapped, fs::path("Work/Sub/f.txt"));
}

TEST_F(MachineFolderTest, DriveCAndSubfoldersAreMadeWhenFirstNeeded) {
    ::setenv("VAREKONV_MACHINE", (machine.Path() / "fresh").c_str(), 1);
    EXPECT_FALSE(fs::exists(machine.Path() / "fresh"));
    MapDosPath("C:\\x.txt");
    EXPECT_TRUE(fs::is_directory(machine.Path() / "fresh" / "drive_c"));
    MapDosPath("E:\\x.txt");
    EXPECT_FALSE(fs::exists(machine.Path() / "fresh" / "drive_e"));
    EXPECT_EQ(MachineSubfolder("server"), machine.Path() / "fresh" / "server");
    EXPECT_TRUE(fs::is_directory(machine.Path() / "fresh" / "server"));
}

TEST_F(MachineFolderTest, DefaultsUnderTheUsersDataFolder) {
    ::unsetenv("VAREKONV_MACHINE");
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    ::setenv("XDG_DATA_HOME", machine.Path().c_str(), 1);
    EXPECT_EQ(MachineFolder(), machine.Path() / "varekonvertering");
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
