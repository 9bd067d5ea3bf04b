#include "TableTestSupport.h"
#include "data/ClientComponents.h"
#include "runtime/Modules.h"

#include <libpq-fe.h>

namespace {

TEST(ErrorFormTest, MessagesTakeTheClientsFourForms) {
    EXPECT_EQ(EffDatabaseError(ffeTableNotFound).Message(),
              "FlashFiler: Table not found [$2805/10245]");
    EXPECT_EQ(EffDatabaseError(ffeTableNotFound, "Varer").Message(),
              "FlashFiler: Table not found: Varer [$2805/10245]");
    EXPECT_EQ(EffDatabaseError("Something", "", ffNoErrorCode).Message(),
              "FlashFiler: Something [no error code]");
    EXPECT_EQ(EffDatabaseError("Something", "why", ffNoErrorCode).Message(),
              "FlashFiler: Something: why [no error code]");
    const EffDatabaseError error(ffeInsertRefused, "reason");
    const EDatabaseError& base = error; // the program sees it as a data-access error
    EXPECT_STREQ(base.ClassName(), "EffDatabaseError");
}

using ConfigurationTest = MachineTest;

TEST_F(ConfigurationTest, TheConfigurationChoosesTheServerOrIsRefused) {
    struct Case {
        const char* protocol;
        const char* serverName;
        int code;
        const char* message; // nullptr: only the code is checked
    };
    const Case cases[] = {
        {"IPX/SPX", "", ffeProtocolNotSupported,
         "FlashFiler: Protocol not supported: IPX/SPX [$280a/10250]"},
        {"NetBIOS", "", ffeProtocolNotSupported, nullptr},
        {"TCP/IP", "host=127.0.0.1 password=hemmelig", ffePasswordInConfiguration,
         "FlashFiler: A password in the server name is refused; put it in the password file "
         "[$280b/10251]"},
        {"TCP/IP", "postgresql://postgres:hemmelig@127.0.0.1/x", ffePasswordInConfiguration,
         nullptr},
        // Every option that carries a secret, not only the password.
        {"TCP/IP", "host=127.0.0.1 sslpassword=hemmelig", ffePasswordInConfiguration,
         "FlashFiler: A password in the server name is refused; put it in the password file "
         "[$280b/10251]"},
        {"TCP/IP", "postgresql://127.0.0.1/x?sslpassword=hemmelig", ffePasswordInConfiguration,
         nullptr},
        {"TCP/IP", "host=127.0.0.1 port=1 password='' connect_timeout=5", ffeServerNotReachable,
         nullptr},
        {"TCP/IP", "host=127.0.0.1 port=1 connect_timeout=5", ffeServerNotReachable, nullptr},
        {"TCP/IP", "nonsense", ffeServerNotReachable, nullptr},
        // No protocol, or SingleUser: the embedded server, which has no "Drammik" here.
        {"", "", ffeAliasNotFound, "FlashFiler: Alias not found: Drammik [$2801/10241]"},
        {"SingleUser", "", ffeAliasNotFound, nullptr},
    };
    for (const Case& c : cases) {
        WriteClientConfiguration(c.protocol, c.serverName);
        VarerTable varer("Drammik");
        EXPECT_EQ(CodeOf([&] { varer.table.Open(); }), c.code) << c.protocol << " " << c.serverName;
        if (c.message) {
            EXPECT_EQ(ErrorOf([&] { varer.table.Open(); }), c.message);
        }
        EXPECT_FALSE(varer.table.Active());
    }
    // With no configuration at all the embedded server is asked too.
    std::filesystem::remove(machine.StorePath());
    VarerTable varer("Drammik");
    EXPECT_EQ(CodeOf([&] { varer.table.Open(); }), ffeAliasNotFound);
}

TEST(ClientComponentsTest, TheDataModuleMakesAndFreesTheDefaultClientAndSession) {
    Modules::Reset();
    RegisterDataModule();
    EXPECT_EQ(DefaultSession(), nullptr);
    Modules::Startup();
    ASSERT_NE(DefaultClient(), nullptr);
    ASSERT_NE(DefaultSession(), nullptr);
    EXPECT_EQ(DefaultClient()->ClientName(), "[automatic]");
    EXPECT_EQ(DefaultSession()->SessionName(), "[automatic]");
    EXPECT_TRUE(DefaultSession()->IsDefault());
    EXPECT_EQ(FindSession("[AUTOMATIC]"), DefaultSession());
    Modules::Shutdown();
    EXPECT_EQ(DefaultClient(), nullptr);
    EXPECT_EQ(DefaultSession(), nullptr);
    Modules::Reset();

    TestMachine machine;
    TffTable table;
    table.SetSessionName("Annen");
    EXPECT_EQ(CodeOf([&] { table.Open(); }), ffeSessionNotFound);
    TffCommsEngine engine;
    EXPECT_FALSE(engine.Active());
}

// What only the network server has: a refused log-on, a connection lost under a table, and
// column names that differ only in case.
class PostgresOnlyTest : public ServerTest {
protected:
    // Ends the other sessions on this test's database (the client's), as a restarted or failing
    // server would, and waits until they are gone. Tests running beside it have databases of
    // their own.
    void EndSessions() {
        server->Exec("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                     "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    }
};
INSTANTIATE_TEST_SUITE_P(Servers, PostgresOnlyTest, ::testing::Values(ServerKind::Postgres),
                         ServerName);

TEST_P(PostgresOnlyTest, ARefusedLogOnAndALostConnectionRaise) {
    WriteClientConfiguration("TCP/IP", PostgresConninfo() + " user=ingen_slik_bruker");
    VarerTable refused(server->Alias());
    const std::string message = ErrorOf([&] { refused.table.Open(); });
    EXPECT_EQ(message.rfind("FlashFiler: Log-on refused by the server: ", 0), 0u) << message;

    WriteClientConfiguration("TCP/IP", PostgresConninfo());
    VarerTable varer(server->Alias(), true);
    varer.table.Open();
    EndSessions();
    varer.table.Append();
    SetImportFields(varer, "LOST");
    EXPECT_EQ(CodeOf([&] { varer.table.Post(); }), ffeConnectionLost);
    // Closed by the client: the next opening connects anew, exclusively again.
    EXPECT_EQ(varer.table.State(), dsInactive);
    EXPECT_EQ(server->Count(), 0);
    varer.table.Open();
    varer.table.Append();
    SetImportFields(varer, "AGAIN");
    varer.table.Post();
    EXPECT_EQ(server->Count(), 1);
}

TEST_P(PostgresOnlyTest, AConnectionLostUnderAnyRequestClosesTheTable) {
    {
        VarerTable varer(server->Alias());
        varer.table.Open();
        for (const char* varenr : {"K1", "K2"}) {
            varer.table.Append();
            SetImportFields(varer, varenr);
            varer.table.Post();
        }
    }
    struct Case {
        const char* name;
        std::function<void(VarerTable&)> before; // while connected
        std::function<void(VarerTable&)> request;
    };
    auto nothing = [](VarerTable&) {};
    auto append = [](VarerTable& varer) {
        varer.table.Append();
        SetImportFields(varer, "PENDING");
    };
    const Case cases[] = {
        {"cancel", append, [](VarerTable& varer) { varer.table.Cancel(); }},
        {"next", nothing, [](VarerTable& varer) { varer.table.Next(); }},
        {"refresh", nothing, [](VarerTable& varer) { varer.table.Refresh(); }},
        {"window", nothing, [](VarerTable& varer) { varer.table.ReadRecordTexts(1, 2); }},
        {"delete", nothing, [](VarerTable& varer) { varer.table.Delete(); }},
        {"edit", [](VarerTable& varer) { varer.table.Edit(); },
         [](VarerTable& varer) {
             varer.Field("Tekst").SetAsString("ENDRET");
             varer.table.Post();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VarerTable varer(server->Alias(), true);
        varer.table.Open();
        c.before(varer);
        EndSessions();
        EXPECT_EQ(CodeOf([&] { c.request(varer); }), ffeConnectionLost);
        EXPECT_EQ(varer.table.State(), dsInactive);
        EXPECT_FALSE(varer.table.Modified());
        varer.table.Open();
        EXPECT_EQ(varer.table.RecordCount(), 2);
        EXPECT_EQ(varer.Field("Tekst").AsString(), "R\xD8RKLAMMER 22 MM");
    }
}

TEST_P(PostgresOnlyTest, AFieldBindsToTheExactNameElseTheFirstOfAnotherCase) {
    // Quoted names that differ only in case are three columns here.
    server->CreateTable("Kasus", "\"varenr\" VARCHAR(5), \"Varenr\" VARCHAR(20), "
                                 "\"VARENR\" VARCHAR(30)");
    TffTable table;
    table.SetDatabaseName(server->Alias());
    table.SetTableName("Kasus");
    auto exact = CreateField({"A", "TStringField", "Varenr", 0, false}, table);
    auto other = CreateField({"B", "TStringField", "VARenr", 0, false}, table);
    table.Open();
    EXPECT_EQ(exact->Size(), 20);
    EXPECT_EQ(other->Size(), 5);
    table.Append();
    exact->SetAsString("exact");
    other->SetAsString("first");
    table.Post();
    EXPECT_EQ(server->Scalar("SELECT \"Varenr\" FROM \"Kasus\""), "exact");
    EXPECT_EQ(server->Scalar("SELECT \"varenr\" FROM \"Kasus\""), "first");
    EXPECT_EQ(server->Scalar("SELECT \"VARENR\" FROM \"Kasus\""), "<null>");
}

} // namespace
