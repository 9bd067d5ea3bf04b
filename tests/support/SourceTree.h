#pragma once

#include <filesystem>
#include <string>

// The repository's source tree, for the files that tests and benchmarks read from it (the
// schemas under db/): VK_TEST_SOURCE_DIR when it is set, else the tree this build was configured
// from.
std::filesystem::path SourceTree();

// The bytes of a file of the source tree, named relative to its root; throws when it cannot be
// read.
std::string SourceFile(const std::string& relative);
