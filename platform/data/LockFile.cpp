/*
 * Wraps a non-blocking flock on a file that is created when missing; the open descriptor is the
 * lock, so holding and releasing follow fd_.
 */
#include "data/LockFile.h"

#include "data/ErrorCodes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tableserver {

LockFile::~LockFile() {
    Unlock();
}

bool LockFile::TryLock(const std::filesystem::path& path, Mode mode) {
    // An earlier lock is given up first, and stays given up when the new attempt fails.
    Unlock();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // flock needs no write access, so a file that can only be read still serves.
    if (fd < 0)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EffDatabaseError("Cannot open the lock file",
                               path.string() + ": " + std::strerror(errno), ffeServerError);
    const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved because close can change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        throw EffDatabaseError("Cannot lock the table", path.string() + ": " + std::strerror(error),
                               ffeServerError);
    }
    fd_ = fd;
    return true;
}

void LockFile::Unlock() {
    if (fd_ >= 0) {
        ::close(fd_); // closing the only descriptor releases the lock
        fd_ = -1;
    }
}

} // namespace tableserver
