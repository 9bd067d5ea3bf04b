/*
 * Runs work in a forked child that exchanges lines with its parent over two pipes, with a third
 * for standard error on request. The child speaks with Tell and listens with Hear, while the
 * parent uses Read and Say. Finish closes the child's input, gathers the remaining output and
 * waits for the end; a child not waited for by then is killed in the destructor. The free
 * functions build on this for a single run, a check that returns text, and several children
 * released together.
 */
#include "ChildProcess.h"

#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// Exit codes the child sets by itself; work that returns the same numbers cannot be told apart by
// the code alone.
constexpr int CouldNotBecomeNobody = 250;
constexpr int WorkRaised = 252;

// The -1 makes a second call harmless; otherwise it could close an unrelated file that had been
// given the same number.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The user is changed last, because nobody has no right to change groups. The chain stops at the
// first failure.
bool becomeNobody() {
    constexpr gid_t nobodyGroup = 65534;
    constexpr uid_t nobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobodyGroup) == 0 && ::setuid(nobody) == 0;
}

// Goes on after a partial write or an interruption; on another error the rest of the text is
// dropped without notice.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

ChildProcess::ChildProcess(const Work& work, ChildOptions options) {
    if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0 ||
        (options.captureStderr && ::pipe(errors_) != 0))
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The child lets go of the parent's ends. Holding toChild_[1] itself, it would never see
        // its input end.
        closeFd(toParent_[0]);
        closeFd(toChild_[1]);
        if (options.captureStderr) {
            ::dup2(errors_[1], STDERR_FILENO);
            closeFd(errors_[0]);
            closeFd(errors_[1]);
        }
        if (options.asNobody && ::geteuid() == 0 && !becomeNobody()) {
            Tell("error: could not become nobody");
            ::_exit(CouldNotBecomeNobody);
        }
        // Stays at this value when the work throws, and the message goes to the parent as a line.
        // The block ends in _exit, so the child does not return into the test that forked it.
        int code = WorkRaised;
        try {
            code = work(*this);
        } catch (const std::exception& error) {
            Tell(std::string("error: ") + error.what());
        } catch (...) {
            Tell("error: an exception of an unknown type");
        }
        ::_exit(code);
    }
    // The parent must drop its copies of the write ends, or Finish would wait for an end of file
    // that cannot come.
    closeFd(toParent_[1]);
    closeFd(toChild_[0]);
    closeFd(errors_[1]);
}

ChildProcess::~ChildProcess() {
    // SIGKILL cannot be caught, so the Wait that follows does not hang on a child still busy, and
    // no zombie remains.
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    for (int* fd : {&toParent_[0], &toChild_[1], &errors_[0]})
        closeFd(*fd);
}

void ChildProcess::Tell(const std::string& line) {
    writeAll(toParent_[1], line + "\n");
}

std::string ChildProcess::Hear() {
    // After the fork each process has its own pending_, so one member serves Hear in the child and
    // Read in the parent.
    return ReadLine(toChild_[0], pending_, 60);
}

std::string ChildProcess::Read(int seconds) {
    return ReadLine(toParent_[0], pending_, seconds);
}

void ChildProcess::Say(const std::string& line) {
    writeAll(toChild_[1], line + "\n");
}

void ChildProcess::Kill(int signal) {
    ::kill(pid_, signal);
}

int ChildProcess::Wait() {
    // A reaped pid may be given to another process, so waitpid is left alone after the first time
    // and later calls get the stored raw status.
    if (!waited_) {
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
    }
    return status_;
}

ChildResult ChildProcess::Finish() {
    // A child waiting in Hear now meets the end of its input and gets "" instead of sitting out
    // the timeout.
    closeFd(toChild_[1]);
    ChildResult result;
    // Bytes that Read took in beyond its last line come before what is still in the pipe.
    result.told = std::move(pending_);
    pending_.clear();
    // Both pipes at once: a child that fills one while the other is read would never end.
    pollfd open[2] = {{toParent_[0], POLLIN, 0}, {errors_[0], POLLIN, 0}};
    std::string* into[2] = {&result.told, &result.standardError};
    while (open[0].fd >= 0 || open[1].fd >= 0) {
        if (::poll(open, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a closed pipe may report only a hang-up, and the
            // read then returns 0 and retires it.
            if (open[i].fd < 0 || open[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(open[i].fd, chunk, sizeof chunk);
            if (n > 0)
                into[i]->append(chunk, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                open[i].fd = -1; // negative: poll passes over it
        }
    }
    const int status = Wait();
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// With "ab\ncd" pending it returns "ab" and leaves "cd" for the next call. A timeout, the end of
// the pipe and an error all give "", just as an empty line does; an unfinished line stays in
// pending.
std::string ChildProcess::ReadLine(int fd, std::string& pending, int seconds) {
    for (;;) {
        const auto end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        pollfd wait{fd, POLLIN, 0};
        // The time starts anew with each poll, so a line arriving in pieces can take longer than
        // seconds in all.
        if (::poll(&wait, 1, seconds * 1000) <= 0)
            return "";
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return "";
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

ChildResult RunInChild(const std::function<int()>& work, ChildOptions options) {
    return ChildProcess([&work](ChildProcess&) { return work(); }, options).Finish();
}

std::string CheckInChild(const std::function<std::string()>& check, ChildOptions options) {
    const ChildResult result = ChildProcess(
                                   [&check](ChildProcess& self) {
                                       self.Tell(check());
                                       return 0;
                                   },
                                   options)
                                   .Finish();
    // Tell ended the text with a newline, which is taken off again. A check that throws "x" yields
    // "error: x (child ended abnormally)", since its exit code is 252.
    std::string said = result.told;
    if (!said.empty() && said.back() == '\n')
        said.pop_back();
    if (result.exitCode != 0)
        said += " (child ended abnormally)";
    return said;
}

std::vector<ChildResult> RunAtOnce(int count, const std::function<int(int)>& work,
                                   ChildOptions options) {
    // Nothing is ever written to the gate. Each child closes its copy of the write end and blocks
    // in read, so the parent's close, made once all are forked, releases them together.
    int gate[2];
    if (::pipe(gate) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < count; ++i)
        children.push_back(std::make_unique<ChildProcess>(
            [&, i](ChildProcess&) {
                ::close(gate[1]);
                char c;
                while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
                } // returns when the gate closes
                ::close(gate[0]);
                return work(i);
            },
            options));
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<ChildResult> results;
    // Results follow the children's index, not the order in which they end.
    for (auto& child : children)
        results.push_back(child->Finish());
    return results;
}
