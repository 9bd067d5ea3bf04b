/*
 * Offers keys and values of the machine's store through an object that remembers one open key. The
 * open key is a path of names, not a handle: each read fetches the store's current content and
 * looks the path up again, and each write repeats the lookup inside Store::Update, on the content
 * held under the lock. Callers pass and receive Windows-1252 text, while names in the tree are
 * UTF-8, so conversion happens at this boundary. Roots other than HKEY_LOCAL_MACHINE can be
 * selected, but no key opens under them.
 */
#include "Registry.h"

#include "RegHive.h"
#include "RegStore.h"
#include "runtime/Cp1252.h"
#include "runtime/Exceptions.h"

#include <optional>

using registry::Change;
using registry::Key;
using registry::KeyPath;
using registry::Store;
using registry::StoreProblem;
using registry::Value;

namespace {

// Rights that only a process allowed to change the store can be granted.
constexpr unsigned kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000 /*DELETE*/ |
                                  0x00040000 /*WRITE_DAC*/ | 0x00080000 /*WRITE_OWNER*/;

// Names end at a NUL, as the registry takes them. A line break would break the store's lines.
std::optional<std::string> storedName(std::string_view name) {
    // Cutting comes before the line-break test, so a break after the NUL does no harm.
    name = name.substr(0, name.find('\0'));
    if (name.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    return Cp1252ToUtf8(name);
}

[[noreturn]] void fail(const char* what, std::string_view name) {
    throw ERegistryException(std::string(what) + " '" + std::string(name) + "'");
}

// The store's content for opening a key: null when this account may not read it.
std::shared_ptr<const Key> contentToOpen(const Store& store) {
    StoreProblem problem;
    auto content = store.Read(&problem);
    // Lack of access is an ordinary refusal, which callers turn into false. Any other reason for
    // null content, such as a line that does not parse, throws below. A store that does not exist
    // yet arrives as empty content, not null.
    if (content || problem.noAccess)
        return content;
    std::string message =
        "The registry store " + Utf8ToCp1252(store.Target().string()) + " cannot be read: ";
    if (problem.line > 0)
        message += "line " + std::to_string(problem.line) + ": ";
    throw ERegistryStoreError(message + Utf8ToCp1252(problem.reason));
}

} // namespace

struct TRegistry::Impl {
    unsigned access = KEY_ALL_ACCESS;
    HKEY root = HKEY_LOCAL_MACHINE;
    bool lazyWrite = true;
    bool open = false;
    // Fixed when the key is opened; a later SetAccess does not alter it.
    bool readOnly = false;
    KeyPath current;

    // The path a key argument names: from the root when it starts with a backslash or no key is
    // open, else from the open key. A trailing backslash names the same key. None beyond the
    // registry's limits.
    std::optional<KeyPath> resolve(std::string_view key) const {
        // With A\B open, "C\" gives A\B\C, "\C" gives C, an empty argument gives A\B and a lone
        // backslash gives the root.
        KeyPath path;
        if (key.starts_with('\\'))
            key.remove_prefix(1);
        else if (open)
            path = current;
        if (key.ends_with('\\'))
            key.remove_suffix(1);
        if (key.empty())
            return path;
        while (true) {
            const std::size_t slash = key.find('\\');
            auto name = storedName(key.substr(0, slash));
            // An empty name comes from two backslashes in a row, or from a NUL at the start of a
            // name. The length is taken after conversion, on the name as it will be stored.
            if (!name || name->empty() || registry::NameLength(*name) > registry::kMaxKeyNameLength)
                return std::nullopt;
            path.push_back(std::move(*name));
            // The names of the open key count too, so a short relative path can still exceed the
            // depth.
            if (path.size() > registry::kMaxKeyDepth)
                return std::nullopt;
            if (slash == std::string_view::npos)
                return path;
            key.remove_prefix(slash + 1);
        }
    }

    void select(KeyPath path, bool forReadingOnly) {
        current = std::move(path);
        open = true;
        readOnly = forReadingOnly;
    }

    // The open key's value of that name, held alive by content. Null when no key is open, or the
    // key or the value is gone.
    const Value* value(std::string_view name, std::shared_ptr<const Key>& content,
                       const char* failure) const {
        // SetRootKey closes the key, so a path opened under one root is never looked up under
        // another.
        if (!open || root != HKEY_LOCAL_MACHINE)
            return nullptr;
        // A name with a line break cannot be stored, so it counts as absent rather than as an
        // error.
        const auto stored = storedName(name);
        if (!stored)
            return nullptr;
        // The result points into this tree, so the caller's pointer must outlive every use of the
        // value.
        content = Store::Machine().Read();
        if (!content)
            fail(failure, name);
        const Key* key = registry::FindKey(*content, current);
        return key ? key->FindValue(*stored) : nullptr;
    }
};

TRegistry::TRegistry() : TRegistry(KEY_ALL_ACCESS) {}

TRegistry::TRegistry(unsigned access) : impl_(std::make_unique<Impl>()) {
    impl_->access = access;
}

TRegistry::~TRegistry() {
    CloseKey();
}

HKEY TRegistry::RootKey() const {
    return impl_->root;
}

void TRegistry::SetRootKey(HKEY root) {
    // The current path belongs to the old root, so it is dropped even when the same root is set
    // again.
    CloseKey();
    impl_->root = root;
}

unsigned TRegistry::Access() const {
    return impl_->access;
}
// Takes effect at the next OpenKey.
void TRegistry::SetAccess(unsigned access) {
    impl_->access = access;
}
bool TRegistry::LazyWrite() const {
    return impl_->lazyWrite;
}
void TRegistry::SetLazyWrite(bool lazy) {
    impl_->lazyWrite = lazy;
}

// The path has no leading backslash, as in SOFTWARE\App. It is empty both when the root is open
// and when nothing is.
std::string TRegistry::CurrentPath() const {
    std::string path;
    for (const std::string& name : impl_->current) {
        if (!path.empty())
            path += '\\';
        path += Utf8ToCp1252(name);
    }
    return impl_->open ? path : std::string();
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
    if (impl_->root != HKEY_LOCAL_MACHINE)
        return false;
    auto path = impl_->resolve(key);
    if (!path)
        return false;
    const Store store = Store::Machine();
    const auto content = contentToOpen(store);
    if (!content)
        return false;
    // A single write right is enough to make this a writing open.
    const bool full = (impl_->access & kWriteRights) != 0;
    // As on Windows, a key is not opened with more rights than the account holds.
    if (full && !store.MayWrite())
        return false;
    if (!registry::FindKey(*content, *path)) {
        // A key opened for reading may still be created, so the right to write is asked for here
        // as well.
        if (!canCreate || !store.MayWrite())
            return false;
        const bool made = store.Update([&](Key& root) {
            // Update reads the store afresh under its lock, so another process may have made the
            // key since the check above. EnsureKey then creates nothing, and Update succeeds
            // without rewriting the file.
            return registry::EnsureKey(root, *path) ? Change::Changed : Change::Unchanged;
        });
        if (!made)
            return false;
    }
    // Selected last, so a failed open leaves the previously open key as it was.
    impl_->select(std::move(*path), !full);
    return true;
}

// Ignores the access setting and never creates the key, so an account that can merely read the
// store may use it.
bool TRegistry::OpenKeyReadOnly(std::string_view key) {
    if (impl_->root != HKEY_LOCAL_MACHINE)
        return false;
    auto path = impl_->resolve(key);
    if (!path)
        return false;
    const auto content = contentToOpen(Store::Machine());
    if (!content || !registry::FindKey(*content, *path))
        return false;
    impl_->select(std::move(*path), true);
    return true;
}

void TRegistry::CloseKey() {
    impl_->open = false;
    impl_->readOnly = false;
    impl_->current.clear();
}

// Resolves relative to the open key but leaves it open. An account without access gets false; a
// store that cannot be parsed throws.
bool TRegistry::KeyExists(std::string_view key) {
    if (impl_->root != HKEY_LOCAL_MACHINE)
        return false;
    const auto path = impl_->resolve(key);
    if (!path)
        return false;
    const auto content = contentToOpen(Store::Machine());
    return content && registry::FindKey(*content, *path);
}

bool TRegistry::ValueExists(std::string_view name) {
    std::shared_ptr<const Key> content;
    // A store that cannot be read counts as not having the value, whereas ReadString lets the same
    // exception through.
    try {
        return impl_->value(name, content, "Failed to get data for") != nullptr;
    } catch (const ERegistryException&) {
        return false;
    }
}

TRegDataType TRegistry::GetDataType(std::string_view name) {
    std::shared_ptr<const Key> content;
    const Value* v = nullptr;
    try {
        v = impl_->value(name, content, "Failed to get data for");
    } catch (const ERegistryException&) {
        return rdUnknown;
    }
    if (!v)
        return rdUnknown;
    switch (v->type) {
    case registry::REG_SZ:
        return rdString;
    case registry::REG_EXPAND_SZ:
        return rdExpandString;
    case registry::REG_DWORD:
        return rdInteger;
    case registry::REG_BINARY:
        return rdBinary;
    // Kinds such as REG_MULTI_SZ and REG_QWORD end here, with the same answer as an absent value.
    default:
        return rdUnknown;
    }
}

std::string TRegistry::ReadString(std::string_view name) {
    std::shared_ptr<const Key> content;
    const Value* v = impl_->value(name, content, "Failed to get data for");
    // Tested before the type, so a binary value without bytes reads as empty text instead of
    // throwing.
    if (!v || v->data.empty())
        return {};
    if (v->type != registry::REG_SZ && v->type != registry::REG_EXPAND_SZ)
        fail("Invalid data type for", name);
    return Utf8ToCp1252(registry::TextOfStringData(v->data));
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
    const auto stored = storedName(name);
    // Writing without an open key throws, while reading without one gives an empty result.
    if (!impl_->open || impl_->readOnly || impl_->root != HKEY_LOCAL_MACHINE || !stored ||
        registry::NameLength(*stored) > registry::kMaxValueNameLength)
        fail("Failed to set data for", name);
    // The Windows-1252 byte 0x80, the euro sign, is stored as AC 20 00 00.
    const std::string data = registry::StringData(Cp1252ToUtf8(value.substr(0, value.find('\0'))));
    const KeyPath& path = impl_->current;
    const bool written = Store::Machine().Update([&](Key& root) {
        Key* key = registry::FindKey(root, path);
        if (!key)
            return Change::Refused; // removed by someone else since it was opened
        // The type becomes REG_SZ even if the value was REG_EXPAND_SZ before. Equal data also
        // counts as a change, so the file is rewritten on each call.
        key->SetValue(Value{*stored, registry::REG_SZ, data});
        return Change::Changed;
    });
    // A removed key, an unreadable store and a failed write all end in this one exception.
    if (!written)
        fail("Failed to set data for", name);
}
