/*
 * Gives tests one interface to a database of their own on either SQLite or PostgreSQL.
 * TestServer::Create picks the class, whose constructor makes the database, provisions it if asked
 * and writes the client configuration last, once the database is ready. Count, CreateTable and
 * Varer build SQL and pass it to the virtual Exec, Scalar and Rows, which bring both servers'
 * answers into the same text form. VAREKONV_MACHINE must name a machine folder before an object is
 * made.
 */
#include "TestServers.h"
#include "SourceTree.h"

#include "data/ClientConfiguration.h"
#include "registry/Registry.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The process id keeps test processes that run at once apart, the counter the calls within one:
// process 4711 gets vk_test_4711_1, then vk_test_4711_2.
std::string UniqueName(const char* prefix) {
    static std::atomic<int> serial = 0;
    return std::string(prefix) + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
}

// A SQLite file in the machine folder. The alias is fixed, so two objects in one machine folder
// share a file. The destructor only closes the connection; the file goes when its folder is
// removed.
class EmbeddedServer : public TestServer {
public:
    explicit EmbeddedServer(Provision provision) {
        kind_ = ServerKind::Embedded;
        alias_ = "Drammik";
        const fs::path folder = fs::path(std::getenv("VAREKONV_MACHINE")) / "server";
        fs::create_directories(folder);
        if (sqlite3_open_v2((folder / (alias_ + ".sqlite")).c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot create the test database");
        // While another connection holds a lock, a statement retries for up to 5000 ms before it
        // fails as busy.
        sqlite3_busy_timeout(db_, 5000);
        // With a write-ahead log, readers on other connections do not block a writer, nor the
        // writer them.
        Exec("PRAGMA journal_mode=WAL");
        if (provision == Provision::Varer)
            Exec(SourceFile("db/sqlite/Varer.sql"));
        WriteClientConfiguration("SingleUser", "");
    }
    ~EmbeddedServer() override { sqlite3_close(db_); }

    void Exec(const std::string& sql) override {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "sqlite error";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    std::string Scalar(const std::string& sql) override {
        sqlite3_stmt* stmt = Prepare(sql);
        std::string value = "<none>";
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            // A null pointer means SQL NULL, which is thus told apart from an empty text.
            value = text ? text : "<null>";
        }
        sqlite3_finalize(stmt);
        return value;
    }

    std::vector<Record> Rows(const std::string& sql) override {
        sqlite3_stmt* stmt = Prepare(sql);
        std::vector<Record> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Record record;
            // Fields are keyed by name, so of two columns with the same name the later one
            // remains.
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                record[sqlite3_column_name(stmt, i)] =
                    text ? std::optional<std::string>(text) : std::nullopt;
            }
            rows.push_back(std::move(record));
        }
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    // Compiles only the first statement of the text, unlike Exec, which runs them all. The caller
    // must finalize what it gets.
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return stmt;
    }

    sqlite3* db_ = nullptr;
};

// A database on a running server, with two connections: admin_ stays in the database postgres to
// create and drop, since a database cannot be dropped from a connection inside it; conn_ runs the
// test's SQL.
class PostgresServer : public TestServer {
public:
    PostgresServer(const std::string& conninfo, Provision provision) : conninfo_(conninfo) {
        kind_ = ServerKind::Postgres;
        alias_ = UniqueName("vk_test");
        admin_ = Connect("postgres");
        Run(admin_, "CREATE DATABASE \"" + alias_ + "\"");
        try {
            conn_ = Connect(alias_);
            if (provision == Provision::Varer)
                Exec(SourceFile("db/postgres/Varer.sql"));
            WriteClientConfiguration("TCP/IP", conninfo_);
        } catch (...) {
            // No destructor runs for an object whose constructor throws, so the new database is
            // dropped here.
            Drop();
            throw;
        }
    }
    ~PostgresServer() override { Drop(); }

    void Exec(const std::string& sql) override { Run(conn_, sql); }

    std::string Scalar(const std::string& sql) override {
        const Result result = Query(sql);
        if (PQntuples(result.get()) == 0)
            return "<none>";
        return PQgetisnull(result.get(), 0, 0) ? "<null>" : PQgetvalue(result.get(), 0, 0);
    }

    std::vector<Record> Rows(const std::string& sql) override {
        const Result result = Query(sql);
        constexpr Oid BooleanType = 16; // BOOLOID; its text is "t" or "f"
        std::vector<Record> rows;
        const int columns = PQnfields(result.get());
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            Record record;
            for (int i = 0; i < columns; ++i) {
                std::optional<std::string> value;
                if (!PQgetisnull(result.get(), row, i)) {
                    value = PQgetvalue(result.get(), row, i);
                    // The column's type decides, not the text: a boolean "t" becomes "1", while a
                    // text column that holds "t" keeps it.
                    if (PQftype(result.get(), i) == BooleanType)
                        value = *value == "t" ? "1" : "0";
                }
                record[PQfname(result.get(), i)] = std::move(value);
            }
            rows.push_back(std::move(record));
        }
        return rows;
    }

private:
    using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

    // For statements that return rows; an INSERT without RETURNING throws here. Result frees the
    // answer also when this throws.
    Result Query(const std::string& sql) {
        Result result(PQexec(conn_, sql.c_str()), PQclear);
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            throw std::runtime_error(PQresultErrorMessage(result.get()));
        return result;
    }

    // Serves the destructor and a failed constructor, where conn_ may still be null, which
    // PQfinish accepts. FORCE ends connections that others still hold, as they would make the drop
    // fail. Errors are swallowed, because a destructor must not throw and the constructor has its
    // own exception to pass on.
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
        // The last dbname wins in libpq, so this one overrides any in conninfo_, which must be
        // key=value pairs and not a URI for the appended text to fit.
        PGconn* conn = PQconnectdb((conninfo_ + " dbname=" + database).c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            std::string message = PQerrorMessage(conn);
            // A failed connection must be freed too, and its message goes with it, hence the copy
            // above.
            PQfinish(conn);
            throw std::runtime_error(message);
        }
        // Keeps notices, which libpq prints to standard error by default, out of the test output.
        PQclear(PQexec(conn, "SET client_min_messages = warning"));
        return conn;
    }

    static void Run(PGconn* conn, const std::string& sql) {
        PGresult* result = PQexec(conn, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        std::string message = PQresultErrorMessage(result);
        PQclear(result);
        // Rows are accepted too, so Exec can run a SELECT for its effect.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(message);
    }

    std::string conninfo_;
    PGconn* admin_ = nullptr;
    PGconn* conn_ = nullptr;
};

} // namespace

std::string KindName(ServerKind kind) {
    return kind == ServerKind::Embedded ? "Embedded" : "Postgres";
}

void PrintTo(ServerKind kind, std::ostream* os) {
    *os << KindName(kind);
}

std::string ServerName(const ::testing::TestParamInfo<ServerKind>& info) {
    return KindName(info.param);
}

bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

std::string PostgresConninfo() {
    const char* conninfo = std::getenv("VK_TEST_PG_CONNINFO");
    return conninfo ? conninfo : "";
}

// FAIL and GTEST_SKIP return from the function they stand in, which must therefore be void; the
// calling test runs on unless it checks.
void RequirePostgres() {
    if (!PostgresConninfo().empty())
        return;
    if (UnderCi())
        FAIL() << "VK_TEST_PG_CONNINFO is not set; scripts/start-postgres starts a server";
    GTEST_SKIP() << "no PostgreSQL server (VK_TEST_PG_CONNINFO)";
}

void WriteClientConfiguration(const std::string& protocol, const std::string& serverName) {
    TRegistry registry;
    if (!registry.OpenKey(ClientConfigurationKey, true))
        throw std::runtime_error("cannot open the client configuration key");
    registry.WriteString("Protocol", protocol);
    registry.WriteString("ServerName", serverName);
}

std::unique_ptr<TestServer> TestServer::Create(ServerKind kind, Provision provision) {
    if (kind == ServerKind::Embedded)
        return std::make_unique<EmbeddedServer>(provision);
    // With an empty conninfo libpq would fall back on its own defaults, so RequirePostgres belongs
    // before this call.
    return std::make_unique<PostgresServer>(PostgresConninfo(), provision);
}

int TestServer::Count(const std::string& table) {
    return std::stoi(Scalar("SELECT count(*) FROM \"" + table + "\""));
}

void TestServer::CreateTable(const std::string& name, const std::string& columns) {
    // For the columns "a" INTEGER, PostgreSQL gets "_identity" first and then "a"; SQLite gets "a"
    // alone, as its tables have a rowid already.
    const std::string identity =
        kind_ == ServerKind::Postgres ? "\"_identity\" BIGINT GENERATED ALWAYS AS IDENTITY, " : "";
    Exec("CREATE TABLE \"" + name + "\" (" + identity + columns + ")");
}

std::vector<Record> TestServer::Varer() {
    std::vector<Record> records = Rows(std::string("SELECT * FROM \"Varer\" ORDER BY ") +
                                       (kind_ == ServerKind::Postgres ? "\"_identity\"" : "rowid"));
    for (Record& record : records)
        record.erase("_identity");
    return records;
}
