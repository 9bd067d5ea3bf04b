/*
 * Finds the source tree and reads its files whole, in binary mode so that line ends stay as they
 * are.
 */
#include "SourceTree.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::filesystem::path SourceTree() {
    const char* root = std::getenv("VK_TEST_SOURCE_DIR");
    // A variable that is set but empty counts as unset.
    return root && *root ? root : VK_SOURCE_DIR;
}

std::string SourceFile(const std::string& relative) {
    std::ifstream in(SourceTree() / relative, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + relative + " in the source tree");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
