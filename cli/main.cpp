// orvanta-cli: the cutter from the command line, on the same link as Orvanta, without a window.
#include "cliarguments.h"
#include "terminaltext.h"
#include "clipreview.h"
#include "clisession.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The report lays out text and needs the font machinery of Qt Gui; every other command runs
// on Qt Core alone. Without a display the report is drawn off screen.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, bool report)
{
    if (!report)
        return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before the application exists: which one it is depends on the command.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TCliArguments args;
    const bool parsed = args.Parse(arguments);
    const std::unique_ptr<QCoreApplication> app
        = MakeApplication(argc, argv, parsed && !args.Help && args.Command == TCliArguments::cmdReport);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-cli"));

    if (!parsed) {
        std::fputs(QStringLiteral("orvanta-cli: %1 (see orvanta-cli --help)\n").arg(TerminalText(args.Error())).toLocal8Bit().constData(),
            stderr);
        return TCliSession::stUsage;
    }
    if (args.Help) {
        std::fputs(TCliArguments::HelpText().toLocal8Bit().constData(), stdout);
        return TCliSession::stOk;
    }
    // Reads a file only: no link, no settings.
    if (args.Command == TCliArguments::cmdPreview)
        return TCliPreview::Run(args.Items.first(), args.SvgFile);
    TCliSession session(args);
    return session.Run();
}
