/*
 * Keeps one progress line on stderr: SetName starts it for a file, SetPosition rewrites it with a
 * carriage return when the percentage changes while visible, and Finish ends it with a newline
 * whether visible or not.
 */
#include "stderrprogress.h"

#include <cstdio>

void TStderrProgress::SetName(const QString& name)
{
    FName = name;
    FPosition = 0;
    // -1 lets the first position for a new name, 0 included, be printed.
    FShown = -1;
}

void TStderrProgress::SetPosition(int position)
{
    FPosition = position;
    // The line is rewritten only when the figure changes.
    if (!FVisible || position == FShown)
        return;
    FShown = position;
    std::fputs(QStringLiteral("\r%1: %2%").arg(FName).arg(position).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void TStderrProgress::Finish(const QString& text)
{
    std::fputs(QStringLiteral("\r%1: %2\n").arg(FName, text).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}
