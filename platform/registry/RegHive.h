#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The content of a registry store in memory: a tree of keys holding typed values. Names are UTF-8,
// compared case-insensitively and kept in the case they were given. Value data are the bytes the
// registry holds: strings as UTF-16LE with their NUL, numbers little-endian.
namespace registry {

enum ValueType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

struct Value {
    std::string name; // empty for the key's default value
    std::uint32_t type = REG_NONE;
    std::string data;
    bool operator==(const Value&) const = default;
};

// The registry's own limits: a key path of at most 512 names below the root, key names of at
// most 255 characters and value names of at most 16,383, counted in UTF-16 units as Windows
// counts them.
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16'383;
// The length of a UTF-8 name in UTF-16 units.
std::size_t NameLength(std::string_view utf8);

// The form names are compared in: ASCII folded quickly, the rest through Unicode case folding.
std::string FoldName(std::string_view utf8);

// Every character as it is: a leading U+FEFF or U+FFFE is data, not a byte-order mark to drop
// or obey. The UTF-8 must be valid; a UTF-16 unit without its pair becomes U+FFFD.
std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view units);

// The units that UTF-16 LE bytes hold (an odd last byte is none), and units added as such bytes.
std::u16string UnitsOfUtf16Le(std::string_view bytes);
void AppendUtf16Le(std::string& out, std::u16string_view units);

// String data as the registry stores it, and the text it holds up to its first NUL.
std::string StringData(std::string_view utf8);
std::string TextOfStringData(std::string_view data);

// Values and children are found through their folded names, kept once beside them. Copying,
// comparing and freeing a tree take no stack in its depth.
class Key {
public:
    explicit Key(std::string name = {}) : name_(std::move(name)) {}
    Key(const Key& other);
    Key(Key&& other) noexcept = default;
    Key& operator=(const Key& other);
    Key& operator=(Key&& other) noexcept;
    ~Key();

    const std::string& Name() const { return name_; }
    const std::vector<Key>& Children() const { return children_; }
    const std::vector<Value>& Values() const { return values_; }

    const Key* Child(std::string_view name) const;
    Key* Child(std::string_view name);
    // The existing child of that name, else a new one under the name as given.
    Key& ChildOrAdd(std::string_view name);

    const Value* FindValue(std::string_view name) const;
    // Replaces a value of the same name in its place, else appends.
    void SetValue(Value value);

    // Compares names, values and children in order.
    bool operator==(const Key& other) const;

private:
    // Name, values and their index, without the children.
    Key copyOfNode() const;

    std::string name_;
    std::vector<Value> values_;
    std::vector<Key> children_;
    std::unordered_map<std::string, std::size_t> valueIndex_; // folded name -> position
    std::unordered_map<std::string, std::size_t> childIndex_; // folded name -> position
};

// A key path below the root, one name per level.
using KeyPath = std::vector<std::string>;

const Key* FindKey(const Key& root, const KeyPath& path);
Key* FindKey(Key& root, const KeyPath& path);
// Creates what is missing on the path; true when anything was created.
bool EnsureKey(Key& root, const KeyPath& path);

} // namespace registry
