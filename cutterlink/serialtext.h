#pragma once

#include <QString>

// A serial number as the cutter prints it: the first number with at least six digits, "-",
// the second with at least five (leading zeros after any sign).
inline QString SerialText(qint64 high, qint64 low)
{
    auto digits = [](qint64 n, int width) {
        const QString d = QString::number(n < 0 ? -n : n).rightJustified(width, QLatin1Char('0'));
        return n < 0 ? QLatin1Char('-') + d : d;
    };
    return digits(high, 6) + QLatin1Char('-') + digits(low, 5);
}
