/*
 * Turns the client's error codes into plain texts and builds the messages of its exceptions. Both
 * constructors compose the whole message through the static FormatMessage before the base class is
 * built, so the text is fixed from then on, and the number is kept beside it in code_.
 */
#include "data/ErrorCodes.h"

#include <cstdio>

const char* ErrorCodeText(TffErrorCode code) {
    switch (code) {
    case ffNoErrorCode:
        return "Error";
    case ffeAliasNotFound:
        return "Alias not found";
    case ffeServerNotReachable:
        return "Server not reachable";
    case ffeLogonRefused:
        return "Log-on refused by the server";
    case ffeTableInUse:
        return "Table is in use by another client";
    case ffeTableNotFound:
        return "Table not found";
    case ffeInsertRefused:
        return "Insert refused by the server";
    case ffeUpdateRefused:
        return "Update refused by the server";
    case ffeDeleteRefused:
        return "Delete refused by the server";
    case ffeEmptyRefused:
        return "Emptying the table refused by the server";
    case ffeProtocolNotSupported:
        return "Protocol not supported";
    case ffePasswordInConfiguration:
        return "A password in the server name is refused; put it in the password file";
    case ffeConnectionLost:
        return "Connection to the server lost";
    case ffeRecordNotFound:
        return "Record not found; another client may have deleted it";
    case ffeNoRecordIdentity:
        return "Table has no record identity";
    case ffeExclusiveUseNeeded:
        return "This needs exclusive use of the table";
    case ffeSessionNotFound:
        return "Session not found";
    case ffeServerError:
        return "The server reported an error";
    }
    // Reached by a value that has no case above. As the switch has no default label, a compiler
    // can warn when a new enumerator is left without a text.
    return "Unknown error";
}

// For ffeTableNotFound with the detail "orders" the message ends in "Table not found: orders
// [$2805/10245]", the same number in hex and in decimal (8192 + 2048 + 5).
std::string EffDatabaseError::FormatMessage(std::string_view text, std::string_view detail,
                                            TffErrorCode code) {
    std::string message = "FlashFiler: ";
    message.append(text);
    if (!detail.empty())
        message.append(": ").append(detail);
    if (code == ffNoErrorCode) {
        message.append(" [no error code]");
    } else {
        // Eight hex digits, a signed number of eleven characters and the punctuation come to 24
        // characters, so the tail is not cut short.
        char tail[48];
        std::snprintf(tail, sizeof tail, " [$%x/%d]", static_cast<unsigned>(code),
                      static_cast<int>(code));
        message.append(tail);
    }
    return message;
}

EffDatabaseError::EffDatabaseError(TffErrorCode code, std::string_view detail)
    : EDatabaseError(FormatMessage(ErrorCodeText(code), detail, code)), code_(code) {}

EffDatabaseError::EffDatabaseError(std::string_view text, std::string_view detail,
                                   TffErrorCode code)
    : EDatabaseError(FormatMessage(text, detail, code)), code_(code) {}
