#include "import/TzKonv.h"

#include "common/FeilUnit.h"
#include "common/Felles.h"
#include "common/Stdfuncs.h"
#include "data/ClientComponents.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Table.h"
#include "forms/OpenDialog.h"
#include "runtime/Modules.h"

#include <QElapsedTimer>

#include <charconv>
#include <string>
#include <utility>
#include <variant>

TVareKonverterForm* VareKonverterForm = nullptr;
std::int32_t ImportCounter = 0;
TextFile PriceFile;
ShortString<255> PriceLine;

namespace {

// The stored form's non-visual components.
struct StoredTable {
    const char* Name;
    const char* DatabaseName;
    const char* TableName;
    const char* SessionName;
    bool Exclusive;
};
constexpr StoredTable StoredVtable{"Vtable", "Drammik", "Varer", "[automatic]", true};
constexpr const char* StoredDataSource1 = "DataSource1";
constexpr const char* StoredffCommsEngine1 = "ffCommsEngine1";

// The field objects of Vtable in the stored order, each with the member it is bound to.
struct StoredField {
    TFieldDescription Description;
    void (*Bind)(TVareKonverterForm& form, TField* field);
};

template <class T, T* TVareKonverterForm::*Member>
void BindField(TVareKonverterForm& form, TField* field) {
    form.*Member = dynamic_cast<T*>(field);
}

using F = TVareKonverterForm;
const StoredField StoredFields[] = {
    {{"VtableVarenr", "TStringField", "Varenr", 0, false},
     &BindField<TStringField, &F::VtableVarenr>},
    {{"VtableTekst", "TStringField", "Tekst", 40, false},
     &BindField<TStringField, &F::VtableTekst>},
    {{"VtableInterntekst", "TStringField", "Interntekst", 40, false},
     &BindField<TStringField, &F::VtableInterntekst>},
    {{"VtableSpesifikasjon", "TStringField", "Spesifikasjon", 0, false},
     &BindField<TStringField, &F::VtableSpesifikasjon>},
    {{"VtableLeverVarenr", "TStringField", "LeverVarenr", 0, false},
     &BindField<TStringField, &F::VtableLeverVarenr>},
    {{"VtableLevernr", "TIntegerField", "Levernr", 0, false},
     &BindField<TIntegerField, &F::VtableLevernr>},
    {{"VtableLeverNavn", "TStringField", "LeverNavn", 30, false},
     &BindField<TStringField, &F::VtableLeverNavn>},
    {{"VtableInnpris", "TFloatField", "Innpris", 0, false},
     &BindField<TFloatField, &F::VtableInnpris>},
    {{"VtableRabatt", "TFloatField", "Rabatt", 0, false},
     &BindField<TFloatField, &F::VtableRabatt>},
    {{"VtableFraktpris", "TFloatField", "Fraktpris", 0, false},
     &BindField<TFloatField, &F::VtableFraktpris>},
    {{"VtableDirektekost", "TFloatField", "Direktekost", 0, false},
     &BindField<TFloatField, &F::VtableDirektekost>},
    {{"VtableKostpris", "TFloatField", "Kostpris", 0, false},
     &BindField<TFloatField, &F::VtableKostpris>},
    {{"VtablePaaslag", "TFloatField", "Paaslag", 0, false},
     &BindField<TFloatField, &F::VtablePaaslag>},
    {{"VtablePaaslagProsent", "TBooleanField", "PaaslagProsent", 0, false},
     &BindField<TBooleanField, &F::VtablePaaslagProsent>},
    {{"VtableUtpris", "TFloatField", "Utpris", 0, false},
     &BindField<TFloatField, &F::VtableUtpris>},
    {{"VtableMvaSum", "TFloatField", "MvaSum", 0, false},
     &BindField<TFloatField, &F::VtableMvaSum>},
    {{"VtableInklMva", "TFloatField", "InklMva", 0, false},
     &BindField<TFloatField, &F::VtableInklMva>},
    {{"VtableEnhet", "TStringField", "Enhet", 3, false}, &BindField<TStringField, &F::VtableEnhet>},
    {{"VtableMinimum", "TFloatField", "Minimum", 0, false},
     &BindField<TFloatField, &F::VtableMinimum>},
    {{"VtableIordre", "TFloatField", "Iordre", 0, false},
     &BindField<TFloatField, &F::VtableIordre>},
    {{"VtablePosisjon", "TStringField", "Posisjon", 8, false},
     &BindField<TStringField, &F::VtablePosisjon>},
    {{"VtableGruppe", "TStringField", "Gruppe", 8, false},
     &BindField<TStringField, &F::VtableGruppe>},
    {{"VtableSistInn", "TDateTimeField", "SistInn", 0, false},
     &BindField<TDateTimeField, &F::VtableSistInn>},
    {{"VtableSistUt", "TDateTimeField", "SistUt", 0, false},
     &BindField<TDateTimeField, &F::VtableSistUt>},
    {{"VtableSistBestillt", "TDateTimeField", "SistBestillt", 0, false},
     &BindField<TDateTimeField, &F::VtableSistBestillt>},
    {{"VtableLeverInnpris", "TFloatField", "LeverInnpris", 0, false},
     &BindField<TFloatField, &F::VtableLeverInnpris>},
    {{"VtableLeverKostpris", "TFloatField", "LeverKostpris", 0, false},
     &BindField<TFloatField, &F::VtableLeverKostpris>},
    {{"VtableLeverUtpris", "TFloatField", "LeverUtpris", 0, false},
     &BindField<TFloatField, &F::VtableLeverUtpris>},
    {{"VtableLeverPaalager", "TFloatField", "LeverPaalager", 0, false},
     &BindField<TFloatField, &F::VtableLeverPaalager>},
    {{"VtableLeverEnhet", "TStringField", "LeverEnhet", 3, false},
     &BindField<TStringField, &F::VtableLeverEnhet>},
    {{"VtableVariabel", "TFloatField", "Variabel", 0, false},
     &BindField<TFloatField, &F::VtableVariabel>},
    {{"VtableNotat", "TMemoField", "Notat", 0, true}, &BindField<TMemoField, &F::VtableNotat>},
    {{"VtableArbeid", "TBooleanField", "Arbeid", 0, false},
     &BindField<TBooleanField, &F::VtableArbeid>},
    {{"VtableEgenproduksjon", "TBooleanField", "Egenproduksjon", 0, false},
     &BindField<TBooleanField, &F::VtableEgenproduksjon>},
    {{"VtableAvdeling", "TSmallintField", "Avdeling", 0, false},
     &BindField<TSmallintField, &F::VtableAvdeling>},
    {{"VtableToEnheter", "TBooleanField", "ToEnheter", 0, false},
     &BindField<TBooleanField, &F::VtableToEnheter>},
    {{"VtableIBestilling", "TBooleanField", "IBestilling", 0, false},
     &BindField<TBooleanField, &F::VtableIBestilling>},
    {{"VtableBestillt", "TFloatField", "Bestillt", 0, false},
     &BindField<TFloatField, &F::VtableBestillt>},
    {{"VtableFlagg", "TIntegerField", "Flagg", 0, false},
     &BindField<TIntegerField, &F::VtableFlagg>},
    {{"VtablePaaLager", "TFloatField", "PaaLager", 0, false},
     &BindField<TFloatField, &F::VtablePaaLager>},
};

// The status line is painted at a person's pace, about twelve times a second: often enough that
// the count visibly runs, also while a slow server makes a record take a few milliseconds, and
// seldom enough that painting costs about 0.6 % of a run (at every screen refresh it cost 2 %).
// The last record is always painted.
constexpr qint64 StatusPaintIntervalNs = 80'000'000;

// Appends the field's text as AsString gives it, without a copy of a text the field holds.
void AppendAsString(std::string& out, const TField* field) {
    if (const auto* text = std::get_if<std::string>(&field->Value()))
        out += *text;
    else
        out += field->AsString();
}

// Runs a restoring step of a failed run; its own failure must not hide the run's.
template <class Step> void Restore(Step step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

} // namespace

TVareKonverterForm::TVareKonverterForm(QWidget* parent) : TStoredForm(parent) {
    dataSource1_ = std::make_unique<TDataSource>();
    dataSource1_->SetName(StoredDataSource1);
    ffCommsEngine1_ = std::make_unique<TffCommsEngine>();
    ffCommsEngine1_->SetName(StoredffCommsEngine1);
    vtable_ = std::make_unique<TffTable>();
    vtable_->SetName(StoredVtable.Name);
    vtable_->SetDatabaseName(StoredVtable.DatabaseName);
    vtable_->SetTableName(StoredVtable.TableName);
    vtable_->SetSessionName(StoredVtable.SessionName);
    vtable_->SetExclusive(StoredVtable.Exclusive);
    openD_ = std::make_unique<TOpenDialog>(this);
    DataSource1 = dataSource1_.get();
    ffCommsEngine1 = ffCommsEngine1_.get();
    Vtable = vtable_.get();
    OpenD = openD_.get();
    CreateFields();
    DataSource1->SetDataSet(Vtable);

    // The controls' stored links to the non-visual components, which the .ui file cannot hold.
    CreateStored([this] {
        DBGrid1->SetDataSource(DataSource1);
        DBNavigator1->SetDataSource(DataSource1);
        DBNavigator1->SetFlat(true);
    });
}

TVareKonverterForm::~TVareKonverterForm() {
    // The controls go with the widget tree after this body, the table before them: let go of
    // the data source first. Closing drops a record still being inserted or edited.
    Restore([this] { Vtable->Close(); });
    DBGrid1->SetDataSource(nullptr);
    DBNavigator1->SetDataSource(nullptr);
    fields_.clear();
    if (VareKonverterForm == this)
        VareKonverterForm = nullptr;
}

void TVareKonverterForm::CreateFields() {
    fields_.reserve(std::size(StoredFields));
    for (const StoredField& stored : StoredFields) {
        fields_.push_back(CreateField(stored.Description, *Vtable));
        stored.Bind(*this, fields_.back().get());
    }
}

void TVareKonverterForm::BitBtn1Click(QObject*) {
    // The status line of the last record posted, built in one buffer kept from line to line.
    // It becomes the caption only when it is painted: a caption set between paints is never seen,
    // and each change measures and resizes the auto-sized label. So the price, the one piece that
    // takes formatting, is kept as a number and formatted then.
    std::string status;
    double statusPrice = 0;
    QElapsedTimer sincePaint;
    bool unpainted = false;
    auto paintStatus = [&] {
        const std::size_t pieces = status.size();
        status += FloatToFixed(10, 2, statusPrice).view();
        Linje->SetCaption(status);
        status.resize(pieces);
        Linje->repaint();
        sincePaint.start();
        unpainted = false;
    };
    bool appended = false;

    Vtable->DisableControls();
    try {
        if (!Vtable->Active())
            Vtable->Open();
        PriceFile.Assign(Dir->Text());
        PriceFile.Reset();
        sincePaint.start();
        while (!PriceFile.Eof()) {
            PriceFile.ReadLn(PriceLine);
            // Moved through the letter map, so the line keeps its one buffer.
            PriceLine = OemToAnsiLetters(std::move(PriceLine));
            ++ImportCounter;
            Vtable->Append();
            appended = true;
            VtableVarenr->SetAsString(Copy(PriceLine, 5, 7));
            VtableTekst->SetAsString(TrimRightBlanks(Copy(PriceLine, 19, 40)));
            VtableInterntekst->SetAsString(TrimRightBlanks(Copy(PriceLine, 59, 11)));
            VtableEnhet->SetAsString(Copy(PriceLine, 71, 3));
            VtableGruppe->SetAsString(Copy(PriceLine, 83, 5));
            VtableInnpris->SetAsFloat(StrToFloatOrZero(Copy(PriceLine, 74, 9)));
            VtableKostpris->SetAsFloat(StrToFloatOrZero(Copy(PriceLine, 74, 9)));
            VtableUtpris->SetAsFloat(StrToFloatOrZero(Copy(PriceLine, 74, 9)));
            VtableLeverNavn->SetAsString("Drammik");
            VtableArbeid->SetAsBoolean(false);
            VtablePaaslagProsent->SetAsBoolean(true);
            VtableEgenproduksjon->SetAsBoolean(false);
            VtableToEnheter->SetAsBoolean(false);
            VtableIBestilling->SetAsBoolean(false);
            Vtable->Post();
            appended = false;
            unpainted = false; // a status line half built is never shown
            status.clear();
            char counter[12];
            status.append(counter,
                          std::to_chars(counter, counter + sizeof counter, ImportCounter).ptr);
            for (const TField* field :
                 {VtableVarenr, VtableTekst, VtableInterntekst, VtableEnhet}) {
                status += ' ';
                AppendAsString(status, field);
            }
            status += ' ';
            statusPrice = VtableInnpris->AsFloat();
            unpainted = true;
            if (sincePaint.nsecsElapsed() >= StatusPaintIntervalNs)
                paintStatus();
        }
        if (unpainted)
            paintStatus();
        PriceFile.Close();
    } catch (...) {
        if (appended)
            Restore([this] { Vtable->Cancel(); });
        if (PriceFile.IsOpen())
            Restore([] { PriceFile.Close(); });
        Restore([this] { Vtable->EnableControls(); });
        if (unpainted)
            paintStatus();
        throw;
    }
    Vtable->EnableControls();
}

void TVareKonverterForm::SpeedButton1Click(QObject*) {
    if (OpenD->Execute())
        Dir->SetText(OpenD->FileName());
}

void TVareKonverterForm::BitBtn2Click(QObject*) {
    if (!ShowMessageDialog("Slette gammel tabell?", "", "", mkQuestion))
        return;
    Vtable->Close();
    Vtable->SetExclusive(true);
    Vtable->EmptyTable();
    Vtable->SetExclusive(false);
    Vtable->Open();
}

void RegisterTzKonvModule() {
    Modules::Register("TzKonv", {});
}
