#pragma once

#include "RegHive.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The file that holds one registry root, shared by every process of the machine. Reads take a
// shared lock on a lock file beside it, changes an exclusive one; a change is made to the content
// as it is on disk at that moment and the file is replaced whole, so concurrent writers lose
// nothing. A file that cannot be parsed is reported on standard error (once per version) and
// never written.
namespace registry {

enum class Change { Unchanged, Changed, Refused };

// Why a store that exists has no content to give.
struct StoreProblem {
    bool noAccess = false; // this account may not read the file
    int line = 0;          // the first line that is not in the format; 0 for a system error
    std::string reason;    // what is wrong with that line, or the system's text for the error
};

class Store {
public:
    explicit Store(std::filesystem::path file);
    // HKEY_LOCAL_MACHINE.reg in the machine folder.
    static Store Machine();

    // The file that holds the content: the store's file with the symbolic links that name it
    // followed. Reads, the lock (beside it) and replacing all happen there, so a store shared
    // through a link stays shared.
    std::filesystem::path Target() const;

    // The content now: empty when the file does not exist, null when it cannot be read or parsed,
    // and then *problem, when given, says why. The parsed content is kept between calls while the
    // file is unchanged.
    std::shared_ptr<const Key> Read(StoreProblem* problem = nullptr) const;

    // Whether this process could replace the file (or create it, and its folder).
    bool MayWrite() const;

    // Applies change to the current content and, when it reports a change, replaces the file.
    // False when the file cannot be read, parsed or written, or the change is refused; why it
    // cannot be written is said on standard error, once for each reason.
    bool Update(const std::function<Change(Key&)>& change) const;

private:
    std::filesystem::path file_;
};

// For tests: the clock, in nanoseconds of the real-time clock, against which a version's age is
// judged, so that a test can pass the settle window without waiting for it. An empty function is
// the system's clock again.
void SetStoreClock(std::function<long long()> clock);

} // namespace registry
