/*
 * Checks how settings are read from and written to the registry store of a temporary machine. Most
 * tests write a complete export with Section and Value, call ReadSetting, WriteSetting or
 * LoadSettings, and compare the returned text, the globals or the store itself. The globals and
 * the decimal separator belong to the whole process, so the fixture resets them before each test.
 * Work that ends the program or needs an account with fewer rights runs in a child process, which
 * reports back through its exit code.
 */
#include "ChildProcess.h"
#include "TestMachine.h"

#include "common/Felles.h"
#include "registry/Registry.h"
#include "runtime/Exceptions.h"
#include "runtime/Modules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Family = "SOFTWARE\\Kaltrovi\\Sorvanta";
const std::string BrukerKey = Family + "\\Bruker";

// Adds the quotes but no escapes, so the caller passes text already escaped for the export format.
// The literal "A\\\\B" puts A\\B in the file, which is read back as A\B.
std::string Value(std::string_view name, std::string_view text) {
    return "\"" + std::string(name) + "\"=\"" + std::string(text) + "\"\r\n";
}

bool KeyExists(const std::string& key) {
    TRegistry registry;
    return registry.KeyExists(key);
}

// The value as the registry class reads it from an existing key; nullopt when the key or the
// value is missing.
std::optional<std::string> StoredValue(const std::string& key, const std::string& name) {
    // Goes past ReadSetting to the registry, so that a test can name the exact key a value must be
    // in. ValueExists is not asked when the key did not open.
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name))
        return std::nullopt;
    return registry.ReadString(name);
}

// Value lines of an export file: every line that starts with a value name or '@'.
int CountValues(const std::string& store) {
    std::istringstream lines(store);
    int count = 0;
    // The comparison adds 1 or 0. The empty test comes first because line[0] has no character to
    // look at on an empty line; section lines start with '[' and are not counted.
    for (std::string line; std::getline(lines, line);)
        count += !line.empty() && (line[0] == '"' || line[0] == '@');
    return count;
}

// Puts the globals that LoadSettings fills back to empty, false and zero. They outlive a test, and
// a value left by an earlier one could pass for a value just loaded.
void ResetSettings() {
    UserName = CompanyName = CompanyPostTown = "";
    CompanyStreetAddress = CompanyPostalAddress = "";
    CompanyPostCode = "";
    CompanyPhone = CompanyFax = CompanyMobile = CompanyAccountNo = CompanyOrgNo = "";
    CompanyEmail = "";
    DataPath = "";
    ConfirmDeleteRecord = false;
    VatRate = 0.0;
}

// Returns the message of an E raised by the call. When nothing is raised the fixed text makes the
// caller's comparison fail with a readable difference; an exception of another type is not caught
// here and fails the test by itself.
template <typename E> std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

class SettingsTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ResetSettings();
        Formats().DecimalSeparator = ',';
    }
};

// ---- Choosing the user's key ----

TEST_F(SettingsTest, AFreshMachineGetsTheThreeKeysAndNoValues) {
    LoadSettings();
    // Each level is checked by itself, from the outermost key down to the default user key.
    for (const auto& key : {"SOFTWARE\\Kaltrovi", Family.c_str(), BrukerKey.c_str()})
        EXPECT_TRUE(KeyExists(key)) << key;
    EXPECT_EQ(CountValues(machine.ReadStore()), 0);

    EXPECT_EQ(UserName.str(), "");
    EXPECT_EQ(CompanyName.str(), "");
    EXPECT_EQ(DataPath.str(), "");
    EXPECT_FALSE(ConfirmDeleteRecord);
    EXPECT_EQ(VatRate, 0.0);
}

// No export is written first, so the write alone has to create the path down to the default user
// key.
TEST_F(SettingsTest, WriteOnAFreshMachineCreatesTheKeysToo) {
    WriteSetting("Firma_Navn", "Lager AS");
    EXPECT_EQ(StoredValue(BrukerKey, "Firma_Navn"), "Lager AS");
    EXPECT_EQ(ReadSetting("Firma_Navn").str(), "Lager AS");
}

struct UserCase {
    std::string familyValues; // lines in the family key
    std::string userKey;      // below the family key
};

// A missing or empty "Brukernavn" in the family key selects "Bruker". Other text is taken as it
// stands, three blanks included, and cut to 31 characters: the long name becomes "Avdeling for
// innkjop og lager i".
TEST_F(SettingsTest, TheFamilyKeysChoiceNamesTheUsersKey) {
    const std::string longName = "Avdeling for innkjop og lager i Drammen";
    const std::vector<UserCase> cases = {
        {"", "Bruker"},
        {Value("Brukernavn", ""), "Bruker"},
        {Value("Brukernavn", "Kontor"), "Kontor"},
        {Value("Brukernavn", "   "), "   "},
        {Value("Brukernavn", longName), longName.substr(0, 31)},
        {Value("Brukernavn", "A\\\\B"), "A\\B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("user key '" + c.userKey + "'");
        const std::string userKey = Family + "\\" + c.userKey;
        // The user's key has a "Brukernavn" of its own, which plays no part in the choice.
        machine.WriteExport(Section(Family) + c.familyValues + "\r\n" + Section(userKey) +
                            Value("Firma_Navn", "funnet") + Value("Brukernavn", "Annen") + "\r\n");
        EXPECT_EQ(ReadSetting("Firma_Navn").str(), "funnet");

        // The stored value is looked up under the expected key as well as through ReadSetting,
        // because a write and a read that agreed on a wrong key would pass the second check alone.
        WriteSetting("Firma_Telefon", "12 34 56 78");
        EXPECT_EQ(StoredValue(userKey, "Firma_Telefon"), "12 34 56 78");
        EXPECT_EQ(ReadSetting("Firma_Telefon").str(), "12 34 56 78");
    }
}

// The stem has 31 letters, so stem + "X" and stem + "YZ" are both cut back to the stem. A value
// written under the first choice must be found under the second.
TEST_F(SettingsTest, NamesAgreeingInTheirFirst31CharactersShareOneKey) {
    const std::string stem(31, 'N');
    machine.WriteExport(Section(Family) + Value("Brukernavn", stem + "X") + "\r\n");
    WriteSetting("Firma_Navn", "delt");
    {
        // The choice is changed in place, since a new export would drop the value just written.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(Family, false));
        registry.WriteString("Brukernavn", stem + "YZ");
    }
    EXPECT_EQ(ReadSetting("Firma_Navn").str(), "delt");
    EXPECT_EQ(StoredValue(Family + "\\" + stem, "Firma_Navn"), "delt");
}

// The name is read as A\B and so means a key B below a key A. The read alone creates both levels,
// leaves the default key uncreated and adds no value: the one counted is the choice itself.
TEST_F(SettingsTest, AUserNameWithABackslashCreatesBothLevels) {
    machine.WriteExport(Section(Family) + Value("Brukernavn", "A\\\\B") + "\r\n");
    EXPECT_EQ(ReadSetting("Firma_Navn").str(), "");
    EXPECT_TRUE(KeyExists(Family + "\\A"));
    EXPECT_TRUE(KeyExists(Family + "\\A\\B"));
    EXPECT_FALSE(KeyExists(BrukerKey));
    EXPECT_EQ(CountValues(machine.ReadStore()), 1);
}

// A dword as the choice raises in all three entry points before a user key is created. The key "7"
// is checked too, so that a number turned into text and used as a name would be noticed.
TEST_F(SettingsTest, AChoiceOfAnotherKindFailsBeforeTheUsersKey) {
    machine.WriteExport(Section(Family) + "\"Brukernavn\"=dword:00000007\r\n\r\n");
    const std::string expected = "Invalid data type for 'Brukernavn'";
    EXPECT_EQ(MessageOf<ERegistryException>([] { ReadSetting("Firma_Navn"); }), expected);
    EXPECT_EQ(MessageOf<ERegistryException>([] { WriteSetting("Firma_Navn", "x"); }), expected);
    EXPECT_EQ(MessageOf<ERegistryException>([] { LoadSettings(); }), expected);
    EXPECT_TRUE(KeyExists(Family));
    EXPECT_FALSE(KeyExists(BrukerKey));
    EXPECT_FALSE(KeyExists(Family + "\\7"));
}

// ---- Reading one setting ----

struct KindCase {
    std::string valueLine;           // the value "S" in the user's key, or empty for none
    std::optional<std::string> text; // nullopt: "Invalid data type for 'S'"
};

TEST_F(SettingsTest, ReadsStringKindsAndRefusesOthers) {
    // 45 characters longer than the 255 that ReadSetting gives back.
    const std::string long300(300, 'x');
    // The store is UTF-8 while settings hold one byte per character, so \xC3\x86 in the file is
    // expected as \xC6. The hex(1) and hex(2) lines are string kinds given as UTF-16 bytes, low
    // byte first. What decides a refusal is data of a non-string kind: plain hex without bytes
    // reads as empty, with bytes it raises.
    const std::vector<KindCase> cases = {
        {"", ""},
        {"\"S\"=\"vanlig\"\r\n", "vanlig"},
        {"\"S\"=\"\"\r\n", ""},
        {"\"S\"=\"" + long300 + "\"\r\n", std::string(255, 'x')},
        {"\"S\"=\"\xC3\x86rlig \\\\ \\\"sitat\\\"\"\r\n", "\xC6rlig \\ \"sitat\""},
        // Expandable: %TEMP% as stored, not expanded.
        {"\"S\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n", "%TEMP%"},
        // A NUL inside: the text before it.
        {"\"S\"=hex(1):61,00,62,00,00,00,63,00,00,00\r\n", "ab"},
        {"\"S\"=hex(2):61,00,00,00,63,00,00,00\r\n", "a"},
        // Another kind without data reads as empty text.
        {"\"S\"=hex:\r\n", ""},
        {"\"S\"=dword:00000019\r\n", std::nullopt},
        {"\"S\"=hex:01,02\r\n", std::nullopt},
        {"\"S\"=hex(b):01,00,00,00,00,00,00,00\r\n", std::nullopt},
        {"\"S\"=hex(7):61,00,00,00,00,00\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valueLine);
        // Each case replaces the whole store, so the count below sees no value from the case
        // before.
        machine.WriteExport(Section(Family) + "\r\n" + Section(BrukerKey) + c.valueLine + "\r\n");
        if (c.text) {
            EXPECT_EQ(ReadSetting("S").str(), *c.text);
        } else {
            EXPECT_EQ(MessageOf<ERegistryException>([] { ReadSetting("S"); }),
                      "Invalid data type for 'S'");
        }
        // A read never creates a value.
        EXPECT_EQ(CountValues(machine.ReadStore()), c.valueLine.empty() ? 0 : 1);
    }
}

// Letters above 0x7F, quotes and a backslash have to survive the encoding and escaping in both
// directions. The second write replaces the first, so the text must come back with its "!".
TEST_F(SettingsTest, WrittenTextsComeBackByteForByte) {
    const std::string text = "\xC6\xD8\xC5 \xE6\xF8\xE5 \xB0 \x80 \"q\" \\";
    WriteSetting("Firma_Navn", text);
    WriteSetting("Firma_Navn", text + "!");
    EXPECT_EQ(ReadSetting("Firma_Navn").str(), text + "!");
    // An empty text is stored as a value of its own; had it been left out, StoredValue would give
    // nullopt instead of "".
    WriteSetting("Tom", "");
    EXPECT_EQ(StoredValue(BrukerKey, "Tom"), "");
}

// ---- The load at start-up ----

TEST_F(SettingsTest, LoadFillsTheFifteenGlobalsCutToTheirCapacities) {
    const std::string kontor = Family + "\\Kontor";
    // The texts lie at or past the capacities of their globals. The post code keeps 6 of 7
    // characters and the phone number 18 of 21. The path is 3 + 117 = 120 characters once its
    // backslash is unescaped and keeps 99, which leaves 96 of the d's.
    machine.WriteExport(
        Section(Family) + Value("Brukernavn", "Kontor") + "\r\n" + Section(kontor) +
        Value("Firma_Navn", "Nordisk Elektro Grossist AS") + // 27: cut to 25
        Value("Firma_GateAdresse", std::string(30, 'g')) +   // exactly 30
        Value("Firma_PostAdresse", "Postboks 12") + Value("Firma_PostNr", "1234567") +
        Value("Firma_PostSted", "DRAMMEN") + Value("Firma_Telefon", "+47 32 00 00 00 00 00") +
        Value("Firma_Telefax", "32 00 00 01") + Value("Firma_Mobil", "900 00 000") +
        Value("Firma_KontoNr", "1234.56.78901") + Value("Firma_OrgNr", "987 654 321 MVA") +
        Value("Firma_EPost", std::string(50, 'e')) +
        Value("DataPath", "C:\\\\" + std::string(117, 'd')) +
        Value("Firma_BekreftSlettPost", "TRUE") + Value("Satser_MVA", "25") + "\r\n");
    // Counted before and after the load to show that it adds no value for a missing one, such as
    // the user key's own "Brukernavn".
    const int valuesBefore = CountValues(machine.ReadStore());

    LoadSettings();
    EXPECT_EQ(UserName.str(), ""); // the user's key has no "Brukernavn" of its own
    // The cut at 25 falls just after a blank, and the blank stays: nothing is trimmed.
    EXPECT_EQ(CompanyName.str(), "Nordisk Elektro Grossist ");
    EXPECT_EQ(CompanyStreetAddress.str(), std::string(30, 'g'));
    EXPECT_EQ(CompanyPostalAddress.str(), "Postboks 12");
    EXPECT_EQ(CompanyPostCode.str(), "123456");
    EXPECT_EQ(CompanyPostTown.str(), "DRAMMEN");
    EXPECT_EQ(CompanyPhone.str(), "+47 32 00 00 00 00");
    EXPECT_EQ(CompanyFax.str(), "32 00 00 01");
    EXPECT_EQ(CompanyMobile.str(), "900 00 000");
    EXPECT_EQ(CompanyAccountNo.str(), "1234.56.78901");
    EXPECT_EQ(CompanyOrgNo.str(), "987 654 321 MVA");
    EXPECT_EQ(CompanyEmail.str(), std::string(50, 'e'));
    EXPECT_EQ(DataPath.str(), "C:\\" + std::string(96, 'd'));
    EXPECT_TRUE(ConfirmDeleteRecord);
    EXPECT_EQ(VatRate, 25.0);
    EXPECT_EQ(CountValues(machine.ReadStore()), valuesBefore);

    // Without a family section the choice falls back to "Bruker". The "Brukernavn" there is an
    // ordinary setting that fills UserName, again cut to 25 characters.
    machine.WriteExport(Section(BrukerKey) +
                        Value("Brukernavn", "Ola Nordmann fra Svelvik og Drammen"));
    LoadSettings();
    EXPECT_EQ(UserName.str(), "Ola Nordmann fra Svelvik ");
}

TEST_F(SettingsTest, ConfirmDeleteRecordOnlyForExactlyTRUE) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"TRUE", true}, {"true", false}, {"True", false}, {"TRUE ", false},      {" TRUE", false},
        {"1", false},   {"Ja", false},   {"", false},     {std::nullopt, false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.value_or("(missing)"));
        machine.WriteExport(Section(BrukerKey) +
                            (text ? Value("Firma_BekreftSlettPost", *text) : std::string()));
        // Starts from the opposite value, so the load has to assign false as well as true, also
        // when the setting is missing.
        ConfirmDeleteRecord = !expected;
        LoadSettings();
        EXPECT_EQ(ConfirmDeleteRecord, expected);
    }
}

enum class Outcome { Value, ConvertError, Overflow };

// The value counts for Outcome::Value alone; the other outcomes compare the message of the error.
struct VatCase {
    char separator;
    std::optional<std::string> text;
    Outcome outcome;
    double value = 0.0;
};

TEST_F(SettingsTest, VatRateUnderTheLocaleSeparator) {
    const std::vector<VatCase> cases = {
        {',', "25", Outcome::Value, 25.0},        {',', "12,5", Outcome::Value, 12.5},
        {',', std::nullopt, Outcome::Value, 0.0}, {',', "", Outcome::Value, 0.0},
        {',', " ", Outcome::Value, 0.0},          {',', "-1,5E1", Outcome::Value, -15.0},
        {',', "12.5", Outcome::ConvertError},     {',', "  ", Outcome::ConvertError},
        {',', "25%", Outcome::ConvertError},      {',', "1E400", Outcome::Overflow},
        {'.', "12.5", Outcome::Value, 12.5},      {'.', "12,5", Outcome::ConvertError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(missing)") + " under '" + c.separator + "'");
        Formats().DecimalSeparator = c.separator;
        machine.WriteExport(Section(BrukerKey) +
                            (c.text ? Value("Satser_MVA", *c.text) : std::string()));
        // No case expects -99, so it shows whether the load assigned the rate: after a conversion
        // error it must still be there.
        VatRate = -99.0;
        switch (c.outcome) {
        case Outcome::Value:
            EXPECT_EQ(ReadFloatSetting("Satser_MVA"), c.value);
            LoadSettings();
            EXPECT_EQ(VatRate, c.value);
            break;
        case Outcome::ConvertError:
            EXPECT_EQ(MessageOf<EConvertError>([] { LoadSettings(); }),
                      "'" + *c.text + "' is not a valid floating point value");
            EXPECT_EQ(VatRate, -99.0);
            break;
        case Outcome::Overflow:
            EXPECT_EQ(MessageOf<EOverflow>([] { LoadSettings(); }), "Floating point overflow");
            break;
        }
    }
}

// A load is not all or nothing. The post code is read before the bad "Firma_PostSted" and keeps
// its new value, while the phone number comes after it and keeps its old one, so this test also
// depends on the order of the reads.
TEST_F(SettingsTest, ALoadStopsAtTheFailingRead) {
    machine.WriteExport(Section(BrukerKey) + Value("Firma_PostNr", "3001") +
                        "\"Firma_PostSted\"=dword:00000001\r\n" +
                        Value("Firma_Telefon", "32 00 00 00"));
    CompanyPhone = "gammel";
    EXPECT_EQ(MessageOf<ERegistryException>([] { LoadSettings(); }),
              "Invalid data type for 'Firma_PostSted'");
    EXPECT_EQ(CompanyPostCode.str(), "3001");
    EXPECT_EQ(CompanyPhone.str(), "gammel");
}

// ---- An account without full access ----

TEST_F(SettingsTest, WithoutFullAccessEveryReadIsEmptyAndNothingIsStored) {
    const std::string kontor = Family + "\\Kontor";
    for (const bool storeExists : {true, false}) {
        SCOPED_TRACE(storeExists ? "store present" : "no store");
        std::filesystem::permissions(machine.Path(), std::filesystem::perms::owner_all);
        // The second round must start without the store that the first one left read-only.
        // Removing a file takes write permission on its folder, not on the file, and a missing
        // file is no error.
        std::filesystem::remove(machine.StorePath());
        if (storeExists) {
            machine.WriteExport(Section(Family) + Value("Brukernavn", "Kontor") + "\r\n" +
                                Section(kontor) + Value("Firma_Navn", "Lager AS") +
                                Value("Satser_MVA", "25") +
                                Value("Firma_BekreftSlettPost", "TRUE"));
            std::filesystem::permissions(machine.StorePath(),
                                         std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
        }
        const std::string before = storeExists ? machine.ReadStore() : std::string();
        // Everyone may list and enter the folder but not write to it, so no file can be created or
        // replaced there. The bits for others matter because the child may run under a different
        // account.
        std::filesystem::permissions(
            machine.Path(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                std::filesystem::perms::others_read | std::filesystem::perms::others_exec);

        // A child that may not write the machine folder: nobody when this process is root.
        const ChildResult child = RunInChild(
            [] {
                // Each failed check sets a bit of its own, so the exit code tells them apart: 1
                // for the read, 2 for the load, 3 for both.
                int faults = 0;
                faults |= ReadSetting("Firma_Navn").empty() ? 0 : 1;
                // Has to come back without raising; that nothing was stored is checked by the
                // parent afterwards.
                WriteSetting("Firma_Navn", "Annet AS");
                // Filled with other values first, so that the load has to clear them and cannot
                // pass by leaving them alone.
                CompanyName = "x";
                ConfirmDeleteRecord = true;
                VatRate = 1.0;
                LoadSettings();
                faults |= CompanyName.empty() && !ConfirmDeleteRecord && VatRate == 0.0 ? 0 : 2;
                return faults;
            },
            {.asNobody = true});
        EXPECT_EQ(child.exitCode, 0) << child.told;
        // Write permission is given back before the next round and the clean-up, which both remove
        // files from the folder.
        std::filesystem::permissions(machine.Path(), std::filesystem::perms::owner_all);
        EXPECT_EQ(std::filesystem::exists(machine.StorePath()), storeExists);
        if (storeExists) {
            EXPECT_EQ(machine.ReadStore(), before);
        }
    }
}

// ---- The module's start-up work ----

TEST_F(SettingsTest, StartupWorkLoadsOnceAndEndsTheProgramOnABadVatRate) {
    // Changes the store between two start-ups. The old name still standing after the second shows
    // that the load ran once; the exit code is 0 when both comparisons hold. EXPECT_EXIT runs this
    // in a child process, so the parent's modules and globals are not touched.
    const auto loadTwice = [this] {
        Modules::Reset();
        RegisterFellesModule();
        Modules::Startup();
        const bool first = CompanyName == "F\xF8rst";
        machine.WriteExport(Section(BrukerKey) + Value("Firma_Navn", "Siden"));
        Modules::Startup();
        std::exit(first && CompanyName == "F\xF8rst" ? 0 : 1);
    };
    const auto loadOnce = [] {
        Modules::Reset();
        RegisterFellesModule();
        Modules::Startup();
        std::exit(0);
    };

    // UTF-8 in the store; the child compares it with the one-byte form "F\xF8rst".
    machine.WriteExport(Section(BrukerKey) + Value("Firma_Navn", "Først"));
    EXPECT_EXIT(loadTwice(), ::testing::ExitedWithCode(0), "");

    // "12.5" is bad text under the comma set in SetUp, so the start-up must end with code 217 and
    // never reach exit(0).
    machine.WriteExport(Section(BrukerKey) + Value("Firma_Navn", "Lager AS") +
                        Value("Satser_MVA", "12.5"));
    EXPECT_EXIT(loadOnce(), ::testing::ExitedWithCode(217), "");
}

// An unescaped backslash in another program's key: the box names the file, the line and what
// is wrong before run-time error 217 ends the start, and the store stays as it was.
TEST_F(SettingsTest, AStoreThatCannotBeReadIsShownThenTheStartEnds) {
    machine.WriteExport(Section("SOFTWARE\\Andre") + Value("Path", "C:\\Temp") +
                        Section(BrukerKey) + Value("Firma_Navn", "Lager AS"));
    const std::string before = machine.ReadStore();
    const auto start = [] {
        Modules::Reset();
        // The box writes to standard error because that is the stream EXPECT_EXIT matches against
        // its pattern.
        Modules::SetRuntimeErrorBox(
            [](const std::string& text) { std::fprintf(stderr, "[box] %s\n", text.c_str()); });
        RegisterFellesModule();
        Modules::Startup();
        std::exit(0);
    };
    // The pattern fixes the order: the box about the store, the error line, then the box with the
    // error. The folder and the address differ from run to run and are matched by their form.
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(217),
                "\\[box\\] The registry store [^\n]*/HKEY_LOCAL_MACHINE\\.reg cannot be read: "
                "line 4: a backslash inside quotes[^\n]*\n"
                "Runtime error 217 at [0-9A-F]{8}\n\\[box\\] Runtime error 217 at ");
    EXPECT_EQ(machine.ReadStore(), before);
}

} // namespace
