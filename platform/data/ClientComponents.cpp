/*
 * Holds one default client and one default session in file-local pointers, filled by the data
 * module's start-up and emptied by its exit. The lookups hand out bare pointers without ownership,
 * so a caller must not use one after that exit.
 */
#include "data/ClientComponents.h"

#include "runtime/AsciiText.h"
#include "runtime/Modules.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TffClient> defaultClient;
std::unique_ptr<TffSession> defaultSession;

} // namespace

TffClient* DefaultClient() {
    return defaultClient.get();
}

TffSession* DefaultSession() {
    return defaultSession.get();
}

TffSession* FindSession(std::string_view name) {
    if (defaultSession && SameName(defaultSession->SessionName(), name))
        return defaultSession.get();
    return nullptr;
}

void RegisterDataModule() {
    Modules::Register(
        "data",
        [] {
            defaultClient = std::make_unique<TffClient>(AutomaticName, true);
            defaultSession = std::make_unique<TffSession>(AutomaticName, AutomaticName, true);
        },
        [] {
            // Freed in the reverse order of their creation.
            defaultSession.reset();
            defaultClient.reset();
        });
}
