#pragma once

#include "forms/StoredForm.h"
#include "runtime/ShortString.h"
#include "runtime/TextFile.h"

#include "ui_VareKonverterForm.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class TBooleanField;
class TDataSource;
class TDateTimeField;
class TField;
class TFloatField;
class TffCommsEngine;
class TffTable;
class TIntegerField;
class TMemoField;
class TOpenDialog;
class TSmallintField;
class TStringField;

// The main window: the table "Varer" in a grid with a navigator, the price file's path, the
// import run, the file choice and the emptying of the table. Its controls are those of
// VareKonverterForm.ui.
class TVareKonverterForm : public TStoredForm<Ui_VareKonverterForm> {
    Q_OBJECT

public:
    explicit TVareKonverterForm(QWidget* parent = nullptr);
    // Closes Vtable; a record still being inserted or edited is dropped, not posted.
    ~TVareKonverterForm() override;

    TDataSource* DataSource1 = nullptr;
    TffCommsEngine* ffCommsEngine1 = nullptr;
    TffTable* Vtable = nullptr;
    TOpenDialog* OpenD = nullptr;

    TStringField* VtableVarenr = nullptr;
    TStringField* VtableTekst = nullptr;
    TStringField* VtableInterntekst = nullptr;
    TStringField* VtableSpesifikasjon = nullptr;
    TStringField* VtableLeverVarenr = nullptr;
    TIntegerField* VtableLevernr = nullptr;
    TStringField* VtableLeverNavn = nullptr;
    TFloatField* VtableInnpris = nullptr;
    TFloatField* VtableRabatt = nullptr;
    TFloatField* VtableFraktpris = nullptr;
    TFloatField* VtableDirektekost = nullptr;
    TFloatField* VtableKostpris = nullptr;
    TFloatField* VtablePaaslag = nullptr;
    TBooleanField* VtablePaaslagProsent = nullptr;
    TFloatField* VtableUtpris = nullptr;
    TFloatField* VtableMvaSum = nullptr;
    TFloatField* VtableInklMva = nullptr;
    TStringField* VtableEnhet = nullptr;
    TFloatField* VtableMinimum = nullptr;
    TFloatField* VtableIordre = nullptr;
    TStringField* VtablePosisjon = nullptr;
    TStringField* VtableGruppe = nullptr;
    TDateTimeField* VtableSistInn = nullptr;
    TDateTimeField* VtableSistUt = nullptr;
    TDateTimeField* VtableSistBestillt = nullptr;
    TFloatField* VtableLeverInnpris = nullptr;
    TFloatField* VtableLeverKostpris = nullptr;
    TFloatField* VtableLeverUtpris = nullptr;
    TFloatField* VtableLeverPaalager = nullptr;
    TStringField* VtableLeverEnhet = nullptr;
    TFloatField* VtableVariabel = nullptr;
    TMemoField* VtableNotat = nullptr;
    TBooleanField* VtableArbeid = nullptr;
    TBooleanField* VtableEgenproduksjon = nullptr;
    TSmallintField* VtableAvdeling = nullptr;
    TBooleanField* VtableToEnheter = nullptr;
    TBooleanField* VtableIBestilling = nullptr;
    TFloatField* VtableBestillt = nullptr;
    TIntegerField* VtableFlagg = nullptr;
    TFloatField* VtablePaaLager = nullptr;

public slots:
    // "Start prosess": appends one record to Vtable for every line of the price file in Dir.
    void BitBtn1Click(QObject* Sender);
    // "...": puts the file chosen in OpenD into Dir.
    void SpeedButton1Click(QObject* Sender);
    // "Slett gammel tabell": after a yes, empties the table and reopens it for shared use.
    void BitBtn2Click(QObject* Sender);

private:
    void CreateFields();

    std::unique_ptr<TffTable> vtable_;
    std::unique_ptr<TDataSource> dataSource1_;
    std::unique_ptr<TffCommsEngine> ffCommsEngine1_;
    std::unique_ptr<TOpenDialog> openD_;
    std::vector<std::unique_ptr<TField>> fields_;
};

extern TVareKonverterForm* VareKonverterForm;

// Lines of price files read by every run since the program started.
extern std::int32_t ImportCounter;
// Open only while a run reads it.
extern TextFile PriceFile;
// The line being imported, after the letter map.
extern ShortString<255> PriceLine;

// The module "TzKonv", which has no start-up or exit work.
void RegisterTzKonvModule();
