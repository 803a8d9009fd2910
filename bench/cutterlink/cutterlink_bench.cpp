// Figures of the cutter link, each a ratio measured within one run:
//  1. WriteFile of a 50 MB file into a pseudo-terminal drained at full speed, against
//     "cat FILE > PTY" into the same kind of line (throughput ratio, goal >= 0.8);
//  2. CPU time of the program's thread while a file goes to a cutter that takes 960 bytes/s,
//     as a share of the wall time (goal <= 2 %), beside an idle event loop's share;
//  3. CPU time while SendPromptedData waits 10 s on a silent cutter (goal <= 1 %).
// Usage: cutterlink_bench [--quick]   (--quick: 10 MB, 6 s and 3 s instead)
#include "comport.h"
#include "messagepump.h"
#include "varnocutter.h"
#include "virtualcutter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

double ThreadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A pseudo-terminal whose master is read as fast as the line delivers, on its own thread.
class DrainedPty {
public:
    DrainedPty()
    {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(FMaster);
        ::unlockpt(FMaster);
        FSlave = QString::fromLocal8Bit(::ptsname(FMaster));
        termios t {};
        ::tcgetattr(FMaster, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(FMaster, TCSANOW, &t);
        // Held open so that the master never sees a hang-up between writers.
        FKeep = ::open(FSlave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        FThread = std::thread([this] { Run(); });
    }
    ~DrainedPty()
    {
        FStop = true;
        FThread.join();
        ::close(FKeep);
        ::close(FMaster);
    }
    QString Slave() const { return FSlave; }
    void Reset() { FReceived = 0; }
    qint64 Received() const { return FReceived; }

private:
    void Run()
    {
        static char buf[1 << 16];
        while (!FStop) {
            pollfd p {FMaster, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                const ssize_t n = ::read(FMaster, buf, sizeof buf);
                if (n > 0)
                    FReceived += n;
            }
        }
    }
    int FMaster = -1;
    int FKeep = -1;
    QString FSlave;
    std::thread FThread;
    std::atomic<bool> FStop {false};
    std::atomic<qint64> FReceived {0};
};

bool WaitReceived(const DrainedPty& pty, qint64 size)
{
    return MessagePump::PumpUntil([&] { return pty.Received() >= size; }, 120000);
}

double CatSeconds(DrainedPty& pty, const QString& file, qint64 size)
{
    pty.Reset();
    QElapsedTimer t;
    t.start();
    QProcess cat;
    cat.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat '%1' > '%2'").arg(file, pty.Slave())});
    MessagePump::PumpUntil([&] { return cat.state() == QProcess::NotRunning; }, 120000);
    if (cat.exitStatus() != QProcess::NormalExit || cat.exitCode() != 0 || cat.error() == QProcess::FailedToStart) {
        std::printf("   cat failed: %s %s\n", qPrintable(cat.errorString()), cat.readAllStandardError().constData());
        return -1;
    }
    WaitReceived(pty, size);
    return t.nsecsElapsed() / 1e9;
}

double WriteFileSeconds(DrainedPty& pty, const QString& file, qint64 size, qint64* written)
{
    pty.Reset();
    TComPort port;
    port.SetPort(pty.Slave());
    port.SetBaudRate(57600);
    TVarnoCutter cutter;
    cutter.SetComPort(&port);
    cutter.SetAutoDetectBaudrate(false);
    cutter.Open();
    QElapsedTimer t;
    t.start();
    *written = cutter.WriteFile(file);
    WaitReceived(pty, size);
    const double s = t.nsecsElapsed() / 1e9;
    cutter.Close();
    return s;
}

// The machine is shared: the fastest of several interleaved rounds is the least disturbed.
double Best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

void FileTransfer(qint64 size)
{
    QTemporaryFile file;
    file.open();
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + i / 256) & 0xFF);
    for (qint64 done = 0; done < size; done += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), size - done));
    file.flush();

    DrainedPty pty;
    std::vector<double> cat, ours;
    qint64 written = 0;
    for (int round = 0; round < 5; ++round) {
        const double c = CatSeconds(pty, file.fileName(), size);
        if (c < 0)
            return;
        cat.push_back(c);
        ours.push_back(WriteFileSeconds(pty, file.fileName(), size, &written));
    }
    const double c = Best(cat);
    const double o = Best(ours);
    std::printf("1. WriteFile of %.0f MB into a drained pty (best of 5): %.3f s (%.0f MB/s); cat: %.3f s (%.0f MB/s)\n"
                "   throughput ratio WriteFile/cat = %.2f (goal >= 0.8); bytes written %lld of %lld\n",
        size / 1048576.0, o, size / 1048576.0 / o, c, size / 1048576.0 / c, c / o, (long long)written, (long long)size);
}

void IdleBaseline(int ms)
{
    const double cpu0 = ThreadCpuSeconds();
    QElapsedTimer t;
    t.start();
    MessagePump::PumpDelay(ms);
    const double wall = t.nsecsElapsed() / 1e9;
    std::printf("   baseline: an idle event-loop wait of %.1f s uses %.3f %% CPU\n", wall, 100.0 * (ThreadCpuSeconds() - cpu0) / wall);
}

void SlowTransfer(int seconds)
{
    TVirtualCutter sim;
    if (!sim.Start(QStringLiteral("current"), 9600)) {
        std::printf("2. virtual cutter did not start: %s\n", qPrintable(sim.ErrorString()));
        return;
    }
    sim.SetConsumeRate(960);
    QTemporaryFile file;
    file.open();
    // Plain DMPL moves, so the cutter reads them as the plot they are.
    QByteArray plot;
    while (plot.size() < 960 * seconds)
        plot += "D 100,100 U 0,0 ";
    plot.truncate(960 * seconds);
    file.write(plot);
    file.flush();
    TComPort port;
    port.SetPort(sim.SlavePath());
    port.SetBaudRate(9600);
    TVarnoCutter cutter;
    cutter.SetComPort(&port);
    cutter.SetAutoDetectBaudrate(false);
    cutter.Open();
    const double cpu0 = ThreadCpuSeconds();
    QElapsedTimer t;
    t.start();
    const qint64 written = cutter.WriteFile(file.fileName());
    sim.WaitForPlotBytes(plot.size(), 60000);
    const double wall = t.nsecsElapsed() / 1e9;
    const double cpu = ThreadCpuSeconds() - cpu0;
    std::printf("2. WriteFile to a cutter taking 960 bytes/s: %.1f s wall, %.3f s CPU = %.2f %% (goal <= 2 %%); %lld bytes\n",
        wall, cpu, 100.0 * cpu / wall, (long long)written);
    IdleBaseline(2000);
}

void SilentWait(int seconds)
{
    TVirtualCutter sim;
    if (!sim.Start(QStringLiteral("current"), 9600)) {
        std::printf("3. virtual cutter did not start: %s\n", qPrintable(sim.ErrorString()));
        return;
    }
    sim.SetSilent(true);
    TComPort port;
    port.SetPort(sim.SlavePath());
    port.SetBaudRate(9600);
    TVarnoCutter cutter;
    cutter.SetComPort(&port);
    cutter.SetAutoDetectBaudrate(false);
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    cutter.SetTimeOutInterval(seconds * 1000);
    const double cpu0 = ThreadCpuSeconds();
    QElapsedTimer t;
    t.start();
    const bool answered = cutter.SendPromptedData(QByteArray("\x1b;@:\n"));
    const double wall = t.nsecsElapsed() / 1e9;
    const double cpu = ThreadCpuSeconds() - cpu0;
    std::printf("3. SendPromptedData on a silent cutter: %s after %.1f s, %.4f s CPU = %.3f %% (goal <= 1 %%)\n",
        answered ? "answered (unexpected)" : "timed out", wall, cpu, 100.0 * cpu / wall);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    FileTransfer(qint64(quick ? 10 : 50) * 1024 * 1024);
    SlowTransfer(quick ? 6 : 30);
    SilentWait(quick ? 3 : 10);
    return 0;
}
