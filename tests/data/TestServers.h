#pragma once

#include "data/Field.h"
#include "data/Table.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A temporary machine folder for one test: VAREKONV_MACHINE points at it until destruction.
class TempMachine {
public:
    TempMachine();
    ~TempMachine();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes the client configuration into the machine folder's registry store; an empty text
// removes nothing but writes the value empty.
void WriteClientConfiguration(const std::string& protocol, const std::string& serverName);

enum class ServerKind { Embedded, Postgres };
std::string KindName(ServerKind kind);

// The PostgreSQL server the test run started, or empty. Under CI=true a missing server is a
// failure of the calling test, otherwise it is skipped.
std::string PostgresConninfo();

// One server with a database of its own holding "Varer" (the forty fields), reached through the
// client configuration, plus a separate raw connection (sqlite3 or libpq) to look underneath.
class TestServer {
public:
    virtual ~TestServer() = default;
    static std::unique_ptr<TestServer> Create(ServerKind kind);

    const std::string& Alias() const { return alias_; }
    ServerKind Kind() const { return kind_; }
    // Runs SQL on the raw connection; throws std::runtime_error with the server's text.
    virtual void Exec(const std::string& sql) = 0;
    // The first column of the first row as UTF-8 text; "<null>" for null, "<none>" without rows.
    virtual std::string Scalar(const std::string& sql) = 0;
    int Count(const std::string& table = "Varer");
    // A table of the given columns (SQL that both servers read), plus the hidden identity where
    // the server needs it.
    void CreateTable(const std::string& name, const std::string& columns);

protected:
    std::string alias_;
    ServerKind kind_ = ServerKind::Embedded;
};

// The forty field objects of "Varer", created on the table from a stored list as the main window
// does; the table named "Vtable", database the server's alias, table "Varer".
struct VarerTable {
    explicit VarerTable(const std::string& alias, bool exclusive = false);
    TField& Field(const std::string& name) const { return *table.FieldByName(name); }
    TffTable table;
    std::vector<std::unique_ptr<TField>> fields;
};

// The fourteen field sets of one imported record, with the article number given.
void SetImportFields(VarerTable& varer, const std::string& varenr);
