/*
 * Gives tests a throwaway folder, an environment variable that points at it, whole-file reading
 * and writing of bytes, and a forked child to run code in. MachineTest holds a TempFolder from
 * SetUp to TearDown and puts the variable back before the folder goes. RunInChild gathers the
 * child's standard error through a pipe and then its exit code through waitpid.
 */
#include "RuntimeTestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace rt_test {

TempFolder::TempFolder() {
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and the path is known only
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "vk-runtime-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overloads report failures without throwing, which a destructor must not do.
    std::error_code ec;
    // Tests take permissions away; give them back so everything can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void MachineTest::SetUp() {
    machine_ = std::make_unique<TempFolder>();
    if (const char* old = std::getenv("VAREKONV_MACHINE")) {
        // Copied before setenv, which may invalidate the pointer from getenv. The flag tells a
        // variable that was empty from one that was not set.
        saved_ = old;
        hadSaved_ = true;
    }
    ::setenv("VAREKONV_MACHINE", machine_->path().c_str(), 1);
}

void MachineTest::TearDown() {
    if (hadSaved_)
        ::setenv("VAREKONV_MACHINE", saved_.c_str(), 1);
    else
        ::unsetenv("VAREKONV_MACHINE");
    machine_.reset();
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

ChildResult RunInChild(const std::function<int()>& body, bool asNobody) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        if (asNobody && ::geteuid() == 0) {
            // Groups are changed before the user, since after setuid the process no longer has the
            // right to do so.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(250);
        }
        int code = 251;
        try {
            code = body();
        } catch (...) {
            code = 252;
        }
        ::_exit(code);
    }
    ::close(pipeFds[1]);
    ChildResult result;
    char chunk[4096];
    ssize_t n;
    // Reading to the end comes before waitpid: a child blocked on a full pipe would never exit.
    while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.standardError.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps the exitCode of -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace rt_test
