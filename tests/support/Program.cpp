/*
 * Runs another executable in a process of its own and talks with it through QProcess. The
 * constructor returns only once the process has started. The waiting calls also take in its
 * output, so no event loop is needed. RunProgram puts the steps in order: start, wait, kill if
 * late, then collect exit code and output.
 */
#include "Program.h"

#include <QProcess>

#include <stdexcept>

Program::Program(const std::string& path, const std::vector<std::string>& arguments,
                 const QProcessEnvironment& environment)
    : process_(std::make_unique<QProcess>()) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    process_->setProcessEnvironment(environment);
    process_->start(QString::fromStdString(path), list);
    if (!process_->waitForStarted(30000))
        throw std::runtime_error("cannot start " + path + ": " +
                                 process_->errorString().toStdString());
}

Program::~Program() {
    if (process_->state() == QProcess::NotRunning)
        return;
    process_->closeWriteChannel();
    if (!process_->waitForFinished(30000)) {
        process_->kill();
        process_->waitForFinished();
    }
}

std::string Program::ReadLine(std::chrono::milliseconds wait) {
    // The deadline is fixed once, since a line may come in pieces: of 1000 ms, a first piece after
    // 400 ms leaves about 600 ms for the rest.
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!process_->canReadLine()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !process_->waitForReadyRead(static_cast<int>(left.count())))
            break;
    }
    // Asked again, because the loop also ends when a wait fails; an unfinished line stays buffered
    // for ReadOutput.
    if (!process_->canReadLine())
        return "";
    QByteArray line = process_->readLine();
    line.chop(1);
    return line.toStdString();
}

bool Program::WaitForEnd(std::chrono::milliseconds wait) {
    // waitForFinished returns false for a process that has already finished, so the state is asked
    // first.
    return process_->state() == QProcess::NotRunning ||
           process_->waitForFinished(static_cast<int>(wait.count()));
}

void Program::Kill() {
    process_->kill();
    process_->waitForFinished();
}

int Program::ExitCode() const {
    if (process_->state() != QProcess::NotRunning || process_->exitStatus() != QProcess::NormalExit)
        return -1;
    return process_->exitCode();
}

std::string Program::ReadOutput() {
    return process_->readAllStandardOutput().toStdString();
}

std::string Program::ReadErrors() {
    return process_->readAllStandardError().toStdString();
}

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const QProcessEnvironment& environment, std::chrono::milliseconds wait) {
    Program program(path, arguments, environment);
    ProgramRun run;
    run.exited = program.WaitForEnd(wait);
    // Ended before its output is taken, so out and err hold what it wrote until then.
    if (!run.exited)
        program.Kill();
    run.exitCode = program.ExitCode();
    run.out = program.ReadOutput();
    run.err = program.ReadErrors();
    return run;
}
