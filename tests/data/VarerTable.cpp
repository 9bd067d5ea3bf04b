/*
 * Sets up a "Varer" table component with its field objects and fills one record with fixed import
 * values. The constructor leaves the table closed, and SetImportFields neither starts nor posts a
 * record; both are the caller's part.
 */
#include "TableTestSupport.h"

#include "import/VarerFields.h"

VarerTable::VarerTable(const std::string& alias, bool exclusive) {
    table.SetName("Vtable");
    table.SetDatabaseName(alias);
    table.SetTableName("Varer");
    table.SetExclusive(exclusive);
    for (const TFieldDescription& description : VarerFields)
        fields.push_back(CreateField(description, table));
}

void SetImportFields(VarerTable& varer, const std::string& varenr) {
    varer.Field("Varenr").SetAsString(varenr);
    // The escape is one byte, the Latin-1 letter Ø, and ends at the R because R is no hex digit.
    varer.Field("Tekst").SetAsString("R\xD8RKLAMMER 22 MM");
    varer.Field("Interntekst").SetAsString("KL22");
    varer.Field("Enhet").SetAsString("STK");
    varer.Field("Gruppe").SetAsString("G1020");
    varer.Field("Innpris").SetAsFloat(12.5);
    varer.Field("Kostpris").SetAsFloat(12.5);
    varer.Field("Utpris").SetAsFloat(12.5);
    varer.Field("LeverNavn").SetAsString("Drammik");
    varer.Field("Arbeid").SetAsBoolean(false);
    varer.Field("PaaslagProsent").SetAsBoolean(true);
    varer.Field("Egenproduksjon").SetAsBoolean(false);
    varer.Field("ToEnheter").SetAsBoolean(false);
    varer.Field("IBestilling").SetAsBoolean(false);
}
