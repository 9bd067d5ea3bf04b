/*
 * Turns two registry strings into a checked client configuration, or raises EffDatabaseError. Both
 * are read first and judged after the registry object is gone. Only the TCP/IP branch uses the
 * server name, which is converted to UTF-8 and then parsed by libpq without connecting.
 */
#include "data/ClientConfiguration.h"

#include "data/ErrorCodes.h"
#include "data/SecretOption.h"
#include "registry/Registry.h"
#include "runtime/AsciiText.h"
#include "runtime/Cp1252.h"

#include <libpq-fe.h>

#include <memory>

namespace {

constexpr std::string_view Blanks = " \t";

// A server name that libpq cannot read is refused here, so the reason shows before any
// connection is tried; one that carries a password or another secret is refused outright.
void CheckServerName(const std::string& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        // The reason is copied before PQfreemem releases libpq's text; libpq leaves the pointer
        // null when it had no memory for one.
        std::string reason = error ? Utf8ToCp1252(Trim(error, Blanks)) : "out of memory";
        PQfreemem(error);
        throw EffDatabaseError("Invalid server name", reason, ffeServerNotReachable);
    }
    // Frees the option list on the normal way out and when the loop below throws.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> guard(options, PQconninfoFree);
    for (PQconninfoOption* option = options; option->keyword; ++option)
        if (IsSecretOption(*option))
            throw EffDatabaseError(ffePasswordInConfiguration);
}

} // namespace

TffClientConfiguration ReadClientConfiguration() {
    TffClientConfiguration configuration;
    std::string protocol;
    std::string serverName;
    {
        TRegistry registry(KEY_READ);
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (registry.OpenKeyReadOnly(ClientConfigurationKey)) {
            protocol = registry.ReadString("Protocol");
            serverName = registry.ReadString("ServerName");
        }
    }
    const std::string name = AsciiUpperCase(Trim(protocol, Blanks));
    // Trimmed and upper-cased, " tcp/ip " matches as "TCP/IP"; a key that does not open leaves the
    // string empty and so gives SingleUser.
    if (name.empty() || name == "SINGLEUSER") {
        configuration.Protocol = TffProtocol::SingleUser;
    } else if (name == "TCP/IP") {
        configuration.Protocol = TffProtocol::Tcpip;
        configuration.ServerName = Cp1252ToUtf8(Trim(serverName, Blanks));
        CheckServerName(configuration.ServerName);
    } else {
        throw EffDatabaseError(ffeProtocolNotSupported, protocol);
    }
    return configuration;
}
