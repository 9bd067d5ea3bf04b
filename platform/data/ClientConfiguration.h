#pragma once

#include <string>

// How the client reaches its table server, read from the registry store under
// HKEY_LOCAL_MACHINE "SOFTWARE\TableServer\Client": "Protocol" is "SingleUser" (the default when
// it is missing or empty: the embedded server on this machine) or "TCP/IP" (the PostgreSQL
// server that "ServerName" names as a libpq connection string).
enum class TffProtocol { SingleUser, Tcpip };

struct TffClientConfiguration {
    TffProtocol Protocol = TffProtocol::SingleUser;
    std::string ServerName; // UTF-8, as libpq takes it
};

inline constexpr const char* ClientConfigurationKey = "SOFTWARE\\TableServer\\Client";

// Raises EffDatabaseError for "IPX/SPX" or another protocol this client does not speak, and for a
// server name that carries a password or another secret (passwords belong in libpq's password
// file).
TffClientConfiguration ReadClientConfiguration();
