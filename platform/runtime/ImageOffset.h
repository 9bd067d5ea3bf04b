#pragma once

#include <cstdint>

// An address inside the program image as an offset from where the image was loaded: Windows
// loads a program at a fixed base, so its reports give addresses that stay the same from run to
// run; the offset is the closest stable figure here, fits their 8 hexadecimal digits, and is
// what a debugger or addr2line takes.
std::uint32_t ImageOffset(const void* address);
