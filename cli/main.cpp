// orvanta-cli: the cutter from the command line, on the same link as Orvanta, without a window.
#include "cliarguments.h"
#include "terminaltext.h"
#include "clisession.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-cli"));

    TCliArguments args;
    if (!args.Parse(QCoreApplication::arguments().mid(1))) {
        std::fputs(QStringLiteral("orvanta-cli: %1 (see orvanta-cli --help)\n").arg(TerminalText(args.Error())).toLocal8Bit().constData(),
            stderr);
        return TCliSession::stUsage;
    }
    if (args.Help) {
        std::fputs(TCliArguments::HelpText().toLocal8Bit().constData(), stdout);
        return TCliSession::stOk;
    }
    TCliSession session(args);
    return session.Run();
}
