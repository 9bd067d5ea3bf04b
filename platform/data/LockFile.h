#pragma once

#include <filesystem>

namespace tableserver {

// A table's use, held across processes with flock on a lock file: exclusive use conflicts with
// any other holder, shared use only with an exclusive one. Every LockFile is a holder of its own,
// also within one process. Released when destroyed.
class LockFile {
public:
    enum class Mode { Shared, Exclusive };
    // False (nothing held) when another holder is in the way; raises EffDatabaseError when the
    // lock file cannot be opened.
    bool TryLock(const std::filesystem::path& path, Mode mode);
    void Unlock();

    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

private:
    int fd_ = -1;
};

} // namespace tableserver
