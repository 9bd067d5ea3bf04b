#pragma once

#include "RegHive.h"

#include <optional>
#include <string>
#include <string_view>

// The registry editor's export format for the keys below HKEY_LOCAL_MACHINE: what an
// administrator reads, edits and imports.
namespace registry {

inline constexpr std::string_view kRootName = "HKEY_LOCAL_MACHINE";

// The forms a store file takes: the editor's version 5.00 export in UTF-8 with or without a
// byte-order mark (the store's own form), the same in UTF-16 LE with its mark (as the editor
// writes it), and the editor's older REGEDIT4 export in Windows-1252, whose string kinds in hex
// hold Windows-1252 bytes too.
enum class RegEncoding { Utf8, Utf8Bom, Utf16, Regedit4 };

struct ParseError {
    int line = 0; // 1-based
    std::string reason;
};

// The tree the file describes, or the first line that is not in the format. A key named by a
// section comes into being with all its parents; a repeated section or value adds to the first.
// The file's form is told by its byte-order mark and its header; *encoding, when given, learns
// it.
std::optional<Key> ParseRegText(std::string_view file, ParseError& error,
                                RegEncoding* encoding = nullptr);

// The file of a tree in a form: the header, then a section for every key below the root, parents
// before children, each followed by its values and a blank line; lines end with CR LF. Nothing
// when the tree holds a name or text that the form cannot carry (REGEDIT4: one beyond
// Windows-1252).
std::optional<std::string> FormatRegFile(const Key& root, RegEncoding encoding);
// The same in UTF-8 without a byte-order mark, which carries every tree.
std::string FormatRegText(const Key& root);

} // namespace registry
