#include "ChildProcess.h"

#include "runtime/Exceptions.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::ChildProcess(Work work) {
    if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::close(toParent_[0]);
        ::close(toChild_[1]);
        int status = 0;
        try {
            work(*this);
        } catch (const Exception& error) {
            Tell("error: " + error.Message());
            status = 1;
        } catch (const std::exception& error) {
            Tell(std::string("error: ") + error.what());
            status = 1;
        }
        ::_exit(status);
    }
    ::close(toParent_[1]);
    ::close(toChild_[0]);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    ::close(toParent_[0]);
    ::close(toChild_[1]);
}

void ChildProcess::Tell(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(toParent_[1], text.data(), text.size());
}

std::string ChildProcess::Hear() {
    return ReadLine(toChild_[0], pending_, 60);
}

std::string ChildProcess::Read(int seconds) {
    return ReadLine(toParent_[0], pending_, seconds);
}

void ChildProcess::Say(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(toChild_[1], text.data(), text.size());
}

void ChildProcess::Kill(int signal) {
    ::kill(pid_, signal);
}

int ChildProcess::Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    return status;
}

std::string ChildProcess::ReadLine(int fd, std::string& pending, int seconds) {
    for (;;) {
        const auto end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, seconds * 1000) <= 0)
            return "";
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return "";
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}
