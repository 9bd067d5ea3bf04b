#include "RegStore.h"

#include "RegFormat.h"
#include "runtime/MachineFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace fs = std::filesystem;

namespace registry {

namespace {

// Store and lock file get these rights when made, whatever the umask: every account of the
// machine reads the store, as every account reads HKEY_LOCAL_MACHINE.
constexpr mode_t kNewFileMode = 0644;

// A file's timestamps come from a coarse clock: a change within the same tick as the version we
// parsed could keep (inode, size, times) alike. A version older than this is trusted on its
// signature alone; a younger one is compared byte for byte.
constexpr long long kSettledNanoseconds = 2'000'000'000LL;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now, reporting whether the data reached the file.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// An flock on the lock file, held for the object's life (closing the file releases it). Without a
// lock file that can be opened the object holds nothing (locked() is false).
class FileLock {
public:
    FileLock(const fs::path& file, int operation) {
        // flock needs no write right, so a reader's open is enough for every account.
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
            if (fd >= 0)
                ::fchmod(fd, kNewFileMode);
            else if (errno == EEXIST)
                fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        }
        fd_.reset(fd);
        if (!fd_) {
            error_ = errno;
            return;
        }
        int rc;
        while ((rc = ::flock(fd_.get(), operation)) != 0 && errno == EINTR) {
        }
        locked_ = rc == 0;
        error_ = locked_ ? 0 : errno;
    }
    bool locked() const { return locked_; }
    // Why it holds no lock.
    int error() const { return error_; }

private:
    Fd fd_;
    bool locked_ = false;
    int error_ = 0;
};

// The temporary files of a store are named after it: "<store>.XXXXXX.tmp".
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kTempRandom = 6;

// A temporary file beside the target, removed unless it has been renamed into place.
class TempFile {
public:
    explicit TempFile(const fs::path& target) {
        std::string pattern =
            target.string() + "." + std::string(kTempRandom, 'X') + std::string(kTempSuffix);
        fd_.reset(::mkostemps(pattern.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC));
        if (fd_)
            path_ = pattern;
    }
    ~TempFile() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    Fd& fd() { return fd_; }
    bool renameTo(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }

private:
    Fd fd_;
    std::string path_;
};

struct Signature {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime = 0;
    long long ctime = 0;
    bool operator==(const Signature&) const = default;
};

long long nanoseconds(const timespec& t) {
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

Signature signatureOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

std::function<long long()>& storeClock() {
    static std::function<long long()> clock;
    return clock;
}

long long clockNow() {
    if (const auto& clock = storeClock())
        return clock();
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

bool settled(const Signature& sig) {
    return clockNow() - std::max(sig.mtime, sig.ctime) > kSettledNanoseconds;
}

struct Entry {
    bool loaded = false;
    Signature sig;
    bool trusted = false;
    std::string bytes;
    std::shared_ptr<const Key> content; // null: the version cannot be parsed
    RegEncoding encoding = RegEncoding::Utf8;
    ParseError error; // why it cannot
};

// A version of the store: its content (null when it cannot be read or parsed) and the form a
// rewrite keeps. A store yet to be made is empty, in UTF-8.
struct Version {
    std::shared_ptr<const Key> content;
    RegEncoding encoding = RegEncoding::Utf8;
    StoreProblem problem; // why there is no content
};

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
    std::set<std::string> reported;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

// Says it once per process for each distinct occasion (a file version, a system error).
void reportOnce(Cache& c, const std::string& occasion, const std::string& message) {
    if (c.reported.insert(occasion).second)
        std::fprintf(stderr, "%s\n", message.c_str());
}

const std::shared_ptr<const Key>& emptyContent() {
    static const std::shared_ptr<const Key> empty =
        std::make_shared<const Key>(std::string(kRootName));
    return empty;
}

bool readAll(int fd, std::string& out) {
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// The file with the symbolic links that name it followed, as many as the system follows in one
// path: a store shared through a link is read, locked and replaced at its target. A path that
// is no link, or a link that cannot be read, stands as it is.
fs::path followLinks(fs::path file) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::path next = fs::read_symlink(file, ec);
        if (ec)
            break;
        file = next.is_absolute() ? next : folderOf(file) / next;
    }
    return file;
}

fs::path lockFileOf(const fs::path& file) {
    return file.string() + ".lock";
}

bool mayWriteFolder(const fs::path& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

Version unreadable(Cache& c, const fs::path& file, int error) {
    reportOnce(c, file.string() + "\n" + std::to_string(error),
               file.string() + ": the registry store cannot be read: " + std::strerror(error));
    return {nullptr, RegEncoding::Utf8,
            StoreProblem{error == EACCES || error == EPERM, 0, std::strerror(error)}};
}

// The current version; the caller holds the lock if one could be had.
Version load(const fs::path& file) {
    Cache& c = cache();
    std::lock_guard guard(c.mutex);
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return {emptyContent(), RegEncoding::Utf8, {}};
        return unreadable(c, file, error);
    }
    const Signature sig = signatureOf(st);
    Entry& entry = c.entries[file.string()];
    const auto version = [&entry] {
        return Version{entry.content, entry.encoding,
                       StoreProblem{false, entry.error.line, entry.error.reason}};
    };
    if (entry.loaded && entry.sig == sig && entry.trusted)
        return version();
    std::string bytes;
    if (!readAll(fd.get(), bytes))
        return unreadable(c, file, errno);
    if (entry.loaded && entry.sig == sig && entry.bytes == bytes) {
        entry.trusted = settled(sig);
        return version();
    }
    entry = Entry{true, sig, settled(sig), std::move(bytes), nullptr, RegEncoding::Utf8, {}};
    if (auto parsed = ParseRegText(entry.bytes, entry.error, &entry.encoding)) {
        entry.content = std::make_shared<const Key>(std::move(*parsed));
    } else {
        reportOnce(c,
                   file.string() + "\n" + std::to_string(sig.ino) + ":" + std::to_string(sig.size) +
                       ":" + std::to_string(sig.mtime) + ":" + std::to_string(sig.ctime),
                   file.string() + ":" + std::to_string(entry.error.line) + ": " +
                       entry.error.reason +
                       " (the registry store is left as it is and is not used until corrected)");
    }
    return version();
}

// Temporary files are made only under the exclusive lock, so while it is held any that exists
// belongs to a writer that died before it could rename or remove it (killed, or the machine went
// down). Removes them; files that merely share the store's name stay.
void removeStaleTemporaries(const fs::path& file) {
    const std::string prefix = file.filename().string() + ".";
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(file), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kTempRandom + kTempSuffix.size() ||
            !name.starts_with(prefix) || !name.ends_with(kTempSuffix))
            continue;
        const std::string_view random = std::string_view(name).substr(prefix.size(), kTempRandom);
        if (!std::all_of(random.begin(), random.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::regular)
            ::unlink(it->path().c_str());
    }
}

// Writes the text as the file's new content in one step: a reader sees the old file or the new.
// 0, or the error that stopped it.
int replace(const fs::path& file, std::string_view text) {
    struct stat old {};
    const bool hadOld = ::stat(file.c_str(), &old) == 0;
    errno = 0;
    TempFile temp(file);
    if (!temp.fd())
        return errno;
    const int fd = temp.fd().get();
    // The new version keeps the rights (and, where we may, the owner) of the one it replaces.
    ::fchmod(fd, hadOld ? (old.st_mode & 07777) : kNewFileMode);
    if (hadOld && ::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not fatal: the file stays ours, with the old rights.
    }
    if (!writeAll(fd, text) || ::fsync(fd) != 0 || !temp.fd().close() || !temp.renameTo(file))
        return errno != 0 ? errno : EIO;
    Fd dir(::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
    return 0;
}

// A change that could not be written: said once per reason, as a read that fails is.
bool unwritable(const fs::path& file, int error) {
    Cache& c = cache();
    std::lock_guard guard(c.mutex);
    reportOnce(c, file.string() + "\nwrite\n" + std::to_string(error),
               file.string() + ": the registry store cannot be written: " + std::strerror(error));
    return false;
}

} // namespace

Store::Store(fs::path file) : file_(std::move(file)) {}

Store Store::Machine() {
    return Store(MachineFolder() / "HKEY_LOCAL_MACHINE.reg");
}

fs::path Store::Target() const {
    return followLinks(file_);
}

std::shared_ptr<const Key> Store::Read(StoreProblem* problem) const {
    const fs::path file = Target();
    FileLock lock(lockFileOf(file), LOCK_SH);
    Version version = load(file);
    if (!version.content && problem)
        *problem = std::move(version.problem);
    return version.content;
}

bool Store::MayWrite() const {
    const fs::path file = Target();
    fs::path folder = folderOf(file);
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0)
        return mayWriteFolder(folder);
    if (errno != ENOENT)
        return false;
    // The store would be made, with every missing folder above it.
    std::error_code ec;
    while (!fs::exists(folder, ec)) {
        if (!folder.has_parent_path())
            folder = ".";
        else if (folder.parent_path() == folder)
            return false;
        else
            folder = folder.parent_path();
    }
    return mayWriteFolder(folder);
}

bool Store::Update(const std::function<Change(Key&)>& change) const {
    const fs::path file = Target();
    std::error_code ec;
    fs::create_directories(folderOf(file), ec);
    if (ec)
        return unwritable(file, ec.value());
    FileLock lock(lockFileOf(file), LOCK_EX);
    if (!lock.locked())
        return unwritable(file, lock.error());
    const Version current = load(file);
    if (!current.content)
        return false;
    Key content = *current.content;
    switch (change(content)) {
    case Change::Refused:
        return false;
    case Change::Unchanged:
        return true;
    case Change::Changed:
        break;
    }
    std::optional<std::string> text = FormatRegFile(content, current.encoding);
    if (!text) {
        Cache& c = cache();
        std::lock_guard guard(c.mutex);
        reportOnce(c, file.string() + "\nregedit4",
                   file.string() +
                       ": the change cannot be written in the store's REGEDIT4 form: it holds a "
                       "name or text beyond Windows-1252");
        return false;
    }
    removeStaleTemporaries(file);
    if (const int error = replace(file, *text))
        return unwritable(file, error);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return true;
    Cache& c = cache();
    std::lock_guard guard(c.mutex);
    const Signature sig = signatureOf(st);
    c.entries[file.string()] = Entry{true,
                                     sig,
                                     settled(sig),
                                     std::move(*text),
                                     std::make_shared<const Key>(std::move(content)),
                                     current.encoding,
                                     {}};
    return true;
}

void SetStoreClock(std::function<long long()> clock) {
    storeClock() = std::move(clock);
}

} // namespace registry
