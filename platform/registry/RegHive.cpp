#include "RegHive.h"

#include <QString>

namespace registry {

std::string FoldName(std::string_view utf8) {
    std::string out(utf8);
    bool ascii = true;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (ascii)
        return out;
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
        .toCaseFolded()
        .toUtf8()
        .toStdString();
}

std::string StringData(std::string_view utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string data;
    data.reserve(static_cast<std::size_t>(text.size() + 1) * 2);
    for (QChar ch : text) {
        data += static_cast<char>(ch.unicode() & 0xFF);
        data += static_cast<char>(ch.unicode() >> 8);
    }
    data.append(2, '\0');
    return data;
}

std::string TextOfStringData(std::string_view data) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                                    static_cast<unsigned char>(data[i + 1]) << 8);
        if (unit == 0)
            break;
        units += unit;
    }
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()))
        .toUtf8()
        .toStdString();
}

std::size_t NameLength(std::string_view utf8) {
    std::size_t units = 0;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1; // four-byte forms need a surrogate pair
    }
    return units;
}

Key Key::copyOfNode() const {
    Key node(name_);
    node.values_ = values_;
    node.valueIndex_ = valueIndex_;
    node.childIndex_ = childIndex_;
    return node;
}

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
    if (this != &other)
        *this = Key(other);
    return *this;
}

Key& Key::operator=(Key&& other) noexcept {
    if (this != &other) {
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
            key = &key->ChildOrAdd(name);
            created = true;
        }
    }
    return created;
}

} // namespace registry
