#pragma once

#include "forms/StoredForm.h"
#include "import/VarerFields.h"
#include "runtime/ShortString.h"
#include "runtime/TextFile.h"

#include "ui_VareKonverterForm.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class TDataSource;
class TffCommsEngine;
class TffTable;
class TOpenDialog;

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

    // The forty field objects, VtableVarenr to VtablePaaLager, in the stored order.
#define VAREKONV_FIELD_MEMBER(Class, Name, Size) Class* Vtable##Name = nullptr;
    VAREKONV_VARER_FIELDS(VAREKONV_FIELD_MEMBER)
#undef VAREKONV_FIELD_MEMBER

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
