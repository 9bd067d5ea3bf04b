#include "TextFile.h"

#include "Exceptions.h"
#include "MachineFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kMaxLine = 255;
// Windows refuses longer paths (MAX_PATH less the terminating zero).
constexpr std::size_t kMaxPath = 259;
constexpr char kCtrlZ = 0x1A;

// Run-time library codes that no system call gives.
constexpr int kFileNotAssigned = 102;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;
// ERROR_SHARING_VIOLATION: another writer holds the file.
constexpr int kSharingViolation = 32;
// ERROR_GEN_FAILURE, for system errors that have no closer Windows code.
constexpr int kGeneralFailure = 31;

// A missing file is code 2 only when the folder it should be in exists; a missing folder on
// the way is code 3, as Windows tells the two apart. Drive C's root always exists there: where
// the machine folder lets no drive_c/ be made, it is a root that holds nothing and in which
// nothing may be created.
int openErrorCode(int err, const std::filesystem::path& path, bool creating) {
    if (err != ENOENT)
        return WindowsErrorFromErrno(err);
    std::filesystem::path parent = path.parent_path();
    if (parent.empty())
        return 2;
    struct stat st {};
    if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return 2;
    if (parent == MachineFolder() / "drive_c")
        return creating ? 5 : 2;
    return 3;
}

// Opens path; with O_CREAT, `created` tells whether this call made the file.
int openFile(const std::filesystem::path& path, int flags, bool& created) {
    created = false;
    int fd = ::open(path.c_str(), (flags & ~O_CREAT) | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT || !(flags & O_CREAT))
        return fd;
    fd = ::open(path.c_str(), flags | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        created = true;
        return fd;
    }
    // Made by someone else in between, or a dangling link whose target O_EXCL will not make.
    if (errno == EEXIST)
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    return fd;
}

// Copies src to dst leaving out every CR (before an LF it belongs to the line end, elsewhere it
// is dropped), at most room bytes; returns the count copied.
std::size_t copyWithoutCr(char* dst, std::size_t room, const char* src, std::size_t size) {
    std::size_t copied = 0;
    while (size > 0 && copied < room) {
        const void* cr = std::memchr(src, '\r', size);
        std::size_t run = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - src) : size;
        std::size_t take = run < room - copied ? run : room - copied;
        std::memcpy(dst + copied, src, take);
        copied += take;
        if (!cr)
            break;
        src += run + 1;
        size -= run + 1;
    }
    return copied;
}

} // namespace

int WindowsErrorFromErrno(int err) {
    switch (err) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return 5;
    case EBADF:
        return 6; // ERROR_INVALID_HANDLE
    case ENOMEM:
        return 8; // ERROR_NOT_ENOUGH_MEMORY
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK:
        return kSharingViolation;
    case ENOSPC:
    case EDQUOT:
        return 101;
    case EEXIST:
        return 80; // ERROR_FILE_EXISTS
    case EINVAL:
        return 87; // ERROR_INVALID_PARAMETER
    case EPIPE:
        return 109; // ERROR_BROKEN_PIPE
    case EFBIG:
        return 223; // ERROR_FILE_TOO_LARGE
    case EIO:
        return kGeneralFailure;
    default:
        // The errno itself, unless it would read as one of the named codes.
        if (err == 100 || err == 101 || err == 106 || err <= 5)
            return kGeneralFailure;
        return err;
    }
}

std::string InOutErrorMessage(int code) {
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

void RaiseInOutError(int code) {
    throw EInOutError(code, InOutErrorMessage(code));
}

struct TextFile::Impl {
    enum class Mode { Closed, Input, Output };

    std::string name;
    bool assigned = false;
    int fd = -1;
    Mode mode = Mode::Closed;

    std::unique_ptr<char[]> buffer;
    std::size_t pos = 0;
    std::size_t end = 0;
    // The kernel said end of file, or a Ctrl-Z stood where a line would begin.
    bool finished = false;

    std::string pending;

    ~Impl() {
        if (fd >= 0) {
            try {
                flush();
            } catch (const EInOutError&) {
                // A destructor cannot report it; Close is where the caller hears of it.
            }
            ::close(fd);
        }
    }

    void requireInput() const {
        if (mode == Mode::Closed)
            RaiseInOutError(kFileNotOpen);
        if (mode != Mode::Input)
            RaiseInOutError(kNotOpenForInput);
    }

    void requireOutput() const {
        if (mode == Mode::Closed)
            RaiseInOutError(kFileNotOpen);
        if (mode != Mode::Output)
            RaiseInOutError(kNotOpenForOutput);
    }

    // False at the end of the file.
    bool fill() {
        if (finished)
            return false;
        ssize_t n;
        do {
            n = ::read(fd, buffer.get(), kBufferSize);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            RaiseInOutError(WindowsErrorFromErrno(errno));
        pos = 0;
        end = static_cast<std::size_t>(n);
        if (n == 0)
            finished = true;
        return n > 0;
    }

    bool atEnd() {
        if (pos == end && !fill())
            return true;
        if (buffer[pos] == kCtrlZ) {
            finished = true;
            pos = end;
            return true;
        }
        return false;
    }

    void flush() {
        std::size_t done = 0;
        while (done < pending.size()) {
            ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                int err = errno;
                pending.clear();
                RaiseInOutError(WindowsErrorFromErrno(err));
            }
            done += static_cast<std::size_t>(n);
        }
        pending.clear();
    }

    void open(int flags, Mode newMode, bool truncate = false) {
        if (!assigned)
            RaiseInOutError(kFileNotAssigned);
        if (mode != Mode::Closed)
            close();
        if (name.empty())
            RaiseInOutError(2);
        if (name.size() > kMaxPath || name.find('\0') != std::string::npos)
            RaiseInOutError(3);
        std::filesystem::path path = MapDosPath(name);
        bool created = false;
        int newFd = openFile(path, flags, created);
        if (newFd < 0)
            RaiseInOutError(openErrorCode(errno, path, (flags & O_CREAT) != 0));
        int code = 0;
        struct stat st {};
        if (::fstat(newFd, &st) != 0)
            code = WindowsErrorFromErrno(errno);
        else if (S_ISDIR(st.st_mode))
            code = 5;
        // No write bit is the read-only attribute, which binds root as well; a file made just
        // now is writable whatever the umask left of its modes.
        else if (newMode == Mode::Output && S_ISREG(st.st_mode) && !created &&
                 (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            code = 5;
        // One writer at a time; readers may share the file with it. A file system without
        // locks still lets the file be written. Devices (/dev/null, a terminal) are shared by
        // every process and take no part in this.
        else if (newMode == Mode::Output && S_ISREG(st.st_mode) &&
                 ::flock(newFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            code = kSharingViolation;
        // Emptied only once the lock is held, so a refused second writer destroys nothing.
        else if (truncate && S_ISREG(st.st_mode) && ::ftruncate(newFd, 0) != 0)
            code = WindowsErrorFromErrno(errno);
        if (code != 0) {
            ::close(newFd);
            RaiseInOutError(code);
        }
        fd = newFd;
        mode = newMode;
        pos = end = 0;
        finished = false;
        pending.clear();
        if (newMode == Mode::Input && !buffer)
            buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    }

    // The descriptor is released whatever happens; the first failure is raised afterwards.
    void close() {
        if (mode == Mode::Closed)
            RaiseInOutError(kFileNotOpen);
        int code = 0;
        if (mode == Mode::Output) {
            try {
                flush();
            } catch (const EInOutError& e) {
                code = e.ErrorCode();
            }
        }
        int oldFd = fd;
        fd = -1;
        mode = Mode::Closed;
        // Linux releases the descriptor even when close reports EINTR.
        if (::close(oldFd) != 0 && errno != EINTR && code == 0)
            code = WindowsErrorFromErrno(errno);
        if (code != 0)
            RaiseInOutError(code);
    }
};

TextFile::TextFile() : impl_(std::make_unique<Impl>()) {}

TextFile::~TextFile() = default;

void TextFile::Assign(std::string_view path) {
    if (impl_->mode != Impl::Mode::Closed) {
        try {
            impl_->close();
        } catch (const EInOutError&) {
            // The old file is released; its failure belongs to no caller now.
        }
    }
    impl_->name = std::string(path);
    impl_->assigned = true;
}

void TextFile::Reset() {
    impl_->open(O_RDONLY, Impl::Mode::Input);
}

void TextFile::Rewrite() {
    impl_->open(O_WRONLY | O_CREAT, Impl::Mode::Output, /*truncate=*/true);
}

void TextFile::Append() {
    impl_->open(O_WRONLY | O_APPEND, Impl::Mode::Output);
}

void TextFile::AppendOrCreate() {
    impl_->open(O_WRONLY | O_APPEND | O_CREAT, Impl::Mode::Output);
}

bool TextFile::Eof() {
    impl_->requireInput();
    return impl_->atEnd();
}

void TextFile::ReadLn(ShortString<255>& line) {
    Impl& f = *impl_;
    f.requireInput();
    char kept[kMaxLine];
    std::size_t count = 0;
    if (!f.atEnd()) {
        for (;;) {
            if (f.pos == f.end && !f.fill())
                break; // the last line needs no line end
            const char* start = f.buffer.get() + f.pos;
            std::size_t available = f.end - f.pos;
            const void* lf = std::memchr(start, '\n', available);
            std::size_t segment =
                lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
            count += copyWithoutCr(kept + count, kMaxLine - count, start, segment);
            if (lf) {
                f.pos += segment + 1;
                break;
            }
            f.pos = f.end;
        }
    }
    line.assign(std::string_view(kept, count));
}

void TextFile::WriteLn(std::string_view text) {
    Impl& f = *impl_;
    f.requireOutput();
    f.pending.append(text).append("\r\n");
    if (f.pending.size() >= kBufferSize)
        f.flush();
}

void TextFile::Close() {
    impl_->close();
}

bool TextFile::IsOpen() const {
    return impl_->mode != Impl::Mode::Closed;
}
