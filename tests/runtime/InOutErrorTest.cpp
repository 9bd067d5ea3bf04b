/*
 * Checks which numeric code EInOutError carries when TextFile operations fail, and what a failure
 * leaves behind in files and descriptors. Many of the tests go through openError, which turns the
 * exception into an int where 0 means success. Tests that change the user, the umask, the
 * environment or the descriptor limit do so in a child process and get the int back as its exit
 * code, so the test process keeps its own state.
 */
#include "ChildProcess.h"
#include "TestMachine.h"

#include "runtime/Exceptions.h"
#include "runtime/TextFile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Failure messages print these as numbers, from 0 for Reset to 3 for AppendOrCreate, so a new
// order changes what they mean.
enum class Op { Reset, Rewrite, Append, AppendOrCreate };

void open(TextFile& f, Op op) {
    switch (op) {
    case Op::Reset:
        f.Reset();
        break;
    case Op::Rewrite:
        f.Rewrite();
        break;
    case Op::Append:
        f.Append();
        break;
    case Op::AppendOrCreate:
        f.AppendOrCreate();
        break;
    }
}

// The error code an open raises, 0 when it succeeds.
int openError(const std::string& path, Op op) {
    TextFile f;
    f.Assign(path);
    try {
        open(f, op);
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// The iterator's own descriptor is counted too. It is there on each call, so two counts can be
// compared, but one alone is not the exact number.
int openFileCount() {
    int count = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

class InOutErrorTest : public MachineTest {
protected:
    void SetUp() override {
        // The base prepares the machine first, because the entries below are made under
        // machine.Path().
        MachineTest::SetUp();
        fs::create_directory(machine.Path() / "folder");
        WriteBytes(machine.Path() / "file.txt", "x\r\n");
    }
    // An empty name leaves a trailing slash, so at("") is the folder's path plus "/". The length
    // sum for the longest path relies on this.
    std::string at(const std::string& relative) const {
        return (machine.Path() / relative).string();
    }
};

TEST_F(InOutErrorTest, OpeningFailuresGiveWindowsCodes) {
    struct Case {
        const char* name;
        std::string path;
        Op op;
        int code;
    };
    // Pads the path to exactly 259 characters: if at("") has 30, then 229 letters follow. The file
    // name must also stay within the 255 bytes Linux allows for one name, or the system's own
    // limit would answer instead of the path limit under test.
    const std::string deep = at("") + std::string(259 - at("").size(), 'a');
    const Case cases[] = {
        {"missing file", at("missing.txt"), Op::Reset, 2},
        {"append to a missing file", at("missing.txt"), Op::Append, 2},
        {"missing folder on the way", at("nofolder/x.txt"), Op::Reset, 3},
        {"create in a missing folder", at("nofolder/x.txt"), Op::Rewrite, 3},
        {"a file as a folder", at("file.txt/x.txt"), Op::Rewrite, 3},
        {"read a folder", at("folder"), Op::Reset, 5},
        {"rewrite a folder", at("folder"), Op::Rewrite, 5},
        {"append to a folder", at("folder"), Op::Append, 5},
        {"empty path", "", Op::Reset, 2},
        {"empty path written", "", Op::Rewrite, 2},
        {"259 characters is a path", deep, Op::Reset, 2},
        {"260 characters is not", deep + "a", Op::Reset, 3},
        {"missing DOS folder", "C:\\nowhere\\x.txt", Op::Reset, 3},
        {"missing drive", "Q:\\x.txt", Op::Rewrite, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openError(c.path, c.op), c.code) << c.name;
}

// Codes 32 and 103 have no text of their own here and show the fallback, which quotes the number.
// Each code is checked twice, once through the lookup and once through the exception, so the two
// cannot drift apart.
TEST_F(InOutErrorTest, MessagesFollowTheCode) {
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {103, "I/O error 103"},
    };
    for (auto [code, message] : cases) {
        EXPECT_EQ(InOutErrorMessage(code), message);
        try {
            RaiseInOutError(code);
            // Reached only if RaiseInOutError returns, which would otherwise pass unnoticed.
            ADD_FAILURE() << code;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), code);
            EXPECT_EQ(e.Message(), message);
        }
    }
}

TEST(InOutErrorMapping, ErrnoBecomesWindowsCode) {
    // On Linux EXDEV is 18, which no message names, so it passes through unchanged. ENETDOWN is
    // 100 and EIO is 5; unchanged they would read as "Read beyond end of file" and "File access
    // denied", so both become 31.
    const std::pair<int, int> cases[] = {
        {ENOENT, 2},
        {ENOTDIR, 3},
        {ENAMETOOLONG, 3},
        {EMFILE, 4},
        {ENFILE, 4},
        {EACCES, 5},
        {EPERM, 5},
        {EISDIR, 5},
        {EROFS, 5},
        {ENOSPC, 101},
        {EDQUOT, 101},
        {EWOULDBLOCK, 32},
        // No Windows counterpart: its own number, unless that reads as a named code.
        {EXDEV, EXDEV},
        {ENETDOWN, 31},
        {EIO, 31},
    };
    for (auto [err, code] : cases)
        EXPECT_EQ(WindowsErrorFromErrno(err), code) << err;
}

// A file without a write bit is read-only for every user, root too, as the Windows attribute is;
// a folder's modes are its access list, which binds only users without root's rights. Each case
// runs in a child, as the user running the tests and as nobody.
TEST_F(InOutErrorTest, PermissionsDenyAccessAsCode5) {
    // The child running as nobody must be able to pass through this folder to reach the files
    // below it; otherwise code 5 could come from here and not from the file under test.
    fs::permissions(machine.Path(), fs::perms::all);
    fs::path readOnly = machine.Path() / "folder" / "readonly.log";
    WriteBytes(readOnly, "kept\r\n");
    fs::permissions(machine.Path() / "folder", fs::perms::all);
    // The content is written before the write bits go, and the folder around the file stays open
    // to all, so only the file's own mode can cause a refusal.
    fs::permissions(readOnly,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::path closed = machine.Path() / "closed";
    fs::create_directory(closed);
    // Mode 0555: the folder can be listed and entered, but no name can be added. Root is not bound
    // by that, so the cases for this folder run only as nobody.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);

    struct Case {
        std::string path;
        Op op;
        bool asNobody;
        int code;
    };
    const Case cases[] = {
        {readOnly.string(), Op::Append, false, 5},
        {readOnly.string(), Op::Append, true, 5},
        {readOnly.string(), Op::Rewrite, false, 5},
        {readOnly.string(), Op::Rewrite, true, 5},
        {readOnly.string(), Op::AppendOrCreate, false, 5},
        {readOnly.string(), Op::AppendOrCreate, true, 5},
        {readOnly.string(), Op::Reset, false, 0},
        {readOnly.string(), Op::Reset, true, 0},
        {(closed / "new.log").string(), Op::Rewrite, true, 5},
        {(closed / "new.log").string(), Op::AppendOrCreate, true, 5},
    };
    for (const Case& c : cases) {
        // The code travels as the child's exit status, which holds 0 to 255; the codes expected
        // here fit.
        auto result = RunInChild([&] { return openError(c.path, c.op); },
                                 {.asNobody = c.asNobody, .captureStderr = true});
        EXPECT_EQ(result.exitCode, c.code)
            << c.path << " op " << static_cast<int>(c.op) << (c.asNobody ? " as nobody" : "");
    }
    // A refused Rewrite must fail before it truncates, so the old content has to survive all the
    // attempts.
    EXPECT_EQ(ReadBytes(readOnly), "kept\r\n");
    EXPECT_FALSE(fs::exists(closed / "new.log"));
}

// Drive C's root always exists on Windows. A machine folder in which drive_c/ cannot be made is
// a root folder that holds nothing and in which nothing may be created.
TEST_F(InOutErrorTest, DriveCThatCannotBeMadeIsAnEmptyRootClosedToNewFiles) {
    const fs::path locked = machine.Path() / "locked";
    fs::create_directory(locked);
    // Nobody needs to get through the machine folder, so that the refusal comes from the locked
    // folder inside it.
    fs::permissions(machine.Path(), fs::perms(0755));
    fs::permissions(locked, fs::perms(0555));
    // Making a file in the root is denied with 5, while opening one that must already exist gives
    // 2, because the root counts as present but empty.
    const std::pair<Op, int> onRoot[] = {
        {Op::Rewrite, 5}, {Op::AppendOrCreate, 5}, {Op::Reset, 2}, {Op::Append, 2}};
    for (auto [op, code] : onRoot) {
        // The variable is set inside the child, so the parent's machine folder stays as it was. op
        // gets a capture of its own because a structured binding cannot be captured everywhere.
        auto result = RunInChild(
            [&, op = op] {
                ::setenv("VAREKONV_MACHINE", locked.c_str(), 1);
                return openError("C:\\PROGRAM.LOG", op);
            },
            {.asNobody = true, .captureStderr = true});
        EXPECT_EQ(result.exitCode, code) << static_cast<int>(op);
    }
    auto deeper = RunInChild(
        [&] {
            ::setenv("VAREKONV_MACHINE", locked.c_str(), 1);
            return openError("C:\\ff\\x.txt", Op::Rewrite);
        },
        {.asNobody = true, .captureStderr = true});
    // Here the folder ff is missing on the way, so the answer is 3, as for any missing folder, and
    // not the 5 that the root itself gives.
    EXPECT_EQ(deeper.exitCode, 3);
    EXPECT_FALSE(fs::exists(locked / "drive_c"));
}

// A file made by Rewrite is written whatever the process's umask leaves of its modes.
TEST_F(InOutErrorTest, AFileJustMadeIsWrittenUnderAnyUmask) {
    // A umask of 0222 strips every write bit: a file asked for with 0666 ends up as 0444. The
    // writes must go through the descriptor from the creating open, since the mode would refuse a
    // later open for writing.
    auto result = RunInChild(
        [&] {
            ::umask(0222);
            TextFile f;
            f.Assign(at("new.log"));
            try {
                f.Rewrite();
                f.WriteLn("x");
                f.Close();
            } catch (const EInOutError& e) {
                return e.ErrorCode();
            }
            return 0;
        },
        {.captureStderr = true});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadBytes(at("new.log")), "x\r\n");
}

// The descriptor limit holds for the whole process, so it is lowered in a child.
TEST_F(InOutErrorTest, TooManyOpenFilesIsCode4) {
    auto result = RunInChild(
        [&] {
            // The sanitizers' type check needs descriptors the first time it meets a class; meet
            // the exception's class while there are some.
            try {
                RaiseInOutError(4);
            } catch (const EInOutError&) {
            }
            // The lowest free descriptor becomes the limit, so the next open has none left.
            int lowestFree = ::dup(0);
            ::close(lowestFree);
            rlimit saved{};
            ::getrlimit(RLIMIT_NOFILE, &saved);
            // Only the soft limit is lowered. The hard limit stays, so the handler can raise the
            // soft one again without special rights.
            rlimit limit = saved;
            // The limit is one more than the highest descriptor allowed: if dup gave 7, a limit of
            // 7 permits 0 to 6, and all of those are taken.
            limit.rlim_cur = static_cast<rlim_t>(lowestFree);
            ::setrlimit(RLIMIT_NOFILE, &limit);
            TextFile f;
            f.Assign(at("file.txt"));
            try {
                f.Reset();
            } catch (const EInOutError& e) {
                ::setrlimit(RLIMIT_NOFILE, &saved);
                return e.ErrorCode();
            }
            // Reached when Reset succeeds in spite of the limit; 0 then fails the comparison with
            // 4.
            return 0;
        },
        {.captureStderr = true});
    EXPECT_EQ(result.exitCode, 4) << result.standardError;
}

TEST_F(InOutErrorTest, DiskFullRaisesOnCloseAndStillReleasesTheFile) {
    // Counted before the open, so that a descriptor left behind by the failing Close shows as a
    // difference.
    int before = openFileCount();
    TextFile f;
    f.Assign("/dev/full");
    f.Rewrite();
    // Every write to /dev/full fails with ENOSPC, yet this short line raises nothing: it waits in
    // a buffer until Close flushes it. The call stands outside the try, so an early error would
    // fail the test.
    f.WriteLn("will not fit");
    try {
        f.Close();
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 101);
        EXPECT_EQ(e.Message(), "Disk full");
    }
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(openFileCount(), before);
    // Nothing stays open, so the same file opens again.
    f.Rewrite();
    // Nothing was written this time, so there is nothing to flush and Close must not raise.
    f.Close();
}

TEST_F(InOutErrorTest, DiskFullDuringLongWritesRaisesFromWriteLn) {
    TextFile f;
    f.Assign("/dev/full");
    f.Rewrite();
    std::string line(200, 'x');
    int code = 0;
    try {
        // With its line end each line takes 202 bytes, so the loop offers about 202,000. That is
        // far more than is held back, so a flush must happen, and fail, inside WriteLn.
        for (int i = 0; i < 1000; ++i)
            f.WriteLn(line);
    } catch (const EInOutError& e) {
        code = e.ErrorCode();
    }
    EXPECT_EQ(code, 101);
    // The error has already been reported; this Close is outside the try and must not raise again.
    f.Close();
}

TEST_F(InOutErrorTest, OneWriterAtATimeWhileReadersShare) {
    TextFile writer;
    writer.Assign(at("file.txt"));
    writer.Append();
    // While writer is open, each way of opening for writing gives 32, the code EWOULDBLOCK maps
    // to, even within the same process. Reading is still allowed.
    EXPECT_EQ(openError(at("file.txt"), Op::Append), 32);
    EXPECT_EQ(openError(at("file.txt"), Op::Rewrite), 32);
    EXPECT_EQ(openError(at("file.txt"), Op::AppendOrCreate), 32);
    EXPECT_EQ(openError(at("file.txt"), Op::Reset), 0);
    writer.WriteLn("y");
    writer.Close();
    // The refused writer emptied nothing.
    EXPECT_EQ(ReadBytes(at("file.txt")), "x\r\ny\r\n");
    // Closing the writer gives up its claim, so the next one gets in.
    EXPECT_EQ(openError(at("file.txt"), Op::Append), 0);
}

TEST_F(InOutErrorTest, DevicesTakeNoPartInTheOneWriterRule) {
    // Every process shares /dev/null; a writer elsewhere must not make it a sharing violation.
    TextFile first;
    first.Assign("/dev/null");
    first.Rewrite();
    TextFile second;
    second.Assign("/dev/null");
    // first is still open for writing here; on an ordinary file this call would raise 32.
    EXPECT_NO_THROW(second.Rewrite());
    second.WriteLn("x");
    second.Close();
    first.Close();
}

TEST_F(InOutErrorTest, MisuseOfTheFileGivesRuntimeCodes) {
    WriteBytes(at("file.txt"), "x\r\n");
    ShortString<255> line;
    // Each name starts with the code it expects, and atoi below stops at the space after it, so a
    // new case must keep that form.
    const std::pair<const char*, std::function<void(TextFile&)>> cases[] = {
        {"102 never assigned", [](TextFile& f) { f.Reset(); }},
        {"103 Eof on a closed file",
         [&](TextFile& f) {
             f.Assign(at("file.txt"));
             f.Eof();
         }},
        {"103 close twice",
         [&](TextFile& f) {
             f.Assign(at("file.txt"));
             f.Reset();
             f.Close();
             f.Close();
         }},
        {"104 read a file open for writing",
         [&](TextFile& f) {
             f.Assign(at("w.txt"));
             f.Rewrite();
             f.ReadLn(line);
         }},
        {"105 write a file open for reading",
         [&](TextFile& f) {
             f.Assign(at("file.txt"));
             f.Reset();
             f.WriteLn("x");
         }},
    };
    for (const auto& [name, misuse] : cases) {
        // A new object for each case: the first one needs a file that was never assigned, and no
        // state may carry over.
        TextFile f;
        int code = 0;
        try {
            misuse(f);
        } catch (const EInOutError& e) {
            code = e.ErrorCode();
        }
        // If nothing was raised, code is still 0 and matches none of the names.
        EXPECT_EQ(code, std::atoi(name)) << name;
    }
}

} // namespace
