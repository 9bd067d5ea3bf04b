#pragma once

#include "runtime/Exceptions.h"

#include <string>
#include <string_view>

// The table client's own error codes and their plain texts. A client error's message is
// "FlashFiler: <text> [$<code in hex>/<code>]", with ": <detail>" after the text when there is
// a detail (the name concerned, or the server's own reason), and "[no error code]" in place of
// the code when it is 0.
enum TffErrorCode : int {
    ffNoErrorCode = 0,
    ffeAliasNotFound = 0x2801,
    ffeServerNotReachable = 0x2802,
    ffeLogonRefused = 0x2803,
    ffeTableInUse = 0x2804,
    ffeTableNotFound = 0x2805,
    ffeInsertRefused = 0x2806,
    ffeUpdateRefused = 0x2807,
    ffeDeleteRefused = 0x2808,
    ffeEmptyRefused = 0x2809,
    ffeProtocolNotSupported = 0x280A,
    ffePasswordInConfiguration = 0x280B,
    ffeConnectionLost = 0x280C,
    ffeRecordNotFound = 0x280D,
    ffeNoRecordIdentity = 0x280E,
    ffeExclusiveUseNeeded = 0x280F,
    ffeSessionNotFound = 0x2810,
    ffeServerError = 0x2811,
};

// The plain text of a code; "Unknown error" for one that is not in the table.
const char* ErrorCodeText(TffErrorCode code);

// A failure of the table client or its server.
class EffDatabaseError : public EDatabaseError {
public:
    // The code's own text, with the detail when it is not empty.
    EffDatabaseError(TffErrorCode code, std::string_view detail = {});
    // A text of its own, for a failure the table has no code for.
    EffDatabaseError(std::string_view text, std::string_view detail, TffErrorCode code);
    TffErrorCode ErrorCode() const { return code_; }
    const char* ClassName() const override { return "EffDatabaseError"; }

    static std::string FormatMessage(std::string_view text, std::string_view detail,
                                     TffErrorCode code);

private:
    TffErrorCode code_;
};
