#pragma once

#include <QString>

// Text for the terminal: control characters from the cutter or from arguments (escape
// sequences, bells, line breaks) never reach it as they are, but as \xNN.
inline QString TerminalText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
