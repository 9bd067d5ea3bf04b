// Reading a 100,000-line price file (87 bytes a line, CR LF) through TextFile, beside a plain
// read() of the same file: the difference is what the line splitting costs.
#include "runtime/TextFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The TextFile benchmark checks its byte total against this count and both benchmarks report time
// per line from it, so the file must hold exactly this many lines.
constexpr int kLines = 100000;

// The fixed columns of a supplier's line: number, text, internal text, unit, price, group.
std::string priceLine(int i) {
    char line[128];
    // The columns add up to 87 characters without the line end: 4 + 1 + 6 + 7 blanks + 40 + 11 + 1
    // + 3 + 9 + 5. The widths are minimums, so a text longer than its column would lengthen the
    // line; G1099 just fills its five.
    std::snprintf(line, sizeof line, "%04dK%06d       %-40s%-11s %-3s%9s%-5s", i % 10000,
                  100000 + i, ("R\x9BRKLAMMER " + std::to_string(i % 97) + " MM").c_str(), "KL22",
                  "STK", (std::to_string(i % 5000) + ",50").c_str(),
                  ("G" + std::to_string(1000 + i % 100)).c_str());
    return line;
}

class PriceFile {
public:
    PriceFile() {
        std::string pattern = (fs::temp_directory_path() / "vk-bench-runtime-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern names the real folder only after
        // this call.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        ::setenv("VAREKONV_MACHINE", folder_.c_str(), 1);
        path_ = (folder_ / "priser.txt").string();
        // Binary mode keeps CR LF as written. The stream closes when the constructor ends, before
        // a benchmark opens the file.
        std::ofstream out(path_, std::ios::binary);
        for (int i = 0; i < kLines; ++i)
            out << priceLine(i) << "\r\n";
    }
    ~PriceFile() {
        // With an error_code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    const std::string& path() const { return path_; }

private:
    fs::path folder_;
    std::string path_;
};

const PriceFile& priceFile() {
    // Built on the first call and then shared; both benchmarks ask for it before their timed loop,
    // so writing the file is not measured.
    static PriceFile file;
    return file;
}

void perLine(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kLines);
    // Seconds per line, shown with an SI prefix ("112n" is 112 ns).
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(kLines),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_TextFileReadLn(benchmark::State& state) {
    const std::string& path = priceFile().path();
    ShortString<255> line;
    for (auto _ : state) {
        TextFile f;
        f.Assign(path);
        f.Reset();
        std::size_t bytes = 0;
        while (!f.Eof()) {
            f.ReadLn(line);
            bytes += line.length();
        }
        f.Close();
        // ReadLn must drop CR and LF for the total to be 8,700,000.
        if (bytes != static_cast<std::size_t>(kLines) * 87)
            state.SkipWithError("wrong line lengths");
        benchmark::DoNotOptimize(bytes);
    }
    perLine(state);
}
BENCHMARK(BM_TextFileReadLn)->Unit(benchmark::kMillisecond);

void BM_RawRead(benchmark::State& state) {
    const std::string& path = priceFile().path();
    static char buffer[64 * 1024];
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t total = 0;
        // A read may return less than a full buffer, so the loop goes on until one returns 0 or
        // fails.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            total += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    perLine(state);
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
