/*
 * Checks the reading and writing of text files under DOS rules: CR LF line ends, Ctrl-Z as an end
 * mark and lines cut at 255 bytes. Reading tests put raw bytes in a file and compare the lines
 * that come out; writing tests compare the file's exact bytes. A file is named with Assign, opened
 * with Reset, Rewrite, Append or AppendOrCreate, and closed before its bytes are compared.
 */
#include "TestMachine.h"

#include "runtime/Exceptions.h"
#include "runtime/TextFile.h"

#include <string>
#include <vector>

namespace {

class TextFileTest : public MachineTest {
protected:
    std::string file(const char* name = "t.txt") const { return (machine.Path() / name).string(); }

    // Eof is asked before each ReadLn, so an empty file, or one that starts with Ctrl-Z, gives no
    // lines at all rather than one empty line.
    std::vector<std::string> readAll(const std::string& bytes) {
        WriteBytes(file(), bytes);
        TextFile f;
        f.Assign(file());
        f.Reset();
        std::vector<std::string> lines;
        ShortString<255> line;
        while (!f.Eof()) {
            f.ReadLn(line);
            lines.push_back(line.str());
        }
        f.Close();
        return lines;
    }
};

struct DosCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST_F(TextFileTest, ReadsDosText) {
    const std::string x255(255, 'x');
    // Some literals are split after \x1A because a hex escape takes in every hex digit that
    // follows, and "b", "c" and "d" are such digits. Ctrl-Z ends the text only at the start of a
    // line; inside one it is an ordinary byte. What exceeds 255 bytes is dropped up to the line
    // end, so "next" is still read as the following line. A dropped CR takes no room: 100 + 155
    // bytes around one fill the 255 exactly.
    const DosCase cases[] = {
        {"LF", "ab\ncd\n", {"ab", "cd"}},
        {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"lone CR dropped", "ab\rcd\r\nef", {"abcd", "ef"}},
        {"CR CR LF", "ab\r\r\ncd", {"ab", "cd"}},
        {"lone CR at the end", "ab\r", {"ab"}},
        {"Ctrl-Z at a line start",
         "ab\r\n\x1A"
         "cd\r\n",
         {"ab"}},
        {"Ctrl-Z inside a line",
         "a\x1A"
         "b\r\ncd",
         {"a\x1A"
          "b",
          "cd"}},
        {"Ctrl-Z first byte",
         "\x1A"
         "ab\r\n",
         {}},
        {"empty file", "", {}},
        {"no final line end", "ab\r\ncd", {"ab", "cd"}},
        {"two line ends in a row", "ab\r\n\r\ncd\r\n", {"ab", "", "cd"}},
        {"only a line end", "\r\n", {""}},
        {"300-byte line", std::string(300, 'x') + "\r\nnext\r\n", {x255, "next"}},
        {"exactly 255", x255 + "\r\nnext", {x255, "next"}},
        {"256 bytes", x255 + "y\nnext", {x255, "next"}},
        {"CR does not count towards 255",
         std::string(100, 'x') + "\r" + std::string(155, 'x') + "\r\n",
         {x255}},
        {"Nordic bytes pass", "\x9B\x86\x91\r\n", {"\x9B\x86\x91"}},
    };
    for (const DosCase& c : cases)
        EXPECT_EQ(readAll(c.bytes), c.lines) << c.name;
}

// Lines of every length from 0 to 300 bytes in turn, with a CR LF split by the buffer's edge
// somewhere among them: what crosses the 64 KiB refill must read as what a line-at-a-time
// reading of the same bytes gives.
TEST_F(TextFileTest, LinesAcrossBufferRefillsReadWhole) {
    std::string bytes;
    std::vector<std::string> expected;
    // One round of 301 lengths holds 45,150 letters, so 300 KiB takes more than six rounds and
    // crosses the buffer's edge several times.
    for (int i = 0; bytes.size() < 300 * 1024; ++i) {
        int length = i % 301;
        std::string line;
        for (int k = 0; k < length; ++k)
            line += static_cast<char>('A' + (i + k) % 26);
        bytes += line + (i % 3 == 0 ? "\n" : "\r\n");
        // Lengths 256 to 300 must come back cut to 255.
        expected.push_back(line.substr(0, 255));
    }
    EXPECT_EQ(readAll(bytes), expected);
}

TEST_F(TextFileTest, ReadingAtTheEndGivesEmptyLinesAndStaysAtTheEnd) {
    WriteBytes(file(), "ab\r\n\x1A"
                       "cd\r\n");
    TextFile f;
    f.Assign(file());
    f.Reset();
    ShortString<255> line;
    f.ReadLn(line);
    EXPECT_EQ(line, "ab");
    EXPECT_TRUE(f.Eof());
    // The variable still holds "ab" here, so this also shows that a read at the end clears it.
    f.ReadLn(line);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(f.Eof());
}

TEST_F(TextFileTest, RewriteWritesCrLfLinesAndAppendKeepsEarlierOnes) {
    WriteBytes(file(), "old contents");
    TextFile f;
    f.Assign(file());
    f.Rewrite();
    f.WriteLn("first");
    f.WriteLn("");
    f.Close();
    EXPECT_EQ(ReadBytes(file()), "first\r\n\r\n");

    // The name given by Assign outlives Close, so the file opens again without another Assign.
    f.Append();
    f.WriteLn("second \xD8");
    f.Close();
    EXPECT_EQ(ReadBytes(file()), "first\r\n\r\nsecond \xD8\r\n");
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(TextFileTest, AppendOrCreateMakesAMissingFileAndKeepsAnExistingOne) {
    TextFile f;
    f.Assign(file());
    f.AppendOrCreate();
    f.WriteLn("first");
    f.Close();
    EXPECT_EQ(ReadBytes(file()), "first\r\n");
    f.AppendOrCreate();
    f.WriteLn("second");
    f.Close();
    EXPECT_EQ(ReadBytes(file()), "first\r\nsecond\r\n");
}

TEST_F(TextFileTest, ManyLinesWrittenArriveWhole) {
    TextFile f;
    f.Assign(file());
    f.Rewrite();
    std::string expected;
    // The lines come to 228,890 bytes with their ends, and their numbers make a lost, doubled or
    // misplaced one show.
    for (int i = 0; i < 20000; ++i) {
        std::string line = "line " + std::to_string(i);
        f.WriteLn(line);
        expected += line + "\r\n";
    }
    f.Close();
    EXPECT_EQ(ReadBytes(file()), expected);
}

TEST_F(TextFileTest, DosPathGoesToTheMachineFolder) {
    TextFile f;
    f.Assign("C:\\PROGRAM.LOG");
    f.Rewrite();
    f.WriteLn("x");
    f.Close();
    EXPECT_EQ(ReadBytes(machine.Path() / "drive_c" / "PROGRAM.LOG"), "x\r\n");

    // The other spelling must reach the same file even where the host's file names are
    // case-sensitive; the kept "x" proves that it did.
    f.Assign("c:\\program.log");
    f.Append();
    f.WriteLn("y");
    f.Close();
    EXPECT_EQ(ReadBytes(machine.Path() / "drive_c" / "PROGRAM.LOG"), "x\r\ny\r\n");
}

TEST_F(TextFileTest, ReopeningAnOpenFileStartsOver) {
    WriteBytes(file(), "a\r\nb\r\n");
    TextFile f;
    f.Assign(file());
    f.Reset();
    ShortString<255> line;
    f.ReadLn(line);
    // No Close comes before this Reset; without the restart the next line would be "b".
    f.Reset();
    f.ReadLn(line);
    EXPECT_EQ(line, "a");
}

} // namespace
