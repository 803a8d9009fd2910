#include "viewimages.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <iterator>

namespace {

enum class TGlyph { Pen, ExtraPen, Ballpoint, DragKnife, TDragKnife, TangKnife, Pouncer };

struct TToolLook {
    TGlyph Glyph;
    QRgb Color;
};

// One look per tool word, in the order of ActiveTool: pens blue, knives red, pouncers green.
const TToolLook kTools[] = {
    {TGlyph::Pen, 0x2f5fd0},        // PEN
    {TGlyph::DragKnife, 0xc03030},  // DRAG_KNIFE
    {TGlyph::TangKnife, 0x902020},  // TANG_KNIFE
    {TGlyph::Pouncer, 0x2f9040},    // POUNCER
    {TGlyph::ExtraPen, 0x4070e0},   // EXTRA_PEN
    {TGlyph::Ballpoint, 0x203f90},  // BALLPOINT
    {TGlyph::TDragKnife, 0xd05020}, // T_DRAG_KNIFE
    {TGlyph::TangKnife, 0xa02848},  // TANGENTIAL_KNIFE
    {TGlyph::ExtraPen, 0x4070e0},   // EXTRA_PEN
    {TGlyph::Pouncer, 0x2f9040},    // POUNCER
};

// What an align mode looks for on the sheet: markers at corners (bits 0..3: near left, near
// right, far left, far right), sprocket holes along the edges, a barcode.
struct TAlignLook {
    int Markers;
    bool Sprockets;
    bool Barcode;
    bool Arrows;
};

const TAlignLook kAlignLooks[] = {
    {0x1, false, false, false}, // ZILO
    {0x3, false, false, true},  // XY_ADJUST
    {0x7, false, false, false}, // XY_ALIGN
    {0x3, false, false, false}, // X_ALIGN
    {0x1, true, false, false},  // ZILO_SPROCKET
    {0x1, false, true, false},  // ZILO_BARCODE
    {0xf, false, false, false}, // ZILO_XY
};

QPixmap Canvas(int size, qreal ratio)
{
    ratio = qMax<qreal>(1.0, ratio);
    QPixmap pixmap(qCeil(size * ratio), qCeil(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A pen body from the upper right down to a tip at the lower left.
void DrawPen(QPainter& p, bool ball)
{
    p.save();
    p.translate(12, 12);
    p.rotate(45);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-2.5, -9, 5, 12), 1.2, 1.2);
    QPainterPath tip;
    tip.moveTo(-2.5, 3);
    tip.lineTo(2.5, 3);
    tip.lineTo(0, 8);
    tip.closeSubpath();
    p.drawPath(tip);
    if (ball) {
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawEllipse(QPointF(0, 7.5), 1.6, 1.6);
    }
    p.restore();
}

// A holder with the blade below it; a drag knife's blade trails behind the holder's axis.
void DrawBlade(QPainter& p, bool trailing)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 6, 9));
    QPainterPath blade;
    const qreal shift = trailing ? 3 : 0;
    blade.moveTo(9, 12);
    blade.lineTo(15, 12);
    blade.lineTo(12 + shift, 20);
    blade.closeSubpath();
    p.setBrush(QColor(0xe8, 0xe8, 0xf0));
    p.drawPath(blade);
}

void DrawToolGlyph(QPainter& p, TGlyph glyph)
{
    QPen line(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap);
    switch (glyph) {
    case TGlyph::Pen:
    case TGlyph::Ballpoint:
        DrawPen(p, glyph == TGlyph::Ballpoint);
        break;
    case TGlyph::ExtraPen:
        DrawPen(p, false);
        p.setPen(line);
        p.drawLine(QPointF(17, 4), QPointF(17, 10));
        p.drawLine(QPointF(14, 7), QPointF(20, 7));
        break;
    case TGlyph::DragKnife:
        DrawBlade(p, true);
        break;
    case TGlyph::TDragKnife:
        DrawBlade(p, true);
        p.setPen(line);
        p.drawLine(QPointF(3.5, 4.5), QPointF(7.5, 4.5));
        p.drawLine(QPointF(5.5, 4.5), QPointF(5.5, 9.5));
        break;
    case TGlyph::TangKnife:
        DrawBlade(p, false);
        // The blade is turned by the cutter: an arc around it.
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(4, 9, 16, 12), 200 * 16, 140 * 16);
        break;
    case TGlyph::Pouncer:
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 6, 8));
        p.setPen(line);
        p.drawLine(QPointF(12, 11), QPointF(12, 16));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(4.5 + i * 5, 19.5), 1.3, 1.3);
        break;
    }
}

void DrawAlignMode(QPainter& p, const TAlignLook& look)
{
    // The sheet, with the markers the mode looks for.
    p.setPen(QPen(QColor(0x50, 0x60, 0x70), 1));
    p.setBrush(QColor(0xfa, 0xfa, 0xf4));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x10, 0x10));
    const QPointF corners[4] = {{3, 10}, {10, 10}, {3, 3}, {10, 3}};
    for (int i = 0; i < 4; ++i)
        if (look.Markers & (1 << i))
            p.drawRect(QRectF(corners[i], QSizeF(3, 3)));
    if (look.Sprockets) {
        p.setBrush(QColor(0x50, 0x60, 0x70));
        for (int y = 3; y <= 12; y += 3) {
            p.drawEllipse(QPointF(2.5, y + 0.5), 0.8, 0.8);
            p.drawEllipse(QPointF(13.5, y + 0.5), 0.8, 0.8);
        }
    }
    if (look.Barcode) {
        const qreal bars[] = {6, 7.5, 8.5, 10.5, 11.5, 13};
        const qreal widths[] = {1, 0.6, 1.2, 0.6, 1, 0.6};
        for (int i = 0; i < 6; ++i)
            p.drawRect(QRectF(bars[i] - 0.5, 3, widths[i], 5));
    }
    if (look.Arrows) {
        p.setPen(QPen(QColor(0x20, 0x60, 0xd0), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 6), QPointF(9, 6));
        p.drawLine(QPointF(9, 6), QPointF(7.5, 4.8));
        p.drawLine(QPointF(9, 6), QPointF(7.5, 7.2));
    }
}

QPixmap UserPixmap(int size, int configuration, bool active)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = active ? QColor(0x2e, 0x9e, 0x3e) : QColor(0x70, 0x80, 0x98);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    const qreal s = size;
    p.drawEllipse(QRectF(s * 0.30, s * 0.04, s * 0.40, s * 0.40));
    QPainterPath shoulders;
    shoulders.moveTo(s * 0.08, s);
    shoulders.cubicTo(s * 0.08, s * 0.50, s * 0.92, s * 0.50, s * 0.92, s);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(qMax(7, size / 2 - 1));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, s * 0.5, s, s * 0.5), Qt::AlignCenter, QString::number(configuration));
    return pixmap;
}

} // namespace

namespace ViewImages {

const QStringList& ActiveTool()
{
    static const QStringList words = {QStringLiteral("PEN"), QStringLiteral("DRAG_KNIFE"),
        QStringLiteral("TANG_KNIFE"), QStringLiteral("POUNCER"), QStringLiteral("EXTRA_PEN"),
        QStringLiteral("BALLPOINT"), QStringLiteral("T_DRAG_KNIFE"), QStringLiteral("TANGENTIAL_KNIFE"),
        QStringLiteral("EXTRA_PEN"), QStringLiteral("POUNCER")};
    return words;
}

const QStringList& AlignModes()
{
    static const QStringList words = {QStringLiteral("ZILO"), QStringLiteral("XY_ADJUST"),
        QStringLiteral("XY_ALIGN"), QStringLiteral("X_ALIGN"), QStringLiteral("ZILO_SPROCKET"),
        QStringLiteral("ZILO_BARCODE"), QStringLiteral("ZILO_XY")};
    return words;
}

QPixmap ToolPicture(int index, qreal devicePixelRatio)
{
    if (index < 0 || index >= int(std::size(kTools)))
        return {};
    QPixmap pixmap = Canvas(ToolPictureSize, devicePixelRatio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kTools[index].Color));
    p.drawRoundedRect(QRectF(1, 1, ToolPictureSize - 2, ToolPictureSize - 2), 5, 5);
    DrawToolGlyph(p, kTools[index].Glyph);
    return pixmap;
}

QPixmap AlignPicture(int index, qreal devicePixelRatio)
{
    if (index < 0 || index >= int(std::size(kAlignLooks)))
        return {};
    QPixmap pixmap = Canvas(AlignPictureSize, devicePixelRatio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    DrawAlignMode(p, kAlignLooks[index]);
    return pixmap;
}

QIcon ToolIcon(int index)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(ToolPicture(index, ratio));
    return icon;
}

QIcon AlignIcon(int index)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(AlignPicture(index, ratio));
    return icon;
}

QIcon UserIcon(int configuration, bool active)
{
    QIcon icon;
    icon.addPixmap(UserPixmap(16, configuration, active));
    icon.addPixmap(UserPixmap(32, configuration, active));
    return icon;
}

} // namespace ViewImages
