// Corvel: installs the Lumora plug-in into the design programs of a Wine prefix, and Orvanta.
#include "singleinstance.h"
#include "varnocuttertoolsmain.h"
#include "varnotoolscommon.h"
#include "wineprefix.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCorvel, "corvel")

namespace {

// Scans the raw arguments before any application object exists, so help can be shown without a
// display connection.
bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "-?")
            return true;
    }
    return false;
}

void SetUp(QCommandLineParser& parser, const QCommandLineOption& prefixOption)
{
    parser.setApplicationDescription(QStringLiteral(
        "Installs the Lumora plug-in into Adobe Illustrator and CorelDRAW running under Wine, and Orvanta."));
    parser.addHelpOption();
    parser.addOption(prefixOption);
}

} // namespace

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    const QCommandLineOption prefixOption(QStringLiteral("prefix"),
        QStringLiteral("The Wine prefix of the design programs (default: WINEPREFIX, else ~/.wine)."), QStringLiteral("DIR"));
    SetUp(parser, prefixOption);
    // Help needs no display.
    if (AsksForHelp(argc, argv)) {
        QCoreApplication help(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("corvel"));
        // process prints the help and ends the program, so the QApplication below is never created
        // in this case.
        parser.process(help);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    parser.process(app);

    // One Corvel at a time; its lock and hand-off live apart from Orvanta's.
    TSingleInstance instance(QStringLiteral("Corvel"), QDir(TSingleInstance::DefaultFolder()).filePath(QStringLiteral("corvel")));
    if (!instance.TryBecomeFirst()) {
        // The waiting instance is handed an empty message; exit status 0 when the hand-off
        // succeeded, 1 when it did not.
        qCInfo(lcCorvel) << "Corvel is running already: bringing it to the front";
        return instance.HandOff({}) ? 0 : 1;
    }

    // --prefix overrides the default folder, which comes from WINEPREFIX or else ~/.wine.
    TWinePrefix prefix(parser.isSet(prefixOption) ? parser.value(prefixOption) : TWinePrefix::DefaultFolder());
    prefix.Load();
    TVarnoTools tools(prefix, QCoreApplication::applicationDirPath());
    TPluginForm form(tools);
    // Captures form by reference; it lives until main returns, after the event loop ends.
    instance.OnMessage = [&form] {
        qCInfo(lcCorvel) << "A second start: to the front";
        form.BringToFront();
    };
    form.show();
    return app.exec();
}
