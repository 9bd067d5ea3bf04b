// The text helpers on a price line's pieces, and the start-up settings load against a store of
// 1,000 keys. Run by hand: bench_common [--benchmark_filter=...].
#include "common/Felles.h"
#include "common/Stdfuncs.h"
#include "runtime/FormatSettings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One line of a supplier's price file as read: 87 bytes, OEM letters included.
const String255 PriceLine("0001K100037       MUFFE ST\x8FL 12 MM                "
                          "        Bestilling  M    1528,12G1037");
// Already in the ANSI code page: the letter is \xC5 here where PriceLine has \x8F. The trailing
// blanks are what the trim has to walk back over.
const String255 TextColumn("MUFFE ST\xC5L 12 MM             ");
const String255 PriceColumn("   1528,12");

void BM_OemToAnsiLetters(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(OemToAnsiLetters(PriceLine));
}
BENCHMARK(BM_OemToAnsiLetters);

void BM_TrimRightBlanks(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TrimRightBlanks(TextColumn));
}
BENCHMARK(BM_TrimRightBlanks);

void BM_StrToFloatOrZero(benchmark::State& state) {
    // The price has a decimal comma, so the separator is set here, outside the timed loop, and
    // does not depend on which benchmarks ran before.
    Formats().DecimalSeparator = ',';
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToFloatOrZero(PriceColumn));
}
BENCHMARK(BM_StrToFloatOrZero);

void BM_FloatToFixed(benchmark::State& state) {
    double price = 1528.12;
    for (auto _ : state) {
        // Makes the compiler assume price may have changed, so the formatting below can't be
        // computed once and reused.
        benchmark::DoNotOptimize(price);
        benchmark::DoNotOptimize(FloatToFixed(10, 2, price));
    }
}
BENCHMARK(BM_FloatToFixed);

// A machine folder of its own whose store holds 1,000 keys: the family key, the user's key with
// the fifteen settings, and other vendors' keys around them.
class StoreOf1000Keys {
public:
    StoreOf1000Keys() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vk-bench-common-XXXXXX").string();
        // mkdtemp replaces the six X's in the buffer itself, so pattern must be writable and holds
        // the real folder name only after this call.
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        setenv("VAREKONV_MACHINE", folder_.c_str(), 1);

        std::ofstream out(folder_ / "HKEY_LOCAL_MACHINE.reg", std::ios::binary);
        out << "Windows Registry Editor Version 5.00\r\n\r\n";
        // Writes the header line only; the caller adds the values and the blank line that ends the
        // section.
        auto section = [&](const std::string& key) {
            out << "[HKEY_LOCAL_MACHINE\\" << key << "]\r\n";
        };
        section("SOFTWARE");
        out << "\r\n";
        int keys = 1;
        // Stops at 996 because four keys follow below, making 1,000. A full vendor takes ten keys,
        // so 99 of them bring the count from 1 to 991, and the last one gets its own key and four
        // products.
        for (int vendor = 0; keys < 996; ++vendor) {
            const std::string vendorKey = "SOFTWARE\\Leverandor" + std::to_string(vendor);
            section(vendorKey);
            out << "\r\n";
            ++keys;
            // Below 10, product stays one digit, which keeps the dword at eight.
            for (int product = 0; product < 9 && keys < 996; ++product, ++keys) {
                section(vendorKey + "\\Produkt" + std::to_string(product));
                out << "\"Versjon\"=\"1." << product << "\"\r\n\"Tall\"=dword:0000000" << product
                    << "\r\n\r\n";
            }
        }
        section("SOFTWARE\\Kaltrovi");
        section("SOFTWARE\\Kaltrovi\\Sorvanta");
        out << "\"Brukernavn\"=\"Kontor\"\r\n\r\n";
        section("SOFTWARE\\Kaltrovi\\Sorvanta\\Kontor");
        for (const char* name :
             {"Brukernavn", "Firma_Navn", "Firma_GateAdresse", "Firma_PostAdresse", "Firma_PostNr",
              "Firma_PostSted", "Firma_Telefon", "Firma_Telefax", "Firma_Mobil", "Firma_KontoNr",
              "Firma_OrgNr", "Firma_EPost", "DataPath"})
            out << "\"" << name << "\"=\"Verdi for " << name << "\"\r\n";
        out << "\"Firma_BekreftSlettPost\"=\"TRUE\"\r\n\"Satser_MVA\"=\"25\"\r\n\r\n";
        section("SOFTWARE\\Kaltrovi\\Sorvanta\\Lager");
        out << "\r\n";
    }
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    ~StoreOf1000Keys() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

void BM_LoadSettings(benchmark::State& state) {
    StoreOf1000Keys store;
    Formats().DecimalSeparator = ',';
    LoadSettings();
    // Checks two values from the user's key before timing, so that a load which found nothing is
    // not measured as a fast one.
    if (VatRate != 25.0 || !ConfirmDeleteRecord) {
        state.SkipWithError("the store did not load");
        return;
    }
    for (auto _ : state)
        LoadSettings();
    // Rate and invert together give seconds per key open, counting 30 opens a load: a load of 60
    // microseconds shows as 2 microseconds.
    state.counters["key opens"] =
        benchmark::Counter(30.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
