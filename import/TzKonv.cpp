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

// Binds the field object made from a stored description to the member of its name.
template <class T, T* TVareKonverterForm::*Member>
void BindField(TVareKonverterForm& form, TField* field) {
    form.*Member = dynamic_cast<T*>(field);
}

using F = TVareKonverterForm;
// Beside VarerFields, in the same order.
#define VAREKONV_BIND_FIELD(Class, Name, Size) &BindField<Class, &F::Vtable##Name>,
void (*const BindStoredField[])(TVareKonverterForm&,
                                TField*) = {VAREKONV_VARER_FIELDS(VAREKONV_BIND_FIELD)};
#undef VAREKONV_BIND_FIELD
static_assert(std::size(BindStoredField) == VarerFieldCount);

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
    fields_.reserve(VarerFieldCount);
    for (std::size_t i = 0; i < VarerFieldCount; ++i) {
        fields_.push_back(CreateField(VarerFields[i], *Vtable));
        BindStoredField[i](*this, fields_.back().get());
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
