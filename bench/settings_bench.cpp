// Load and full store of a settings file with 100 orders of four options each, beside Qt's own INI
// reader (QSettings, IniFormat) reading the same file in the same run.
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "BenchRequire.h"
#include "core/AppSettings.h"

namespace {

using kiboro::core::AppSettings;
using kiboro::core::OrderTable;

// The constructor builds the whole fixture: a fresh directory, a table filled to
// OrderTable::kCapacity in memory, and that table written to kiboro.dat. The benchmarks read the
// file, and KiboroFullStore also stores the settings and table kept here.
struct BenchFile {
    BenchFile() {
        // KIBORO_BENCH_DIR picks the file system; on a RAM disk fsync costs nothing, which leaves
        // the program's own share of a store.
        const char* base = std::getenv("KIBORO_BENCH_DIR");
        // The random number gives each run its own directory, so two runs side by side do not
        // share files.
        dir = (base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
              ("kiboro-bench-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(dir);
        file = dir / "kiboro.dat";
        settings.Agree = 1;
        settings.UserID = "bench@example.jp";
        settings.Password = "secret";
        for (int i = 0; i < OrderTable::kCapacity; ++i) {
            kiboro::core::OrderItem item;
            // The index makes each order distinct: i = 7 gives "shop7:10000007", and the URL
            // carries the same two parts.
            item.ID = "shop" + std::to_string(i) + ":" + std::to_string(10000000 + i);
            item.URL =
                "https://item.localhost/shop" + std::to_string(i) + "/" + std::to_string(10000000 + i) + "/";
            item.Name = "\x8f\xa4\x95\x69\x96\xbc " + std::to_string(i) + " \x83\x65\x83\x58\x83\x67";
            item.ShopURL = "https://item.localhost/shop" + std::to_string(i) + "/";
            item.ShopName = "\x83\x56\x83\x87\x83\x62\x83\x76 " + std::to_string(i);
            item.Price = "1,980\x89\x7e";
            // Quantities cycle through 1 to 5: order 7 gets 1 + 7 % 5 = 3.
            item.OrderCnt = 1 + i % 5;
            item.OrderTime = 1798761600 + 60 * i;
            for (int k = 0; k < 4; ++k) {
                item.Options[static_cast<std::size_t>(k)] = {
                    "select", "option" + std::to_string(k), "value" + std::to_string(k), {}, {}};
            }
            // Filling the slots does not count them, so this number has to match the loop above.
            item.OptionCount = 4;
            table.AddItem(item);
        }
        kiboro::bench::Require(kiboro::core::StoreSettings(file, kiboro::core::StoreMode::FullRewrite,
                                                           settings, table,
                                                           kiboro::core::FixedLayout(settings)));
    }
    // Takes store.dat and both.dat along with kiboro.dat, since the benchmarks put their targets
    // in the same directory.
    ~BenchFile() { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    std::filesystem::path file;
    AppSettings settings;
    OrderTable table;
};

// Built on the first call and shared by all callers, then destroyed at normal process exit, which
// is when the directory goes.
BenchFile& File() {
    static BenchFile file;
    return file;
}

void KiboroLoad(benchmark::State& state) {
    AppSettings settings;
    OrderTable table;
    for (auto _ : state) {
        kiboro::bench::Require(kiboro::core::LoadSettings(File().file, settings, table));
        // Item counts from 0, so this is the last of the 100 orders. Handing its text to the
        // library keeps the compiler from treating the loaded table as unused.
        benchmark::DoNotOptimize(table.Item(99).ID.data());
    }
}
BENCHMARK(KiboroLoad)->Unit(benchmark::kMicrosecond);

// Includes the fsync that makes the store survive a crash.
void KiboroFullStore(benchmark::State& state) {
    // A file of its own, so that kiboro.dat stays as the reading benchmarks expect it.
    const auto target = File().dir / "store.dat";
    AppSettings settings = File().settings;
    for (auto _ : state) {
        kiboro::bench::Require(kiboro::core::StoreSettings(target, kiboro::core::StoreMode::FullRewrite,
                                                           settings, File().table,
                                                           kiboro::core::FixedLayout(settings)));
    }
}
BENCHMARK(KiboroFullStore)->Unit(benchmark::kMicrosecond);

// Each pass loads what the pass before it stored, so the file has to exist before the first load.
void KiboroLoadAndFullStore(benchmark::State& state) {
    const auto target = File().dir / "both.dat";
    // The library may call this function several times while it looks for a suitable iteration
    // count. From the second call on both.dat is already there, and without overwrite_existing the
    // copy would fail.
    std::filesystem::copy_file(File().file, target, std::filesystem::copy_options::overwrite_existing);
    AppSettings settings;
    OrderTable table;
    for (auto _ : state) {
        kiboro::bench::Require(kiboro::core::LoadSettings(target, settings, table));
        kiboro::bench::Require(kiboro::core::StoreSettings(target, kiboro::core::StoreMode::FullRewrite,
                                                           settings, table,
                                                           kiboro::core::FixedLayout(settings)));
    }
}
BENCHMARK(KiboroLoadAndFullStore)->Unit(benchmark::kMicrosecond);

// Reads every key of the same file. QSettings keeps parsed files in a cache that it refreshes only
// when the file's time stamp changes, so the time stamp is moved before each read.
void QSettingsRead(benchmark::State& state) {
    const QString path = QString::fromStdString(File().file.string());
    auto stamp = std::filesystem::last_write_time(File().file);
    for (auto _ : state) {
        // Moving the time stamp is preparation for the read, so it stays out of the measured time.
        state.PauseTiming();
        // Counted on from the file's own stamp instead of the clock: iterations shorter than the
        // file system's time resolution still get different stamps. After 1000 passes the stamp is
        // 1000 seconds further on.
        stamp += std::chrono::seconds(1);
        std::filesystem::last_write_time(File().file, stamp);
        state.ResumeTiming();
        QSettings s(path, QSettings::IniFormat);
        std::size_t values = 0;
        // Summing the lengths makes every value be fetched and turned into text, and gives one
        // result to keep alive below.
        for (const QString& key : s.allKeys()) values += s.value(key).toString().size();
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(QSettingsRead)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's mean time per iteration for the ratio printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and standard
            // deviation, which are skipped. Repetitions share a name, so the last one's times stay
            // in the maps.
            if (run.run_type != Run::RT_Iteration) continue;
            // Adjusted times come in the benchmark's own unit. The ratios hold because all
            // benchmarks here are registered in microseconds.
            realTime[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpuTime[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        // The base class prints the usual result rows, which would be missing without this call.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> realTime;
    std::map<std::string, double> cpuTime;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Divides a's time by b's: 300 over 100 microseconds prints 3.00. A benchmark left out by a
    // filter has no entry, and then the line is dropped. Looking in realTime is enough, as
    // ReportRuns fills both maps together.
    const auto ratio = [&](const char* a, const char* b, const char* what) {
        const auto& r = reporter.realTime;
        const auto& c = reporter.cpuTime;
        if (!r.count(a) || !r.count(b)) return;
        std::printf("  %-40s %6.2f by wall time, %6.2f by CPU time\n", what, r.at(a) / r.at(b),
                    c.at(a) / c.at(b));
    };
    std::printf("\nSettings file of 100 orders x 4 options (%ju bytes) in %s; above 1: kiboro is faster\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(File().file)),
                File().dir.parent_path().c_str());
    ratio("QSettingsRead", "KiboroLoad", "QSettings read / kiboro load:");
    // Sets one QSettings read against a kiboro load and store together, so above 1 means both
    // steps take less time than the read alone.
    ratio("QSettingsRead", "KiboroLoadAndFullStore", "QSettings read / kiboro load+full store:");
    benchmark::Shutdown();
    return 0;
}
