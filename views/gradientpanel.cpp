/*
 * Paints a two-colour gradient as 256 flat bands and repaints only when a colour or the direction
 * changes; the static BandStart and BandColor give each band's place and colour, so paintEvent
 * only walks the bands.
 */
#include "gradientpanel.h"

#include <QPainter>

TGradientPanel::TGradientPanel(QWidget* parent)
    : QWidget(parent)
{
    resize(65, 65);
    // Every pixel is covered by some band, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientPanel::SetColorBegin(const QColor& color)
{
    if (color == FColorBegin)
        return;
    FColorBegin = color;
    update();
}

void TGradientPanel::SetColorEnd(const QColor& color)
{
    if (color == FColorEnd)
        return;
    FColorEnd = color;
    update();
}

void TGradientPanel::SetOrientation(TGradientOrientation orientation)
{
    if (orientation == FOrientation)
        return;
    FOrientation = orientation;
    update();
}

QColor TGradientPanel::BandColor(const QColor& begin, const QColor& end, int band)
{
    const auto channel = [band](int b, int e) { return b + band * (e - b) / Bands; };
    return QColor(channel(begin.red(), end.red()), channel(begin.green(), end.green()),
        channel(begin.blue(), end.blue()));
}

void TGradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool horizontal = FOrientation == goHorizontal;
    const int length = horizontal ? width() : height();
    for (int i = 0; i < Bands; ++i) {
        const int from = BandStart(i, length);
        const int to = BandStart(i + 1, length);
        // Below 256 pixels several bands share a start: at length 65, bands 0 to 3 all start at 0,
        // so only band 3 covers pixel 0.
        if (to <= from)
            continue;
        const QRect band = horizontal ? QRect(from, 0, to - from, height()) : QRect(0, from, width(), to - from);
        painter.fillRect(band, BandColor(FColorBegin, FColorEnd, i));
    }
}
