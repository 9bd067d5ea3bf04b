#include "MachineFolder.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

fs::path MachineFolder() {
    if (const char* own = std::getenv("VAREKONV_MACHINE"); own && *own)
        return fs::path(own);
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = fs::path(home) / ".local/share";
    else
        data = fs::current_path();
    return data / "varekonvertering";
}

fs::path MachineSubfolder(std::string_view name) {
    fs::path folder = MachineFolder() / fs::path(name);
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Appends one component, taking an existing entry of another case when the exact name is
// missing.
void appendComponent(fs::path& path, const std::string& component) {
    fs::path exact = path / component;
    std::error_code ec;
    if (component == "." || component == ".." || fs::exists(fs::symlink_status(exact, ec))) {
        path = std::move(exact);
        return;
    }
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (equalsIgnoringCase(name, component)) {
            path /= name;
            return;
        }
    }
    path = std::move(exact);
}

} // namespace

fs::path MapDosPath(std::string_view dosPath) {
    std::string text(dosPath);
    bool hasDrive = text.size() >= 2 && text[1] == ':' &&
                    std::isalpha(static_cast<unsigned char>(text[0]));
    if (!hasDrive && text.find('\\') == std::string::npos)
        return fs::path(text);

    fs::path result;
    std::string rest;
    if (hasDrive) {
        char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        result = MachineFolder() / (std::string("drive_") + drive);
        rest = text.substr(2);
    } else {
        rest = text;
    }
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    if (!hasDrive && !rest.empty() && rest[0] == '/')
        result = "/";
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t next = rest.find('/', pos);
        if (next == std::string::npos)
            next = rest.size();
        std::string component = rest.substr(pos, next - pos);
        if (!component.empty())
            appendComponent(result, component);
        pos = next + 1;
    }
    return result;
}
