#pragma once

#include <QLocale>
#include <QString>

// Number texts of menu values: fixed-point with a given number of decimals and at most 15
// significant digits, with the thousand separators of the default locale when asked for. The
// list view uses the same.
class TMenuTextFormat {
public:
    explicit TMenuTextFormat(bool thousandSeparator);

    QString Number(double value, int decimals) const;
    // value / 10^decimals
    static double Scale(qint64 value, int decimals);

private:
    const QLocale& FLocale;
};
