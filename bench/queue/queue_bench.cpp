// Figures of the queue folder and of the window while it sends, each measured within one run:
//  1. Soak: queue files of mixed sizes (1 KB to 2 MB) dropped in bursts into the watched folder
//     while the virtual cutter takes plot data at a fixed pace. Every file must arrive once, in
//     order, byte for byte, and leave the folder. Figures: bytes delivered per second as a ratio
//     to the line's own limit (a plain writer keeping the same line full, measured in the same
//     run; goal >= 0.9), and the window thread's CPU time (getrusage) as a share of the soak's
//     wall time (goal <= 3 %).
//  2. The largest gap between ticks of a 10 ms timer on the window's thread while a 20 MB file
//     goes to a virtual cutter that reads as fast as it can (goal <= 50 ms).
// Usage: queue_bench [--quick]   (--quick: 60 files, a shortened queue timing, a 5 MB file)
// Exit status 1 when a file went missing, twice, out of order or changed.
#include "mainunit.h"
#include "messagepump.h"
#include "programsettings.h"
#include "queuewatcher.h"
#include "settingsstore.h"
#include "userdialogs.h"
#include "varnocutter.h"
#include "virtualcutter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CPU time of the calling thread (the window's).
double ThreadCpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Plot-mode text the cutter takes without answering: pen moves only. Each file reads the
// pattern from its own starting point, so a swapped, repeated or shortened file shows.
constexpr int kPattern = 1 << 16;

const QByteArray& Pattern()
{
    static const QByteArray pattern = [] {
        QByteArray p;
        quint32 s = 2463534242u;
        while (p.size() < kPattern) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            p += (s & 1) ? "D " : "U ";
            p += QByteArray::number(s % 20000) + ',' + QByteArray::number((s >> 8) % 9000) + ' ';
        }
        p.truncate(kPattern);
        return p;
    }();
    return pattern;
}

int Rotation(int file)
{
    return int((qint64(file) * 7919 + 13) % kPattern);
}

QByteArray FileBytes(int file, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    const QByteArray& p = Pattern();
    qint64 pos = 0;
    int from = Rotation(file);
    while (pos < size) {
        const qint64 n = std::min<qint64>(kPattern - from, size - pos);
        std::memcpy(bytes.data() + pos, p.constData() + from, size_t(n));
        pos += n;
        from = 0;
    }
    return bytes;
}

// Sizes spread evenly over the orders of magnitude from 1 KB to 2 MB.
std::vector<qint64> Sizes(int count)
{
    std::vector<qint64> sizes;
    quint32 s = 88172645u;
    for (int i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        const double u = double(s >> 8) / double(1u << 24);
        sizes.push_back(qint64(1024.0 * std::pow(2048.0, u)));
    }
    return sizes;
}

// Follows the plot data on the cutter's thread: each byte must be the next one of the files
// in order.
class TStreamCheck {
public:
    void Expect(std::vector<qint64> sizes)
    {
        std::lock_guard<std::mutex> hold(FLock);
        FSizes = std::move(sizes);
        FFile = 0;
        FPos = 0;
        FFailure.clear();
        FOn = true;
    }
    void Off()
    {
        std::lock_guard<std::mutex> hold(FLock);
        FOn = false;
    }
    void Take(const QByteArray& bytes)
    {
        std::lock_guard<std::mutex> hold(FLock);
        if (!FOn || !FFailure.isEmpty() || bytes.isEmpty())
            return;
        const Clock::time_point now = Clock::now();
        if (FDelivered == 0)
            FFirst = now;
        FLast = now;
        const QByteArray& p = Pattern();
        for (const char c : bytes) {
            while (FFile < int(FSizes.size()) && FPos == FSizes[size_t(FFile)]) {
                ++FFile;
                FPos = 0;
            }
            if (FFile >= int(FSizes.size())) {
                FFailure = "bytes after the last file";
                return;
            }
            if (c != p.at((Rotation(FFile) + FPos) % kPattern)) {
                FFailure = QByteArray("file ") + QByteArray::number(FFile) + " differs at byte " + QByteArray::number(FPos);
                return;
            }
            ++FPos;
            ++FDelivered;
        }
    }
    qint64 Delivered() const
    {
        std::lock_guard<std::mutex> hold(FLock);
        return FDelivered;
    }
    QByteArray Failure() const
    {
        std::lock_guard<std::mutex> hold(FLock);
        return FFailure;
    }
    double Span() const
    {
        std::lock_guard<std::mutex> hold(FLock);
        return Seconds(FLast - FFirst);
    }
    Clock::time_point First() const
    {
        std::lock_guard<std::mutex> hold(FLock);
        return FFirst;
    }

private:
    mutable std::mutex FLock;
    bool FOn = false;
    std::vector<qint64> FSizes;
    int FFile = 0;
    qint64 FPos = 0;
    qint64 FDelivered = 0;
    Clock::time_point FFirst;
    Clock::time_point FLast;
    QByteArray FFailure;
};

class SilentDialogs : public TUserDialogs {
public:
    QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon, const QString&, const QString& text,
        QMessageBox::StandardButtons) override
    {
        std::printf("   message: %s\n", qPrintable(text));
        return QMessageBox::Ok;
    }
    int Exec(QDialog*) override { return QDialog::Rejected; }
    QColor PickColor(QWidget*, const QColor&) override { return {}; }
};

struct TSetup {
    bool Quick = false;
    int Files = 500;
    int Bursts = 20;
    int BurstGapMs = 6000; // longer than the quiet time, as separate jobs arrive
    int Rate = 1000000;    // bytes per second the cutter takes
    int QuietMs = 5000;    // the program's own timing unless quick
    int SettleMs = 3000;
    qint64 BigFile = 20 * 1024 * 1024;
};

// The line's own limit: a plain writer keeping the line full for about seconds.
double LineLimit(TVirtualCutter& sim, double seconds, int rate)
{
    const qint64 size = qint64(seconds * rate);
    const int fd = ::open(sim.SlavePath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios t {};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B9600);
    ::tcsetattr(fd, TCSANOW, &t);
    const QByteArray bytes = FileBytes(0, size);
    qint64 before = 0;
    sim.Inspect([&](const TCutterEngine& e) { before = e.PlotBytesTotal(); });
    const Clock::time_point start = Clock::now();
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(std::min<qint64>(65536, size - done)));
        if (n <= 0)
            break;
        done += n;
    }
    const bool all = sim.WaitForPlotBytes(before + size, int(seconds * 4000) + 10000);
    const double s = Seconds(Clock::now() - start);
    ::close(fd);
    return all ? double(size) / s : -1;
}

std::unique_ptr<TMainForm> ShowForm(const TSetup& setup)
{
    auto form = std::make_unique<TMainForm>();
    form->SetDialogs(std::make_unique<SilentDialogs>());
    form->OnShowError = [](const QString& text) { std::printf("   error: %s\n", qPrintable(text)); };
    if (setup.Quick)
        form->SetQueueTiming(setup.QuietMs, TQueueWatcher::DefaultRescanMs, setup.SettleMs, setup.SettleMs);
    form->show();
    MessagePump::PumpUntil([&] { return !form->Busy(); }, 20000);
    return form;
}

bool Soak(const TSetup& setup, TVirtualCutter& sim, TStreamCheck& check, const QString& queue)
{
    const std::vector<qint64> sizes = Sizes(setup.Files);
    qint64 total = 0;
    for (qint64 s : sizes)
        total += s;
    sim.SetConsumeRate(setup.Rate);
    check.Off();
    const double limit = LineLimit(sim, setup.Quick ? 3 : 8, setup.Rate);
    std::printf("1. Soak: %d files, %.1f MB in %d bursts %d ms apart; the cutter takes %d bytes/s\n", setup.Files,
        total / 1048576.0, setup.Bursts, setup.BurstGapMs, setup.Rate);
    if (limit <= 0) {
        std::printf("   the line's limit could not be measured\n");
        return false;
    }
    auto form = ShowForm(setup);
    check.Expect(sizes);

    // The files are written elsewhere and moved in, as a spooler does, burst by burst.
    QTemporaryDir staging;
    std::atomic<int> dropped {0};
    const Clock::time_point start = Clock::now();
    std::thread producer([&] {
        const int perBurst = (setup.Files + setup.Bursts - 1) / setup.Bursts;
        for (int b = 0; b < setup.Bursts; ++b) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(qint64(b) * setup.BurstGapMs));
            for (int i = b * perBurst; i < std::min(setup.Files, (b + 1) * perBurst); ++i) {
                const QString name = QStringLiteral("job%1.plt").arg(i, 4, 10, QLatin1Char('0'));
                const QString temp = QDir(staging.path()).filePath(name);
                QFile f(temp);
                f.open(QIODevice::WriteOnly);
                f.write(FileBytes(i, sizes[size_t(i)]));
                f.close();
                if (!QFile::rename(temp, QDir(queue).filePath(name)))
                    std::printf("   could not move %s into the queue\n", qPrintable(name));
                ++dropped;
            }
        }
    });
    const double cpu0 = ThreadCpuSeconds();
    const int deadlineMs = int(2 * total / setup.Rate * 1000) + setup.Bursts * setup.BurstGapMs + 60000;
    MessagePump::PumpUntil([&] {
        return (check.Delivered() >= total && QDir(queue).isEmpty() && !form->QueueBusy()) || !check.Failure().isEmpty();
    }, deadlineMs);
    const double wall = Seconds(Clock::now() - start);
    const double cpu = ThreadCpuSeconds() - cpu0;
    producer.join();

    const double span = check.Span();
    const double rate = check.Delivered() / std::max(span, 1e-6);
    std::printf("   delivered %lld of %lld bytes; %s; left in the folder: %lld; queue log: %lld\n",
        (long long)check.Delivered(), (long long)total,
        check.Failure().isEmpty() ? "every file once, in order, byte for byte" : check.Failure().constData(),
        (long long)QDir(queue).entryList(QDir::Files).size(), (long long)form->QueueLog().size());
    std::printf("   first byte %.1f s after the first burst (the queue's quiet time)\n", Seconds(check.First() - start));
    std::printf("   line limit (plain writer): %.0f bytes/s; queue: %.0f bytes/s from first to last byte\n", limit, rate);
    std::printf("   throughput ratio queue/line = %.3f (goal >= 0.9)\n", rate / limit);
    std::printf("   window thread CPU: %.2f s over %.1f s = %.2f %% (goal <= 3 %%)\n", cpu, wall, 100.0 * cpu / wall);
    return check.Failure().isEmpty() && check.Delivered() == total && QDir(queue).isEmpty();
}

bool Responsiveness(const TSetup& setup, TVirtualCutter& sim, TStreamCheck& check, const QString& data)
{
    sim.SetConsumeRate(0);
    check.Expect({setup.BigFile});
    const QString path = QDir(data).filePath("big.plt");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(FileBytes(0, setup.BigFile));
    }
    auto form = ShowForm(setup);
    QElapsedTimer since;
    qint64 largest = 0;
    qint64 ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        largest = std::max(largest, since.restart());
        ++ticks;
    });
    // The timer settles in the window's loop before the transfer starts.
    tick.start();
    since.start();
    MessagePump::PumpDelay(100);
    largest = 0;
    ticks = 0;
    since.restart();
    const Clock::time_point start = Clock::now();
    const bool sent = form->SendCutFile(path);
    const double s = Seconds(Clock::now() - start);
    largest = std::max(largest, since.elapsed());
    tick.stop();
    std::printf("2. %.0f MB to a fast-reading cutter: %s in %.2f s (%.1f MB/s), %lld ticks of the 10 ms timer\n",
        setup.BigFile / 1048576.0, sent ? "sent" : "NOT sent", s, setup.BigFile / 1048576.0 / s, (long long)ticks);
    std::printf("   largest gap between ticks: %lld ms (goal <= 50 ms)%s\n", (long long)largest,
        check.Failure().isEmpty() ? "" : (" -- " + check.Failure()).constData());
    return sent && check.Failure().isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TSetup setup;
    if (app.arguments().contains(QStringLiteral("--quick"))) {
        setup.Quick = true;
        setup.Files = 60;
        setup.Bursts = 6;
        setup.BurstGapMs = 1000;
        setup.Rate = 2000000;
        setup.QuietMs = 500;
        setup.SettleMs = 300;
        setup.BigFile = 5 * 1024 * 1024;
    }
    // Nothing here reaches the user's own settings, hand-off folder or files.
    QTemporaryDir config, runtime, data, queue;
    TSettingsStore::SetConfigRoot(config.path());
    qputenv("ORVANTA_CONFIG_DIR", config.path().toLocal8Bit());
    qputenv("ORVANTA_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qunsetenv("ORVANTA_DEFAULT_PORT");

    TStreamCheck check;
    TVirtualCutter sim;
    sim.SetRecordLimit(1 << 20);
    sim.OnTraffic = [&](const TTranscriptEntry& e) {
        if (e.Direction == TTranscriptEntry::ToCutter && !e.Ignored)
            check.Take(e.Bytes);
    };
    if (!sim.Start(QStringLiteral("current"), 9600)) {
        std::printf("virtual cutter did not start: %s\n", qPrintable(sim.ErrorString()));
        return 1;
    }
    {
        TSettingsStore store(TProgramSettings::BuiltInKey());
        store.WriteString(QStringLiteral("ComPort1"), QStringLiteral("Port"), sim.SlavePath());
        store.WriteInteger(QStringLiteral("ComPort1"), QStringLiteral("BaudRate"), 9600);
        const QString main = TProgramSettings::MainSection();
        store.WriteString(main, QStringLiteral("Path"), data.path() + QLatin1Char('/'));
        store.WriteString(main, QStringLiteral("MenuPath"), data.path() + QLatin1Char('/'));
        store.WriteInteger(main, QStringLiteral("FormVersion"), 1);
        store.WriteInteger(main, QStringLiteral("Queue.Enabled"), 1);
        store.WriteString(main, QStringLiteral("Queue.WatchDir"), queue.path());
        store.WriteInteger(main, QStringLiteral("Delete Spooled Files"), 1);
        store.Flush();
    }
    bool ok = Soak(setup, sim, check, queue.path());
    ok = Responsiveness(setup, sim, check, data.path()) && ok;
    return ok ? 0 : 1;
}
