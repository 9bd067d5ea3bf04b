// The data grid over an embedded table of 1,000,000 records:
// - from opening the table to the first rows painted in the shown grid;
// - from Last() to the grid repainted at the last record;
// - peak memory (VmHWM) of a program that opens, paints and jumps to the end, over the large
//   table and over an empty one, each in a process of its own.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "SourceTree.h"

#include "data/ClientComponents.h"
#include "data/DataSource.h"
#include "data/Table.h"
#include "datacontrols/DBGrid.h"
#include "datacontrols/DBGridModel.h"
#include "forms/Application.h"
#include "runtime/Modules.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int LargeRecords = 1000000;
constexpr const char* LargeAlias = "Stor";
constexpr const char* EmptyAlias = "Tom";

void Check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error(what);
}

void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sql;
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// The table "Varer" as provisioned, filled in one transaction with records shaped as the import
// writes them.
void MakeTable(const fs::path& machine, const char* alias, int records) {
    fs::create_directories(machine / "server");
    const fs::path file = machine / "server" / (std::string(alias) + ".sqlite");
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.c_str(), &db) == SQLITE_OK, "cannot create " + file.string());
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(db, sqlite3_close);
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, SourceFile("db/sqlite/Varer.sql"));
    Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db,
                             R"(INSERT INTO "Varer" ("Varenr", "Tekst", "Interntekst", "Enhet",
                                "Gruppe", "Innpris", "Kostpris", "Utpris", "LeverNavn", "Arbeid",
                                "PaaslagProsent", "Egenproduksjon", "ToEnheter", "IBestilling")
                                VALUES (?1, ?2, ?3, 'STK', 'G1020', ?4, ?4, ?4, 'Drammik',
                                0, 1, 0, 0, 0))",
                             -1, &insert, nullptr) == SQLITE_OK,
          sqlite3_errmsg(db));
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(insert, sqlite3_finalize);
    char varenr[16];
    char tekst[48];
    for (int n = 1; n <= records; ++n) {
        std::snprintf(varenr, sizeof varenr, "K%06d", n);
        std::snprintf(tekst, sizeof tekst, "R\xc3\x98RKLAMMER %d MM", n % 100);
        sqlite3_bind_text(insert, 1, varenr, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, tekst, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, "KL22", -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 4, 12.5 + n % 1000);
        Check(sqlite3_step(insert) == SQLITE_DONE, sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    Exec(db, "COMMIT");
}

// Counts the paint events of the grid's viewport.
class PaintCounter : public QObject {
public:
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count_;
        return QObject::eventFilter(watched, event);
    }

private:
    int count_ = 0;
};

// The grid over one table, in a shown window, as the main window has it.
struct GridWindow {
    TffTable table;
    TDataSource source;
    QWidget window;
    TDBGrid* grid;
    PaintCounter paints;

    explicit GridWindow(const char* alias) {
        table.SetName("Vtable");
        table.SetDatabaseName(alias);
        table.SetTableName("Varer");
        source.SetDataSet(&table);
        window.resize(1000, 700);
        grid = new TDBGrid(&window);
        grid->setGeometry(0, 0, 1000, 700);
        grid->SetDataSource(&source);
        grid->viewport()->installEventFilter(&paints);
        const int before = paints.Count();
        window.show();
        WaitForPaint(before);
    }

    // Seconds from the start of the step to the grid painted after it.
    double TimeToPaint(const std::function<void()>& step) {
        const auto start = std::chrono::steady_clock::now();
        const int before = paints.Count();
        step();
        WaitForPaint(before);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Lets the event loop run until the grid has painted since the count was `before`.
    void WaitForPaint(int before) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (paints.Count() == before) {
            Check(std::chrono::steady_clock::now() < deadline, "the grid never painted");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
};

fs::path& Machine() {
    static fs::path machine;
    return machine;
}

std::unique_ptr<GridWindow>& LargeGridHolder() {
    static std::unique_ptr<GridWindow> grid;
    return grid;
}

GridWindow& LargeGrid() {
    auto& grid = LargeGridHolder();
    if (!grid)
        grid = std::make_unique<GridWindow>(LargeAlias);
    return *grid;
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    GridWindow& g = LargeGrid();
    for (auto _ : state) {
        if (g.table.Active())
            g.TimeToPaint([&] { g.table.Close(); }); // the blank grid
        state.SetIterationTime(g.TimeToPaint([&] { g.table.Open(); }));
        if (g.grid->GridModel()->Lines() != LargeRecords || g.grid->model()->rowCount() <= 0)
            state.SkipWithError("the grid does not show the table");
    }
}
BENCHMARK(BM_OpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_JumpToLast(benchmark::State& state) {
    GridWindow& g = LargeGrid();
    if (!g.table.Active())
        g.table.Open();
    for (auto _ : state) {
        g.TimeToPaint([&] { g.table.First(); });
        state.SetIterationTime(g.TimeToPaint([&] { g.table.Last(); }));
        if (g.grid->GridModel()->RecNoOfRow(g.grid->currentIndex().row()) != LargeRecords)
            state.SkipWithError("the grid did not follow to the last record");
    }
}
BENCHMARK(BM_JumpToLast)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string SelfPath() {
    return fs::read_symlink("/proc/self/exe").string();
}

// Runs this program as a child over the table and reads the peak memory it reports.
double ChildPeakMegabytes(const char* alias) {
    const std::string command = "'" + SelfPath() + "' --peak-memory-child " + alias;
    FILE* pipe = popen(command.c_str(), "r");
    Check(pipe != nullptr, "cannot start " + command);
    long kilobytes = -1;
    if (std::fscanf(pipe, "%ld", &kilobytes) != 1)
        kilobytes = -1;
    Check(pclose(pipe) == 0 && kilobytes > 0, "the memory run failed: " + command);
    return kilobytes / 1024.0;
}

void BM_PeakMemory(benchmark::State& state) {
    double empty = 0;
    double large = 0;
    for (auto _ : state) {
        empty = ChildPeakMegabytes(EmptyAlias);
        large = ChildPeakMegabytes(LargeAlias);
    }
    state.counters["empty_MB"] = empty;
    state.counters["large_MB"] = large;
    state.counters["above_empty_MB"] = large - empty;
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void StartPlatform() {
    Application->Initialize();
    RegisterDataModule();
    Modules::Startup();
}

// The child of BM_PeakMemory: open, paint, jump to the end, paint; then the peak.
int PeakMemoryChild(const char* alias) {
    {
        GridWindow g(alias);
        g.TimeToPaint([&] { g.table.Open(); });
        if (g.table.RecordCount() > 0) // an empty grid has nothing to paint anew
            g.TimeToPaint([&] { g.table.Last(); });
        std::printf("%ld\n", PeakKilobytes());
    }
    Modules::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        if (argc == 3 && std::string(argv[1]) == "--peak-memory-child") {
            // The machine folder is the parent's, passed on in the environment.
            QApplication app(argc, argv);
            StartPlatform();
            return PeakMemoryChild(argv[2]);
        }
        std::string folder = (fs::temp_directory_path() / "bench-grid-XXXXXX").string();
        Check(mkdtemp(folder.data()) != nullptr, "cannot make a machine folder");
        Machine() = folder;
        setenv("VAREKONV_MACHINE", folder.c_str(), 1);
        MakeTable(Machine(), LargeAlias, LargeRecords);
        MakeTable(Machine(), EmptyAlias, 0);

        QApplication app(argc, argv);
        StartPlatform();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        LargeGridHolder().reset();
        Modules::Shutdown();
        std::error_code ignored;
        fs::remove_all(Machine(), ignored);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_grid: %s\n", e.what());
        return 1;
    }
}
