/*
 * Subtracts the load base that dladdr reports, or nothing when it finds none, keeping the low 32
 * bits.
 */
#include "ImageOffset.h"

#include <dlfcn.h>

std::uint32_t ImageOffset(const void* address) {
    Dl_info info{};
    auto offset = reinterpret_cast<std::uintptr_t>(address);
    if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr)
        offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    return static_cast<std::uint32_t>(offset);
}
