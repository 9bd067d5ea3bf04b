#include "MachineFolderFixture.h"

#include "common/FeilUnit.h"
#include "runtime/Exceptions.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

const QDateTime kAfternoon(QDate(2024, 3, 5), QTime(13, 45, 10));
const std::string kStamp = "05.03.2024 13:45:10";

// Runs body in a child process, with asNobody one that has dropped root's rights to nobody's
// (root ignores file modes); the child's exit code comes back.
int runInChild(const std::function<int()>& body, bool asNobody) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (asNobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        int code = 91;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

// 0 when WriteErrorLog raised "File access denied" with code 5.
int expectAccessDenied() {
    try {
        WriteErrorLog("denied", kAfternoon);
    } catch (const EInOutError& e) {
        return e.ErrorCode() == 5 && e.Message() == "File access denied" ? 0 : 2;
    }
    return 1;
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

class ErrorLogTest : public MachineFolderTest {};

TEST_F(ErrorLogTest, CreatesTheFileWithOneCrLfLine) {
    WriteErrorLog("ERROR: a b c", kAfternoon);
    EXPECT_EQ(readLog(), kStamp + "  ERROR: a b c\r\n");
}

TEST_F(ErrorLogTest, AppendsAndKeepsEarlierLines) {
    writeLog("old line\r\nsecond\r\n");
    WriteErrorLog("new", kAfternoon);
    WriteErrorLog("newer", kAfternoon);
    EXPECT_EQ(readLog(), "old line\r\nsecond\r\n" + kStamp + "  new\r\n" + kStamp + "  newer\r\n");
}

TEST_F(ErrorLogTest, FindsAnExistingLogOfAnotherCase) {
    std::ofstream(driveC() / "program.log", std::ios::binary) << "x\r\n";
    WriteErrorLog("m", kAfternoon);
    EXPECT_FALSE(fs::exists(logFile()));
    std::ifstream in(driveC() / "program.log", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "x\r\n" + kStamp + "  m\r\n");
}

TEST_F(ErrorLogTest, MakesDriveCWhenTheMachineFolderIsNew) {
    fs::remove(driveC());
    WriteErrorLog("m", kAfternoon);
    EXPECT_EQ(readLog(), kStamp + "  m\r\n");
}

// Program instances that log at the same moment into a log not there yet: one writer at a time
// gets the file, the others are refused and try again, and no line is lost to the creating.
TEST_F(ErrorLogTest, ProcessesLoggingAtOnceLoseNoLine) {
    constexpr int processes = 8;
    for (int round = 0; round < 25; ++round) {
        fs::remove(logFile());
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < processes; ++i) {
            pid_t pid = ::fork();
            if (pid == 0) {
                ::close(gate[1]);
                char c;
                (void)::read(gate[0], &c, 1); // returns when the gate closes
                for (;;) {
                    try {
                        WriteErrorLog("line", kAfternoon);
                        ::_exit(0);
                    } catch (const EInOutError& e) {
                        if (e.ErrorCode() != 32)
                            ::_exit(1);
                    }
                }
            }
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string log = readLog();
        ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), processes) << "round " << round;
    }
}

TEST_F(ErrorLogTest, LineIsCutOnceTo255) {
    struct Case {
        std::string msg;
        std::string line;
    };
    const std::string longMsg(255, 'x');
    const Case cases[] = {
        {"", kStamp + "  "},
        {longMsg, (kStamp + "  " + longMsg).substr(0, 255)},
        {std::string(234, 'y') + "END", kStamp + "  " + std::string(234, 'y')},
    };
    for (const Case& c : cases) {
        fs::remove(logFile());
        WriteErrorLog(c.msg, kAfternoon);
        EXPECT_EQ(readLog(), c.line + "\r\n") << c.msg.size();
    }
}

TEST_F(ErrorLogTest, MidnightDropsTheTime) {
    WriteErrorLog("m", QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    WriteErrorLog("m", QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0, 500)));
    WriteErrorLog("m", QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)));
    EXPECT_EQ(readLog(), "05.03.2024  m\r\n05.03.2024  m\r\n05.03.2024 00:00:01  m\r\n");
}

TEST_F(ErrorLogTest, CurrentClockStampsTheLine) {
    QDateTime before = QDateTime::currentDateTime();
    WriteErrorLog("now");
    std::string log = readLog();
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log.substr(log.size() - 7), "  now\r\n");
    QDateTime stamp = QDateTime::fromString(QString::fromStdString(log.substr(0, log.size() - 7)),
                                            "dd.MM.yyyy HH:mm:ss");
    ASSERT_TRUE(stamp.isValid()) << log;
    EXPECT_LE(std::abs(stamp.secsTo(before)), 2);
}

TEST_F(ErrorLogTest, OffTouchesNothing) {
    fs::remove(driveC());
    LogErrors = false;
    WriteErrorLog("m", kAfternoon);
    LogErrors = true;
    EXPECT_TRUE(fs::is_empty(machine()));
}

TEST_F(ErrorLogTest, ReadOnlyFileIsAccessDeniedAndUnchanged) {
    writeLog("kept\r\n");
    fs::permissions(machine(), fs::perms(0755));
    fs::permissions(logFile(), fs::perms(0444));
    // Read-only binds every user, root too.
    for (bool asNobody : {false, true})
        EXPECT_EQ(runInChild(expectAccessDenied, asNobody), 0) << asNobody;
    EXPECT_EQ(readLog(), "kept\r\n");
}

TEST_F(ErrorLogTest, UnwritableFolderIsAccessDeniedAndNothingMade) {
    fs::permissions(machine(), fs::perms(0755));
    fs::permissions(driveC(), fs::perms(0555));
    EXPECT_EQ(runInChild(expectAccessDenied, /*asNobody=*/true), 0);
    EXPECT_FALSE(fs::exists(logFile()));

    // A machine folder in which drive C's folder cannot even be made.
    fs::remove(driveC());
    fs::permissions(machine(), fs::perms(0555));
    EXPECT_EQ(runInChild(expectAccessDenied, /*asNobody=*/true), 0);
    EXPECT_FALSE(fs::exists(driveC()));
}

TEST_F(ErrorLogTest, AFolderOfThatNameIsNoFile) {
    fs::create_directory(logFile());
    try {
        WriteErrorLog("m", kAfternoon);
        FAIL() << "no failure";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 5);
    }
    EXPECT_TRUE(fs::is_directory(logFile()));
}

// A write that fails only when the file is closed still releases the file.
TEST_F(ErrorLogTest, FailedWriteLeavesNothingOpen) {
    fs::create_symlink("/dev/full", logFile());
    int before = openDescriptors();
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
