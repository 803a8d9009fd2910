// Reading a 20 MB HPGL file into a drawing (paths per tool, size, lengths), against a plain
// scan of the same bytes in the same run; the ratio of the two is the figure (goal <= 15).
//   plotfile_bench [--benchmark_...]
#include "plotfile.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr qsizetype kBytes = 20 * 1024 * 1024;

// What sign programs write: strokes of a few dozen points, tool changes, plotter units.
const QByteArray& File()
{
    static const QByteArray bytes = [] {
        QByteArray b;
        b.reserve(kBytes + 1024);
        b += "IN;SP1;";
        QRandomGenerator random(20);
        int x = 20000, y = 20000;
        for (int stroke = 0; b.size() < kBytes; ++stroke) {
            if (stroke % 500 == 0)
                b += "SP" + QByteArray::number(1 + stroke / 500 % 4) + ';';
            x = 1000 + int(random.bounded(40000));
            y = 1000 + int(random.bounded(40000));
            b += "PU" + QByteArray::number(x) + ',' + QByteArray::number(y) + ";PD";
            const int points = 10 + int(random.bounded(40));
            for (int i = 0; i < points; ++i) {
                x += int(random.bounded(401)) - 200;
                y += int(random.bounded(401)) - 200;
                if (i)
                    b += ',';
                b += QByteArray::number(x) + ',' + QByteArray::number(y);
            }
            b += ";\n";
        }
        return b;
    }();
    return bytes;
}

void BM_ByteScan(benchmark::State& state)
{
    const QByteArray& bytes = File();
    for (auto _ : state) {
        // Every byte looked at once: the separators counted.
        qint64 n = 0;
        for (const char c : bytes)
            n += (c == ';') | (c == ',');
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ByteScan)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ReadAndLayOut(benchmark::State& state)
{
    const QByteArray& bytes = File();
    for (auto _ : state) {
        const TPlotFile file = TPlotFile::Parse(bytes);
        if (!file.Valid() || file.Truncated())
            state.SkipWithError("the generated file was not read whole");
        benchmark::DoNotOptimize(file.CutLength());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadAndLayOut)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The usual table, then the ratio of the two rows: the best of the repetitions of each, in
// processor time (the machine is shared).
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                const auto [at, added] = FTimes.emplace(run.run_name.function_name, run.GetAdjustedCPUTime());
                if (!added)
                    at->second = std::min(at->second, run.GetAdjustedCPUTime());
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double scan = FTimes["BM_ByteScan"], read = FTimes["BM_ReadAndLayOut"];
        if (scan > 0 && read > 0)
            std::printf("read and lay out / byte scan = %.1f x (goal <= 15)\n", read / scan);
    }

private:
    std::map<std::string, double> FTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
