#pragma once

#include "RegHive.h"

#include <optional>
#include <string>
#include <string_view>

// The registry editor's export format (version 5.00, here in UTF-8) for the keys below
// HKEY_LOCAL_MACHINE: what an administrator reads, edits and imports.
namespace registry {

inline constexpr std::string_view kRootName = "HKEY_LOCAL_MACHINE";

struct ParseError {
    int line = 0; // 1-based
    std::string reason;
};

// The tree the text describes, or the first line that is not in the format. A key named by a
// section comes into being with all its parents; a repeated section or value adds to the first.
std::optional<Key> ParseRegText(std::string_view text, ParseError& error);

// The text of a tree: the header, then a section for every key below the root, parents before
// children, each followed by its values and a blank line. Lines end with CR LF.
std::string FormatRegText(const Key& root);

} // namespace registry
