// The import run end to end: a generated price file imported through the main window with a real
// click on "Start prosess", into each table server, against the C library's own loop of one
// autocommit insert per row of the same rows, its texts converted from the file's DOS letters to
// UTF-8 inside its timer. The two take turns in rounds (raw loop first in every other round, a
// CHECKPOINT before each PostgreSQL run), so both meet the same machine load, server state and
// table size; each round gives a ratio of the two rates. While the window imports, every sync of
// its backing store (the status line's paints) is timed as it happens.
//
// Beside the wall clock, which drifts with the machine's load, a count that does not: user-space
// instructions per line of the raw loop and of the import, each counted by callgrind in a process
// of its own over 20,000 lines after a warm-up run. The import's count leaves out its paints,
// which follow the clock and so come far more often under callgrind than in a real run; their
// count per paint is given beside it. Last, the peak memory of runs of 100,000 and 1,000,000
// lines (each in a process of its own).
//
// Runs under Xvfb when it is installed and no display is named, offscreen otherwise. PostgreSQL
// needs VK_TEST_PG_CONNINFO (scripts/start-postgres). Options: --pairs=N (rounds per server),
// --lines=N (lines of each run),
// --no-rounds, --no-instructions, --no-memory, and Google Benchmark's own.
#include "SourceTree.h"
#include "TestMachine.h"
#include "TestServers.h"

#include "data/ClientComponents.h"
#include "data/Table.h"
#include "forms/Application.h"
#include "forms/BitBtn.h"
#include "forms/Edit.h"
#include "forms/Label.h"
#include "import/TzKonv.h"
#include "runtime/FormatSettings.h"
#include "runtime/Modules.h"
#include "runtime/RuntimeModule.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int EmbeddedLines = 100'000;
// A PostgreSQL row waits for the server's commit, some twenty times longer than an embedded one;
// shorter rounds, and more of them, keep the server's drift out of each pair.
constexpr int PostgresLines = 5'000;
constexpr int EmbeddedPairs = 10;
constexpr int PostgresPairs = 10;
constexpr int CountedLines = 20'000;
constexpr int WarmUpLines = 200;

int gPairs = 0; // --pairs; 0: the defaults above
int gLines = 0; // --lines, of each run of a round; 0: the defaults above

// One generated article, in the columns' own bytes (DOS code page).
struct Row {
    std::string Varenr, Tekst, Interntekst, Enhet, Gruppe, Price; // Price with a decimal comma
    double Value;
};

const char* const Items[] = {
    "R\x9DRKLAMMER", "R\x9DRB\x9BY 90\xF8", "MUFFE",          "NIPPEL",    "T-STYKKE",
    "KULEVENTIL",    "\x8FPEN KLAMMER",     "\x92RMEKOBLING", "VANNL\x86S"};
const char* const Units[] = {"STK", "M  ", "PAK", "SET"};

Row MakeRow(int n, std::mt19937& rnd) {
    Row r;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "K%06d", n % 1000000);
    r.Varenr = buffer;
    std::snprintf(buffer, sizeof buffer, "%s KOBBER %d MM", Items[rnd() % std::size(Items)],
                  12 + static_cast<int>(rnd() % 40));
    r.Tekst = buffer;
    r.Interntekst = "Lager \x9D";
    r.Enhet = Units[rnd() % std::size(Units)];
    const int cents = 150 + static_cast<int>(rnd() % 250000);
    r.Value = cents / 100.0;
    std::snprintf(buffer, sizeof buffer, "%d,%02d", cents / 100, cents % 100);
    r.Price = buffer;
    std::snprintf(buffer, sizeof buffer, "G%04d", 1000 + static_cast<int>(rnd() % 100));
    r.Gruppe = buffer;
    return r;
}

constexpr unsigned RowSeed = 1020;

std::vector<Row> MakeRows(int count) {
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::mt19937 rnd(RowSeed);
    for (int n = 1; n <= count; ++n)
        rows.push_back(MakeRow(n, rnd));
    return rows;
}

std::string Line(const Row& r) {
    auto left = [](const std::string& s, std::size_t w) {
        std::string t = s;
        t.resize(w, ' ');
        return t;
    };
    std::string price(9 - r.Price.size(), ' ');
    price += r.Price;
    return "0001" + left(r.Varenr, 7) + std::string(7, ' ') + left(r.Tekst, 40) +
           left(r.Interntekst, 11) + " " + left(r.Enhet, 3) + price + left(r.Gruppe, 5) + "\r\n";
}

// The file's DOS letters as the raw loop's UTF-8, the way a client of the C library would convert
// them: ASCII as it is, the seven letters of the generated rows from a table.
void AssignOemAsUtf8(std::string& out, const std::string& text) {
    static const auto letters = [] {
        std::array<const char*, 256> map{};
        map[0x86] = "\xC3\xA5";
        map[0x8F] = "\xC3\x85";
        map[0x91] = "\xC3\xA6";
        map[0x92] = "\xC3\x86";
        map[0x9B] = "\xC3\xB8";
        map[0x9D] = "\xC3\x98";
        map[0xF8] = "\xC2\xB0";
        return map;
    }();
    out.clear();
    for (unsigned char c : text) {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            out.append(letters[c], 2);
    }
}

void PgExec(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(sql + ": " + PQerrorMessage(conn));
}

// A machine folder with a provisioned "Drammik" on one server, and the price files.
class Machine {
public:
    explicit Machine(bool postgres) : postgres_(postgres) {
        if (postgres) {
            database_ = "vk_bench_import_" + std::to_string(getpid());
            PGconn* admin = PQconnectdb((PostgresConninfo() + " dbname=postgres").c_str());
            PgExec(admin, "DROP DATABASE IF EXISTS \"" + database_ + "\"");
            PgExec(admin, "CREATE DATABASE \"" + database_ + "\"");
            PQfinish(admin);
            PGconn* db = PQconnectdb(Conninfo().c_str());
            PgExec(db, SourceFile("db/postgres/Varer.sql"));
            PQfinish(db);
            WriteClientConfiguration("TCP/IP", PostgresConninfo());
        } else {
            fs::create_directories(machine_.Path() / "server");
            sqlite3* db = nullptr;
            sqlite3_open(SqlitePath().c_str(), &db);
            sqlite3_exec(db,
                         ("PRAGMA journal_mode=WAL;" + SourceFile("db/sqlite/Varer.sql")).c_str(),
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
    }
    ~Machine() {
        if (postgres_) {
            PGconn* admin = PQconnectdb((PostgresConninfo() + " dbname=postgres").c_str());
            PQclear(PQexec(admin,
                           ("DROP DATABASE IF EXISTS \"" + database_ + "\" WITH (FORCE)").c_str()));
            PQfinish(admin);
        }
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    bool Postgres() const { return postgres_; }
    std::string SqlitePath() const {
        return (machine_.Path() / "server" / "Drammik.sqlite").string();
    }
    std::string Conninfo() const { return PostgresConninfo() + " dbname=" + database_; }
    const std::string& Database() const { return database_; }

    // A price file "c:\ff\data\<name>" of the first `count` generated rows, made as it is
    // written; its path as the edit holds it.
    std::string WritePriceFile(const std::string& name, int count) const {
        const fs::path file = machine_.DriveC() / "ff" / "data" / name;
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        std::mt19937 rnd(RowSeed);
        for (int n = 1; n <= count; ++n)
            out << Line(MakeRow(n, rnd));
        return "c:\\ff\\data\\" + name;
    }

    void Empty() const {
        if (postgres_) {
            PGconn* db = PQconnectdb(Conninfo().c_str());
            PgExec(db, "TRUNCATE \"Varer\"");
            PQfinish(db);
        } else {
            sqlite3* db = nullptr;
            sqlite3_open(SqlitePath().c_str(), &db);
            sqlite3_exec(db, "DELETE FROM \"Varer\"", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
    }

    // Writes the server's dirty pages now, so that no run pays for the one before.
    void Checkpoint() const {
        if (!postgres_)
            return;
        PGconn* db = PQconnectdb(Conninfo().c_str());
        PgExec(db, "CHECKPOINT");
        PQfinish(db);
    }

private:
    TestMachine machine_;
    bool postgres_;
    std::string database_ = "Drammik";
};

// Times every sync of the main window's backing store while the run goes on (an immediate repaint
// sends the window an UpdateRequest and paints and flushes inside it), and within them the status
// line's own paints, which it counts.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* window, QWidget* label) : window_(window), label_(label) {
        window_->installEventFilter(this);
        label_->installEventFilter(this);
    }
    ~PaintWatch() override {
        window_->removeEventFilter(this);
        label_->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint && !insideLabel_) {
            ++Paints;
            insideLabel_ = true;
            QElapsedTimer timer;
            timer.start();
            DeliverPaint(watched, event);
            LabelNanoseconds += timer.nsecsElapsed();
            insideLabel_ = false;
            return true;
        }
        if (watched != window_ || event->type() != QEvent::UpdateRequest || inside_)
            return false;
        inside_ = true;
        QElapsedTimer timer;
        timer.start();
        DeliverUpdateRequest(watched, event);
        Nanoseconds += timer.nsecsElapsed();
        ++Syncs;
        inside_ = false;
        return true;
    }
    int Paints = 0;
    int Syncs = 0;
    qint64 Nanoseconds = 0;
    qint64 LabelNanoseconds = 0;

private:
    // Functions of their own, never inlined or folded into one, so that callgrind can tell the
    // paints' share from the rest.
    [[gnu::noipa]] static void DeliverUpdateRequest(QObject* window, QEvent* event) {
        static_cast<QObject*>(window)->event(event);
    }
    [[gnu::noipa]] static void DeliverPaint(QObject* label, QEvent* event) {
        static_cast<QObject*>(label)->event(event);
    }

    QWidget* window_;
    QWidget* label_;
    bool inside_ = false;
    bool insideLabel_ = false;
};

struct WindowRun {
    double Seconds = 0;
    int Paints = 0;
    int Syncs = 0;
    double PaintSeconds = 0;
    double LabelSeconds = 0;
};

TVareKonverterForm* ShowMainWindow(const Machine& machine) {
    auto* form = new TVareKonverterForm();
    VareKonverterForm = form;
    if (machine.Postgres())
        form->Vtable->SetDatabaseName(machine.Database());
    form->show();
    if (!QTest::qWaitForWindowExposed(form))
        throw std::runtime_error("the main window was not shown");
    return form;
}

// One run of the file in the form's edit; throws when it did not reach its end. Counted: with
// callgrind collecting from the release of the button, which starts the run, to its end.
WindowRun ClickStart(TVareKonverterForm* form, bool counted = false) {
    const std::int32_t before = ImportCounter;
    // What showing the window or a run before left to paint is painted first, as a person
    // clicks only once the window stands still.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    PaintWatch watch(form, form->Linje);
    QElapsedTimer timer;
    timer.start();
    QTest::mousePress(form->BitBtn1, Qt::LeftButton);
    if (counted)
        CALLGRIND_TOGGLE_COLLECT;
    QTest::mouseRelease(form->BitBtn1, Qt::LeftButton);
    if (counted)
        CALLGRIND_TOGGLE_COLLECT;
    WindowRun run;
    run.Seconds = timer.nsecsElapsed() / 1e9;
    run.Paints = watch.Paints;
    run.Syncs = watch.Syncs;
    run.PaintSeconds = watch.Nanoseconds / 1e9;
    run.LabelSeconds = watch.LabelNanoseconds / 1e9;
    if (ImportCounter == before ||
        form->Linje->Caption().rfind(std::to_string(ImportCounter) + " ", 0) != 0)
        throw std::runtime_error("the run did not finish: " + form->Linje->Caption());
    return run;
}

// One import of the default price file through a new main window, which opens the table.
WindowRun ImportThroughWindow(const Machine& machine) {
    TVareKonverterForm* form = ShowMainWindow(machine);
    WindowRun run;
    try {
        run = ClickStart(form);
    } catch (...) {
        delete form;
        throw;
    }
    delete form;
    return run;
}

const char* const InsertColumns =
    "(\"Varenr\", \"Tekst\", \"Interntekst\", \"Enhet\", \"Gruppe\", \"Innpris\", \"Kostpris\", "
    "\"Utpris\", \"LeverNavn\", \"Arbeid\", \"PaaslagProsent\", \"Egenproduksjon\", "
    "\"ToEnheter\", \"IBestilling\")";

// The C library's own loop: a connection, one prepared insert, one autocommit insert per row.
class RawLoop {
public:
    virtual ~RawLoop() = default;
    virtual void Insert(const Row& row) = 0;

protected:
    // The row's texts in UTF-8, in buffers reused from row to row.
    void Convert(const Row& r) {
        AssignOemAsUtf8(varenr_, r.Varenr);
        AssignOemAsUtf8(tekst_, r.Tekst);
        AssignOemAsUtf8(interntekst_, r.Interntekst);
        AssignOemAsUtf8(enhet_, r.Enhet);
        AssignOemAsUtf8(gruppe_, r.Gruppe);
    }
    std::string varenr_, tekst_, interntekst_, enhet_, gruppe_;
};

class RawSqlite : public RawLoop {
public:
    explicit RawSqlite(const Machine& machine) {
        sqlite3_open_v2(machine.SqlitePath().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                     nullptr);
        const std::string sql = std::string("INSERT INTO \"Varer\" ") + InsertColumns +
                                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }
    ~RawSqlite() override {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    void Insert(const Row& r) override {
        Convert(r);
        auto text = [this](int index, const std::string& s) {
            sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        };
        text(1, varenr_);
        text(2, tekst_);
        text(3, interntekst_);
        text(4, enhet_);
        text(5, gruppe_);
        for (int i = 6; i <= 8; ++i)
            sqlite3_bind_double(stmt_, i, r.Value);
        sqlite3_bind_text(stmt_, 9, "Drammik", 7, SQLITE_STATIC);
        sqlite3_bind_int(stmt_, 10, 0);
        sqlite3_bind_int(stmt_, 11, 1);
        sqlite3_bind_int(stmt_, 12, 0);
        sqlite3_bind_int(stmt_, 13, 0);
        sqlite3_bind_int(stmt_, 14, 0);
        if (sqlite3_step(stmt_) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_reset(stmt_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class RawPostgres : public RawLoop {
public:
    explicit RawPostgres(const Machine& machine) {
        db_ = PQconnectdb(machine.Conninfo().c_str());
        if (PQstatus(db_) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(db_));
        const std::string sql =
            std::string("INSERT INTO \"Varer\" ") + InsertColumns +
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)";
        PGresult* result = PQprepare(db_, "insert", sql.c_str(), 14, nullptr);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(db_));
    }
    ~RawPostgres() override { PQfinish(db_); }
    void Insert(const Row& r) override {
        Convert(r);
        // to_chars, as the table layer writes it: snprintf would follow the C library's locale,
        // which Qt sets from the environment (a decimal comma under nb_NO).
        char price[32];
        *std::to_chars(price, price + sizeof price - 1, r.Value).ptr = '\0';
        const char* values[14] = {varenr_.c_str(), tekst_.c_str(),  interntekst_.c_str(),
                                  enhet_.c_str(),  gruppe_.c_str(), price,
                                  price,           price,           "Drammik",
                                  "false",         "true",          "false",
                                  "false",         "false"};
        PGresult* result = PQexecPrepared(db_, "insert", 14, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(db_));
    }

private:
    PGconn* db_ = nullptr;
};

std::unique_ptr<RawLoop> ConnectRaw(const Machine& machine) {
    if (machine.Postgres())
        return std::make_unique<RawPostgres>(machine);
    return std::make_unique<RawSqlite>(machine);
}

// The raw loop over the rows, connecting included as the window's run includes opening the
// table; seconds.
double TimeRawLoop(const Machine& machine, const std::vector<Row>& rows) {
    QElapsedTimer timer;
    timer.start();
    {
        const std::unique_ptr<RawLoop> raw = ConnectRaw(machine);
        for (const Row& r : rows)
            raw->Insert(r);
    }
    return timer.nsecsElapsed() / 1e9;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What the rounds of one server found, for the closing summary.
struct RoundFigures {
    int Pairs = 0;
    int Lines = 0;
    double RatioMedian = 0, RatioMin = 0, RatioMax = 0;
    double RawRate = 0, WindowRate = 0; // medians, rows per second
    double PaintShare = 0;              // of the window's runs, all rounds together
    double PaintsPerSecond = 0;
    double MicrosPerSync = 0;
    double LabelMicrosPerPaint = 0; // of a sync, the label's own paint
    double PaintsPerLine = 0;
};
std::map<std::string, RoundFigures> gRounds;

void BM_ImportAgainstRawLoop(benchmark::State& state, bool postgres) {
    if (postgres && PostgresConninfo().empty()) {
        state.SkipWithError("VK_TEST_PG_CONNINFO is not set");
        return;
    }
    const int lines = gLines > 0 ? gLines : postgres ? PostgresLines : EmbeddedLines;
    const int pairs = gPairs > 0 ? gPairs : postgres ? PostgresPairs : EmbeddedPairs;
    Machine machine(postgres);
    const std::vector<Row> rows = MakeRows(lines);
    machine.WritePriceFile("priser.txt", lines);
    machine.Empty();
    for (auto _ : state) {
        std::vector<double> ratios, rawRates, windowRates;
        double windowSeconds = 0, paintSeconds = 0, labelSeconds = 0;
        int paints = 0, syncs = 0;
        try {
            for (int pair = 0; pair < pairs; ++pair) {
                double raw = 0, window = 0;
                for (int turn = 0; turn < 2; ++turn) {
                    machine.Checkpoint();
                    ImportCounter = 0;
                    if ((pair + turn) % 2 == 0) {
                        raw = TimeRawLoop(machine, rows);
                    } else {
                        const WindowRun run = ImportThroughWindow(machine);
                        window = run.Seconds;
                        windowSeconds += run.Seconds;
                        paintSeconds += run.PaintSeconds;
                        labelSeconds += run.LabelSeconds;
                        paints += run.Paints;
                        syncs += run.Syncs;
                    }
                    machine.Empty();
                }
                ratios.push_back(raw / window);
                rawRates.push_back(lines / raw);
                windowRates.push_back(lines / window);
                std::fprintf(stderr, "  %s round %d: raw %.0f rows/s, window %.0f rows/s, %.3f\n",
                             postgres ? "postgres" : "embedded", pair + 1, lines / raw,
                             lines / window, raw / window);
            }
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
            return;
        }
        RoundFigures f;
        f.Pairs = pairs;
        f.Lines = lines;
        f.RatioMedian = Median(ratios);
        f.RatioMin = *std::min_element(ratios.begin(), ratios.end());
        f.RatioMax = *std::max_element(ratios.begin(), ratios.end());
        f.RawRate = Median(rawRates);
        f.WindowRate = Median(windowRates);
        f.PaintShare = paintSeconds / windowSeconds;
        f.PaintsPerSecond = paints / windowSeconds;
        f.MicrosPerSync = syncs ? paintSeconds * 1e6 / syncs : 0;
        f.LabelMicrosPerPaint = paints ? labelSeconds * 1e6 / paints : 0;
        f.PaintsPerLine = static_cast<double>(paints) / (static_cast<double>(lines) * pairs);
        gRounds[postgres ? "postgres" : "embedded"] = f;
        state.SetIterationTime(windowSeconds);
        state.counters["ratio_median"] = f.RatioMedian;
        state.counters["ratio_min"] = f.RatioMin;
        state.counters["ratio_max"] = f.RatioMax;
        state.counters["raw_rows/s"] = f.RawRate;
        state.counters["window_rows/s"] = f.WindowRate;
        state.counters["paint_share_%"] = f.PaintShare * 100;
        state.counters["paints/s"] = f.PaintsPerSecond;
        state.counters["sync_us"] = f.MicrosPerSync;
        state.counters["label_paint_us"] = f.LabelMicrosPerPaint;
    }
}
BENCHMARK_CAPTURE(BM_ImportAgainstRawLoop, Embedded, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ImportAgainstRawLoop, Postgres, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// --- Counted runs, each in a process of its own under callgrind

// Counts one kind of run (raw or window) over CountedLines lines after a warm-up of its own;
// collection is on only around the counted run. Prints the paints it made.
int CountedRun(const std::string& kind, bool postgres) {
    Machine machine(postgres);
    if (kind == "raw") {
        const std::vector<Row> rows = MakeRows(CountedLines);
        const std::unique_ptr<RawLoop> raw = ConnectRaw(machine);
        for (int i = 0; i < WarmUpLines; ++i)
            raw->Insert(rows[static_cast<std::size_t>(i)]);
        CALLGRIND_TOGGLE_COLLECT;
        for (const Row& r : rows)
            raw->Insert(r);
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("0\n");
        return 0;
    }
    // The warm-up opens the table and fills the font and glyph caches.
    const std::string warmUp = machine.WritePriceFile("warmup.txt", WarmUpLines);
    const std::string counted = machine.WritePriceFile("priser.txt", CountedLines);
    TVareKonverterForm* form = ShowMainWindow(machine);
    form->Dir->SetText(warmUp);
    ClickStart(form);
    form->Dir->SetText(counted);
    const WindowRun run = ClickStart(form, true);
    delete form;
    std::printf("%d\n", run.Paints);
    return 0;
}

// The cost in an annotated callgrind profile of the function whose name contains `name`,
// inclusive of its callees; 0 when it is not there.
long long InclusiveCost(const std::string& profile, const std::string& name) {
    const std::string command =
        "callgrind_annotate --inclusive=yes --threshold=100 '" + profile + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    char line[4096];
    long long cost = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text = line;
        if (cost != 0 || text.find(name) == std::string::npos)
            continue;
        std::string digits;
        for (char c : text) {
            if (c >= '0' && c <= '9')
                digits.push_back(c);
            else if (c != ',' && c != ' ')
                break;
        }
        if (!digits.empty())
            cost = std::stoll(digits);
    }
    pclose(pipe);
    return cost;
}

struct Counted {
    long long Total = 0; // instructions collected
    long long Paint = 0; // of them, inside the window's syncs
    int Paints = 0;
};

std::optional<Counted> CountUnderCallgrind(const char* self, const std::string& kind,
                                           bool postgres) {
    char folder[] = "/tmp/vk-bench-callgrind-XXXXXX";
    if (!mkdtemp(folder))
        return std::nullopt;
    const std::string profile = std::string(folder) + "/callgrind.out";
    const std::string command =
        "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file='" + profile + "' '" +
        self + "' --count=" + kind + (postgres ? " --server=postgres" : " --server=embedded") +
        " 2>'" + folder + "/valgrind.log'";
    std::optional<Counted> counted;
    FILE* pipe = popen(command.c_str(), "r");
    int paints = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%d", &paints) != 1)
            paints = -1;
        pclose(pipe);
    }
    std::ifstream in(profile);
    std::string line;
    while (paints >= 0 && std::getline(in, line))
        if (line.rfind("totals:", 0) == 0) {
            counted = Counted{std::stoll(line.substr(7)), 0, paints};
            counted->Paint = InclusiveCost(profile, "DeliverUpdateRequest");
        }
    if (!counted)
        std::fprintf(stderr, "callgrind run failed; see %s/valgrind.log\n", folder);
    else
        fs::remove_all(folder);
    return counted;
}

void ReportInstructions(const char* self) {
    if (std::system("command -v valgrind >/dev/null 2>&1 && "
                    "command -v callgrind_annotate >/dev/null 2>&1") != 0) {
        std::printf("instructions: valgrind is not installed (scripts/install-deps)\n");
        return;
    }
    for (const bool postgres : {false, true}) {
        if (postgres && PostgresConninfo().empty())
            continue;
        const char* server = postgres ? "postgres" : "embedded";
        const auto raw = CountUnderCallgrind(self, "raw", postgres);
        const auto window = CountUnderCallgrind(self, "window", postgres);
        if (!raw || !window)
            continue;
        const double rawPerLine = static_cast<double>(raw->Total) / CountedLines;
        const double importPerLine =
            static_cast<double>(window->Total - window->Paint) / CountedLines;
        const double perPaint =
            window->Paints ? static_cast<double>(window->Paint) / window->Paints : 0;
        std::printf("%s instructions per line (callgrind, %d lines): raw loop %.0f, import %.0f "
                    "without its paints (%.3fx); a paint %.0f (%d paints under callgrind)\n",
                    server, CountedLines, rawPerLine, importPerLine, importPerLine / rawPerLine,
                    perPaint, window->Paints);
        const auto rounds = gRounds.find(server);
        if (rounds != gRounds.end()) {
            const double withPaints = importPerLine + perPaint * rounds->second.PaintsPerLine;
            std::printf("%s instructions per line with the paints at the timed rounds' pace "
                        "(%.5f a line): import %.0f (%.3fx)\n",
                        server, rounds->second.PaintsPerLine, withPaints, withPaints / rawPerLine);
        }
    }
}

// --- Peak memory

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// One import of `lines` lines into the embedded server in this process; prints the peak memory.
int MemoryRun(int lines) {
    Machine machine(false);
    machine.WritePriceFile("priser.txt", lines);
    ImportThroughWindow(machine);
    std::printf("%ld\n", PeakKilobytes());
    return 0;
}

long MemoryOfRun(const char* self, int lines) {
    const std::string command = std::string(self) + " --memory-lines=" + std::to_string(lines);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    long kilobytes = -1;
    if (std::fscanf(pipe, "%ld", &kilobytes) != 1)
        kilobytes = -1;
    pclose(pipe);
    return kilobytes;
}

void StartProgramModules(int& argc, char** argv) {
    RegisterRuntimeModule();
    RegisterFormsModule(argc, argv);
    RegisterDataModule();
    Modules::Startup();
    Application->Initialize();
    Application->SetTitle("Varekonvertering");
    Formats().DecimalSeparator = ',';
}

std::optional<std::string> Option(int argc, char** argv, const std::string& name) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(name + "=", 0) == 0)
            return std::string(argv[i]).substr(name.size() + 1);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!display && !std::getenv("QT_QPA_PLATFORM")) {
        if (!std::getenv("VK_BENCH_NO_XVFB") &&
            std::system("command -v xvfb-run >/dev/null 2>&1") == 0) {
            setenv("VK_BENCH_NO_XVFB", "1", 1);
            std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                    const_cast<char*>("-s"),
                                    const_cast<char*>("-screen 0 1024x768x24")};
            for (int i = 0; i < argc; ++i)
                args.push_back(argv[i]);
            args.push_back(nullptr);
            execvp("xvfb-run", args.data());
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    if (const auto lines = Option(argc, argv, "--memory-lines")) {
        StartProgramModules(argc, argv);
        const int result = MemoryRun(std::stoi(*lines));
        Modules::Shutdown();
        return result;
    }
    if (const auto kind = Option(argc, argv, "--count")) {
        StartProgramModules(argc, argv);
        const int result = CountedRun(*kind, Option(argc, argv, "--server") == "postgres");
        Modules::Shutdown();
        return result;
    }

    bool memory = true, instructions = true, rounds = true;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-memory")
            memory = false;
        else if (arg == "--no-instructions")
            instructions = false;
        else if (arg == "--no-rounds")
            rounds = false;
        else if (arg.rfind("--pairs=", 0) == 0)
            gPairs = std::stoi(arg.substr(8));
        else if (arg.rfind("--lines=", 0) == 0)
            gLines = std::stoi(arg.substr(8));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    StartProgramModules(count, args.data());
    std::cout << "platform: " << QGuiApplication::platformName().toStdString() << "\n";
    if (rounds) {
        benchmark::Initialize(&count, args.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        for (const auto& [server, f] : gRounds)
            std::printf(
                "%s (%d pairs of %d lines): import through the window at %.3f of the raw loop "
                "(median; min %.3f, max %.3f); window %.0f rows/s, raw loop %.0f rows/s "
                "(medians); painting %.2f%% of the window's runs (%.1f paints a second, %.0f us "
                "a sync, of which %.0f us the status line's own paint)\n",
                server.c_str(), f.Pairs, f.Lines, f.RatioMedian, f.RatioMin, f.RatioMax,
                f.WindowRate, f.RawRate, f.PaintShare * 100, f.PaintsPerSecond, f.MicrosPerSync,
                f.LabelMicrosPerPaint);
    }
    if (instructions)
        ReportInstructions(argv[0]);
    if (memory) {
        const long small = MemoryOfRun(argv[0], 100'000);
        const long large = MemoryOfRun(argv[0], 1'000'000);
        std::printf("peak memory (VmHWM), embedded: 100,000 lines %ld kB, 1,000,000 lines %ld kB\n",
                    small, large);
    }
    Modules::Shutdown();
    return 0;
}
