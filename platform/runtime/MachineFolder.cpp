#include "MachineFolder.h"

#include "AsciiText.h"
#include "Cp1252.h"

#include <QString>

#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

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

bool isUtf8(std::string_view name) {
    return QByteArrayView(name.data(), static_cast<qsizetype>(name.size())).isValidUtf8();
}

// A name as text: UTF-8 when it is valid UTF-8, else the program's own Windows-1252 bytes.
QString nameText(std::string_view name) {
    return isUtf8(name) ? QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                        : Cp1252ToQString(name);
}

// A name as the file system spells it, by the same reading.
std::string inFileSystemEncoding(const std::string& name) {
    return IsAscii(name) || isUtf8(name) ? name : Cp1252ToUtf8(name);
}

// The inverse for a name on disk: its Windows-1252 text where nameText reads that back as the
// same name, else its bytes as they are (Greek, say, or a name whose Windows-1252 text happens
// to be UTF-8 for another), which the exact match finds.
std::string programName(const std::string& onDisk) {
    if (IsAscii(onDisk) || !isUtf8(onDisk))
        return onDisk;
    const QString text = QString::fromUtf8(onDisk.data(), static_cast<qsizetype>(onDisk.size()));
    std::string cp1252 = QStringToCp1252(text);
    return Cp1252ToQString(cp1252) == text && !isUtf8(cp1252) ? cp1252 : onDisk;
}

// Windows compares file names without regard to case. Names on disk are in the file system's
// encoding (UTF-8); a name from the program may still hold its Windows-1252 letters.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b))
        return SameName(a, b);
    return QString::compare(nameText(a), nameText(b), Qt::CaseInsensitive) == 0;
}

// The entry of folder named like component: the exact name when it exists, else the first (in
// byte order, so the choice is stable) that differs only in case, else the name as the file
// system spells it.
std::string matchComponent(const fs::path& folder, const std::string& component) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder / component, ec)))
        return component;
    std::string best;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (sameNameIgnoringCase(name, component) && (best.empty() || name < best))
            best = std::move(name);
    }
    return best.empty() ? inFileSystemEncoding(component) : best;
}

bool hasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

std::vector<std::string> splitComponents(std::string_view rest) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t next = rest.find_first_of("\\/", pos);
        if (next == std::string_view::npos)
            next = rest.size();
        if (next > pos)
            parts.emplace_back(rest.substr(pos, next - pos));
        pos = next + 1;
    }
    return parts;
}

// Kept as it stands, root and "." and ".." included, but each name found as a DOS path's are.
fs::path mapPosixPath(std::string_view path) {
    std::error_code ec;
    if (path.empty() || fs::exists(fs::symlink_status(fs::path(path), ec)))
        return fs::path(path);
    fs::path result = path.front() == '/' ? fs::path("/") : fs::path();
    for (const std::string& component : splitComponents(path))
        result /=
            component == "." || component == ".." ? component : matchComponent(result, component);
    if (path.back() == '/')
        result /= "";
    return result;
}

} // namespace

std::string PathToProgramText(const fs::path& path) {
    const std::string& bytes = path.native();
    std::string text;
    std::size_t pos = 0;
    for (;;) {
        std::size_t next = bytes.find('/', pos);
        text += programName(bytes.substr(pos, next == std::string::npos ? next : next - pos));
        if (next == std::string::npos)
            return text;
        text += '/';
        pos = next + 1;
    }
}

bool IsDosPath(std::string_view path) {
    return hasDriveLetter(path) || path.find('\\') != std::string_view::npos;
}

fs::path MapDosPath(std::string_view dosPath) {
    if (!IsDosPath(dosPath))
        return mapPosixPath(dosPath);
    bool hasDrive = hasDriveLetter(dosPath);
    // Windows takes either slash as a separator, so a leading one is the current drive's root.
    bool fromRoot = !hasDrive && !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');

    fs::path result;
    std::string_view rest = dosPath;
    if (hasDrive) {
        // Drive C always exists on Windows; any other drive only when the machine has it.
        std::string drive = "drive_";
        drive += AsciiLower(dosPath[0]);
        result = drive == "drive_c" ? MachineSubfolder(drive) : MachineFolder() / drive;
        rest.remove_prefix(2);
    } else if (fromRoot) {
        // The root of the current drive, which is C.
        result = MachineSubfolder("drive_c");
    }
    // A path on a drive cannot climb above the drive's root, as on Windows; a relative one
    // keeps the ".." it starts with.
    bool rooted = hasDrive || fromRoot;
    std::vector<std::string> kept;
    for (std::string& component : splitComponents(rest)) {
        if (component == ".")
            continue;
        if (component == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!rooted)
                kept.push_back(component);
            continue;
        }
        kept.push_back(std::move(component));
    }
    for (const std::string& component : kept)
        result /= component == ".." ? component : matchComponent(result, component);
    return result;
}
