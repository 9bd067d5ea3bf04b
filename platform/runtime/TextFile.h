#pragma once

#include "ShortString.h"

#include <memory>
#include <string>
#include <string_view>

// The run-time library's text file: DOS text read line by line, or lines appended with CR LF.
// Paths go through MapDosPath. Every failure raises EInOutError with the Windows code:
// an empty path is 2 "File not found", a path over 259 characters 3 "Invalid filename"; using
// a file that is not open is 103, reading one open for writing 104, writing one open for
// reading 105, opening one never assigned 102. A regular file with no write bit is read-only:
// opening it for writing is 5 for every user, root included. Only one writer may hold a file at
// a time; a second one gets 32, the sharing violation. Opening a file that is still open closes
// it first.
class TextFile {
public:
    TextFile();
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void Assign(std::string_view path);
    void Reset();   // open for reading
    void Rewrite(); // create empty for writing
    void Append();  // open for writing at the end (the file must exist)
    // Open for writing at the end, made when missing, in one step: never empties a file that
    // another process made meanwhile.
    void AppendOrCreate();
    // Tested before each line; also true at a Ctrl-Z where a line would begin.
    bool Eof();
    // Reads one line: a line ends at LF or CR LF, a lone CR is dropped, at most 255 bytes are
    // kept and the rest of the line is skipped. Ctrl-Z where a line would begin ends the input;
    // inside a line it is an ordinary byte. At the end of the input the line is empty.
    void ReadLn(ShortString<255>& line);
    // Buffered; the bytes reach the file at the latest when it is closed.
    void WriteLn(std::string_view text);
    // Writes what is buffered and releases the file, also when that fails, then raises.
    void Close();
    bool IsOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The Windows error code for a POSIX errno, and the message the run-time library gives it.
// An errno with no Windows counterpart keeps its own number (31, the general failure, where
// that number would read as one of the named codes).
int WindowsErrorFromErrno(int err);
std::string InOutErrorMessage(int code);
[[noreturn]] void RaiseInOutError(int code);
