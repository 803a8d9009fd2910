#include "menutextformat.h"

#include <cmath>

TMenuTextFormat::TMenuTextFormat(bool thousandSeparator, const QLocale& locale)
    : FLocale(locale)
{
    FLocale.setNumberOptions(thousandSeparator ? QLocale::DefaultNumberOptions
                                               : QLocale::OmitGroupSeparator);
}

QString TMenuTextFormat::Number(double value, int decimals) const
{
    if (decimals < 0)
        decimals = 0;
    // Cut to 15 significant digits first, so that binary noise never shows in the last digit.
    if (value != 0.0 && std::isfinite(value))
        value = QString::number(value, 'g', 15).toDouble();
    if (value == 0.0)
        value = 0.0; // no "-0"
    return FLocale.toString(value, 'f', decimals);
}

double TMenuTextFormat::Scale(qint64 value, int decimals)
{
    double divisor = 1.0;
    for (int i = 0; i < decimals; ++i)
        divisor *= 10.0;
    return double(value) / divisor;
}
