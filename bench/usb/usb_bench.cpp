// The USB transport's figure, a ratio measured within one run: WriteFile of a 50 MB file over
// the virtual cutter's USB pipes (through VarnoUSB, flow control through the status pipe, the
// cutter emptying its buffer at once), against "cat FILE > PIPE03" into the same cutter's bulk
// pipe. Each time runs until the cutter has taken the last byte. Goal: ratio >= 0.8.
// Usage: usb_bench [--quick]   (--quick: 10 MB)
#include "messagepump.h"
#include "usb.h"
#include "virtualusbcutter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Plot data as a cut file holds it.
QByteArray PlotFile(qint64 size)
{
    QByteArray data;
    data.reserve(size);
    for (int i = 0; data.size() < size; ++i)
        data += "PA" + QByteArray::number(i % 9000) + "," + QByteArray::number((i * 7) % 9000) + ";PD;";
    data.truncate(size);
    return data;
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double gWriteFileCpu = 0;

double Best(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Seconds until the cutter has taken size more bytes; negative on failure.
double TimeCat(TVirtualUsbCutter& sim, const QString& file, qint64 size)
{
    const qint64 start = sim.PlotBytesTotal();
    QElapsedTimer t;
    t.start();
    QProcess cat;
    cat.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat '%1' > '%2/PIPE03'").arg(file, sim.Folder())});
    if (!cat.waitForFinished(600000) || cat.exitCode() != 0)
        return -1;
    if (!sim.WaitForPlotBytes(start + size, 600000))
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

double TimeWriteFile(TVirtualUsbCutter& sim, TUSB& usb, const QString& file, qint64 size)
{
    const qint64 start = sim.PlotBytesTotal();
    QElapsedTimer t;
    t.start();
    const double cpu0 = ThreadCpuSeconds();
    const int written = usb.WriteFile(file);
    gWriteFileCpu = ThreadCpuSeconds() - cpu0;
    if (written != size) {
        std::printf("   WriteFile: %d of %lld bytes (%s)\n", written, size, qPrintable(usb.LastFailure().Text()));
        return -1;
    }
    if (!sim.WaitForPlotBytes(start + size, 600000))
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const qint64 size = qint64(quick ? 10 : 50) * 1024 * 1024;

    QTemporaryDir dir;
    QTemporaryFile file;
    const QByteArray data = PlotFile(size);
    if (!dir.isValid() || !file.open() || file.write(data) != size || !file.flush()) {
        std::printf("cannot write the test file\n");
        return 1;
    }
    TVirtualUsbCutter sim;
    if (!sim.Start(QStringLiteral("current"), dir.filePath(QStringLiteral("cutter")))) {
        std::printf("virtual cutter did not start: %s\n", qPrintable(sim.ErrorString()));
        return 1;
    }
    TUSB usb;
    if (!usb.DriverLoaded()) {
        std::printf("VarnoUSB not found beside the program\n");
        return 1;
    }
    usb.SetDeviceFolders(dir.path());
    usb.SetVendorID(0xFFFF);
    usb.SetProductID(0xFFFF);

    struct TSetting {
        const char* Name;
        int OutputSize;
        int ReceiveBuffer;
    };
    const TSetting settings[] = {{"slices of 256 bytes, cutter buffer 16 KB (defaults)", 256, 16384},
        {"slices of 256 bytes, cutter buffer 64 KB", 256, 65536}, {"slices of 8192 bytes, cutter buffer 64 KB", 8192, 65536}};
    std::vector<double> cat;
    for (int i = 0; i < 3; ++i)
        cat.push_back(TimeCat(sim, file.fileName(), size));
    const double c = Best(cat);
    std::printf("USB: %.0f MB over the virtual cutter's pipes (best of 3); cat > PIPE03: %.3f s (%.0f MB/s)\n",
        double(size) / 1048576.0, c, double(size) / 1048576.0 / c);
    for (const TSetting& s : settings) {
        usb.Buffer()->SetOutputSize(s.OutputSize);
        sim.SetReceiveBuffer(s.ReceiveBuffer);
        std::vector<double> ours;
        std::vector<double> cpu;
        for (int i = 0; i < 3; ++i) {
            ours.push_back(TimeWriteFile(sim, usb, file.fileName(), size));
            cpu.push_back(gWriteFileCpu);
            cat.push_back(TimeCat(sim, file.fileName(), size));
        }
        const double o = Best(ours);
        // Each run is paired with the cat right after it: on a busy machine neighbouring runs
        // share the conditions, so the median of the pairs is the figure.
        std::vector<double> ratios;
        std::printf("   runs (WriteFile/cat):");
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const double c = cat[cat.size() - ours.size() + i];
            std::printf(" %.3f/%.3f", ours[i], c);
            ratios.push_back(ours[i] > 0 && c > 0 ? c / ours[i] : 0.0);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("\n   WriteFile, %s: best %.3f s (%.0f MB/s, program thread CPU %.3f s); throughput ratio "
                    "WriteFile/cat = %.2f (median of pairs; goal >= 0.8)\n",
            s.Name, o, double(size) / 1048576.0 / o, Best(cpu), ratios[ratios.size() / 2]);
    }
    std::printf("   status requests answered: %d\n", sim.StatusReports());
    return 0;
}
