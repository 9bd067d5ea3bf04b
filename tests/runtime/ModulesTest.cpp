/*
 * Exercises the registry of startup and exit works: the order they run in, what a throwing work
 * leads to, and which address the report of a failed startup gives. Tests that stay in the process
 * collect marks in the fixture's trace. Where the process itself is expected to end, the work runs
 * in a forked child, judged by its exit code, its standard error and a pipe. The registry is
 * shared by the whole process, so the fixture resets it around each test.
 */
#include "ChildProcess.h"

#include "runtime/Exceptions.h"
#include "runtime/FormatSettings.h"
#include "runtime/Modules.h"
#include "runtime/RuntimeModule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override { Modules::Reset(); }
    void TearDown() override {
        // The works made by add capture this, so the registry is reset while the fixture still
        // exists.
        Modules::Reset();
        Modules::SetRuntimeErrorBox({});
    }

    void add(const std::string& name, bool failStartup = false) {
        Modules::Register(
            name,
            [this, name, failStartup] {
                // The mark is written before the throw, so a failing startup still shows in the
                // trace.
                trace += "+" + name;
                if (failStartup)
                    throw EConvertError("'x' is not a valid floating point value");
            },
            [this, name] { trace += "-" + name; });
    }

    std::string trace;
};

TEST_F(ModulesTest, StartInOrderOnceAndExitInReverse) {
    add("a");
    add("b");
    Modules::Register("no exit work", [this] { trace += "+n"; });
    Modules::Startup();
    // The second call must add nothing to the trace, and the third must start only "c", which was
    // registered in between.
    Modules::Startup();
    add("c");
    Modules::Startup();
    EXPECT_EQ(trace, "+a+b+n+c");
    Modules::Shutdown();
    Modules::Shutdown();
    EXPECT_EQ(trace, "+a+b+n+c-c-b-a");
}

TEST_F(ModulesTest, AFailingExitWorkLetsTheOthersRunThenRaises) {
    add("a");
    Modules::Register(
        "b", [] {}, [] { throw Exception("b failed"); });
    add("c");
    Modules::Startup();
    EXPECT_THROW(Modules::Shutdown(), Exception);
    EXPECT_EQ(trace, "+a+c-c-a");
}

// The child registers four modules, the third of which fails; it writes its trace to standard
// output's pipe through the exit work, and standard error gets the report.
TEST_F(ModulesTest, AFailedStartupWindsDownAndEndsWithRuntimeError217) {
    // A forked child changes only its own copy of trace, so its marks have to come back through a
    // pipe.
    int traceFds[2];
    ASSERT_EQ(::pipe(traceFds), 0);
    // The pipe is read only after RunInChild has returned, so all the marks must fit in the pipe's
    // buffer; these few dozen bytes do.
    auto result = RunInChild(
        [&] {
            ::close(traceFds[0]);
            auto note = [fd = traceFds[1]](const std::string& text) {
                ::write(fd, text.data(), text.size());
            };
            for (const char* name : {"a", "b", "bad", "later"}) {
                std::string n = name;
                Modules::Register(
                    n,
                    [n, note] {
                        note("+" + n);
                        if (n == "bad")
                            throw EConvertError("not shown");
                    },
                    [n, note] { note("-" + n); });
            }
            Modules::SetRuntimeErrorBox(
                [note](const std::string& text) { note("[box " + text + "]"); });
            Modules::Startup();
            // Reached only if Startup returns; the word would then turn up in told and fail the
            // comparison.
            note("survived");
            return 0;
        },
        {.captureStderr = true});
    ::close(traceFds[1]);
    // End of file comes once no write end is left open: the parent has just closed its own, and
    // the child's went when it ended.
    std::string told;
    char chunk[256];
    for (ssize_t n; (n = ::read(traceFds[0], chunk, sizeof chunk)) > 0;)
        told.append(chunk, static_cast<std::size_t>(n));
    ::close(traceFds[0]);

    EXPECT_EQ(result.exitCode, 217);
    const std::string prefix = "Runtime error 217 at ";
    // Eight hexadecimal digits and the newline make the 9.
    ASSERT_EQ(result.standardError.size(), prefix.size() + 9) << result.standardError;
    EXPECT_EQ(result.standardError.substr(0, prefix.size()), prefix);
    std::string digits = result.standardError.substr(prefix.size(), 8);
    EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digits;
    EXPECT_EQ(result.standardError.back(), '\n');
    std::string report = prefix + digits;
    // The failing module's own exit work runs too, and first; "later" is never started. The box
    // comes after the wind-down and gets the report without its newline.
    EXPECT_EQ(told, "+a+b+bad-bad-b-a[box " + report + "]");
}

// A named function, so that the test can take its address and work out the expected report.
void failingPlainStartup() {
    throw Exception("x");
}

// The offset of code in the image that holds it, as the process's memory map shows it: the
// address less the start of the image's mapping of its first bytes.
std::string offsetInMappedImage(const void* code) {
    struct Mapping {
        std::uintptr_t start, end, fileOffset;
        std::string file;
    };
    std::vector<Mapping> mappings;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        Mapping m{};
        char dash;
        std::string permissions, device, inode;
        // For "1000-3000 r-xp 2000 08:01 77 /bin/x" this gives start 0x1000, end 0x3000 and
        // fileOffset 0x2000. Device and inode are read as text just to get past them.
        fields >> std::hex >> m.start >> dash >> m.end >> permissions >> m.fileOffset >> device >>
            inode;
        // Skips the padding and takes the rest of the line, so a path with spaces stays whole; a
        // mapping without a name leaves file empty.
        std::getline(fields >> std::ws, m.file);
        mappings.push_back(m);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(code);
    const auto holder = std::find_if(mappings.begin(), mappings.end(), [&](const Mapping& m) {
        return m.start <= address && address < m.end;
    });
    // ASSERT_NE works only in functions returning void, so the check is followed by a return of
    // its own.
    EXPECT_NE(holder, mappings.end());
    if (holder == mappings.end())
        return "<not mapped>";
    // Code often lies in a later mapping of the file than its first bytes, so the start is looked
    // up by file name and offset 0.
    const auto first = std::find_if(mappings.begin(), mappings.end(), [&](const Mapping& m) {
        return m.file == holder->file && m.fileOffset == 0;
    });
    EXPECT_NE(first, mappings.end()) << holder->file;
    if (first == mappings.end())
        return "<no image start>";
    char text[16];
    // With the image at 0x500000 and the code at 0x501234 the text is "00001234". The cast keeps
    // the low 32 bits, so eight digits are enough.
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(address - first->start));
    return text;
}

// The address names the failing routine, as an offset into the image that holds it, whether
// it was registered as a function or through a std::function holding one.
TEST_F(ModulesTest, TheAddressIsTheFailingRoutinesOffsetInItsImage) {
    // Worked out in the parent, yet valid in the child, because fork keeps the memory layout.
    const std::string expected =
        "Runtime error 217 at " +
        offsetInMappedImage(reinterpret_cast<const void*>(&failingPlainStartup)) + "\n";
    auto direct = RunInChild(
        [] {
            Modules::Register("plain", failingPlainStartup);
            Modules::Startup();
            return 0;
        },
        {.captureStderr = true});
    EXPECT_EQ(direct.exitCode, 217);
    EXPECT_EQ(direct.standardError, expected);
    auto wrapped = RunInChild(
        [] {
            Modules::Register("wrapped", std::function<void()>(failingPlainStartup));
            Modules::Startup();
            return 0;
        },
        {.captureStderr = true});
    EXPECT_EQ(wrapped.standardError, expected);
}

TEST_F(ModulesTest, TheRuntimeModuleLoadsTheFormats) {
    RegisterRuntimeModule();
    RegisterRuntimeModule();
    FormatSettings saved = Formats();
    Formats().ShortDateFormat = "not loaded";
    Modules::Startup();
    EXPECT_NE(Formats().ShortDateFormat, "not loaded");
    // Formats() refers to settings that outlive the test, so they are put back for the tests that
    // follow.
    Formats() = saved;
}

} // namespace
