/*
 * Registers the loading of format settings as start-up work.
 */
#include "RuntimeModule.h"

#include "FormatSettings.h"
#include "Modules.h"

namespace {
constexpr const char* kModuleName = "runtime";
}

void RegisterRuntimeModule() {
    // Register accepts duplicate names, so a second call would load twice.
    if (!Modules::IsRegistered(kModuleName))
        Modules::Register(kModuleName, [] { LoadFormatSettings(); });
}
