#pragma once

#include "runtime/ShortString.h"

// Company and user settings of the product family, and the text-to-number helper.

// The maker's key and the product family's key below SOFTWARE, with the trailing backslash that
// separates it from the user name.
extern const ShortString<255> RegistryProductKey;

// The setting `name` of the current user's key under HKEY_LOCAL_MACHINE: empty when it is
// missing, holds no data, or the key cannot be opened. Raises ERegistryException for a value of
// another kind.
String255 ReadSetting(String255 name);
// Stores `value` as the string setting `name`; stores nothing when the key cannot be opened.
void WriteSetting(String255 name, String255 value);

// Empty text or exactly one blank gives 0; anything else is read with the locale's decimal
// separator. Raises EConvertError for bad text and EOverflow beyond the Double range.
double StrToFloatOrZero(String255 text);

// The setting read as a number; a missing or empty setting gives 0.
double ReadFloatSetting(String255 name);

// Fills the fifteen globals below from the current user's settings.
void LoadSettings();

// Registers the module "Felles", whose start-up work runs LoadSettings once per process. A
// registry store that cannot be read is shown in the error box, naming the file and the line,
// before the failed load ends the start.
void RegisterFellesModule();

// Loaded once at start-up; read-only afterwards.
extern ShortString<25> UserName;
extern ShortString<25> CompanyName;
extern ShortString<30> CompanyStreetAddress;
extern ShortString<30> CompanyPostalAddress;
extern ShortString<6> CompanyPostCode;
extern ShortString<25> CompanyPostTown;
extern ShortString<18> CompanyPhone;
extern ShortString<18> CompanyFax;
extern ShortString<18> CompanyMobile;
extern ShortString<18> CompanyAccountNo;
extern ShortString<18> CompanyOrgNo;
extern ShortString<50> CompanyEmail;
extern ShortString<99> DataPath;
extern bool ConfirmDeleteRecord;
extern double VatRate;
