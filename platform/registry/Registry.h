#pragma once

#include "runtime/Exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The platform's registry class over our HKEY_LOCAL_MACHINE store (a registry-editor export
// file in the machine folder). Key paths are backslash-separated, relative to the root key (or to
// the open key, unless they start with a backslash), in the program's code page; names and texts
// passed in and out are Windows-1252.

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
// The only root with a store behind it; the others open nothing.
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;

inline constexpr unsigned KEY_QUERY_VALUE = 0x0001;
inline constexpr unsigned KEY_SET_VALUE = 0x0002;
inline constexpr unsigned KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr unsigned KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr unsigned KEY_READ = 0x20019;
inline constexpr unsigned KEY_WRITE = 0x20006;
inline constexpr unsigned KEY_ALL_ACCESS = 0xF003F;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// The store's file exists but cannot be read or parsed: nothing is read from it or written to
// it. The message names the file, the line and what is wrong (or the system's reason).
VK_DECLARE_EXCEPTION(ERegistryStoreError, ERegistryException);

class TRegistry {
public:
    // Access KEY_ALL_ACCESS, root HKEY_LOCAL_MACHINE, lazy write on.
    TRegistry();
    explicit TRegistry(unsigned access);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const;
    void SetRootKey(HKEY root); // closes the open key
    unsigned Access() const;
    void SetAccess(unsigned access);
    // Every change reaches the store when it is made, so this only records the setting.
    bool LazyWrite() const;
    void SetLazyWrite(bool lazy);
    // The open key's path below the root, as it was given; empty when none is open.
    std::string CurrentPath() const;

    // Opens the key, creating every missing key on the path when canCreate; the opened key
    // becomes the one values are read from and written to. False, with nothing raised, when the
    // key is missing, cannot be created, this account may not read the store, or the access asks
    // for writing and this process may not write the store. A store that exists but cannot be
    // read or parsed otherwise raises ERegistryStoreError, here and in OpenKeyReadOnly and
    // KeyExists.
    bool OpenKey(std::string_view key, bool canCreate);
    // Opens an existing key for reading only: needs no write rights, creates nothing.
    bool OpenKeyReadOnly(std::string_view key);
    void CloseKey();

    bool KeyExists(std::string_view key);
    bool ValueExists(std::string_view name);
    TRegDataType GetDataType(std::string_view name);

    // A missing value or one without data: empty. A string or expandable string: its text up to
    // the first NUL, unexpanded. Another kind holding data: ERegistryException
    // "Invalid data type for '<name>'"; a store that cannot be read at this point: "Failed to get
    // data for '<name>'".
    std::string ReadString(std::string_view name);
    // Stores a string value (the text up to any NUL), replacing any value of that name. A write
    // the store refuses: ERegistryException "Failed to set data for '<name>'".
    void WriteString(std::string_view name, std::string_view value);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
