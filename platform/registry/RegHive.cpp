/*
 * Keeps a tree of keys with its order in vectors and its lookup in hash maps: a name is folded,
 * the folded form gives a position, and the position gives the child or value. Entries are
 * appended or replaced in place, never removed singly, so stored positions stay right. The
 * conversions at the top carry text between UTF-8, used for names, and UTF-16 LE, used for string
 * data. Walks over whole trees keep their pending nodes in a vector, so depth costs no stack.
 */
#include "RegHive.h"

#include "runtime/AsciiText.h"

#include <QString>

namespace registry {

namespace {

// Each byte joins a marker to the next bits of the code point, as shifts bind tighter than |.
// U+20AC takes the three-byte branch and gives E2 82 AC. Surrogates are not checked here; ToUtf8
// replaces unpaired ones first.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask strips the length marker from the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        // The second bound keeps a sequence cut off at the end from reading past the view.
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A high unit is joined with the next one only when that is a low unit, and then both are
        // consumed. A surrogate left over on either side falls to the next branch.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string FoldName(std::string_view utf8) {
    std::string out(utf8);
    bool ascii = true;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        c = AsciiLower(c);
    }
    if (ascii)
        return out;
    // Starts again from the original text, because the loop has lowered only the part of the copy
    // before the first non-ASCII byte.
    const std::u16string units = ToUtf16(utf8);
    const QString folded =
        QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()))
            .toCaseFolded();
    return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(folded.utf16()),
                                      static_cast<std::size_t>(folded.size())));
}

std::u16string UnitsOfUtf16Le(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // The low byte comes first, so AC 20 becomes 0x20AC. The unsigned casts stop bytes from 0x80
    // up being sign-extended where char is signed.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    return units;
}

void AppendUtf16Le(std::string& out, std::u16string_view units) {
    out.reserve(out.size() + units.size() * 2);
    for (char16_t unit : units) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

std::string StringData(std::string_view utf8) {
    std::string data;
    AppendUtf16Le(data, ToUtf16(utf8));
    // Empty text therefore still gives two zero bytes, which differs from a value with no data.
    data.append(2, '\0');
    return data;
}

std::string TextOfStringData(std::string_view data) {
    const std::u16string units = UnitsOfUtf16Le(data);
    // Without a NUL, find gives npos and the whole text is kept.
    return ToUtf8(std::u16string_view(units).substr(0, units.find(u'\0')));
}

std::size_t NameLength(std::string_view utf8) {
    std::size_t units = 0;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes are skipped, so each character is counted once, at its lead byte.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1; // four-byte forms need a surrogate pair
    }
    return units;
}

// The child index is copied too, so the caller must add the children in their old order before the
// node is searched.
Key Key::copyOfNode() const {
    Key node(name_);
    node.values_ = values_;
    node.valueIndex_ = valueIndex_;
    node.childIndex_ = childIndex_;
    return node;
}

// Copies level by level: a node's children are first added without their own children, then queued
// with their sources to be filled in.
Key::Key(const Key& other) : Key(other.copyOfNode()) {
    std::vector<std::pair<const Key*, Key*>> pending{{&other, this}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        to->children_.reserve(from->children_.size());
        for (const Key& child : from->children_)
            to->children_.push_back(child.copyOfNode());
        // The children stay where they are from here on, so they can be filled in later.
        for (std::size_t i = 0; i < from->children_.size(); ++i)
            pending.emplace_back(&from->children_[i], &to->children_[i]);
    }
}

Key& Key::operator=(const Key& other) {
    // The full copy exists before anything here is given up, so a failed allocation leaves this
    // key unchanged, and assigning a key from its own subtree works.
    if (this != &other)
        *this = Key(other);
    return *this;
}

Key& Key::operator=(Key&& other) noexcept {
    if (this != &other) {
        // Moving the vector keeps its elements where they are, so other stays alive until the end
        // of this block even when it lies below this key.
        Key old(std::move(*this)); // freed below without recursion
        children_.clear();
        name_ = std::move(other.name_);
        values_ = std::move(other.values_);
        children_ = std::move(other.children_);
        valueIndex_ = std::move(other.valueIndex_);
        childIndex_ = std::move(other.childIndex_);
        other.children_.clear();
    }
    return *this;
}

Key::~Key() {
    // The subtree is taken apart from the top: each key is freed after its children have been
    // moved out, so no destructor reaches below one level.
    std::vector<Key> pending = std::move(children_);
    while (!pending.empty()) {
        Key key = std::move(pending.back());
        pending.pop_back();
        for (Key& child : key.children_)
            pending.push_back(std::move(child));
        key.children_.clear();
    }
}

const Key* Key::Child(std::string_view name) const {
    auto it = childIndex_.find(FoldName(name));
    return it == childIndex_.end() ? nullptr : &children_[it->second];
}

Key* Key::Child(std::string_view name) {
    return const_cast<Key*>(static_cast<const Key*>(this)->Child(name));
}

// The index entry is made with the position the new child is about to take. The reference holds
// until another child is added to the same parent, which may move the vector's elements.
Key& Key::ChildOrAdd(std::string_view name) {
    auto [it, added] = childIndex_.try_emplace(FoldName(name), children_.size());
    if (added)
        children_.emplace_back(std::string(name));
    return children_[it->second];
}

const Value* Key::FindValue(std::string_view name) const {
    auto it = valueIndex_.find(FoldName(name));
    return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

void Key::SetValue(Value value) {
    auto [it, added] = valueIndex_.try_emplace(FoldName(value.name), values_.size());
    if (added) {
        values_.push_back(std::move(value));
        return;
    }
    // The name keeps its stored case, as a replaced value does in the registry.
    Value& existing = values_[it->second];
    existing.type = value.type;
    existing.data = std::move(value.data);
}

// Names must match in case here, unlike in lookups, and the same children in another order make
// the trees unequal. The indexes follow from the names and need no comparison.
bool Key::operator==(const Key& other) const {
    std::vector<std::pair<const Key*, const Key*>> pending{{this, &other}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->name_ != b->name_ || a->values_ != b->values_ ||
            a->children_.size() != b->children_.size())
            return false;
        for (std::size_t i = 0; i < a->children_.size(); ++i)
            pending.emplace_back(&a->children_[i], &b->children_[i]);
    }
    return true;
}

// An empty path gives the root itself.
const Key* FindKey(const Key& root, const KeyPath& path) {
    const Key* key = &root;
    for (const std::string& name : path)
        if (!(key = key->Child(name)))
            return nullptr;
    return key;
}

Key* FindKey(Key& root, const KeyPath& path) {
    return const_cast<Key*>(FindKey(static_cast<const Key&>(root), path));
}

bool EnsureKey(Key& root, const KeyPath& path) {
    bool created = false;
    Key* key = &root;
    for (const std::string& name : path) {
        if (Key* child = key->Child(name)) {
            key = child;
        } else {
            // Stays valid on the way down, since later steps add only below the new child.
            key = &key->ChildOrAdd(name);
            created = true;
        }
    }
    return created;
}

} // namespace registry
