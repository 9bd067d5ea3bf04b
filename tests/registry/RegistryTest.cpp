/*
 * Checks how TRegistry finds, creates, reads and writes keys and values, against a registry store
 * that is a text file on disk. A test seeds that file through the fixture's machine or lets
 * TRegistry create it, works through the class, and then compares the file's text with what is
 * expected. The two small helpers open a new TRegistry for each call, so a value written by one
 * reaches the other only through the store. Program strings hold one byte per letter while the
 * file is mostly UTF-8, which is why the same letter is spelled differently on the two sides of a
 * test.
 */
#include "ChildProcess.h"
#include "TestMachine.h"
#include "Utf16File.h"

#include "registry/RegStore.h"
#include "registry/Registry.h"
#include "runtime/Exceptions.h"

#include <chrono>

namespace fs = std::filesystem;

namespace {

// Ends in a backslash so that a subkey's name can be appended directly; opening accepts the path
// with or without it.
const std::string kFamily = "SOFTWARE\\Kaltrovi\\Sorvanta\\";

// Uses EXPECT, since ASSERT cannot be used in a function that returns a value. After a failed open
// it goes on to read with no key open, which gives an empty text.
std::string readString(const std::string& key, const std::string& name) {
    TRegistry reg;
    EXPECT_TRUE(reg.OpenKey(key, false)) << key;
    return reg.ReadString(name);
}

// Creates the key and its missing parents. A failed ASSERT leaves only this helper, so the calling
// test carries on.
void writeString(const std::string& key, const std::string& name, const std::string& value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true)) << key;
    reg.WriteString(name, value);
}

// The store's clock, this far ahead of the real one while it lives.
struct LaterClock {
    explicit LaterClock(std::chrono::nanoseconds ahead) : shift(ahead) {
        // The lambda holds its own copy of ahead, so the clock does not depend on this object's
        // members. It gives nanoseconds since the system clock's epoch.
        registry::SetStoreClock([ahead] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       (std::chrono::system_clock::now() + ahead).time_since_epoch())
                .count();
        });
    }
    // An empty function ends the shift, so the tests that follow do not run on the moved clock.
    ~LaterClock() { registry::SetStoreClock({}); }
    // A copy's destructor would end the shift while the other object still counted on it.
    LaterClock(const LaterClock&) = delete;
    LaterClock& operator=(const LaterClock&) = delete;
    // Kept readable so that a test can stamp a file with the same offset as the store's clock.
    const std::chrono::nanoseconds shift;
};

using RegistryKeys = MachineTest;
using RegistryValues = MachineTest;

} // namespace

TEST_F(RegistryKeys, OpeningWithCreationMakesEveryMissingKeyAndStoresNoValue) {
    {
        TRegistry reg;
        EXPECT_EQ(reg.RootKey(), HKEY_LOCAL_MACHINE);
        EXPECT_EQ(reg.Access(), KEY_ALL_ACCESS);
        EXPECT_TRUE(reg.LazyWrite());
        EXPECT_FALSE(reg.OpenKey(kFamily, false));
        EXPECT_FALSE(fs::exists(machine.StorePath())); // opening without creation writes nothing
        ASSERT_TRUE(reg.OpenKey(kFamily, true));
        // The path is reported without the trailing backslash it was opened with.
        EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Kaltrovi\\Sorvanta");
        // A value that does not exist reads as an empty text and raises nothing; the comparison of
        // the file below also shows that the read stored nothing.
        EXPECT_EQ(reg.ReadString("Brukernavn"), "");
        reg.CloseKey();
        // A new object and the file as another process would see it.
        ASSERT_TRUE(reg.OpenKey(kFamily + "Bruker", true));
    }
    // Compares the whole file, so an extra value, a missing parent or another order of sections
    // would show. Each parent stands before its child, and a key without values is a header and a
    // blank line.
    EXPECT_EQ(machine.ReadStore(),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi\\Sorvanta]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi\\Sorvanta\\Bruker]\r\n\r\n");
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists("SOFTWARE\\Kaltrovi\\Sorvanta\\Bruker"));
    EXPECT_FALSE(reg.KeyExists("SOFTWARE\\Kaltrovi\\Sorvanta\\Kontor"));
    EXPECT_TRUE(reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta\\Bruker", false));
}

TEST_F(RegistryKeys, PathsAreCaseInsensitiveAndKeepTheirCase) {
    writeString(kFamily, "Brukernavn", "Kontor");
    // Without the trailing backslash, in other cases, with letters outside ASCII: the same key.
    EXPECT_EQ(readString("software\\KALTROVI\\sorvanta", "brukernavn"), "Kontor");
    // 0xD8 and 0xF8 are the capital and small form of one letter in the program's bytes. The
    // second write must therefore find the key made here, and X and Y end up under one header.
    writeString(kFamily + "\xD8st", "X", "1");
    writeString("SOFTWARE\\KALTROVI\\Sorvanta\\\xF8ST\\", "Y", "2");
    EXPECT_EQ(readString(kFamily + "\xF8st", "x"), "1");
    EXPECT_EQ(readString(kFamily + "\xD8ST", "Y"), "2");

    const std::string text = machine.ReadStore();
    // The header keeps the spelling of the write that made the key, with 0xD8 stored as the UTF-8
    // bytes C3 98.
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi\\Sorvanta\\\xC3\x98st]\r\n"
                        "\"X\"=\"1\"\r\n\"Y\"=\"2\"\r\n"),
              std::string::npos)
        << text;
    // A second key made under the later spelling would leave this text in the file.
    EXPECT_EQ(text.find("KALTROVI"), std::string::npos) << text;
}

TEST_F(RegistryKeys, BackslashesInANameMakeLevelsAndPathsFollowTheOpenKey) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kFamily + "A\\B", true));
    // A\B is open here, so without the leading backslash the path would be looked for below it.
    EXPECT_TRUE(reg.KeyExists("\\" + kFamily + "A"));
    // Relative to the open key unless the path starts with a backslash.
    ASSERT_TRUE(reg.OpenKey("C", true));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Kaltrovi\\Sorvanta\\A\\B\\C");
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE", false));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE");
    reg.CloseKey();
    // With the key closed, a path without a leading backslash counts from the root again.
    EXPECT_TRUE(reg.KeyExists(kFamily + "A\\B\\C"));
    // An empty level in the middle names no key.
    EXPECT_FALSE(reg.OpenKey("SOFTWARE\\\\Kaltrovi", true));
    EXPECT_FALSE(reg.KeyExists("SOFTWARE\\\\Kaltrovi"));
    // Only HKEY_LOCAL_MACHINE has a store.
    reg.SetRootKey(HKEY_CURRENT_USER);
    // Refused even though creation is asked for and the same path exists under the other root.
    EXPECT_FALSE(reg.OpenKey("SOFTWARE", true));
}

TEST_F(RegistryValues, ReadStringByKind) {
    // Written by hand because WriteString makes only plain strings; the other kinds have to come
    // from the file.
    machine.WriteStore("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\K]\r\n"
                       "\"Tekst\"=\"Kontor \xC3\x98st\"\r\n"
                       "\"Utvid\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\r\n"
                       "\"Tall\"=dword:00000019\r\n"
                       "\"Bin\"=hex:01,02\r\n"
                       "\"BinTom\"=hex:\r\n"
                       "\"Ingen\"=hex(0):\r\n"
                       "\"IngenData\"=hex(0):00\r\n"
                       "\"Flere\"=hex(7):61,00,00,00,00,00\r\n"
                       "\"Nul\"=hex(1):41,00,00,00,42,00,00,00\r\n"
                       "\"UtenNul\"=hex(1):41,00,42,00\r\n"
                       "\"TomTekst\"=\"\"\r\n");
    // Both string kinds read as text, and %PATH% is not expanded. Other kinds raise if they hold
    // data, but read as empty if they hold none: BinTom gives "" where Bin raises. Text stops at
    // the first zero character, so Nul, stored as A, zero, B, zero, gives "A", while UtenNul has
    // no terminator and still gives "AB".
    const struct {
        const char* name;
        const char* text; // null: raises
        TRegDataType type;
    } cases[] = {
        {"Tekst", "Kontor \xD8st", rdString},
        {"Utvid", "%PATH%", rdExpandString},
        {"Tall", nullptr, rdInteger},
        {"Bin", nullptr, rdBinary},
        {"BinTom", "", rdBinary},
        {"Ingen", "", rdUnknown},
        {"IngenData", nullptr, rdUnknown},
        {"Flere", nullptr, rdUnknown},
        {"Nul", "A", rdString},
        {"UtenNul", "AB", rdString},
        {"TomTekst", "", rdString},
        {"Mangler", "", rdUnknown},
    };
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\K", false));
    for (const auto& c : cases) {
        EXPECT_EQ(reg.GetDataType(c.name), c.type) << c.name;
        // GetDataType answers rdUnknown both for a missing value and for kinds it has no name for,
        // such as Flere, so only ValueExists tells these apart.
        EXPECT_EQ(reg.ValueExists(c.name), std::string(c.name) != "Mangler") << c.name;
        if (c.text) {
            EXPECT_EQ(reg.ReadString(c.name), c.text) << c.name;
            continue;
        }
        try {
            reg.ReadString(c.name);
            ADD_FAILURE() << c.name << " read without an error";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), "Invalid data type for '" + std::string(c.name) + "'");
        }
    }
    // Nothing open: nothing to read, nowhere to write.
    reg.CloseKey();
    // Without an open key a read gives an empty text quietly, whereas a write raises an error that
    // names the value.
    EXPECT_EQ(reg.ReadString("Tekst"), "");
    try {
        reg.WriteString("Tekst", "x");
        ADD_FAILURE() << "written with no key open";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'Tekst'");
    }
}

TEST_F(RegistryValues, WrittenTextsReadBackAsTheProgramsBytes) {
    // The case with an explicit length needs it: built from the bare literal, the string would end
    // at the zero byte. Written with that byte inside, it reads back as only the three bytes
    // before it.
    const struct {
        std::string written, read;
    } cases[] = {
        {"Bruker", "Bruker"},
        {"", ""},
        {"\xC6\xD8\xC5 \xE6\xF8\xE5 \x80 \x81", "\xC6\xD8\xC5 \xE6\xF8\xE5 \x80 \x81"},
        {"C:\\Data \"x\"", "C:\\Data \"x\""},
        {"to\r\nlinjer", "to\r\nlinjer"},
        {std::string("f\xF8r\0etter", 10), "f\xF8r"},
        {std::string(300, 'x'), std::string(300, 'x')},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Names follow the order of the table. The check of the file after the loop looks for
        // Verdi2, the case with letters outside ASCII, so a case inserted before that one changes
        // the name to look for.
        const std::string name = "Verdi" + std::to_string(i++);
        writeString(kFamily, name, c.written);
        EXPECT_EQ(readString(kFamily, name), c.read) << name;
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kFamily, false));
        EXPECT_EQ(reg.GetDataType(name), rdString) << name;
    }
    // UTF-8 on disk: the program's Ø (0xD8) is U+00D8, € (0x80) is U+20AC.
    EXPECT_NE(
        machine.ReadStore().find("\"Verdi2\"=\"\xC3\x86\xC3\x98\xC3\x85 \xC3\xA6\xC3\xB8\xC3\xA5 "
                                 "\xE2\x82\xAC \xC2\x81\"\r\n"),
        std::string::npos)
        << machine.ReadStore();
}

TEST_F(RegistryValues, WritingReplacesAValueOfAnyKindAndKeepsTheOthersAsTheyWere) {
    // One value of each awkward kind: the key's default value, expandable and multiple strings,
    // empty data and the largest dword. The text must come back byte for byte after a write to
    // another key.
    const std::string others = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Andre]\r\n"
                               "@=\"standard\"\r\n"
                               "\"Utvid\"=hex(2):25,00,50,00,00,00\r\n"
                               "\"Flere\"=hex(7):61,00,00,00,00,00\r\n"
                               "\"Ingen\"=hex(0):\r\n"
                               "\"Bin\"=hex:\r\n"
                               "\"Tall\"=dword:ffffffff\r\n\r\n";
    machine.WriteStore(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\K]\r\n\"Satser_MVA\"=dword:00000019\r\n\r\n" +
        others);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\K", false));
    // The name is given in another case and the old value is a dword. The write must change the
    // kind and the data in place and leave the stored spelling Satser_MVA.
    reg.WriteString("satser_mva", "25");
    EXPECT_EQ(reg.GetDataType("Satser_MVA"), rdString);
    EXPECT_EQ(reg.ReadString("SATSER_MVA"), "25");
    // The seeded file names SOFTWARE only as part of longer paths; the rewritten one gives it a
    // section of its own, ahead of its children.
    EXPECT_EQ(machine.ReadStore(),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\K]\r\n\"Satser_MVA\"=\"25\"\r\n\r\n" +
                  others);
}

TEST_F(RegistryValues, EveryOpenSeesTheFileAsItIsNow) {
    // All the texts in this test are two letters long, so the file keeps its size and a change
    // cannot be noticed by size alone.
    writeString(kFamily, "Brukernavn", "en");
    EXPECT_EQ(readString(kFamily, "Brukernavn"), "en");
    // Another process writes a text of the same length.
    EXPECT_EQ(CheckInChild([] {
                  writeString(kFamily, "Brukernavn", "to");
                  return std::string();
              }),
              "");
    // This process has already read the store, so what it remembers must give way to the other
    // process's write.
    EXPECT_EQ(readString(kFamily, "Brukernavn"), "to");

    // An administrator's editor writes in place, with the same size, at once and after the
    // version has settled.
    const std::string before = machine.ReadStore();
    std::string edited = before;
    // The quotes are part of the search, so the four characters replaced are the whole quoted text
    // and nothing else in the file can match by chance.
    edited.replace(edited.find("\"to\""), 4, "\"tr\"");
    machine.WriteStore(edited);
    EXPECT_EQ(readString(kFamily, "Brukernavn"), "tr");

    // Once a version is older than the file system's clock tick it is trusted on its signature;
    // a later edit still shows. The store's clock is moved on rather than waited for, and the
    // later edit carries the time it was moved to.
    const LaterClock later(std::chrono::milliseconds(2100));
    // By the moved clock the file is now more than two seconds old. The second read meets a
    // version that has already been read at that age.
    EXPECT_EQ(readString(kFamily, "Brukernavn"), "tr");
    EXPECT_EQ(readString(kFamily, "Brukernavn"), "tr");
    edited.replace(edited.find("\"tr\""), 4, "\"fi\"");
    machine.WriteStore(edited);
    // Must come after WriteStore, which sets the time anew. Without the shift the edit would look
    // 2.1 seconds old to the store's clock instead of just made.
    fs::last_write_time(machine.StorePath(), fs::file_time_type::clock::now() + later.shift);
    EXPECT_EQ(readString(kFamily, "Brukernavn"), "fi");
}

// The registry's limits hold for what the class writes, so that it never makes a store that
// cannot be read back.
TEST_F(RegistryKeys, NoKeyOrValueBeyondTheRegistrysLimitsIsMade) {
    // SOFTWARE is level 1 and the loop adds 511 more, which gives exactly 512 levels; one more, as
    // in the next case, is refused.
    std::string deepest = "SOFTWARE";
    for (int level = 1; level < 512; ++level)
        deepest += "\\a";
    // A key name may have 255 characters. The last case takes 510 bytes as UTF-8 and still opens,
    // so the limit counts characters and not stored bytes.
    const struct {
        std::string key;
        bool opens;
    } keys[] = {
        {deepest, true},
        {deepest + "\\b", false},
        {"SOFTWARE\\" + std::string(255, 'k'), true},
        {"SOFTWARE\\" + std::string(256, 'k'), false},
        {"SOFTWARE\\" + std::string(255, '\xF8'), true},
    };
    for (const auto& c : keys) {
        // Taken anew for each case, since the cases that open leave their keys in the store.
        const std::string before = machine.ReadStore();
        TRegistry reg;
        EXPECT_EQ(reg.OpenKey(c.key, true), c.opens) << c.key.size();
        if (!c.opens) {
            EXPECT_EQ(machine.ReadStore(), before);
        }
        // Relative to an open key, the levels add up.
        if (c.key == deepest) {
            // The open key is at level 512, so even a single short name would be level 513.
            EXPECT_FALSE(reg.OpenKey("b", true));
            EXPECT_TRUE(reg.OpenKey("\\" + deepest, false));
        }
    }

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kFamily, true));
    reg.WriteString(std::string(16'383, 'v'), "x");
    // Reading with capitals shows that names are matched without regard to case up to the full
    // length.
    EXPECT_EQ(reg.ReadString(std::string(16'383, 'V')), "x");
    const std::string before = machine.ReadStore();
    // One character past the limit raises before anything reaches the file, while merely asking
    // for such a name, below, answers false.
    EXPECT_THROW(reg.WriteString(std::string(16'384, 'v'), "x"), ERegistryException);
    EXPECT_EQ(machine.ReadStore(), before);
    EXPECT_FALSE(reg.ValueExists(std::string(16'384, 'v')));
}

// A key of 200,000 values: each is found by its name in any case, and a write replaces one in
// its place. (With a scan of the key for every name, reading this store took most of an hour.)
TEST_F(RegistryValues, AKeyWithManyValuesIsReadAndWrittenByName) {
    constexpr int kValues = 200'000;
    // Builds both the seeded and the expected file. The parent text goes in front of the key's
    // section, and the value numbered replaced gets "ny"; -1 matches no number and so replaces
    // none.
    const auto store = [](const std::string& parent, int replaced) {
        std::string text = "Windows Registry Editor Version 5.00\r\n\r\n" + parent +
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\K]\r\n";
        for (int i = 0; i < kValues; ++i)
            text += "\"Verdi" + std::to_string(i) + "\"=\"" +
                    (i == replaced ? "ny" : std::to_string(i)) + "\"\r\n";
        return text + "\r\n";
    };
    // Seeded without a section for SOFTWARE, which the write adds; hence the expected text below
    // is built with that header as parent.
    machine.WriteStore(store("", -1));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\K", false));
    EXPECT_EQ(reg.ReadString("VERDI0"), "0");
    EXPECT_EQ(reg.ReadString("verdi199999"), "199999");
    // The numbers run from 0 to 199999, so this is the first name past the end.
    EXPECT_FALSE(reg.ValueExists("Verdi200000"));
    reg.WriteString("VERDI100000", "ny");
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts, several megabytes
    // each, on a failure.
    EXPECT_TRUE(machine.ReadStore() == store("[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n", 100'000));
}

// A write keeps the form the store's file has, as the registry editor or an administrator left
// it; a new store is UTF-8.
TEST_F(RegistryValues, AWriteKeepsTheStoresFormAndHeader) {
    // Stops before the blank line that closes the section, so that the cases can add the new value
    // there and then close it.
    const std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\K]\r\n\"A\"=\"\xC3\x98\"\r\n";
    const std::string v5Added = "\"Ny\"=\"\xC3\x86\"\r\n";
    // In this form letters are single bytes, so the file holds 0xD8 itself and not its UTF-8 pair.
    const std::string v4 = "REGEDIT4\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\K]\r\n\"A\"=\"\xD8\"\r\n";
    const struct {
        const char* form;
        std::string before, after;
    } cases[] = {
        {"UTF-16", Utf16File(v5 + "\r\n"), Utf16File(v5 + v5Added + "\r\n")},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + v5 + "\r\n",
         "\xEF\xBB\xBF" + v5 + v5Added + "\r\n"},
        {"UTF-8", v5 + "\r\n", v5 + v5Added + "\r\n"},
        {"REGEDIT4", v4 + "\r\n", v4 + "\"Ny\"=\"\xC6\"\r\n\r\n"},
    };
    for (const auto& c : cases) {
        machine.WriteStore(c.before);
        // Whatever the form of the file, the program sees the same single byte.
        EXPECT_EQ(readString("SOFTWARE\\K", "A"), "\xD8") << c.form;
        writeString("SOFTWARE\\K", "Ny", "\xC6");
        // The whole file is compared, so a lost byte order mark, a changed header or a value put
        // elsewhere would show.
        EXPECT_EQ(machine.ReadStore(), c.after) << c.form;
        EXPECT_EQ(readString("SOFTWARE\\K", "Ny"), "\xC6") << c.form;
    }
    fs::remove(machine.StorePath());
    writeString("SOFTWARE\\K", "Ny", "\xC6");
    // The part of v5 before its value A is the header and the two key sections, which is what a
    // new store holds ahead of the written value. It has no byte order mark.
    EXPECT_EQ(machine.ReadStore(), v5.substr(0, v5.find("\"A\"")) + v5Added + "\r\n");
}
