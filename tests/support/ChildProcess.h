#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// How a forked child runs.
struct ChildOptions {
    // The child first drops to the account nobody when this process is root, since file modes do
    // not bind root; any other account is bound by them already and stays itself.
    bool asNobody = false;
    // The child's standard error goes to the parent (ChildResult::standardError) instead of the
    // test's output.
    bool captureStderr = false;
};

struct ChildResult {
    int exitCode = -1; // -1 when the child did not exit (a signal ended it)
    std::string told;  // every line the child told, each with its '\n'
    std::string standardError;
};

// A forked child that runs one piece of work, whose result is its exit code, and talks with the
// test by lines over two pipes. What fails in the child is told as a line "error: ..." and ends
// it with code 250 (it could not become nobody) or 252 (an exception left the work). The child
// ends with _exit, so nothing of the parent's (its server connections, its machine folder) is
// torn down twice.
class ChildProcess {
public:
    using Work = std::function<int(ChildProcess& self)>;
    explicit ChildProcess(const Work& work, ChildOptions options = {});
    ~ChildProcess(); // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // From the child: send a line to the parent, or wait for one from it.
    void Tell(const std::string& line);
    std::string Hear();

    // From the parent: the next line of the child ("" when it ended), within seconds.
    std::string Read(int seconds = 30);
    void Say(const std::string& line);
    void Kill(int signal);
    // Waits for the end; the exit status as waitpid gives it.
    int Wait();
    // Ends the parent's side of the talk, takes what is left of the child's lines and standard
    // error, and waits for the end.
    ChildResult Finish();

private:
    static std::string ReadLine(int fd, std::string& pending, int seconds);
    pid_t pid_ = -1;
    int toParent_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
    int errors_[2] = {-1, -1};
    std::string pending_;
    bool waited_ = false;
    int status_ = 0;
};

// Runs work in a forked child to its end.
ChildResult RunInChild(const std::function<int()>& work, ChildOptions options = {});

// Runs check in a forked child; gives back what it returned (empty: all went well) or, besides,
// why the child failed.
std::string CheckInChild(const std::function<std::string()>& check, ChildOptions options = {});

// Runs work(i) for i = 0 .. count-1, each in a forked child of its own; all are held at one gate
// until the last has started, so that they run at once. The results come in the order of i.
std::vector<ChildResult> RunAtOnce(int count, const std::function<int(int)>& work,
                                   ChildOptions options = {});
