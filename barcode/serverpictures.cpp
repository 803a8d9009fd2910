/*
 * Draws the server state pictures at any size. Online and Offline each pass Lamp a colour and a
 * function that adds a sign to a path, scaled by the picture's size. Lamp paints a shaded disc
 * with a darker rim on a transparent square, then strokes that path over it in white.
 */
#include "serverpictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>

namespace ServerPictures {

namespace {

// A lit or dark lamp with its sign drawn in white.
QPixmap Lamp(int size, const QColor& colour, const std::function<void(QPainterPath&, qreal)>& sign)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The 6% inset keeps the rim pen, whose half-width is 2% of the size, inside the pixmap. At
    // size 32 the disc spans 1.92 to 30.08.
    const QRectF disc(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    // Moving the gradient centre up and left puts the highlight on that side.
    QRadialGradient glow(disc.center() - QPointF(s * 0.15, s * 0.15), s * 0.6);
    glow.setColorAt(0, colour.lighter(160));
    glow.setColorAt(1, colour.darker(130));
    p.setPen(QPen(colour.darker(180), s * 0.04));
    p.setBrush(glow);
    p.drawEllipse(disc);
    QPainterPath path;
    // The sign's coordinates are fractions of s, so the sign keeps its place at every size.
    sign(path, s);
    p.setPen(QPen(Qt::white, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    return pixmap;
}

} // namespace

QPixmap Online(int size)
{
    // At size 32 the tick runs through (8.96, 16.64), (14.08, 21.76) and (23.04, 10.88).
    return Lamp(size, QColor(40, 170, 60), [](QPainterPath& path, qreal s) {
        path.moveTo(s * 0.28, s * 0.52);
        path.lineTo(s * 0.44, s * 0.68);
        path.lineTo(s * 0.72, s * 0.34);
    });
}

QPixmap Offline(int size)
{
    return Lamp(size, QColor(130, 130, 130), [](QPainterPath& path, qreal s) {
        path.moveTo(s * 0.33, s * 0.33);
        path.lineTo(s * 0.67, s * 0.67);
        // moveTo starts the second stroke without a line joining it to the first.
        path.moveTo(s * 0.67, s * 0.33);
        path.lineTo(s * 0.33, s * 0.67);
    });
}

} // namespace ServerPictures
