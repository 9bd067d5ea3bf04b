#include "common/Felles.h"

#include "registry/Registry.h"
#include "runtime/Exceptions.h"
#include "runtime/FormatSettings.h"
#include "runtime/Modules.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

// ---- Text to number ----

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

[[noreturn]] void RaiseBadFloat(std::string_view text) {
    std::string message;
    message.append("'").append(text).append("' is not a valid floating point value");
    throw EConvertError(std::move(message));
}

// Reads `text` by the run-time library's grammar into a C-locale copy that std::from_chars
// takes, and converts that. Returns false for bad text.
bool ParseFloat(std::string_view text, char separator, double& result) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i] == ' ')
            ++i;
    };

    skipBlanks();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    const std::size_t intStart = i;
    while (i < n && IsDigit(text[i]))
        ++i;
    std::string_view intDigits = text.substr(intStart, i - intStart);
    bool hasSeparator = false;
    std::string_view fracDigits;
    if (i < n && text[i] == separator) {
        hasSeparator = true;
        const std::size_t fracStart = ++i;
        while (i < n && IsDigit(text[i]))
            ++i;
        fracDigits = text.substr(fracStart, i - fracStart);
    }
    if (intDigits.empty() && !hasSeparator)
        return false;

    bool negativeExponent = false;
    std::string_view expDigits;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        const std::size_t expStart = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        expDigits = text.substr(expStart, i - expStart);
    }
    skipBlanks();
    if (i != n)
        return false;

    // A price list's numbers have few digits and no exponent: below 10^15 the digits are exact in
    // a double, and so is the power of ten, so one division rounds as the full conversion does.
    if (expDigits.empty() && intDigits.size() + fracDigits.size() <= 15) {
        std::uint64_t mantissa = 0;
        for (char c : intDigits)
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        for (char c : fracDigits)
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        static constexpr double Pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double value = static_cast<double>(mantissa) / Pow10[fracDigits.size()];
        result = negative ? -value : value;
        return true;
    }

    // At most a sign, the digits of a 255-character text, a point, "e", a sign and three zeros.
    char normalised[272];
    char* out = normalised;
    auto put = [&out](std::string_view piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    };
    if (negative)
        put("-");
    put(intDigits.empty() ? "0" : intDigits);
    put(".");
    put(fracDigits.empty() ? "0" : fracDigits);
    put(negativeExponent ? "e-" : "e");
    put(expDigits.empty() ? "0" : expDigits);

    const char* last = out;
    auto [end, error] = std::from_chars(normalised, last, result);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small: tell them apart by the decimal exponent of the leading digit.
        long long exponent = 0;
        for (char c : expDigits) {
            exponent = exponent * 10 + (c - '0');
            if (exponent > 1'000'000)
                break;
        }
        if (negativeExponent)
            exponent = -exponent;
        std::size_t lead = intDigits.find_first_not_of('0');
        long long position;
        if (lead != std::string_view::npos) {
            position = static_cast<long long>(intDigits.size() - lead);
        } else {
            std::size_t fracLead = fracDigits.find_first_not_of('0');
            position = -static_cast<long long>(fracLead == std::string_view::npos ? 0 : fracLead);
        }
        if (exponent + position > 0)
            throw EOverflow("Floating point overflow");
        result = negative ? -0.0 : 0.0;
        return true;
    }
    return error == std::errc() && end == last;
}

} // namespace

double StrToFloatOrZero(String255 text) {
    std::string_view view = text.view();
    if (view.empty() || view == " ")
        return 0.0;
    double result = 0.0;
    if (!ParseFloat(view, Formats().DecimalSeparator, result))
        RaiseBadFloat(view);
    return result;
}

// ---- Registry settings ----

const ShortString<255> RegistryProductKey = "Kaltrovi\\Sorvanta\\";

namespace {

// The user whose settings apply, read from the family key, and the path of that user's key.
// Leaves no key open.
String255 PerUserKeyPath(TRegistry& registry) {
    const String255 familyKey = "SOFTWARE\\" + RegistryProductKey;
    ShortString<31> user;
    if (registry.OpenKey(familyKey, true)) {
        user = registry.ReadString("Brukernavn");
        registry.CloseKey();
        if (user.empty())
            user = "Bruker";
    } else {
        user = "Bruker";
    }
    return "SOFTWARE\\" + RegistryProductKey + user;
}

} // namespace

void WriteSetting(String255 name, String255 value) {
    // Created and released per call; the destructor also closes the key when an exception passes.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKey(PerUserKeyPath(registry), true)) {
        registry.WriteString(name, value);
        registry.CloseKey();
    }
}

String255 ReadSetting(String255 name) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    String255 result;
    if (registry.OpenKey(PerUserKeyPath(registry), true)) {
        result = registry.ReadString(name);
        registry.CloseKey();
    } else {
        WriteSetting(name, "");
    }
    return result;
}

// ---- Company settings ----

ShortString<25> UserName;
ShortString<25> CompanyName;
ShortString<30> CompanyStreetAddress;
ShortString<30> CompanyPostalAddress;
ShortString<6> CompanyPostCode;
ShortString<25> CompanyPostTown;
ShortString<18> CompanyPhone;
ShortString<18> CompanyFax;
ShortString<18> CompanyMobile;
ShortString<18> CompanyAccountNo;
ShortString<18> CompanyOrgNo;
ShortString<50> CompanyEmail;
ShortString<99> DataPath;
bool ConfirmDeleteRecord = false;
double VatRate = 0.0;

double ReadFloatSetting(String255 name) {
    String255 text = ReadSetting(name);
    if (text.empty())
        text = "0";
    return StrToFloatOrZero(text);
}

void LoadSettings() {
    UserName = ReadSetting("Brukernavn");
    CompanyName = ReadSetting("Firma_Navn");
    CompanyStreetAddress = ReadSetting("Firma_GateAdresse");
    CompanyPostalAddress = ReadSetting("Firma_PostAdresse");
    CompanyPostCode = ReadSetting("Firma_PostNr");
    CompanyPostTown = ReadSetting("Firma_PostSted");
    CompanyPhone = ReadSetting("Firma_Telefon");
    CompanyFax = ReadSetting("Firma_Telefax");
    CompanyMobile = ReadSetting("Firma_Mobil");
    CompanyAccountNo = ReadSetting("Firma_KontoNr");
    CompanyOrgNo = ReadSetting("Firma_OrgNr");
    CompanyEmail = ReadSetting("Firma_EPost");
    DataPath = ReadSetting("DataPath");
    ConfirmDeleteRecord = ReadSetting("Firma_BekreftSlettPost") == "TRUE";
    VatRate = ReadFloatSetting("Satser_MVA");
}

void RegisterFellesModule() {
    Modules::Register("Felles", [] {
        static bool loaded = false;
        if (loaded)
            return;
        loaded = true;
        // A store that cannot be read holds settings nobody can see: the user is told which file
        // and line before the failed load ends the program, and nothing runs on guesses.
        try {
            LoadSettings();
        } catch (const ERegistryStoreError& failure) {
            Modules::ShowErrorBox(failure.Message());
            throw;
        }
    });
}
