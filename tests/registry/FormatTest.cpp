/*
 * Checks that registry export text turns into a tree of keys and back without losing anything, and
 * that the tree copes with extreme depth. Text goes through ParseRegText, which yields a root Key
 * or leaves a line number and a reason in a ParseError; the tests then look values up with FindKey
 * and FindValue, or format the tree and parse the result again. Text values sit in the tree as
 * little-endian UTF-16 with a terminating zero unit, whatever the file's encoding, so expected
 * data is built with StringData or spelled out with bytes. The sample texts are constants, so the
 * tests share no changing state and can run in any order.
 */
#include "Utf16File.h"

#include "registry/RegFormat.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <sstream>

using namespace registry;

namespace {

// Takes ints so that character literals, zeros and values above 0x7f can be mixed in one list. The
// result keeps embedded zeros, where a string built from a plain literal would end at the first
// one: bytes({'a', 0, 0, 0}) has four bytes.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list)
        out += static_cast<char>(b);
    return out;
}

// Every kind of value the store holds, with the forms an administrator may type: lower and upper
// case hex digits, LF line ends, a continued hex line, a comment, parents named only by children.
const char* const kEveryKind = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
                               "\n"
                               "; written by hand\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi]\n"
                               "@=\"Standard\"\n"
                               "\"Tekst\"=\"C:\\\\Data \\\"sitat\\\" \xC3\x98st\"\n"
                               "\"Tall\"=dword:0000002A\n"
                               "\"Bin\"=hex:01,ff,00\n"
                               "\"Tom\"=hex:\n"
                               "\"Utvid\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\n"
                               "\"Flere\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                               "\"Ingen\"=hex(0):\n"
                               "\"Q\"=hex(b):01,02,03,04,05,06,07,08\n"
                               "\"Linjer\"=hex(1):41,00,0a,00,42,00,00,00\n"
                               "\"Rar\"=hex(4):01,02\n"
                               "\"Lang\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\n"
                               "  10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,\\\n"
                               "  24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,30,31\n"
                               "\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi\\Tom n\xC3\xB8kkel]\n"
                               "\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Andre\\Dypt\\Nede]\n";

} // namespace

TEST(RegFormat, ParsesEveryValueKind) {
    ParseError error;
    const auto root = ParseRegText(kEveryKind, error);
    ASSERT_TRUE(root) << error.line << ": " << error.reason;
    const Key* key = FindKey(*root, {"SOFTWARE", "Kaltrovi"});
    ASSERT_TRUE(key);
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string data;
    };
    // The "Lang" value of the sample runs from 00 to 31 in hex over three physical lines of 16, 20
    // and 14 bytes, so the joined value must have 0x32 = 50 bytes.
    std::string longData;
    for (int i = 0; i < 0x32; ++i)
        longData += static_cast<char>(i);
    // The number in parentheses alone sets the type, and the length is not adjusted to it: hex(4)
    // with two bytes stays a two-byte REG_DWORD. A quoted text and hex(1) both give REG_SZ, the
    // hex form here carrying a line feed inside the text.
    const Case cases[] = {
        {"", REG_SZ, StringData("Standard")},
        {"Tekst", REG_SZ, StringData("C:\\Data \"sitat\" \xC3\x98st")},
        {"Tall", REG_DWORD, bytes({0x2a, 0, 0, 0})},
        {"Bin", REG_BINARY, bytes({1, 0xff, 0})},
        {"Tom", REG_BINARY, ""},
        {"Utvid", REG_EXPAND_SZ, StringData("%PATH%")},
        {"Flere", REG_MULTI_SZ, bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
        {"Ingen", REG_NONE, ""},
        {"Q", REG_QWORD, bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"Linjer", REG_SZ, StringData("A\nB")},
        {"Rar", REG_DWORD, bytes({1, 2})},
        {"Lang", REG_BINARY, longData},
    };
    for (const Case& c : cases) {
        const Value* v = key->FindValue(c.name);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->type, c.type) << c.name;
        EXPECT_EQ(v->data, c.data) << c.name;
    }
    // The loop has found a value for each distinct name in the table, so equal counts mean that
    // the parser added nothing else, for instance from the comment line.
    EXPECT_EQ(key->Values().size(), std::size(cases));
    // Key names match without regard to case, beyond ASCII too: the file spells the last name with
    // a small \xC3\xB8, the lookup with a capital \xC3\x98.
    EXPECT_TRUE(FindKey(*root, {"software", "KALTROVI", "tom N\xC3\x98KKEL"}));
    // "Andre" and "Dypt" have no section of their own, so this path exists only if the parser
    // creates missing parents.
    EXPECT_TRUE(FindKey(*root, {"SOFTWARE", "Andre", "Dypt", "Nede"}));
}

TEST(RegFormat, WritesWhatItReadsBackUnchanged) {
    ParseError error;
    const auto root = ParseRegText(kEveryKind, error);
    ASSERT_TRUE(root);
    // This text cannot be compared with the sample itself, which has LF line ends, a comment and
    // upper case hex digits. The test therefore compares the trees, then the texts of two
    // successive formattings, which must be identical.
    const std::string text = FormatRegText(*root);
    const auto again = ParseRegText(text, error);
    ASSERT_TRUE(again) << error.line << ": " << error.reason << "\n" << text;
    EXPECT_TRUE(*again == *root);
    EXPECT_EQ(FormatRegText(*again), text);

    // The forms the registry editor writes, each key with a section, parents first.
    for (const char* line : {
             "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi]\r\n@=\"Standard\"\r\n",
             "\"Tekst\"=\"C:\\\\Data \\\"sitat\\\" \xC3\x98st\"\r\n",
             "\"Tall\"=dword:0000002a\r\n",
             "\"Bin\"=hex:01,ff,00\r\n",
             "\"Tom\"=hex:\r\n",
             "\"Ingen\"=hex(0):\r\n",
             "\"Q\"=hex(b):01,02,03,04,05,06,07,08\r\n",
             "\"Linjer\"=hex(1):41,00,0a,00,42,00,00,00\r\n",
             "\"Rar\"=hex(4):01,02\r\n",
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Andre]\r\n\r\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Andre\\Dypt]\r\n\r\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Andre\\Dypt\\Nede]\r\n\r\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;

    // getline splits at LF only, so the CR of a CR LF pair stays at the end of the line and has to
    // be allowed for in the length and in the suffix looked for below.
    std::istringstream lines(text);
    std::string line;
    int continued = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 81u) << line; // 80 and the CR
        continued += line.ends_with("\\\r");
    }
    // Without a wrapped line the width check would prove little. "Lang" guarantees one: 11
    // characters up to the colon and 50 bytes written as 149 characters make 160, twice the
    // permitted width.
    EXPECT_GE(continued, 1);
}

TEST(RegFormat, NamesTheFirstLineThatIsNotInTheFormat) {
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n";
    const struct {
        std::string text;
        // Lines are counted as they stand in the file, not after joining: a hex value that breaks
        // off after its backslash is reported at 4, but a bad digit in its continuation at 5. In
        // the UTF-16 cases the fault is a lone high surrogate, a lone low surrogate, or a single
        // byte left over at the end. Deletion forms, "=-" and "[-", are refused like any other
        // unknown syntax.
        int line;
    } cases[] = {
        {"", 1},
        {"\xEF\xBB\xBFREGEDIT4\r\n", 1},
        {"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"A\"=\"C:\\Temp\"\r\n", 4},
        {"\xFE\xFF", 1},
        {Utf16File(head) + bytes({0x3d, 0xd8, '\r', 0, '\n', 0}), 3},
        {Utf16File(head + key) + bytes({0, 0xde}), 4},
        {Utf16File(head + key) + "A", 4},
        {head + "\"A\"=\"b\"\r\n", 3},
        {head + key + "\"A\"=\"C:\\Temp\"\r\n", 4},
        {head + key + "\"A\"=\"open\r\n", 4},
        {head + key + "\"A\"=\"x\"y\r\n", 4},
        {head + key + "\"A\"=dword:123456789\r\n", 4},
        {head + key + "\"A\"=dword:\r\n", 4},
        {head + key + "\"A\"=hex:01,zz\r\n", 4},
        {head + key + "\"A\"=hex:01,,02\r\n", 4},
        {head + key + "\"A\"=hex(2:01\r\n", 4},
        {head + key + "\"A\"=hex:01,\\\r\n", 4},
        {head + key + "\"A\"=hex:01,\\\r\n  0g\r\n", 5},
        {head + key + "\"A\"=-\r\n", 4},
        {head + key + "\"A\"=text\r\n", 4},
        {head + key + "\"A\"\r\n", 4},
        {head + key + "just words\r\n", 4},
        {head + key + "\"A\"=\"\xC3\x28\"\r\n", 4},
        {head + "[HKEY_CURRENT_USER\\Software]\r\n", 3},
        {head + "[-HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n", 3},
        {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\X]\r\n", 3},
        {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\r\n", 3},
        {head + "\r\n" + key + "\r\n\r\n[HKEY_LOCAL_MACHINEX]\r\n", 7},
    };
    for (const auto& c : cases) {
        ParseError error;
        EXPECT_FALSE(ParseRegText(c.text, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        // Only the presence of a reason is checked, so its wording can change without touching
        // this table.
        EXPECT_FALSE(error.reason.empty()) << c.text;
    }
}

namespace {

const std::string kHead = "Windows Registry Editor Version 5.00\r\n\r\n";

// Depth counts the levels below the root key, each named "a": a depth of 2 gives
// "[HKEY_LOCAL_MACHINE\a\a]" and CR LF.
std::string sectionOfDepth(std::size_t depth) {
    std::string line = "[HKEY_LOCAL_MACHINE";
    for (std::size_t i = 0; i < depth; ++i)
        line += "\\a";
    return line + "]\r\n";
}

// Repeats a whole piece, which a multi-byte UTF-8 character needs; std::string's fill constructor
// can repeat only a single char.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// The registry's own limits, counted in UTF-16 units as Windows counts them: beyond them a store
// is one that cannot be parsed.
TEST(RegFormat, RefusesAStoreBeyondTheRegistrysLimits) {
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n";
    // The pairs sit on both sides of a limit: 512 levels, 255 units for a key name, 16,383 for a
    // value name. Bytes would give other answers: 255 times \xC3\xB8 is 510 bytes but 255 units
    // and is read, while 128 characters outside the basic plane are surrogate pairs, 256 units,
    // and are refused.
    const struct {
        std::string text;
        int line; // 0: read
    } cases[] = {
        {kHead + sectionOfDepth(512), 0},
        {kHead + sectionOfDepth(513), 3},
        {kHead + sectionOfDepth(5'000), 3},
        {kHead + sectionOfDepth(60'000), 3},
        {kHead + "[HKEY_LOCAL_MACHINE\\" + std::string(255, 'k') + "]\r\n", 0},
        {kHead + "[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\r\n", 3},
        {kHead + "[HKEY_LOCAL_MACHINE\\" + repeated("\xC3\xB8", 255) + "]\r\n", 0},
        {kHead + "[HKEY_LOCAL_MACHINE\\" + repeated("\xF0\x9F\x98\x80", 128) + "]\r\n", 3},
        {kHead + key + "\"" + std::string(16'383, 'v') + "\"=\"x\"\r\n", 0},
        {kHead + key + "\"" + std::string(16'384, 'v') + "\"=\"x\"\r\n", 4},
    };
    for (const auto& c : cases) {
        ParseError error;
        const auto root = ParseRegText(c.text, error);
        // The message is cut to 80 characters because the deepest section line alone is over
        // 120,000 characters long.
        EXPECT_EQ(root.has_value(), c.line == 0) << c.text.substr(0, 80);
        if (c.line != 0) {
            EXPECT_EQ(error.line, c.line) << c.text.substr(0, 80);
            EXPECT_FALSE(error.reason.empty());
        }
    }
}

namespace {

// Runs work on a thread of its own whose stack holds a few hundred frames at most, so that
// recursion in the depth of a tree ends it.
void onSmallStack(const std::function<void()>& work) {
    // An ASSERT here returns from this helper only. If the thread cannot be set up, the work never
    // runs, but the test is still marked as failed.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // pthread_create takes; the work reaches it through the void pointer argument.
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The const_cast only fits the address into a void pointer; the thread body casts it back to
    // const before calling it.
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
    // The thread uses the caller's function object by address, so the helper must not return
    // before the thread has ended. Joining also gets the thread's expectations recorded while the
    // test is still running.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

} // namespace

TEST(RegHive, NoOperationRecursesInTheTreesDepth) {
    onSmallStack([] {
        // 256 KiB of stack shared among 100,000 levels leaves under 3 bytes a level, so one call
        // frame per level cannot fit.
        KeyPath deep(100'000, "a");
        Key root{"HKEY_LOCAL_MACHINE"};
        EXPECT_TRUE(EnsureKey(root, deep));
        FindKey(root, deep)->SetValue(Value{"v", REG_DWORD, bytes({1, 0, 0, 0})});
        {
            // Copying and comparing both have to reach the bottom: the trees differ only in the
            // deepest value, 1 against 2. The inequality also shows that the copy shares no keys
            // with the original.
            Key copy = root;
            EXPECT_TRUE(copy == root);
            FindKey(copy, deep)->SetValue(Value{"v", REG_DWORD, bytes({2, 0, 0, 0})});
            EXPECT_FALSE(copy == root);
            // Moves the deep tree out, assigns a deep copy back into the moved-from key, then
            // replaces a deep tree with a single key. Together with the end of the scope this
            // covers tearing down a deep tree by assignment and by destructor.
            Key moved = std::move(copy);
            copy = moved;
            moved = Key("other");
        }
        // Written, a tree's depth costs its paths' length; a store holds 512 levels at most.
        KeyPath writable(5'000, "a");
        // Each ancestor gets a section with its full path, at two characters a level, so the text
        // grows with the square of the depth: about 25 million characters for 5,000 levels, but
        // some 10 billion for 100,000.
        Key shallow{"HKEY_LOCAL_MACHINE"};
        EnsureKey(shallow, writable);
        const std::string text = FormatRegText(shallow);
        // The deepest section must come last, followed only by the 2 bytes of its blank line. The
        // closing bracket in the search text keeps it from matching a shallower section.
        // Formatting does not apply the 512-level limit that parsing does.
        EXPECT_EQ(text.find(sectionOfDepth(5'000)), text.size() - sectionOfDepth(5'000).size() - 2);
    });
}

// Texts and names that begin with a byte-order mark, in either order, are other programs' data:
// they read and write back as they are.
TEST(RegFormat, KeepsDataThatBeginsWithAByteOrderMark) {
    // In little-endian units ff,fe is U+FEFF and fe,ff is U+FFFE; neither may be dropped or make
    // the rest be read byte-swapped. The quoted UTF-8 mark must arrive as ff,fe as well. Its
    // literal is split before "AB" because those letters are hex digits and would extend the \xBF
    // escape.
    const struct {
        const char* name;
        const char* line;
        std::string data;
    } cases[] = {
        {"Swapped", "\"Swapped\"=hex(1):fe,ff,41,00,42,00,00,00",
         bytes({0xfe, 0xff, 'A', 0, 'B', 0, 0, 0})},
        {"Bom", "\"Bom\"=hex(1):ff,fe,41,00,42,00,00,00",
         bytes({0xff, 0xfe, 'A', 0, 'B', 0, 0, 0})},
        {"Utf8Bom",
         "\"Utf8Bom\"=\"\xEF\xBB\xBF"
         "AB\"",
         bytes({0xff, 0xfe, 'A', 0, 'B', 0, 0, 0})},
        {"\xEF\xBB\xBFNavn", "\"\xEF\xBB\xBFNavn\"=\"1\"", bytes({'1', 0, 0, 0})},
        {"Navn", "\"Navn\"=\"2\"", bytes({'2', 0, 0, 0})},
    };
    std::string text = kHead + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n";
    for (const auto& c : cases)
        text += std::string(c.line) + "\r\n";
    ParseError error;
    const auto root = ParseRegText(text, error);
    ASSERT_TRUE(root) << error.line << ": " << error.reason;
    const auto again = ParseRegText(FormatRegText(*root), error);
    ASSERT_TRUE(again) << error.line << ": " << error.reason;
    for (const auto& tree : {*root, *again}) {
        const Key* key = FindKey(tree, {"SOFTWARE"});
        ASSERT_TRUE(key);
        // "Navn" with and without a leading mark must stay two values. If the mark were stripped
        // from the name, they would merge and the count would fall short.
        EXPECT_EQ(key->Values().size(), std::size(cases));
        for (const auto& c : cases) {
            const Value* v = key->FindValue(c.name);
            ASSERT_TRUE(v) << c.line;
            EXPECT_EQ(v->name, c.name);
            EXPECT_EQ(v->data, c.data) << c.line;
        }
    }
    // Converting to UTF-8 keeps the leading U+FFFE as a character, \xEF\xBF\xBE, and drops only
    // the terminating zero.
    EXPECT_EQ(TextOfStringData(bytes({0xfe, 0xff, 'A', 0, 0, 0})), "\xEF\xBF\xBE"
                                                                   "A");
}

namespace {

// A version 5.00 export as the registry editor writes it: every key from the top, values in the
// editor's forms, hex wrapped at its width and continued with a backslash, CR LF line ends and a
// blank line after every key.
const std::string kEditorExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TableServer]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TableServer\\Client]\r\n"
    "@=\"\"\r\n"
    "\"Protocol\"=\"TCP/IP\"\r\n"
    "\"ServerName\"=\"host=db.example.org port=5432 user=varekonv\"\r\n"
    "\"Firma\"=\"\xC3\x98st \xE2\x82\xAC \xF0\x9F\x98\x80\"\r\n"
    "\"Sti\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\r\n"
    "\"Tall\"=dword:00000019\r\n"
    "\"Lang\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
    "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\r\n"
    "  2f,30\r\n"
    "\r\n";

// The older export, in Windows-1252: its texts in hex are Windows-1252 bytes too.
const std::string kRegedit4Export = "REGEDIT4\r\n"
                                    "\r\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"
                                    "\r\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi]\r\n"
                                    "\"Firma_Navn\"=\"\xD8st \x80\"\r\n"
                                    "\"Sti\"=hex(2):25,50,41,54,48,25,00\r\n"
                                    "\"Flere\"=hex(7):61,00,62,00,00\r\n"
                                    "\"Tall\"=dword:00000019\r\n"
                                    "\r\n";

// Matches "Lang" in the editor's export, which wraps 22, 25 and 2 bytes: 00 to 30 in hex
// inclusive, 49 bytes.
std::string longData() {
    std::string data;
    for (int i = 0; i <= 0x30; ++i)
        data += static_cast<char>(i);
    return data;
}

} // namespace

TEST(RegFormat, ReadsTheRegistryEditorsExportsAndWritesThemBackInTheirForm) {
    const struct {
        const char* form;
        std::string file;
        RegEncoding encoding;
        KeyPath key;
        // Only a selection of the file's values; the rest is covered by the comparison of the
        // whole file. For REGEDIT4 the expected data is wider than the file's: the 7 bytes of
        // "Sti" become 14, because each Windows-1252 byte turns into a UTF-16 unit.
        std::vector<Value> values;
    } cases[] = {
        {"UTF-16",
         Utf16File(kEditorExport),
         RegEncoding::Utf16,
         {"SOFTWARE", "TableServer", "Client"},
         {{"", REG_SZ, StringData("")},
          {"Protocol", REG_SZ, StringData("TCP/IP")},
          {"Firma", REG_SZ, StringData("\xC3\x98st \xE2\x82\xAC \xF0\x9F\x98\x80")},
          {"Sti", REG_EXPAND_SZ, StringData("%PATH%")},
          {"Tall", REG_DWORD, bytes({0x19, 0, 0, 0})},
          {"Lang", REG_BINARY, longData()}}},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF" + kEditorExport,
         RegEncoding::Utf8Bom,
         {"SOFTWARE", "TableServer", "Client"},
         {{"Protocol", REG_SZ, StringData("TCP/IP")}}},
        {"UTF-8",
         kEditorExport,
         RegEncoding::Utf8,
         {"SOFTWARE", "TableServer", "Client"},
         {{"Protocol", REG_SZ, StringData("TCP/IP")}}},
        {"REGEDIT4",
         kRegedit4Export,
         RegEncoding::Regedit4,
         {"SOFTWARE", "Kaltrovi"},
         {{"Firma_Navn", REG_SZ, StringData("\xC3\x98st \xE2\x82\xAC")},
          {"Sti", REG_EXPAND_SZ, StringData("%PATH%")},
          {"Flere", REG_MULTI_SZ, bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
          {"Tall", REG_DWORD, bytes({0x19, 0, 0, 0})}}},
    };
    for (const auto& c : cases) {
        ParseError error;
        RegEncoding encoding{};
        const auto root = ParseRegText(c.file, error, &encoding);
        ASSERT_TRUE(root) << c.form << ": " << error.line << ": " << error.reason;
        EXPECT_EQ(encoding, c.encoding) << c.form;
        const Key* key = FindKey(*root, c.key);
        ASSERT_TRUE(key) << c.form;
        for (const Value& expected : c.values) {
            const Value* v = key->FindValue(expected.name);
            ASSERT_TRUE(v) << c.form << ": " << expected.name;
            EXPECT_EQ(*v, expected) << c.form;
        }
        // The comparison is byte for byte, so mark, line ends, wrapping and the order of keys and
        // values must all survive. For REGEDIT4, formatting has to narrow the hex texts to
        // Windows-1252 again.
        EXPECT_EQ(FormatRegFile(*root, c.encoding), c.file) << c.form;
    }

    // A text that Windows-1252 cannot hold has no REGEDIT4 form.
    ParseError error;
    const auto root = ParseRegText(kEditorExport, error);
    ASSERT_TRUE(root);
    // Windows-1252 has the first two special characters of "Firma", \xD8 and \x80, but not the
    // third, which lies outside the basic plane. That one character is enough for the whole file
    // to be refused.
    EXPECT_FALSE(FormatRegFile(*root, RegEncoding::Regedit4));
}
