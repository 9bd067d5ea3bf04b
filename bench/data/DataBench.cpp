// The table layer's speed on both servers:
// - posting records as the import does (append, the fourteen field sets, post) through TffTable,
//   against a raw loop of one autocommit insert per row through the server's C library, the two
//   alternating in rounds on the same table so that both see the same server and table size;
// - reading a window of 50 records of a 1,000,000-record table at its start, middle and end.
// PostgreSQL runs when VK_TEST_PG_CONNINFO names a server (scripts/start-postgres).

#include "TestMachine.h"
#include "TestServers.h"

#include "data/Table.h"
#include "import/VarerFields.h"
#include "runtime/FormatSettings.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

enum Server { Embedded = 0, Postgres = 1 };

constexpr int PostedRows = 100000;
constexpr int Rounds = 50;
constexpr int WindowTableRows = 1000000;

void Check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error(what);
}

// The values of the n-th row, different from row to row as a price list's are.
struct ImportRow {
    char varenr[16];
    char tekst[48];       // UTF-8, as a raw client has it
    char tekstCp1252[48]; // the program's code page, for the table layer
    char gruppe[8];
    double price;
    char priceText[32];
    explicit ImportRow(int n) {
        std::snprintf(varenr, sizeof varenr, "K%06d", n % 1000000);
        std::snprintf(tekst, sizeof tekst, "R\xC3\x98RKLAMMER %d MM", 10 + n % 90);
        std::snprintf(tekstCp1252, sizeof tekstCp1252, "R\xD8RKLAMMER %d MM", 10 + n % 90);
        std::snprintf(gruppe, sizeof gruppe, "G%04d", 1000 + n % 100);
        price = 1.5 + (n % 250000) / 100.0;
        std::snprintf(priceText, sizeof priceText, "%.17g", price);
    }
};

// A raw connection to one database of a server, the way a program without our layer would use it.
class Raw {
public:
    virtual ~Raw() = default;
    virtual void Exec(const std::string& sql) = 0;
    // One autocommit insert of the import's fourteen values.
    virtual void InsertImportRow(const ImportRow& row) = 0;
};

const char* RawInsertSql =
    "INSERT INTO \"Varer\" (\"Varenr\", \"Tekst\", \"Interntekst\", \"Enhet\", \"Gruppe\", "
    "\"Innpris\", \"Kostpris\", \"Utpris\", \"LeverNavn\", \"Arbeid\", \"PaaslagProsent\", "
    "\"Egenproduksjon\", \"ToEnheter\", \"IBestilling\") ";

class RawSqlite : public Raw {
public:
    explicit RawSqlite(const fs::path& file) {
        Check(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
              "open");
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        const std::string sql =
            std::string(RawInsertSql) +
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
        Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) == SQLITE_OK,
              sqlite3_errmsg(db_));
    }
    ~RawSqlite() override {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    void Exec(const std::string& sql) override {
        const bool ok = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        Check(ok, sqlite3_errmsg(db_));
    }
    void InsertImportRow(const ImportRow& row) override {
        // The row outlives the step, so its texts are bound in place, not copied by SQLite.
        sqlite3_bind_text(insert_, 1, row.varenr, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 2, row.tekst, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 3, "KL22", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 4, "STK", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 5, row.gruppe, -1, SQLITE_STATIC);
        for (int i = 6; i <= 8; ++i)
            sqlite3_bind_double(insert_, i, row.price);
        sqlite3_bind_text(insert_, 9, "Drammik", -1, SQLITE_STATIC);
        const int flags[] = {0, 1, 0, 0, 0};
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_int(insert_, 10 + i, flags[i]);
        const bool ok = sqlite3_step(insert_) == SQLITE_DONE;
        Check(ok, sqlite3_errmsg(db_));
        sqlite3_reset(insert_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

class RawPostgres : public Raw {
public:
    explicit RawPostgres(const std::string& conninfo) {
        conn_ = PQconnectdb(conninfo.c_str());
        Check(PQstatus(conn_) == CONNECTION_OK, PQerrorMessage(conn_));
        PQclear(PQexec(conn_, "SET client_min_messages = warning"));
    }
    ~RawPostgres() override { PQfinish(conn_); }
    void Exec(const std::string& sql) override {
        PGresult* result = PQexec(conn_, sql.c_str());
        const bool ok =
            PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        const std::string message = PQresultErrorMessage(result);
        PQclear(result);
        Check(ok, message);
    }
    void InsertImportRow(const ImportRow& row) override {
        if (!prepared_) {
            const std::string sql =
                std::string(RawInsertSql) +
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)";
            PGresult* result = PQprepare(conn_, "raw_insert", sql.c_str(), 14, nullptr);
            Check(PQresultStatus(result) == PGRES_COMMAND_OK, PQresultErrorMessage(result));
            PQclear(result);
            prepared_ = true;
        }
        const char* values[14] = {
            row.varenr,    row.tekst, "KL22", "STK", row.gruppe, row.priceText, row.priceText,
            row.priceText, "Drammik", "f",    "t",   "f",        "f",           "f"};
        PGresult* result = PQexecPrepared(conn_, "raw_insert", 14, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok) {
            const std::string message = PQresultErrorMessage(result);
            PQclear(result);
            throw std::runtime_error(message);
        }
        PQclear(result);
    }

private:
    PGconn* conn_ = nullptr;
    bool prepared_ = false;
};

// One server with a database of the benchmark's own (as the tests provision theirs, in a machine
// folder of its own that configures it as the table layer's server), and a raw connection to it.
class BenchServer {
public:
    explicit BenchServer(Server kind)
        : kind_(kind), server_(TestServer::Create(kind == Embedded ? ServerKind::Embedded
                                                                   : ServerKind::Postgres)) {
        Reconnect();
    }
    const std::string& Alias() const { return server_->Alias(); }
    Raw& raw() { return *raw_; }
    // A new raw connection in place of the old one.
    void Reconnect() {
        raw_.reset();
        if (kind_ == Embedded)
            raw_ = std::make_unique<RawSqlite>(machine_.Path() / "server" / (Alias() + ".sqlite"));
        else
            raw_ = std::make_unique<RawPostgres>(PostgresConninfo() + " dbname=" + Alias());
    }

    // Fills "Varer" with rows of the import's shape, fast (one transaction on the server).
    void Fill(int rows) {
        const std::string varenr =
            kind_ == Embedded ? "printf('K%07d', n)" : "'K' || lpad(CAST(n AS TEXT), 7, '0')";
        const std::string values =
            varenr +
            ", 'R\xC3\x98RKLAMMER ' || n, 'KL22', 'STK', 'G1020', n * 0.5, n * 0.5, "
            "n * 0.5, 'Drammik', " +
            std::string(kind_ == Embedded ? "0, 1, 0, 0, 0" : "false, true, false, false, false");
        if (kind_ == Embedded)
            raw_->Exec("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < " +
                       std::to_string(rows) + ") " + std::string(RawInsertSql) + "SELECT " +
                       values + " FROM s");
        else
            raw_->Exec(std::string(RawInsertSql) + "SELECT " + values +
                       " FROM generate_series(1, " + std::to_string(rows) + ") AS n");
    }

private:
    Server kind_;
    TestMachine machine_; // before the server, which makes its database in it
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<Raw> raw_;
};

struct Vtable {
    explicit Vtable(const std::string& alias) {
        table.SetName("Vtable");
        table.SetDatabaseName(alias);
        table.SetTableName("Varer");
        for (const TFieldDescription& description : VarerFields)
            fields.push_back(CreateField(description, table));
        for (const char* name : {"Varenr", "Tekst", "Interntekst", "Enhet", "Gruppe", "Innpris",
                                 "Kostpris", "Utpris", "LeverNavn", "Arbeid", "PaaslagProsent",
                                 "Egenproduksjon", "ToEnheter", "IBestilling"})
            set.push_back(table.FieldByName(name));
    }
    void PostImportRow(const ImportRow& row) {
        table.Append();
        set[0]->SetAsString(row.varenr);
        set[1]->SetAsString(row.tekstCp1252);
        set[2]->SetAsString("KL22");
        set[3]->SetAsString("STK");
        set[4]->SetAsString(row.gruppe);
        set[5]->SetAsFloat(row.price);
        set[6]->SetAsFloat(row.price);
        set[7]->SetAsFloat(row.price);
        set[8]->SetAsString("Drammik");
        set[9]->SetAsBoolean(false);
        set[10]->SetAsBoolean(true);
        set[11]->SetAsBoolean(false);
        set[12]->SetAsBoolean(false);
        set[13]->SetAsBoolean(false);
        table.Post();
    }
    TffTable table;
    std::vector<std::unique_ptr<TField>> fields;
    std::vector<TField*> set;
};

bool Available(benchmark::State& state, Server kind) {
    if (kind == Postgres && PostgresConninfo().empty()) {
        state.SkipWithError("VK_TEST_PG_CONNINFO is not set (scripts/start-postgres)");
        return false;
    }
    return true;
}

void BM_PostImportRecords(benchmark::State& state) {
    const auto kind = static_cast<Server>(state.range(0));
    if (!Available(state, kind))
        return;
    // Made before the clocks run, so that neither pays for making them.
    std::vector<ImportRow> rows;
    rows.reserve(PostedRows);
    for (int n = 0; n < PostedRows; ++n)
        rows.emplace_back(n);
    for (auto _ : state) {
        BenchServer server(kind);
        Vtable vtable(server.Alias());
        vtable.table.SetExclusive(true);
        vtable.table.DisableControls();
        vtable.table.Open();
        using Clock = std::chrono::steady_clock;
        Clock::duration tableTime{}, rawTime{};
        const int perRound = PostedRows / Rounds;
        int n = 0;
        // The two take turns going first, so neither always meets the bigger table or the
        // server's checkpoint; and both connect anew each round, in turns too, since a server's
        // sessions do not all run equally fast.
        for (int round = 0; round < Rounds; ++round) {
            if (round % 2 == 0) {
                server.Reconnect();
                vtable.table.Close();
                vtable.table.Open();
            } else {
                vtable.table.Close();
                vtable.table.Open();
                server.Reconnect();
            }
            for (int turn = 0; turn < 2; ++turn) {
                const bool raw = (round + turn) % 2 == 0;
                const auto start = Clock::now();
                for (int i = 0; i < perRound; ++i) {
                    if (raw)
                        server.raw().InsertImportRow(rows[n + i]);
                    else
                        vtable.PostImportRow(rows[n + i]);
                }
                (raw ? rawTime : tableTime) += Clock::now() - start;
            }
            n += perRound;
        }
        vtable.table.EnableControls();
        const double tableRate = PostedRows / std::chrono::duration<double>(tableTime).count();
        const double rawRate = PostedRows / std::chrono::duration<double>(rawTime).count();
        state.SetIterationTime(std::chrono::duration<double>(tableTime).count());
        state.counters["table_rows_per_s"] = tableRate;
        state.counters["raw_rows_per_s"] = rawRate;
        state.counters["ratio"] = tableRate / rawRate;
        vtable.table.Refresh();
        if (vtable.table.RecordCount() != 2 * PostedRows)
            state.SkipWithError("the table does not hold every posted record");
    }
}
BENCHMARK(BM_PostImportRecords)
    ->ArgName("server")
    ->Arg(Embedded)
    ->Arg(Postgres)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The million-record table of each server, made once for the window benchmarks.
struct WindowTable {
    std::unique_ptr<BenchServer> server;
    std::unique_ptr<Vtable> vtable;
};

WindowTable& WindowTableOf(Server kind) {
    static std::map<Server, WindowTable> tables;
    WindowTable& entry = tables[kind];
    if (!entry.server) {
        entry.server = std::make_unique<BenchServer>(kind);
        entry.server->Fill(WindowTableRows);
        entry.vtable = std::make_unique<Vtable>(entry.server->Alias());
        entry.vtable->table.Open();
    }
    return entry;
}

void BM_ReadWindow(benchmark::State& state) {
    const auto kind = static_cast<Server>(state.range(0));
    if (!Available(state, kind))
        return;
    TffTable& table = WindowTableOf(kind).vtable->table;
    const int count = table.RecordCount();
    const int first = state.range(1) == 0 ? 1 : state.range(1) == 1 ? count / 2 : count - 49;
    for (auto _ : state) {
        auto texts = table.ReadRecordTexts(first, 50);
        if (texts.size() != 50) {
            state.SkipWithError("short window");
            break;
        }
        benchmark::DoNotOptimize(texts);
    }
    state.SetLabel(std::to_string(count) + " records, from " + std::to_string(first));
}
BENCHMARK(BM_ReadWindow)
    ->ArgNames({"server", "at"})
    ->ArgsProduct({{Embedded, Postgres}, {0, 1, 2}})
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Formats().DecimalSeparator = ',';
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
