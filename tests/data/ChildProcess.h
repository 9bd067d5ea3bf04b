#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

// A forked child that runs one piece of work and talks to the test by lines over two pipes.
// The child ends with _exit, so nothing of the parent's (its server connections above all) is
// torn down twice.
class ChildProcess {
public:
    using Work = std::function<void(ChildProcess& self)>;
    explicit ChildProcess(Work work);
    ~ChildProcess(); // kills the child if it still runs

    // From the child: send a line to the parent, or wait for one from it.
    void Tell(const std::string& line);
    std::string Hear();

    // From the parent: the next line of the child ("" when it ended), within seconds.
    std::string Read(int seconds = 30);
    void Say(const std::string& line);
    void Kill(int signal);
    // The exit status as waitpid gives it.
    int Wait();

private:
    static std::string ReadLine(int fd, std::string& pending, int seconds);
    pid_t pid_ = -1;
    int toParent_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
    std::string pending_;
    bool waited_ = false;
};
