// The import run end to end: a generated price file imported through the main window with a real
// click on "Start prosess", into each table server, against the C library's own loop of one
// autocommit insert per row of the same rows. Also the share of the run spent painting the status
// line, and the peak memory of runs of 100,000 and 1,000,000 lines (each in a process of its own).
//
// Runs under Xvfb when it is installed and no display is named, offscreen otherwise. PostgreSQL
// needs VK_TEST_PG_CONNINFO (scripts/start-postgres).
#include "SourceTree.h"
#include "TestServers.h"

#include "data/ClientComponents.h"
#include "data/ClientConfiguration.h"
#include "data/Table.h"
#include "forms/Application.h"
#include "forms/BitBtn.h"
#include "forms/Label.h"
#include "import/TzKonv.h"
#include "registry/Registry.h"
#include "runtime/FormatSettings.h"
#include "runtime/Modules.h"
#include "runtime/RuntimeModule.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int BenchLines = 100'000;

// One generated article, in the columns' own bytes (DOS code page) and as UTF-8 for the raw loop.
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

// The OEM letters as the table holds them, for the raw loop's UTF-8 texts.
std::string OemToUtf8(const std::string& text) {
    static const std::map<unsigned char, const char*> letters = {
        {0x86, "\xC3\xA5"}, {0x8F, "\xC3\x85"}, {0x91, "\xC3\xA6"}, {0x92, "\xC3\x86"},
        {0x9B, "\xC3\xB8"}, {0x9D, "\xC3\x98"}, {0xF8, "\xC2\xB0"}};
    std::string out;
    for (unsigned char c : text) {
        auto it = letters.find(c);
        if (it != letters.end())
            out += it->second;
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

void PgExec(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(sql + ": " + PQerrorMessage(conn));
}

// A machine folder with a provisioned "Drammik" on one server, and the generated price file.
class Machine {
public:
    Machine(bool postgres, int lines, std::vector<Row>* rows) : postgres_(postgres) {
        char folder[] = "/tmp/vk-bench-import-XXXXXX";
        if (!mkdtemp(folder))
            throw std::runtime_error("mkdtemp");
        folder_ = folder;
        setenv("VAREKONV_MACHINE", folder, 1);
        if (postgres) {
            database_ = "vk_bench_import_" + std::to_string(getpid());
            PGconn* admin = PQconnectdb((PostgresConninfo() + " dbname=postgres").c_str());
            PgExec(admin, "DROP DATABASE IF EXISTS \"" + database_ + "\"");
            PgExec(admin, "CREATE DATABASE \"" + database_ + "\"");
            PQfinish(admin);
            PGconn* db = PQconnectdb((PostgresConninfo() + " dbname=" + database_).c_str());
            PgExec(db, SourceFile("db/postgres/Varer.sql"));
            PQfinish(db);
            TRegistry registry;
            registry.OpenKey(ClientConfigurationKey, true);
            registry.WriteString("Protocol", "TCP/IP");
            registry.WriteString("ServerName", PostgresConninfo());
        } else {
            fs::create_directories(folder_ / "server");
            sqlite3* db = nullptr;
            sqlite3_open(SqlitePath().c_str(), &db);
            sqlite3_exec(db,
                         ("PRAGMA journal_mode=WAL;" + SourceFile("db/sqlite/Varer.sql")).c_str(),
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        const fs::path file = folder_ / "drive_c" / "ff" / "data" / "priser.txt";
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        std::mt19937 rnd(1020);
        for (int n = 1; n <= lines; ++n) {
            Row r = MakeRow(n, rnd);
            out << Line(r);
            if (rows)
                rows->push_back(std::move(r));
        }
    }
    ~Machine() {
        if (postgres_) {
            PGconn* admin = PQconnectdb((PostgresConninfo() + " dbname=postgres").c_str());
            PQclear(PQexec(admin,
                           ("DROP DATABASE IF EXISTS \"" + database_ + "\" WITH (FORCE)").c_str()));
            PQfinish(admin);
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string SqlitePath() const { return (folder_ / "server" / "Drammik.sqlite").string(); }
    const std::string& Database() const { return database_; }

    void Empty() const {
        if (postgres_) {
            PGconn* db = PQconnectdb((PostgresConninfo() + " dbname=" + database_).c_str());
            PgExec(db, "TRUNCATE \"Varer\"");
            PQfinish(db);
        } else {
            sqlite3* db = nullptr;
            sqlite3_open(SqlitePath().c_str(), &db);
            sqlite3_exec(db, "DELETE FROM \"Varer\"", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
    }

private:
    bool postgres_;
    fs::path folder_;
    std::string database_ = "Drammik";
};

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
    int Paints = 0;
};

struct Figures {
    int Runs = 0;
    double RowsPerSecond = 0;
    double PaintShare = 0;
    int Paints = 0;
    double RepaintMicros = 0;
};
// Sums over the repetitions of one benchmark, for the means of the closing summary.
std::map<std::string, Figures> gFigures;

void Accumulate(Figures& sum, const Figures& run) {
    ++sum.Runs;
    sum.RowsPerSecond += run.RowsPerSecond;
    sum.PaintShare += run.PaintShare;
    sum.Paints += run.Paints;
    sum.RepaintMicros += run.RepaintMicros;
}

// One import of the whole file through the main window; seconds.
double ImportThroughWindow(const Machine& machine, bool postgres, Figures* figures) {
    auto* form = new TVareKonverterForm();
    VareKonverterForm = form;
    if (postgres)
        form->Vtable->SetDatabaseName(machine.Database());
    form->show();
    if (!QTest::qWaitForWindowExposed(form))
        throw std::runtime_error("the main window was not shown");
    PaintCounter counter;
    form->Linje->installEventFilter(&counter);

    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    const double seconds = timer.nsecsElapsed() / 1e9;
    form->Linje->removeEventFilter(&counter);
    if (ImportCounter == 0 ||
        form->Linje->Caption().rfind(std::to_string(ImportCounter) + " ", 0) != 0)
        throw std::runtime_error("the run did not finish: " + form->Linje->Caption());

    if (figures) {
        // What one immediate repaint of the status line costs, with captions like the run's.
        const std::string caption = form->Linje->Caption();
        QElapsedTimer paint;
        constexpr int samples = 300;
        qint64 total = 0;
        for (int i = 0; i < samples; ++i) {
            form->Linje->SetCaption(std::to_string(i) + caption.substr(caption.find(' ')));
            paint.start();
            form->Linje->repaint();
            total += paint.nsecsElapsed();
        }
        figures->Paints = counter.Paints;
        figures->RepaintMicros = total / 1e3 / samples;
        figures->PaintShare = counter.Paints * (total / 1e9 / samples) / seconds;
    }
    delete form;
    return seconds;
}

void BM_ImportThroughMainWindow(benchmark::State& state, bool postgres) {
    if (postgres && PostgresConninfo().empty()) {
        state.SkipWithError("VK_TEST_PG_CONNINFO is not set");
        return;
    }
    Machine machine(postgres, BenchLines, nullptr);
    Figures figures;
    for (auto _ : state) {
        ImportCounter = 0;
        double seconds = 0;
        try {
            seconds = ImportThroughWindow(machine, postgres, &figures);
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
            return;
        }
        state.SetIterationTime(seconds);
        figures.RowsPerSecond = BenchLines / seconds;
        machine.Empty();
    }
    state.counters["rows/s"] = figures.RowsPerSecond;
    state.counters["paint_share_%"] = figures.PaintShare * 100;
    state.counters["paints"] = figures.Paints;
    state.counters["repaint_us"] = figures.RepaintMicros;
    Accumulate(gFigures[postgres ? "postgres window" : "embedded window"], figures);
}

const char* const InsertColumns =
    "(\"Varenr\", \"Tekst\", \"Interntekst\", \"Enhet\", \"Gruppe\", \"Innpris\", \"Kostpris\", "
    "\"Utpris\", \"LeverNavn\", \"Arbeid\", \"PaaslagProsent\", \"Egenproduksjon\", "
    "\"ToEnheter\", \"IBestilling\")";

struct RawRow {
    std::string Varenr, Tekst, Interntekst, Enhet, Gruppe;
    double Value;
};

std::vector<RawRow> RawRows(const std::vector<Row>& rows) {
    std::vector<RawRow> raw;
    raw.reserve(rows.size());
    for (const Row& r : rows)
        raw.push_back({r.Varenr, OemToUtf8(TrimRight(r.Tekst)), OemToUtf8(TrimRight(r.Interntekst)),
                       r.Enhet, r.Gruppe, r.Value});
    return raw;
}

double RawSqlite(const Machine& machine, const std::vector<RawRow>& rows) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(machine.SqlitePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       (std::string("INSERT INTO \"Varer\" ") + InsertColumns +
                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                           .c_str(),
                       -1, &stmt, nullptr);
    QElapsedTimer timer;
    timer.start();
    for (const RawRow& r : rows) {
        sqlite3_bind_text(stmt, 1, r.Varenr.data(), static_cast<int>(r.Varenr.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, r.Tekst.data(), static_cast<int>(r.Tekst.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, r.Interntekst.data(), static_cast<int>(r.Interntekst.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, r.Enhet.data(), static_cast<int>(r.Enhet.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 5, r.Gruppe.data(), static_cast<int>(r.Gruppe.size()),
                          SQLITE_STATIC);
        for (int i = 6; i <= 8; ++i)
            sqlite3_bind_double(stmt, i, r.Value);
        sqlite3_bind_text(stmt, 9, "Drammik", 7, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 10, 0);
        sqlite3_bind_int(stmt, 11, 1);
        sqlite3_bind_int(stmt, 12, 0);
        sqlite3_bind_int(stmt, 13, 0);
        sqlite3_bind_int(stmt, 14, 0);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(stmt);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return seconds;
}

double RawPostgres(const Machine& machine, const std::vector<RawRow>& rows) {
    PGconn* db = PQconnectdb((PostgresConninfo() + " dbname=" + machine.Database()).c_str());
    PQclear(PQprepare(db, "insert",
                      (std::string("INSERT INTO \"Varer\" ") + InsertColumns +
                       " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)")
                          .c_str(),
                      14, nullptr));
    QElapsedTimer timer;
    timer.start();
    for (const RawRow& r : rows) {
        char price[32];
        std::snprintf(price, sizeof price, "%.17g", r.Value);
        const char* values[14] = {r.Varenr.c_str(),
                                  r.Tekst.c_str(),
                                  r.Interntekst.c_str(),
                                  r.Enhet.c_str(),
                                  r.Gruppe.c_str(),
                                  price,
                                  price,
                                  price,
                                  "Drammik",
                                  "false",
                                  "true",
                                  "false",
                                  "false",
                                  "false"};
        PGresult* result = PQexecPrepared(db, "insert", 14, values, nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            throw std::runtime_error(PQerrorMessage(db));
        PQclear(result);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    PQfinish(db);
    return seconds;
}

void BM_RawInsertLoop(benchmark::State& state, bool postgres) {
    if (postgres && PostgresConninfo().empty()) {
        state.SkipWithError("VK_TEST_PG_CONNINFO is not set");
        return;
    }
    std::vector<Row> rows;
    Machine machine(postgres, BenchLines, &rows);
    const std::vector<RawRow> raw = RawRows(rows);
    Figures figures;
    for (auto _ : state) {
        const double seconds = postgres ? RawPostgres(machine, raw) : RawSqlite(machine, raw);
        state.SetIterationTime(seconds);
        figures.RowsPerSecond = BenchLines / seconds;
        machine.Empty();
    }
    state.counters["rows/s"] = figures.RowsPerSecond;
    Accumulate(gFigures[postgres ? "postgres raw" : "embedded raw"], figures);
}

BENCHMARK_CAPTURE(BM_RawInsertLoop, Embedded, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportThroughMainWindow, Embedded, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawInsertLoop, Postgres, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportThroughMainWindow, Postgres, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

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
    Machine machine(false, lines, nullptr);
    ImportThroughWindow(machine, false, nullptr);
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

    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--memory-lines=", 0) == 0) {
            StartProgramModules(argc, argv);
            const int result = MemoryRun(std::stoi(std::string(argv[i]).substr(15)));
            Modules::Shutdown();
            return result;
        }

    bool memory = true;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-memory")
            memory = false;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    StartProgramModules(count, args.data());
    std::cout << "platform: " << QGuiApplication::platformName().toStdString() << "\n";
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const char* server : {"embedded", "postgres"}) {
        const auto window = gFigures.find(std::string(server) + " window");
        const auto raw = gFigures.find(std::string(server) + " raw");
        if (window == gFigures.end() || raw == gFigures.end())
            continue;
        const Figures& w = window->second;
        const Figures& r = raw->second;
        const double windowRate = w.RowsPerSecond / w.Runs;
        const double rawRate = r.RowsPerSecond / r.Runs;
        std::printf("%s (means): window %.0f rows/s, raw loop %.0f rows/s, ratio %.3f, painting "
                    "%.2f%% of the run (%.0f paints at %.0f us)\n",
                    server, windowRate, rawRate, windowRate / rawRate, w.PaintShare * 100 / w.Runs,
                    static_cast<double>(w.Paints) / w.Runs, w.RepaintMicros / w.Runs);
    }
    if (memory) {
        const long small = MemoryOfRun(argv[0], 100'000);
        const long large = MemoryOfRun(argv[0], 1'000'000);
        std::printf("peak memory (VmHWM), embedded: 100,000 lines %ld kB, 1,000,000 lines %ld kB\n",
                    small, large);
    }
    Modules::Shutdown();
    return 0;
}
