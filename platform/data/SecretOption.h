#pragma once

#include <libpq-fe.h>

#include <cstring>

// An option of a parsed connection string whose value is a secret: libpq marks every such option
// (password, sslpassword, and any it adds later) for connection dialogs to hide. A password given
// inside a URI arrives as the password option. An empty value carries no secret.
inline bool IsSecretOption(const PQconninfoOption& option) {
    return option.dispchar && std::strchr(option.dispchar, '*') && option.val && *option.val;
}
