#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The folder that stands for the Windows machine: drive_c/ is drive C, HKEY_LOCAL_MACHINE.reg
// the registry store, server/ the embedded table server's databases. Its place is the
// environment variable VAREKONV_MACHINE, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/varekonvertering. Read anew at every call, so tests can
// point it elsewhere.
std::filesystem::path MachineFolder();

// A subfolder of the machine folder, made (with the machine folder) when missing.
std::filesystem::path MachineSubfolder(std::string_view name);

// A path with a drive letter ("X:") or a backslash anywhere is a DOS path; any other is a POSIX
// path.
bool IsDosPath(std::string_view path);

// A path as the file system sees it. A DOS path: "X:\a\b" maps into the machine folder's
// drive_x/ (drive_c/ is made when missing; other drives exist only when someone made them), "\a"
// and "/a" are on drive C, backslashes become slashes, and "." and ".." are resolved without
// climbing above the drive's root. A POSIX path keeps its form, "." and ".." included. In both,
// a name missing under its exact bytes matches an existing one that reads the same ignoring
// case, as Windows would (letters beyond ASCII included; a name that is not UTF-8 is read as
// the program's Windows-1252), and a name that matches none is written in the file system's
// encoding, UTF-8.
std::filesystem::path MapDosPath(std::string_view dosPath);

// The text by which the program names the file at `path` (as on disk, e.g. chosen in a dialog):
// each name in Windows-1252 where MapDosPath reads that back as the same name, else the name's
// bytes as they are, which MapDosPath finds exactly.
std::string PathToProgramText(const std::filesystem::path& path);
