// varno-cutter-sim: a virtual cutter on a pseudo-terminal, or with --usb on a device folder
// of USB pipe nodes. Prints the slave path (or the folder) as its first line on standard
// output and serves until SIGINT or SIGTERM.

#include "virtualcutter.h"
#include "virtualusbcutter.h"

#include <QCoreApplication>
#include <QCommandLineParser>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM, taken by one thread from the program's first moment. Before the cutter
// serves there is nothing to shut down, so a stop then ends the program at once (a slow start
// cannot make it deaf); afterwards the main thread stops the cutter.
class TStopSignals {
public:
    // Runs from Stop(), which main calls before QCoreApplication exists.
    TStopSignals()
    {
        sigemptyset(&FSignals);
        sigaddset(&FSignals, SIGINT);
        sigaddset(&FSignals, SIGTERM);
        // Blocked before any other thread starts, so that only the waiter receives them.
        pthread_sigmask(SIG_BLOCK, &FSignals, nullptr);
        // Detached and never joined; it takes one signal and then ends, so any later signal stays
        // blocked and pending.
        std::thread([this] { Wait(); }).detach();
    }

    // From now on a stop signal is left to WaitForStop.
    void Serving()
    {
        // Under FLock, so a signal is handled either before this, ending the program, or after it,
        // being left to WaitForStop, and never lost between the two.
        std::lock_guard<std::mutex> g(FLock);
        FServing = true;
    }

    void WaitForStop()
    {
        std::unique_lock<std::mutex> lock(FLock);
        // The predicate covers spurious wake-ups and a stop flagged before this wait began.
        FChanged.wait(lock, [this] { return FStop; });
    }

private:
    void Wait()
    {
        int signal = 0;
        sigwait(&FSignals, &signal);
        std::lock_guard<std::mutex> g(FLock);
        // _exit ends the process at once without running destructors, at a point where nothing is
        // serving yet.
        if (!FServing)
            _exit(0);
        FStop = true;
        FChanged.notify_all();
    }

    sigset_t FSignals;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FServing = false;
    bool FStop = false;
};

// Never destroyed: its thread may still be waiting while the program exits.
TStopSignals* Stop()
{
    // A function-local static is initialised once, even when first called from several threads.
    static TStopSignals* const stop = new TStopSignals;
    return stop;
}

QByteArray Readable(const QByteArray& bytes)
{
    QByteArray text = bytes;
    // Control bytes become names so that each log entry stays on one line; ESC . B CR becomes
    // "<ESC>.B<CR>".
    text.replace('\x1b', "<ESC>").replace('\r', "<CR>").replace('\n', "<LF>");
    return text;
}

int ServeUsb(const QCommandLineParser& parser, const QCommandLineOption& profile, const QCommandLineOption& usb,
    const QCommandLineOption& buffer, const QCommandLineOption& cutRate, bool verbose)
{
    bool bufferOk = false;
    bool rateOk = false;
    const int bytes = parser.value(buffer).toInt(&bufferOk);
    const int rate = parser.value(cutRate).toInt(&rateOk);
    // Refuses a buffer under 64 bytes or a negative rate; exit code 2 marks bad arguments, as in
    // main, and 1 a failed start.
    if (!bufferOk || bytes < 64 || !rateOk || rate < 0) {
        fprintf(stderr, "varno-cutter-sim: --receive-buffer needs 64 bytes or more, --cut-rate 0 or more\n");
        return 2;
    }
    TVirtualUsbCutter cutter;
    cutter.SetReceiveBuffer(bytes);
    cutter.SetCutRate(rate);
    if (verbose) {
        cutter.OnTraffic = [](char direction, const QByteArray& data) {
            // Only the first 256 bytes of each transfer are logged; '>' shows as '->' and any
            // other direction as '<-'.
            fprintf(stderr, "USB %s %s\n", direction == '>' ? "->" : "<-", Readable(data.left(256)).constData());
        };
    }
    if (!cutter.Start(parser.value(profile), parser.value(usb))) {
        fprintf(stderr, "varno-cutter-sim: %s\n", qPrintable(cutter.ErrorString()));
        return 1;
    }
    // Called only after Start succeeds and before the folder is printed, so a signal during
    // start-up ends the program at once and any later one goes through WaitForStop and
    // cutter.Stop.
    Stop()->Serving();
    printf("%s\n", qPrintable(cutter.Folder()));
    fflush(stdout);
    fprintf(stderr, "varno-cutter-sim: %s on USB pipes in %s\n", qPrintable(parser.value(profile)), qPrintable(cutter.Folder()));
    Stop()->WaitForStop();
    cutter.Stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Taken first so the signals are blocked and watched before Qt or any cutter can start a
    // thread.
    TStopSignals* const stop = Stop();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varno-cutter-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Virtual Varno cutter on a pseudo-terminal."));
    parser.addHelpOption();
    QCommandLineOption profileOption(QStringLiteral("profile"),
        QStringLiteral("Machine profile: a name (%1) or a JSON file.").arg(TCutterProfile::AvailableNames().join(QStringLiteral(", "))),
        QStringLiteral("name|file"), TCutterProfile::DefaultName());
    QCommandLineOption baudOption(QStringLiteral("baud"), QStringLiteral("Serial speed (2400 to 57600); default: the profile's."),
        QStringLiteral("n"), QStringLiteral("0"));
    QCommandLineOption keepOption(QStringLiteral("keep"),
        QStringLiteral("Bytes of the line's transcript and of the plot data kept, each; older ones are dropped (default %1).")
            .arg(TVirtualCutter::kDefaultRecordLimit),
        QStringLiteral("bytes"), QString::number(TVirtualCutter::kDefaultRecordLimit));
    QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Log the line's traffic to standard error."));
    QCommandLineOption usbOption(QStringLiteral("usb"),
        QStringLiteral("Serve as a USB cutter: the pipe nodes PIPE00 to PIPE03 in this folder (made when missing)."),
        QStringLiteral("dir"));
    QCommandLineOption bufferOption(QStringLiteral("receive-buffer"),
        QStringLiteral("USB: the cutter's receive buffer in bytes (default %1).").arg(TVirtualUsbCutter::kDefaultReceiveBuffer),
        QStringLiteral("bytes"), QString::number(TVirtualUsbCutter::kDefaultReceiveBuffer));
    QCommandLineOption cutRateOption(QStringLiteral("cut-rate"),
        QStringLiteral("USB: bytes per second the receive buffer empties at while cutting (default 0: at once)."),
        QStringLiteral("bytes"), QStringLiteral("0"));
    parser.addOption(profileOption);
    parser.addOption(usbOption);
    parser.addOption(bufferOption);
    parser.addOption(cutRateOption);
    parser.addOption(baudOption);
    parser.addOption(keepOption);
    parser.addOption(verboseOption);
    // process() handles --help and unknown options itself and ends the program there.
    parser.process(app);

    bool ok = false;
    // --baud and --keep are checked before the --usb branch, so a malformed value fails even
    // though ServeUsb uses neither.
    const int baud = parser.value(baudOption).toInt(&ok);
    if (!ok) {
        fprintf(stderr, "varno-cutter-sim: --baud needs a number\n");
        return 2;
    }
    const qlonglong keep = parser.value(keepOption).toLongLong(&ok);
    // 0 is accepted as a record limit; only negative or non-numeric values are refused.
    if (!ok || keep < 0) {
        fprintf(stderr, "varno-cutter-sim: --keep needs a number of bytes, 0 or more\n");
        return 2;
    }
    if (parser.isSet(usbOption))
        return ServeUsb(parser, profileOption, usbOption, bufferOption, cutRateOption, parser.isSet(verboseOption));

    TVirtualCutter cutter;
    cutter.SetRecordLimit(qsizetype(keep));
    if (parser.isSet(verboseOption)) {
        // Each entry prints its time in milliseconds with three decimals (a TimeUs of 1234567
        // shows as 1234.567), the line speed, an arrow for the direction ('->' to the cutter, '--'
        // for a note, '<-' otherwise) and a marker when the bytes were ignored.
        cutter.OnTraffic = [](const TTranscriptEntry& e) {
            const QByteArray text = Readable(e.Bytes);
            fprintf(stderr, "%10.3f %6d %s%s %s\n", e.TimeUs / 1000.0, e.Speed,
                e.Direction == TTranscriptEntry::ToCutter ? "->" : e.Direction == TTranscriptEntry::Note ? "--" : "<-", e.Ignored ? " (ignored)" : "", text.constData());
        };
    }
    if (!cutter.Start(parser.value(profileOption), baud)) {
        fprintf(stderr, "varno-cutter-sim: %s\n", qPrintable(cutter.ErrorString()));
        return 1;
    }
    // As in ServeUsb, a signal after this point stops the cutter through WaitForStop instead of
    // ending the process.
    stop->Serving();
    printf("%s\n", qPrintable(cutter.SlavePath()));
    fflush(stdout);
    fprintf(stderr, "varno-cutter-sim: %s at %d bit/s on %s\n", qPrintable(parser.value(profileOption)), cutter.Speed(),
        qPrintable(cutter.SlavePath()));

    stop->WaitForStop();
    cutter.Stop();
    return 0;
}
