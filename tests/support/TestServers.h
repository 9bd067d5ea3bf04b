#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

enum class ServerKind { Embedded, Postgres };
std::string KindName(ServerKind kind);
void PrintTo(ServerKind kind, std::ostream* os);
// The instances' names of a test over the servers: "Embedded", "Postgres".
std::string ServerName(const ::testing::TestParamInfo<ServerKind>& info);

// Whether this runs under CI (CI=true), where a server that is missing fails the test.
bool UnderCi();

// The PostgreSQL server the test run started (scripts/start-postgres), or empty.
std::string PostgresConninfo();
// Without one, fails the calling test under CI and skips it otherwise; the caller then returns
// (HasFatalFailure() or IsSkipped()).
void RequirePostgres();

// Writes the client configuration into the machine folder's registry store; an empty text
// removes nothing but writes the value empty.
void WriteClientConfiguration(const std::string& protocol, const std::string& serverName);

// One record as a separate connection reads it: every field as UTF-8 text, null as nullopt,
// truth values as "0"/"1".
using Record = std::map<std::string, std::optional<std::string>>;

// What a new database holds: "Varer" as db/ provisions it, or no table at all.
enum class Provision { Varer, Empty };

// One server with a database of its own in the machine folder's client configuration (which it
// writes), plus a separate raw connection (sqlite3 or libpq) to look underneath. The embedded
// server's database is "Drammik" in the machine folder that VAREKONV_MACHINE names; a PostgreSQL
// database has a name of its own and is dropped with the object.
class TestServer {
public:
    virtual ~TestServer() = default;
    static std::unique_ptr<TestServer> Create(ServerKind kind,
                                              Provision provision = Provision::Varer);

    const std::string& Alias() const { return alias_; }
    ServerKind Kind() const { return kind_; }
    // Runs SQL on the raw connection; throws std::runtime_error with the server's text.
    virtual void Exec(const std::string& sql) = 0;
    // The first column of the first row as UTF-8 text; "<null>" for null, "<none>" without rows.
    virtual std::string Scalar(const std::string& sql) = 0;
    // Every row of the query, by column name.
    virtual std::vector<Record> Rows(const std::string& sql) = 0;
    int Count(const std::string& table = "Varer");
    // A table of the given columns (SQL that both servers read), plus the hidden identity where
    // the server needs it.
    void CreateTable(const std::string& name, const std::string& columns);
    // Every record of "Varer" in the order of insertion, without the hidden identity.
    std::vector<Record> Varer();

protected:
    std::string alias_;
    ServerKind kind_ = ServerKind::Embedded;
};
