// varno-cutter-sim: a virtual cutter on a pseudo-terminal. Prints the slave path as its
// first line on standard output and serves until SIGINT or SIGTERM.

#include "virtualcutter.h"

#include <QCoreApplication>
#include <QCommandLineParser>

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char** argv)
{
    // Block the stop signals before any thread starts, so that only sigwait receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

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
    QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Log the line's traffic to standard error."));
    parser.addOption(profileOption);
    parser.addOption(baudOption);
    parser.addOption(verboseOption);
    parser.process(app);

    bool ok = false;
    const int baud = parser.value(baudOption).toInt(&ok);
    if (!ok) {
        fprintf(stderr, "varno-cutter-sim: --baud needs a number\n");
        return 2;
    }
    TVirtualCutter cutter;
    if (parser.isSet(verboseOption)) {
        cutter.OnTraffic = [](const TTranscriptEntry& e) {
            QByteArray text = e.Bytes;
            text.replace('\x1b', "<ESC>").replace('\r', "<CR>").replace('\n', "<LF>");
            fprintf(stderr, "%10.3f %6d %s%s %s\n", e.TimeUs / 1000.0, e.Speed,
                e.Direction == TTranscriptEntry::ToCutter ? "->" : "<-", e.Ignored ? " (ignored)" : "", text.constData());
        };
    }
    if (!cutter.Start(parser.value(profileOption), baud)) {
        fprintf(stderr, "varno-cutter-sim: %s\n", qPrintable(cutter.ErrorString()));
        return 1;
    }
    printf("%s\n", qPrintable(cutter.SlavePath()));
    fflush(stdout);
    fprintf(stderr, "varno-cutter-sim: %s at %d bit/s on %s\n", qPrintable(parser.value(profileOption)), cutter.Speed(),
        qPrintable(cutter.SlavePath()));

    int signal = 0;
    sigwait(&stopSignals, &signal);
    cutter.Stop();
    return 0;
}
