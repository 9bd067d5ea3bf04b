#pragma once

#include <QProcessEnvironment>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QProcess;

// A program of this build (the program itself, or a helper of the tests) in a process of its own.
class Program {
public:
    Program(const std::string& path, const std::vector<std::string>& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~Program(); // ends its input and waits for it; kills it if it does not end then
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next line of its standard output, without the line end; "" when it ended first or
    // none came within the time.
    std::string ReadLine(std::chrono::milliseconds wait = std::chrono::seconds(30));
    // Whether it ended within the time.
    bool WaitForEnd(std::chrono::milliseconds wait);
    void Kill();
    // -1 when it did not exit (a signal ended it) or still runs.
    int ExitCode() const;
    // What it wrote and was not yet read.
    std::string ReadOutput();
    std::string ReadErrors();

private:
    std::unique_ptr<QProcess> process_;
};

struct ProgramRun {
    bool exited = false; // false: still running when the time was up, then killed
    int exitCode = -1;   // -1 when it did not exit
    std::string out;
    std::string err;
};

// Runs the program and waits up to `wait` for it to end.
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const QProcessEnvironment& environment,
                      std::chrono::milliseconds wait = std::chrono::seconds(30));
