// Reading a whole "MENU." reply: parsing 2,000 description lines into a collection and
// localising it in English, against a plain split of the same text into lines.
//   menuparams_bench [--benchmark_...]
// Per-line times come out as items_per_second; the ratio of the two rows is the figure.

#include "menuparameters.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringList>

namespace {

constexpr int kLines = 2000;

// A reply as the cutter sends it: count line, descriptions of every kind, prompt. The first
// lines use known item keys (with localisation records), the rest names of their own.
QString MenuReply()
{
    static const char* const known[] = {
        "TOOL : enumtext{DRAG_KNIFE,POUNCER,TANGENTIAL_KNIFE} = POUNCER",
        "VELOCITY : numeric{50..800} = 400",
        "KNIFE_PRESSURE : numeric{0..600} = 120",
        "PEN_PRESSURE : numeric{0..600} = 80",
        "DRAG_OFFSET : numeric{0..100} = 25",
        "POUNC_GAP : numeric{0..100} = 10",
        "DOT_OVERLAP : enumtext{OFF,HALF,FULL} = HALF",
        "TANG_ORIGIN : numeric{-100..100} = 3",
        "SPECIAL_LOAD : enumtext{OFF,ZILO,XY_ADJUST,ZILO_BARCODE} = ZILO",
        "MARKER_X_DIS : numeric{0..20000} = 7200",
        "EMULATION : enumtext{DMPL,AUTO,HPGL} = AUTO",
        "BAUD_RATE : enumtext{2400,4800,9600,19200,38400,57600} = 38400",
        "LANGUAGE : enumtext{ENGLISH,GERMAN,FRENCH,DUTCH,SPANISH,ITALIAN,POLISH} = POLISH",
        "CONFIGUSER : numeric{1..8} = 2",
        "USER01NAME : string{64} = SHOP",
        "RECUT_OFFSET : numeric{0..1000} = 100",
    };
    QString text = QStringLiteral("%1 ITEMS-\r\n").arg(kLines);
    int n = 0;
    for (const char* line : known) {
        text += QLatin1String(line) + QLatin1String("\r\n");
        ++n;
    }
    for (; n < kLines; ++n) {
        switch (n % 4) {
        case 0: text += QStringLiteral("ITEM%1 : numeric{0..%2} = %3\r\n").arg(n).arg(n * 10).arg(n); break;
        case 1: text += QStringLiteral("ITEM%1 : enumtext{OFF,ON,AUTO} = ON\r\n").arg(n); break;
        case 2: text += QStringLiteral("ITEM%1 : numeric{-500..500} = -%2\r\n").arg(n).arg(n % 500); break;
        default: text += QStringLiteral("ITEM%1 : string{32} = NAME_%1\r\n").arg(n); break;
        }
    }
    return text + QLatin1Char('>');
}

void BM_SplitLines(benchmark::State& state)
{
    const QString reply = MenuReply();
    for (auto _ : state) {
        QStringList lines = reply.split(QStringLiteral("\r\n"));
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_SplitLines)->Unit(benchmark::kMicrosecond);

// Parsing alone, to tell the two halves apart.
void BM_Parse(benchmark::State& state)
{
    const QString reply = MenuReply();
    TMenuParameters items;
    for (auto _ : state) {
        items.Clear();
        items.Add(reply);
        benchmark::DoNotOptimize(items.Count());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMicrosecond);

void BM_ParseAndLocalizeEnglish(benchmark::State& state)
{
    const QString reply = MenuReply();
    TMenuParameters items;
    for (auto _ : state) {
        items.Clear();
        items.Add(reply);
        items.Localize(mlEnglish);
        benchmark::DoNotOptimize(items.Count());
    }
    if (items.Count() != kLines)
        state.SkipWithError("reply did not give one item per line");
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ParseAndLocalizeEnglish)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The resource libraries are found beside the program.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
