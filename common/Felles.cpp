#include "common/Felles.h"

#include "registry/Registry.h"
#include "runtime/Modules.h"
#include "runtime/TextToFloat.h"

#include <string_view>

// ---- Text to number ----

double StrToFloatOrZero(String255 text) {
    const std::string_view view = text.view();
    if (view.empty() || view == " ")
        return 0.0;
    return StrToFloat(view);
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
