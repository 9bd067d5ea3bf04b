/*
 * Points VAREKONV_MACHINE at a fresh temporary folder before a test and deletes that folder after
 * it; in between, the test writes and reads the store file there as raw bytes. InChild stands
 * apart from the fixture: it forks, runs a function in the child and carries its string back
 * through a pipe.
 */
#include "TestMachine.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

void TestMachine::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "vk-registry-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real name only after
    // this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The unprivileged child of some tests must reach the folder.
    fs::permissions(folder_, fs::perms(0755));
    ::setenv("VAREKONV_MACHINE", folder_.c_str(), 1);
}

void TestMachine::TearDown() {
    std::error_code ec;
    fs::permissions(folder_, fs::perms(0755), ec);
    fs::remove_all(folder_, ec);
}

void TestMachine::WriteStore(const std::string& text) const {
    std::ofstream out(StorePath(), std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good());
}

std::string TestMachine::ReadStore() const {
    std::ifstream in(StorePath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string InChild(const std::function<std::string()>& body, bool asNobody) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        // The order matters: once setuid has given up root, the groups can no longer be changed.
        if (asNobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            result = "could not become nobody";
        else
            result = body();
        if (::write(fds[1], result.data(), result.size()) < 0)
            ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[4096];
    ssize_t n;
    // Reading to the end comes before waitpid, since a child whose text overfills the pipe blocks
    // in write until it is drained.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        result.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result += " (child ended abnormally)";
    return result;
}
