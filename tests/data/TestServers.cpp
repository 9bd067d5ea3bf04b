/*
 * Gives a data test a temporary machine folder, a client configuration and a database of its own,
 * kept in a SQLite file or on a PostgreSQL server. VAREKONV_MACHINE has to be set before an
 * embedded server is created, since its file goes below that folder. Both server constructors keep
 * one order: create the database, run the schema script, then write the client configuration. Exec
 * and Scalar use a raw connection, so a test can compare what a component reports with what is
 * stored.
 */
#include "TestServers.h"
#include "VarerFields.h"

#include "data/ClientConfiguration.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string SourceFile(const std::string& relative) {
    const char* root = std::getenv("VK_TEST_SOURCE_DIR");
    std::ifstream in(fs::path(root && *root ? root : VK_DATA_SOURCE_DIR) / relative);
    if (!in)
        throw std::runtime_error("cannot read " + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string UniqueName(const char* prefix) {
    // The process id keeps parallel test runs on one server apart, the counter keeps calls within
    // a process apart: in process 4711 the first call with "vk_data" gives "vk_data_4711_1".
    static std::atomic<int> serial = 0;
    return std::string(prefix) + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
}

class EmbeddedServer : public TestServer {
public:
    EmbeddedServer() {
        kind_ = ServerKind::Embedded;
        alias_ = "Drammik";
        const fs::path folder = fs::path(std::getenv("VAREKONV_MACHINE")) / "server";
        fs::create_directories(folder);
        if (sqlite3_open_v2((folder / "Drammik.sqlite").c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot create the test database");
        // Another connection may hold a lock on the same file; wait up to five seconds for it
        // instead of failing at once as busy.
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        Exec(SourceFile("db/sqlite/Varer.sql"));
        WriteClientConfiguration("SingleUser", "");
    }
    ~EmbeddedServer() override { sqlite3_close(db_); }

    void Exec(const std::string& sql) override {
        char* error = nullptr;
        // sqlite3_exec runs several statements from one string, which lets a whole schema script
        // go in one call. Its error text is SQLite's memory, so it is copied before it is freed.
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "sqlite error";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    std::string Scalar(const std::string& sql) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        std::string value = "<none>";
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            // The text belongs to the statement and dies with sqlite3_finalize, so it is copied
            // here; a null pointer means an SQL null.
            value = text ? text : "<null>";
        }
        sqlite3_finalize(stmt);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
};

class PostgresServer : public TestServer {
public:
    explicit PostgresServer(const std::string& conninfo) : conninfo_(conninfo) {
        kind_ = ServerKind::Postgres;
        alias_ = UniqueName("vk_data");
        // This connection stays open for the server's whole life: a database can be neither
        // created nor dropped from a session inside it.
        admin_ = Connect("postgres");
        Run(admin_, "CREATE DATABASE \"" + alias_ + "\"");
        // A constructor that throws gets no destructor call, so the new database has to be dropped
        // here.
        try {
            conn_ = Connect(alias_);
            Exec(SourceFile("db/postgres/Varer.sql"));
            WriteClientConfiguration("TCP/IP", conninfo_);
        } catch (...) {
            Drop();
            throw;
        }
    }
    ~PostgresServer() override { Drop(); }

    void Exec(const std::string& sql) override { Run(conn_, sql); }

    std::string Scalar(const std::string& sql) override {
        PGresult* result = PQexec(conn_, sql.c_str());
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            std::string message = PQresultErrorMessage(result);
            PQclear(result);
            throw std::runtime_error(message);
        }
        std::string value = "<none>";
        if (PQntuples(result) > 0)
            value = PQgetisnull(result, 0, 0) ? "<null>" : PQgetvalue(result, 0, 0);
        PQclear(result);
        return value;
    }

private:
    // Runs from the destructor and from the constructor's catch, where conn_ may still be null;
    // PQfinish accepts that. FORCE ends sessions others still hold on the database, which would
    // block the drop. Errors are swallowed because an exception leaving a destructor ends the
    // program.
    void Drop() {
        PQfinish(conn_);
        conn_ = nullptr;
        try {
            Run(admin_, "DROP DATABASE IF EXISTS \"" + alias_ + "\" WITH (FORCE)");
        } catch (...) {
        }
        PQfinish(admin_);
        admin_ = nullptr;
    }

    PGconn* Connect(const std::string& database) {
        PGconn* conn = PQconnectdb((conninfo_ + " dbname=" + database).c_str());
        // libpq hands back a connection object even when connecting fails; it carries the message
        // and must still be finished.
        if (PQstatus(conn) != CONNECTION_OK) {
            std::string message = PQerrorMessage(conn);
            PQfinish(conn);
            throw std::runtime_error(message);
        }
        PQclear(PQexec(conn, "SET client_min_messages = warning"));
        return conn;
    }

    static void Run(PGconn* conn, const std::string& sql) {
        // Status and message are taken before PQclear frees them. PostgreSQL runs a string of
        // several statements as one transaction unless it holds transaction commands, and CREATE
        // DATABASE refuses to run in one, so it is sent alone.
        PGresult* result = PQexec(conn, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        std::string message = PQresultErrorMessage(result);
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(message);
    }

    std::string conninfo_;
    PGconn* admin_ = nullptr;
    PGconn* conn_ = nullptr;
};

} // namespace

TempMachine::TempMachine() {
    std::string pattern = (fs::temp_directory_path() / "vk-data-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so the path is read from the pattern
    // afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    ::setenv("VAREKONV_MACHINE", path_.c_str(), 1);
}

TempMachine::~TempMachine() {
    std::error_code error;
    fs::remove_all(path_, error);
    ::unsetenv("VAREKONV_MACHINE");
}

void WriteClientConfiguration(const std::string& protocol, const std::string& serverName) {
    TRegistry registry;
    if (!registry.OpenKey(ClientConfigurationKey, true))
        throw std::runtime_error("cannot open the client configuration key");
    registry.WriteString("Protocol", protocol);
    registry.WriteString("ServerName", serverName);
}

std::string KindName(ServerKind kind) {
    return kind == ServerKind::Embedded ? "Embedded" : "Postgres";
}

std::string PostgresConninfo() {
    const char* conninfo = std::getenv("VK_TEST_PG_CONNINFO");
    return conninfo ? conninfo : "";
}

std::unique_ptr<TestServer> TestServer::Create(ServerKind kind) {
    if (kind == ServerKind::Embedded)
        return std::make_unique<EmbeddedServer>();
    return std::make_unique<PostgresServer>(PostgresConninfo());
}

int TestServer::Count(const std::string& table) {
    return std::stoi(Scalar("SELECT count(*) FROM \"" + table + "\""));
}

void TestServer::CreateTable(const std::string& name, const std::string& columns) {
    // SQLite rows have a rowid by themselves, PostgreSQL rows get this column instead. The text
    // ends in a comma, so columns must not be empty: "A" TEXT becomes ("_identity" BIGINT
    // GENERATED ALWAYS AS IDENTITY, "A" TEXT).
    const std::string identity =
        kind_ == ServerKind::Postgres ? "\"_identity\" BIGINT GENERATED ALWAYS AS IDENTITY, " : "";
    Exec("CREATE TABLE \"" + name + "\" (" + identity + columns + ")");
}

// The fields are created on the table and declared after it in the struct, so they are destroyed
// before it.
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
