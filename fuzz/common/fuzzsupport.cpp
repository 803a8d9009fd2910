/*
 * Sets up each harness process once, before any input: a Qt core application, a message handler
 * that keeps only fatal messages, and a throwaway configuration folder for settings and the
 * environment. It also turns a broken property into an abort with its text and location, and loads
 * seed inputs from the corpus folder, aborting when one cannot be opened.
 */
#include "fuzzsupport.h"

#include "settingsstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Warnings about damaged inputs are expected by the thousand; only fatal messages matter.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // A fatal message aborts so that the fuzzer keeps the input that caused it; every other
    // message is dropped.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Static because the application keeps referring to its argument count and list after this
    // call returns.
    static int appArgc = 1;
    static char* appArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    qInstallMessageHandler(QuietMessages);
    static QCoreApplication app(appArgc, appArgv);
    // Nothing a harness does may reach the user's own configuration.
    static QTemporaryDir config;
    TSettingsStore::SetConfigRoot(config.path());
    qputenv("ORVANTA_CONFIG_DIR", config.path().toLocal8Bit());
    return 0;
}

void FuzzFailure(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "==fuzz== property broken: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

QByteArray FuzzCorpusFile(const char* relativePath)
{
    QFile f(QStringLiteral(ORVANTA_FUZZ_CORPUS_DIR "/") + QLatin1String(relativePath));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "==fuzz== missing corpus file %s\n", relativePath);
        std::abort();
    }
    return f.readAll();
}
