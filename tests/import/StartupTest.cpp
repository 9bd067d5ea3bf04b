// The program's start-up and the main window as its stored form builds it.
#include "ImportFixture.h"
#include "Utf16File.h"

#include "data/ClientConfiguration.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Table.h"
#include "datacontrols/DBGrid.h"
#include "datacontrols/DBNavigator.h"
#include "forms/Bevel.h"
#include "forms/BitBtn.h"
#include "forms/Edit.h"
#include "forms/Label.h"
#include "forms/SpeedButton.h"
#include "registry/Registry.h"

#include <QAbstractItemModel>
#include <QToolButton>

#include <chrono>

namespace {

struct Bounds {
    const char* Name;
    QWidget* Widget;
    QRect Geometry;
};

} // namespace

TEST_F(EmbeddedTest, MainWindowIsBuiltAsStored) {
    TVareKonverterForm& f = *form_;
    EXPECT_EQ(f.Caption(), "Varekonvertering");
    EXPECT_EQ(f.Left(), 308);
    EXPECT_EQ(f.Top(), 185);
    EXPECT_EQ(f.Width(), 678);
    EXPECT_EQ(f.Height(), 428);
    EXPECT_EQ(f.font().family(), "MS Sans Serif");
    EXPECT_EQ(f.font().pixelSize(), 11);

    const Bounds bounds[] = {
        {"Bevel1", f.Bevel1, {16, 370, 641, 25}},
        {"SpeedButton1", f.SpeedButton1, {296, 327, 25, 25}},
        {"DBGrid1", f.DBGrid1, {336, 32, 320, 329}},
        {"DBNavigator1", f.DBNavigator1, {336, 8, 320, 25}},
        {"BitBtn1", f.BitBtn1, {16, 288, 305, 25}},
        {"Dir", f.Dir, {16, 328, 271, 21}},
        {"BitBtn2", f.BitBtn2, {16, 248, 305, 25}},
    };
    for (const Bounds& b : bounds) {
        ASSERT_NE(b.Widget, nullptr) << b.Name;
        EXPECT_EQ(b.Widget->objectName().toStdString(), b.Name);
        EXPECT_EQ(b.Widget->geometry(), b.Geometry) << b.Name;
    }
    // The status line starts where it was placed; its width follows the caption.
    EXPECT_EQ(f.Linje->pos(), QPoint(68, 376));
    EXPECT_EQ(f.Linje->Caption(), "Inaktiv ...");
    EXPECT_EQ(f.SpeedButton1->Caption(), "...");
    EXPECT_EQ(f.BitBtn1->Caption(), "Start prosess");
    EXPECT_EQ(f.BitBtn2->Caption(), "Slett gammel tabell");
    EXPECT_EQ(f.Dir->Text(), "c:\\ff\\data\\priser.txt");

    // Tab order: grid, navigator, "Start prosess", the path, "Slett gammel tabell".
    std::vector<QWidget*> order;
    for (QWidget* w = f.DBGrid1; order.size() < 5; w = w->nextInFocusChain())
        if (w == f.DBGrid1 || w == f.DBNavigator1 || w == f.BitBtn1 || w == f.Dir || w == f.BitBtn2)
            order.push_back(w);
    EXPECT_EQ(order,
              (std::vector<QWidget*>{f.DBGrid1, f.DBNavigator1, f.BitBtn1, f.Dir, f.BitBtn2}));

    EXPECT_EQ(f.Vtable->Name(), "Vtable");
    EXPECT_EQ(f.Vtable->DatabaseName(), "Drammik");
    EXPECT_EQ(f.Vtable->TableName(), "Varer");
    EXPECT_EQ(f.Vtable->SessionName(), "[automatic]");
    EXPECT_TRUE(f.Vtable->Exclusive());
    EXPECT_FALSE(f.Vtable->Active());
    EXPECT_EQ(f.DataSource1->DataSet(), f.Vtable);
    EXPECT_EQ(f.DBGrid1->DataSource(), f.DataSource1);
    EXPECT_EQ(f.DBNavigator1->DataSource(), f.DataSource1);
    EXPECT_TRUE(f.DBNavigator1->Flat());

    const std::vector<TField*>& fields = f.Vtable->Fields();
    ASSERT_EQ(fields.size(), VarerFieldCount);
    EXPECT_EQ(fields.front(), f.VtableVarenr);
    EXPECT_EQ(fields.back(), f.VtablePaaLager);
    for (TField* field : fields)
        EXPECT_EQ(field->Name(), "Vtable" + field->FieldName());
    EXPECT_EQ(f.VtableVarenr->Size(), 20);
    EXPECT_EQ(f.VtableTekst->Size(), 40);
    EXPECT_EQ(f.VtableLeverNavn->Size(), 30);
    EXPECT_EQ(f.VtableEnhet->Size(), 3);
    EXPECT_EQ(f.VtableGruppe->Size(), 8);
    EXPECT_TRUE(f.VtableNotat->IsMemo());
    EXPECT_EQ(f.VtableSistBestillt->FieldName(), "SistBestillt");
    EXPECT_EQ(f.VtableLeverPaalager->FieldName(), "LeverPaalager");

    // Closed: a blank grid and a navigator without an enabled button.
    EXPECT_EQ(f.DBGrid1->model()->columnCount(), 0);
    for (int b = 0; b < NavigateBtnCount; ++b)
        EXPECT_FALSE(f.DBNavigator1->Button(static_cast<TNavigateBtn>(b))->isEnabled()) << b;

    // Opened, the grid shows the forty fields in order, titled with their names.
    WritePriceFile("");
    ASSERT_TRUE(StartImport().empty());
    const int columns = static_cast<int>(VarerFieldCount);
    ASSERT_EQ(f.DBGrid1->model()->columnCount(), columns);
    EXPECT_EQ(f.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "Varenr");
    EXPECT_EQ(f.DBGrid1->model()->headerData(columns - 1, Qt::Horizontal).toString(), "PaaLager");
}

TEST_F(EmbeddedTest, NoServerReachableShowsTheWindowAndTheFirstRunTheClientsError) {
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(ClientConfigurationKey, true));
        registry.WriteString("Protocol", "TCP/IP");
        // Nothing listens on port 1 of the loopback.
        registry.WriteString("ServerName", "host=127.0.0.1 port=1 connect_timeout=5");
    }
    DestroyForm();
    CreateForm();
    EXPECT_TRUE(form_->isVisible());
    WritePriceFile(PriceFileLine("A1", "T", "", "STK", "1", "G") + "\r\n");

    const std::vector<Box> boxes = StartImport();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text.rfind("FlashFiler: Server not reachable", 0), 0u) << boxes[0].Text;
    EXPECT_FALSE(form_->Vtable->Active());
    EXPECT_FALSE(form_->Vtable->ControlsDisabled());
    EXPECT_EQ(ImportCounter, 0);
}

namespace {

// Runs the real program in the test's machine folder, under the Norwegian locale, without a
// display (so that no box waits for a click), and waits up to `wait` for it to end.
ProgramRun RunTheProgram(std::chrono::milliseconds wait, bool offscreen) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "nb_NO.UTF-8");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    if (offscreen)
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    else
        environment.remove("QT_QPA_PLATFORM");
    return RunProgram(VAREKONVERTERING_PROGRAM, {}, environment, wait);
}

// The store with the user's key holding this VAT rate.
std::string StoreWithVatRate(const std::string& rate) {
    return Section("SOFTWARE\\Kaltrovi\\Sorvanta") + "\"Brukernavn\"=\"Bruker\"\r\n\r\n" +
           Section("SOFTWARE\\Kaltrovi\\Sorvanta\\Bruker") + "\"Satser_MVA\"=\"" + rate + "\"\r\n";
}

} // namespace

TEST_F(EmbeddedTest, BadVatRateEndsTheProgramWithRuntimeError217BeforeAnyWindow) {
    machine.WriteExport(StoreWithVatRate("12.5"));
    const ProgramRun bad = RunTheProgram(std::chrono::seconds(30), false);
    ASSERT_TRUE(bad.exited) << bad.err;
    EXPECT_EQ(bad.exitCode, 217) << bad.err;
    EXPECT_NE(bad.err.find("Runtime error 217 at "), std::string::npos) << bad.err;

    // The same rate written with the locale's decimal comma lets the program start and stay.
    machine.WriteExport(StoreWithVatRate("12,5"));
    const ProgramRun good = RunTheProgram(std::chrono::milliseconds(1500), true);
    EXPECT_FALSE(good.exited) << good.exitCode << ": " << good.err;
}

// ---- The registry store as the program finds it ----

namespace {

// A text as a registry export quotes it.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The table client's configuration for a server, as the registry editor exports it: every key
// from the top, CR LF, a blank line after every key.
std::string ClientConfigurationExport(const std::string& serverName) {
    return std::string(ExportHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n" +
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TableServer]\r\n\r\n" +
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TableServer\\Client]\r\n" +
           "\"Protocol\"=\"TCP/IP\"\r\n" + "\"ServerName\"=" + Quoted(serverName) + "\r\n\r\n";
}

// A configuration that names the network server, with a hand-typed path in another program's
// key: its backslash is not escaped, at line 12.
std::string StoreWithABadEscape() {
    return ClientConfigurationExport("host=127.0.0.1 port=1") +
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Andre]\r\n\"Path\"=\"C:\\Temp\"\r\n\r\n";
}

} // namespace

// Without a display the box's text goes to standard error; the exit code is the failed load's.
TEST_F(EmbeddedTest, AStoreThatCannotBeReadEndsTheStartNamingItsFileAndLine) {
    std::string crOnly = ClientConfigurationExport("host=127.0.0.1 port=1");
    for (std::size_t at; (at = crOnly.find("\r\n")) != std::string::npos;)
        crOnly.replace(at, 2, "\r");
    const struct {
        const char* name;
        std::string store;
        int line;
    } cases[] = {
        {"CR line ends", crOnly, 1},
        {"a backslash not escaped", StoreWithABadEscape(), 12},
    };
    const std::filesystem::path store = machine.StorePath();
    for (const auto& c : cases) {
        WriteBytes(store, c.store);
        const ProgramRun run = RunTheProgram(std::chrono::seconds(30), false);
        ASSERT_TRUE(run.exited) << c.name << ": " << run.err;
        EXPECT_EQ(run.exitCode, 217) << c.name << ": " << run.err;
        const std::string where = store.string() + ":" + std::to_string(c.line) + ": ";
        EXPECT_NE(run.err.find(where), std::string::npos) << c.name << ": " << run.err;
        EXPECT_LT(run.err.find(where), run.err.find("Runtime error 217 at ")) << c.name;
        EXPECT_EQ(ReadBytes(store), c.store) << c.name;
    }

    // The registry editor's own export is read: the program creates its keys in the store's
    // form and starts.
    const std::string exported = Utf16File(ClientConfigurationExport("host=127.0.0.1 port=1"));
    WriteBytes(store, exported);
    const ProgramRun good = RunTheProgram(std::chrono::milliseconds(1500), true);
    EXPECT_FALSE(good.exited) << good.exitCode << ": " << good.err;
    const std::string after = ReadBytes(store);
    EXPECT_EQ(after.rfind(exported, 0), 0u);
    EXPECT_NE(
        after.find(
            Utf16File("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi\\Sorvanta\\Bruker]").substr(2)),
        std::string::npos);
}

// Another program leaves the store unreadable while the window is open: the next opening of the
// table fails naming the file, rather than going to the embedded server.
TEST_F(EmbeddedTest, AStoreTurnedUnreadableFailsTheNextOpeningNamingItsFile) {
    WritePriceFile(PriceFileLine("A1", "T", "", "STK", "1", "G") + "\r\n");
    const std::filesystem::path store = machine.StorePath();
    WriteBytes(store, StoreWithABadEscape());

    const std::vector<Box> boxes = StartImport();

    ASSERT_EQ(boxes.size(), 1u);
    const std::string expected =
        "The registry store " + store.string() + " cannot be read: line 12: ";
    EXPECT_EQ(boxes[0].Text.rfind(expected, 0), 0u) << boxes[0].Text;
    EXPECT_FALSE(form_->Vtable->Active());
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(ReadBytes(store), StoreWithABadEscape());
}

// The registry editor's UTF-16 export of the client configuration sends the import to the
// network server it names.
TEST_F(PostgresTest, TheRegistryEditorsExportConfiguresTheNetworkServer) {
    machine.WriteStore(Utf16File(ClientConfigurationExport(PostgresConninfo())));
    DestroyForm();
    CreateForm();
    WritePriceFile(PriceFileLine("A1", "T", "", "STK", "1", "G") + "\r\n");

    EXPECT_TRUE(StartImport().empty());

    const std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("Varenr"), "A1     ");
}
