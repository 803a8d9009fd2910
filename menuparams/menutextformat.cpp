#include "menutextformat.h"

#include <cmath>

namespace {

// Texts are formatted for every item on every refresh: keep the two variants of the default
// locale instead of building them each time.
struct TLocaleCache {
    QLocale Base;
    QLocale Grouped;
    QLocale Plain;
    bool Valid = false;
};

const QLocale& LocaleFor(bool thousandSeparator)
{
    thread_local TLocaleCache cache;
    const QLocale current;
    if (!cache.Valid || !(current == cache.Base)) {
        cache.Base = current;
        cache.Grouped = current;
        cache.Grouped.setNumberOptions(QLocale::DefaultNumberOptions);
        cache.Plain = current;
        cache.Plain.setNumberOptions(QLocale::OmitGroupSeparator);
        cache.Valid = true;
    }
    return thousandSeparator ? cache.Grouped : cache.Plain;
}

} // namespace

TMenuTextFormat::TMenuTextFormat(bool thousandSeparator)
    : FLocale(LocaleFor(thousandSeparator))
{
}

QString TMenuTextFormat::Number(double value, int decimals) const
{
    if (decimals < 0)
        decimals = 0;
    if (!std::isfinite(value))
        return FLocale.toString(value, 'f', decimals);
    // Whole numbers, the usual case, need no floating-point formatting.
    if (decimals == 0 && std::fabs(value) < 1e15 && value == std::trunc(value))
        return FLocale.toString(qlonglong(value));
    // Beyond 15 significant digits a double only carries binary noise.
    if (std::fabs(value) >= 1e15)
        value = QString::number(value, 'g', 15).toDouble();
    if (value == 0.0)
        value = 0.0; // never "-0"
    return FLocale.toString(value, 'f', decimals);
}

double TMenuTextFormat::Scale(qint64 value, int decimals)
{
    double divisor = 1.0;
    for (int i = 0; i < decimals; ++i)
        divisor *= 10.0;
    return double(value) / divisor;
}
