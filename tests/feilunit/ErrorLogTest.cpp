/*
 * Checks the error log through the file it leaves on a temporary machine's drive C: the exact
 * bytes of a line, where the file is found or made, and how failures are reported. Most tests pass
 * a fixed time to WriteErrorLog and compare the whole log with a text built from the matching
 * stamp. Tests that need another user or several writers at once run the call in child processes,
 * which report back through their exit codes.
 */
#include "ChildProcess.h"
#include "MsgFormFixture.h"

#include "common/FeilUnit.h"
#include "runtime/Exceptions.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// This moment and kStamp must be changed together, since the expected lines are built from the
// stamp.
const QDateTime kAfternoon(QDate(2024, 3, 5), QTime(13, 45, 10));
const std::string kStamp = "05.03.2024 13:45:10";

// 0 when WriteErrorLog raised "File access denied" with code 5.
int expectAccessDenied() {
    try {
        WriteErrorLog("denied", kAfternoon);
    } catch (const EInOutError& e) {
        // The exit code tells the failures apart: 2 is an EInOutError with another code or
        // message, 1 below means that nothing was raised.
        return e.ErrorCode() == 5 && e.Message() == "File access denied" ? 0 : 2;
    }
    return 1;
}

int openDescriptors() {
    int count = 0;
    // The iterator holds a descriptor of its own while it runs, so the count is one too high each
    // time; only the difference between two calls means anything.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

class ErrorLogTest : public FeilUnitTest {};

TEST_F(ErrorLogTest, CreatesTheFileWithOneCrLfLine) {
    WriteErrorLog("ERROR: a b c", kAfternoon);
    EXPECT_EQ(machine.ReadLog(), kStamp + "  ERROR: a b c\r\n");
}

TEST_F(ErrorLogTest, AppendsAndKeepsEarlierLines) {
    machine.WriteLog("old line\r\nsecond\r\n");
    WriteErrorLog("new", kAfternoon);
    WriteErrorLog("newer", kAfternoon);
    EXPECT_EQ(machine.ReadLog(),
              "old line\r\nsecond\r\n" + kStamp + "  new\r\n" + kStamp + "  newer\r\n");
}

TEST_F(ErrorLogTest, FindsAnExistingLogOfAnotherCase) {
    std::ofstream(machine.DriveC() / "program.log", std::ios::binary) << "x\r\n";
    WriteErrorLog("m", kAfternoon);
    // On a case-sensitive file system this shows that no second log was made beside the first.
    EXPECT_FALSE(fs::exists(machine.LogFile()));
    std::ifstream in(machine.DriveC() / "program.log", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "x\r\n" + kStamp + "  m\r\n");
}

TEST_F(ErrorLogTest, MakesDriveCWhenTheMachineFolderIsNew) {
    // fs::remove takes only an empty folder, so this must come before anything is logged.
    fs::remove(machine.DriveC());
    WriteErrorLog("m", kAfternoon);
    EXPECT_EQ(machine.ReadLog(), kStamp + "  m\r\n");
}

// Program instances that log at the same moment into a log not there yet: one writer at a time
// gets the file, the others are refused and try again, and no line is lost to the creating.
TEST_F(ErrorLogTest, ProcessesLoggingAtOnceLoseNoLine) {
    constexpr int processes = 8;
    for (int round = 0; round < 25; ++round) {
        // Each round starts without a log, so that the processes compete to create it and not just
        // to append.
        fs::remove(machine.LogFile());
        const auto logOnce = [](int) {
            for (;;) {
                try {
                    WriteErrorLog("line", kAfternoon);
                    return 0;
                } catch (const EInOutError& e) {
                    // Code 32 is the refusal that is tried again, without limit; any other code
                    // ends the child with 1.
                    if (e.ErrorCode() != 32)
                        return 1;
                }
            }
        };
        for (const ChildResult& child : RunAtOnce(processes, logOnce))
            EXPECT_EQ(child.exitCode, 0) << child.told;
        const std::string log = machine.ReadLog();
        // Each line ends in one line feed, so eight processes must leave eight of them.
        ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), processes) << "round " << round;
    }
}

TEST_F(ErrorLogTest, LineIsCutOnceTo255) {
    struct Case {
        std::string msg;
        std::string line;
    };
    // The stamp takes 19 characters and the two spaces bring it to 21, which leaves 234 for the
    // message. In the last case those are all y, so END is lost whole. CR LF is added after the
    // cut and does not count towards the 255.
    const std::string longMsg(255, 'x');
    const Case cases[] = {
        {"", kStamp + "  "},
        {longMsg, (kStamp + "  " + longMsg).substr(0, 255)},
        {std::string(234, 'y') + "END", kStamp + "  " + std::string(234, 'y')},
    };
    for (const Case& c : cases) {
        fs::remove(machine.LogFile());
        WriteErrorLog(c.msg, kAfternoon);
        EXPECT_EQ(machine.ReadLog(), c.line + "\r\n") << c.msg.size();
    }
}

TEST_F(ErrorLogTest, MidnightDropsTheTime) {
    WriteErrorLog("m", QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // Half a second past midnight still counts as midnight, because the stamp shows whole seconds
    // only.
    WriteErrorLog("m", QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0, 500)));
    WriteErrorLog("m", QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)));
    EXPECT_EQ(machine.ReadLog(), "05.03.2024  m\r\n05.03.2024  m\r\n05.03.2024 00:00:01  m\r\n");
}

TEST_F(ErrorLogTest, CurrentClockStampsTheLine) {
    QDateTime before = QDateTime::currentDateTime();
    WriteErrorLog("now");
    std::string log = machine.ReadLog();
    // The ending checked next is 7 characters long; with a shorter log the subtraction would wrap
    // round.
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log.substr(log.size() - 7), "  now\r\n");
    QDateTime stamp = QDateTime::fromString(QString::fromStdString(log.substr(0, log.size() - 7)),
                                            "dd.MM.yyyy HH:mm:ss");
    ASSERT_TRUE(stamp.isValid()) << log;
    EXPECT_LE(std::abs(stamp.secsTo(before)), 2);
}

TEST_F(ErrorLogTest, OffTouchesNothing) {
    fs::remove(machine.DriveC());
    // The switch outlives the test, so it is set back before the check. With drive C's folder
    // removed first, an empty machine folder shows that not even the folder was made.
    LogErrors = false;
    WriteErrorLog("m", kAfternoon);
    LogErrors = true;
    EXPECT_TRUE(fs::is_empty(machine.Path()));
}

TEST_F(ErrorLogTest, ReadOnlyFileIsAccessDeniedAndUnchanged) {
    machine.WriteLog("kept\r\n");
    // Lets the child running as nobody pass through the machine folder on its way to the log.
    fs::permissions(machine.Path(), fs::perms(0755));
    fs::permissions(machine.LogFile(), fs::perms(0444));
    // Read-only binds every user, root too.
    for (bool asNobody : {false, true})
        EXPECT_EQ(RunInChild(expectAccessDenied, {.asNobody = asNobody}).exitCode, 0) << asNobody;
    EXPECT_EQ(machine.ReadLog(), "kept\r\n");
}

TEST_F(ErrorLogTest, UnwritableFolderIsAccessDeniedAndNothingMade) {
    fs::permissions(machine.Path(), fs::perms(0755));
    fs::permissions(machine.DriveC(), fs::perms(0555));
    // Root is not held back by folder permissions, so this refusal can only be shown as another
    // user.
    EXPECT_EQ(RunInChild(expectAccessDenied, {.asNobody = true}).exitCode, 0);
    EXPECT_FALSE(fs::exists(machine.LogFile()));

    // A machine folder in which drive C's folder cannot even be made.
    fs::remove(machine.DriveC());
    // Closed only after the removal, which needs write permission on this parent folder and not on
    // drive C's own.
    fs::permissions(machine.Path(), fs::perms(0555));
    EXPECT_EQ(RunInChild(expectAccessDenied, {.asNobody = true}).exitCode, 0);
    EXPECT_FALSE(fs::exists(machine.DriveC()));
}

TEST_F(ErrorLogTest, AFolderOfThatNameIsNoFile) {
    fs::create_directory(machine.LogFile());
    try {
        WriteErrorLog("m", kAfternoon);
        FAIL() << "no failure";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 5);
    }
    EXPECT_TRUE(fs::is_directory(machine.LogFile()));
}

// A write that fails only when the file is closed still releases the file.
TEST_F(ErrorLogTest, FailedWriteLeavesNothingOpen) {
    // Opening /dev/full succeeds, but writing to it fails for lack of space, and with buffered
    // output that may show only at the flush on closing.
    fs::create_symlink("/dev/full", machine.LogFile());
    int before = openDescriptors();
    // The second pass shows that a failed call does not keep the next one from reaching the same
    // error.
    for (int i = 0; i < 2; ++i) {
        try {
            WriteErrorLog("m", kAfternoon);
            FAIL() << "no failure";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), "Disk full");
        }
    }
    EXPECT_EQ(openDescriptors(), before);
}
