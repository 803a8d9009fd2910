/*
 * Computes the status bar's panel widths from the optional panels that are shown. Also builds the
 * texts of the NUM, CAPS and time panels.
 */
#include "statusbarlayout.h"

#include <QLocale>
#include <QtGlobal>

TStatusBarLayout::TStatusBarLayout(bool showNum, bool showCaps, bool showTime)
    : FNum(showNum), FCaps(showCaps), FTime(showTime)
{
}

int TStatusBarLayout::NumWidth() const
{
    if (!FNum)
        return 0;
    // The panel that ends the row is wider: NUM alone is 65, while NUM followed by CAPS or time is
    // 45.
    return FCaps || FTime ? 45 : 65;
}

int TStatusBarLayout::CapsWidth() const
{
    if (!FCaps)
        return 0;
    return FTime ? 45 : 65;
}

QList<int> TStatusBarLayout::OptionalWidths() const
{
    QList<int> w;
    if (FNum)
        w << NumWidth();
    if (FCaps)
        w << CapsWidth();
    if (FTime)
        w << TimeWidth;
    return w;
}

QList<int> TStatusBarLayout::PanelWidths(int barWidth) const
{
    // Example: a bar 800 wide with all three optional panels gives 800-75-200-45-45-95 = 340, half
    // 170, so the widths are {75,170,170,200,45,45,95}.
    const int rest = barWidth - StateWidth - DescriptionWidth - NumWidth() - CapsWidth() - (FTime ? TimeWidth : 0);
    // Integer half (truncated); a window narrower than the fixed panels leaves them empty.
    const int half = rest > 0 ? rest / 2 : 0;
    QList<int> w{StateWidth, half, half, DescriptionWidth};
    w << OptionalWidths();
    return w;
}

QRect TStatusBarLayout::ProgressBarRect(const QList<int>& panelWidths, const QRect& panel0)
{
    if (panelWidths.size() < 3)
        return QRect();
    // The progress bar starts 2 pixels into panel 2 and is 2 narrower, never negative. Its x is
    // counted from the bar's left edge, not from panel0's left.
    return QRect(panelWidths[0] + panelWidths[1] + 2, panel0.top(), qMax(0, panelWidths[2] - 2), panel0.height());
}

QString TStatusBarLayout::TimeText(const QTime& time)
{
    // The long format without the time zone, so the clock shows seconds like the desktop's.
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLatin1Char(' ') + locale.toString(time, format.trimmed());
}
