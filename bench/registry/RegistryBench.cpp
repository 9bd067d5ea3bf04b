// The start-up settings load against a store of 1,000 keys: fifteen reads, each choosing the
// user under the family key and then reading from the per-user key, with a registry object of
// its own, as the settings access does it. Then the load of large stores, by their size, and
// their rewrite when the program's keys are missing: both should grow linearly.
#include "registry/RegStore.h"
#include "registry/Registry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kFamily = "SOFTWARE\\Kaltrovi\\Sorvanta\\";
const char* const kSettings[] = {"Brukernavn",        "Firma_Navn",
                                 "Firma_GateAdresse", "Firma_PostAdresse",
                                 "Firma_PostNr",      "Firma_PostSted",
                                 "Firma_Telefon",     "Firma_Telefax",
                                 "Firma_Mobil",       "Firma_KontoNr",
                                 "Firma_OrgNr",       "Firma_EPost",
                                 "DataPath",          "Firma_BekreftSlettPost",
                                 "Satser_MVA"};

fs::path gStore;

// 1,000 keys: the family's, forty users with their settings, and other programs' keys.
void writeStore(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "Windows Registry Editor Version 5.00\r\n\r\n";
    int keys = 0;
    auto section = [&](const std::string& path) {
        out << "[HKEY_LOCAL_MACHINE\\" << path << "]\r\n";
        ++keys;
    };
    section("SOFTWARE");
    section("SOFTWARE\\Kaltrovi");
    section("SOFTWARE\\Kaltrovi\\Sorvanta");
    out << "\"Brukernavn\"=\"Kontor\"\r\n\r\n";
    for (int u = 0; u < 40; ++u) {
        section("SOFTWARE\\Kaltrovi\\Sorvanta\\" +
                (u == 0 ? std::string("Kontor") : "Bruker" + std::to_string(u)));
        for (const char* name : kSettings)
            out << "\"" << name << "\"=\"" << name << " verdi " << u << "\"\r\n";
        out << "\r\n";
    }
    for (int v = 0; keys < 1000; ++v) {
        section("SOFTWARE\\Leverandor" + std::to_string(v));
        for (int p = 0; p < 9 && keys < 1000; ++p) {
            section("SOFTWARE\\Leverandor" + std::to_string(v) + "\\Program" + std::to_string(p));
            out << "\"Versjon\"=dword:0000000" << p << "\r\n\"Sti\"=\"C:\\\\Program\\\\P" << p
                << "\"\r\n\r\n";
        }
    }
}

std::string readSetting(const std::string& name) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    std::string user = "Bruker";
    if (reg.OpenKey(kFamily, true)) {
        user = reg.ReadString("Brukernavn").substr(0, 31);
        reg.CloseKey();
        if (user.empty())
            user = "Bruker";
    }
    std::string text;
    if (reg.OpenKey(kFamily + user, true)) {
        text = reg.ReadString(name);
        reg.CloseKey();
    }
    return text;
}

void loadSettings(benchmark::State& state) {
    for (auto _ : state)
        for (const char* name : kSettings)
            benchmark::DoNotOptimize(readSetting(name));
    state.SetLabel("per settings load (15 reads, 30 key opens)");
}

// The usual case: a store that has not changed for a while, trusted on its signature. The
// store's clock is moved past the settle window rather than waited for.
void BM_SettingsLoad_SettledStore(benchmark::State& state) {
    writeStore(gStore);
    registry::SetStoreClock([] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   (std::chrono::system_clock::now() + std::chrono::seconds(3)).time_since_epoch())
            .count();
    });
    loadSettings(state);
    registry::SetStoreClock({});
}

// A store written moments ago: every open compares its bytes with the parsed version.
void BM_SettingsLoad_FreshStore(benchmark::State& state) {
    writeStore(gStore);
    loadSettings(state);
}

enum class Shape { ValuesInOneKey, Keys };

// A store of n values in one key, or of n keys (suppliers with their programs, each key with a
// value or two), as other programs fill a machine's registry.
void writeLargeStore(const fs::path& file, Shape shape, long n) {
    std::ofstream out(file, std::ios::binary);
    out << "Windows Registry Editor Version 5.00\r\n\r\n";
    if (shape == Shape::ValuesInOneKey) {
        out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Leverandor\\Innstillinger]\r\n";
        for (long i = 0; i < n; ++i)
            out << "\"Innstilling" << i << "\"=\"verdi " << i << "\"\r\n";
        out << "\r\n";
        return;
    }
    for (long k = 0; k < n; ++k) {
        out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Leverandor" << k / 100;
        if (k % 100 != 0)
            out << "\\Program" << k % 100;
        out << "]\r\n\"Versjon\"=dword:" << std::hex << (0x10000000 + k) << std::dec
            << "\r\n\"Sti\"=\"C:\\\\Program Files\\\\Leverandor\\\\P" << k << "\"\r\n\r\n";
    }
}

// Puts the large store in place as a version the process has not read, the last version freed.
void freshCopy(const fs::path& large) {
    std::ofstream(gStore, std::ios::binary | std::ios::trunc)
        << "Windows Registry Editor Version 5.00\r\n\r\n";
    registry::Store(gStore).Read();
    fs::copy_file(large, gStore, fs::copy_options::overwrite_existing);
}

void largeStore(benchmark::State& state, Shape shape, bool rewrite) {
    const fs::path large = gStore.string() + ".large";
    writeLargeStore(large, shape, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy(large);
        state.ResumeTiming();
        TRegistry reg;
        // Reading opens an existing key; rewriting makes the family's keys, which are missing.
        if (!(rewrite ? reg.OpenKey(kFamily + "Bruker", true) : reg.OpenKeyReadOnly("SOFTWARE")))
            state.SkipWithError("the store was not read");
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(large)) / 1e6;
    fs::remove(large);
}

void BM_Load(benchmark::State& state, Shape shape) {
    largeStore(state, shape, false);
}

void BM_Rewrite(benchmark::State& state, Shape shape) {
    largeStore(state, shape, true);
}

} // namespace

BENCHMARK(BM_SettingsLoad_SettledStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsLoad_FreshStore)->Unit(benchmark::kMicrosecond);
// A tenth of the size and the full size: the ratio of their times should be about ten.
BENCHMARK_CAPTURE(BM_Load, ValuesInOneKey, Shape::ValuesInOneKey)
    ->Arg(4'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, Keys, Shape::Keys)
    ->Arg(80'000)
    ->Arg(800'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Rewrite, ValuesInOneKey, Shape::ValuesInOneKey)
    ->Arg(4'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rewrite, Keys, Shape::Keys)
    ->Arg(80'000)
    ->Arg(800'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    std::string folder = (fs::temp_directory_path() / "vk-bench-registry-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    ::setenv("VAREKONV_MACHINE", folder.c_str(), 1);
    gStore = fs::path(folder) / "HKEY_LOCAL_MACHINE.reg";
    writeStore(gStore);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder);
    return 0;
}
