#pragma once

#include <QLocale>
#include <QString>

// Number texts of menu values: fixed-point with a given number of decimals and 15 significant
// digits, with the locale's thousand separators when asked for. The list view uses the same.
class TMenuTextFormat {
public:
    explicit TMenuTextFormat(bool thousandSeparator, const QLocale& locale = QLocale());

    QString Number(double value, int decimals) const;
    // value / 10^decimals
    static double Scale(qint64 value, int decimals);

private:
    QLocale FLocale;
};
