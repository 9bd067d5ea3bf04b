#pragma once

#include "ShortString.h"

#include <memory>
#include <string>
#include <string_view>

// The run-time library's text file: DOS text read line by line, or lines appended with CR LF.
// Paths go through MapDosPath. Every failure raises EInOutError with the Windows code.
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
    bool Eof();     // tested before each line
    // Reads one line: a line ends at LF or CR LF, a lone CR is dropped, at most 255 bytes are
    // kept and the rest of the line is skipped. Ctrl-Z where a line would begin ends the input.
    void ReadLn(ShortString<255>& line);
    void WriteLn(std::string_view text);
    void Close();
    bool IsOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The Windows error code for a POSIX errno, and the message the run-time library gives it.
int WindowsErrorFromErrno(int err);
std::string InOutErrorMessage(int code);
[[noreturn]] void RaiseInOutError(int code);
