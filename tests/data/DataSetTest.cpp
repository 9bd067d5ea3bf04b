#include "TableTestSupport.h"
#include "data/DataSource.h"
#include "import/VarerFields.h"

namespace {

struct CountingLink : TDataLink {
    int active = 0, state = 0, dataSet = 0, scrolled = 0, record = 0;
    void ActiveChanged() override { ++active; }
    void StateChanged() override { ++state; }
    void DataSetChanged() override { ++dataSet; }
    void DataSetScrolled() override { ++scrolled; }
    void RecordChanged(TField*) override { ++record; }
    int Total() const { return active + state + dataSet + scrolled + record; }
    void Reset() { active = state = dataSet = scrolled = record = 0; }
};

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override { server = TestServer::Create(ServerKind::Embedded); }
    TestMachine machine;
    std::unique_ptr<TestServer> server;
};

TEST_F(DataSetTest, LinksHearNothingWhileDisabledAndOneRefreshAtTheLastEnabling) {
    VarerTable varer(server->Alias());
    TDataSource source;
    source.SetDataSet(&varer.table);
    CountingLink link;
    link.SetDataSource(&source);

    varer.table.DisableControls();
    varer.table.DisableControls();
    varer.table.Open();
    for (int n = 0; n < 3; ++n) {
        varer.table.Append();
        SetImportFields(varer, "A" + std::to_string(n));
        varer.table.Post();
    }
    varer.table.EnableControls();
    EXPECT_TRUE(varer.table.ControlsDisabled());
    EXPECT_EQ(link.Total(), 0);

    varer.table.EnableControls();
    EXPECT_FALSE(varer.table.ControlsDisabled());
    EXPECT_EQ(link.dataSet, 1);
    EXPECT_EQ(link.active, 1); // the table opened meanwhile
    EXPECT_EQ(link.scrolled + link.record, 0);

    // Enabled, each change is heard as it happens.
    link.Reset();
    varer.table.First();
    EXPECT_EQ(link.scrolled, 1);
    varer.table.Edit();
    varer.Field("Tekst").SetAsString("x");
    EXPECT_EQ(link.record, 1);
    EXPECT_EQ(link.state, 1);
    varer.table.Cancel();
    EXPECT_EQ(link.state, 2);
    EXPECT_EQ(varer.Field("Tekst").AsString(), "R\xD8RKLAMMER 22 MM");
}

TEST_F(DataSetTest, FieldsSourcesAndLinksMayGoInAnyOrder) {
    auto link = std::make_unique<CountingLink>();
    auto source = std::make_unique<TDataSource>();
    auto varer = std::make_unique<VarerTable>(server->Alias());
    link->SetDataSource(source.get());
    source->SetDataSet(&varer->table);
    varer->table.Open();
    EXPECT_TRUE(link->Active());

    // A field object freed while open closes the table first; the others stay bound.
    varer->fields.erase(varer->fields.begin());
    EXPECT_FALSE(varer->table.Active());
    EXPECT_EQ(varer->table.Fields().size(), VarerFieldCount - 1);
    EXPECT_EQ(varer->table.Fields()[0]->Index(), 0);
    varer->table.Open();

    // The table goes before its field objects, the link before the source.
    std::vector<std::unique_ptr<TField>> fields = std::move(varer->fields);
    varer.reset();
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_EQ(fields[0]->DataSet(), nullptr);
    EXPECT_TRUE(fields[0]->IsNull());
    fields.clear();
    link.reset();
    EXPECT_TRUE(source->Links().empty());
}

TEST_F(DataSetTest, OperationsNeedTheRightState) {
    VarerTable varer(server->Alias());
    EXPECT_EQ(ErrorOf([&] { varer.table.Append(); }),
              "Vtable: Cannot perform this operation on a closed dataset");
    varer.table.Open();
    EXPECT_EQ(ErrorOf([&] { varer.Field("Varenr").SetAsString("x"); }),
              "Vtable: Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorOf([&] { varer.table.Post(); }), "Vtable: Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorOf([&] { varer.table.Delete(); }),
              "Vtable: Cannot perform this operation on an empty dataset");
    EXPECT_EQ(ErrorOf([&] { varer.table.SetExclusive(true); }),
              "Vtable: Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorOf([&] { varer.table.FieldByName("Ingen"); }),
              "Vtable: Field 'Ingen' not found");
    // Editing an empty table inserts.
    varer.table.Edit();
    EXPECT_EQ(varer.table.State(), dsInsert);
    EXPECT_EQ(varer.table.RecNo(), 0);
}

// Texts are set in memory kept from record to record: none of it shows through in the next
// record, in a text set again or in the values that Cancel puts back.
TEST_F(DataSetTest, EachRecordHoldsOnlyTheTextsSetInIt) {
    const std::string longText = "R\xD8RKLAMMER KOBBER 22 MM, LANG TEKST";
    VarerTable varer(server->Alias());
    varer.table.Open();
    varer.table.Append();
    varer.Field("Varenr").SetAsString("A1");
    varer.Field("Tekst").SetAsString(longText);
    varer.table.Post();

    varer.table.Append();
    EXPECT_TRUE(varer.Field("Tekst").IsNull());
    EXPECT_EQ(varer.Field("Tekst").AsString(), "");
    EXPECT_TRUE(varer.Field("Varenr").IsNull());
    varer.Field("Tekst").SetAsString(longText);
    varer.Field("Tekst").SetAsString("kort");
    EXPECT_EQ(varer.Field("Tekst").AsString(), "kort");
    varer.table.Cancel();
    EXPECT_EQ(varer.Field("Tekst").AsString(), longText);

    varer.table.Append();
    varer.Field("Varenr").SetAsString("A2");
    varer.Field("Tekst").SetAsString("x");
    varer.table.Post();
    EXPECT_EQ(server->Scalar("SELECT \"Tekst\" FROM \"Varer\" WHERE \"Varenr\" = 'A2'"), "x");
    varer.table.Edit();
    varer.Field("Tekst").SetAsString(longText);
    varer.table.Cancel();
    EXPECT_EQ(varer.Field("Tekst").AsString(), "x");
    EXPECT_EQ(varer.Field("Varenr").AsString(), "A2");
}

} // namespace
