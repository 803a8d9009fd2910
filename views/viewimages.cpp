/*
 * Draws the views' small pictures with QPainter on transparent pixmaps at run time: tool badges
 * from the kTools table by position, and person icons that carry a configuration number. The word
 * lists are function-local statics built once on first call. Their order matches the kTools rows,
 * so every ActiveTool position is a valid ToolPicture index.
 */
#include "viewimages.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace {

// Badge look for one tool: up to two letters drawn on a rounded square of Color.
struct TToolLook {
    const char* Letters;
    QRgb Color;
};

// One look per tool family: pens blue, knives red, pouncers green.
const TToolLook kTools[] = {
    {"P", 0x2f5fd0},   // PEN
    {"DK", 0xc03030},  // DRAG_KNIFE
    {"TK", 0x902020},  // TANG_KNIFE
    {"PO", 0x2f9040},  // POUNCER
    {"EP", 0x4070e0},  // EXTRA_PEN
    {"BP", 0x203f90},  // BALLPOINT
    {"TD", 0xd05020},  // T_DRAG_KNIFE
    {"TK", 0x902020},  // TANGENTIAL_KNIFE
    {"EP", 0x4070e0},  // EXTRA_PEN
    {"PO", 0x2f9040},  // POUNCER
};

// Person figure at size pixels: a head circle in the upper part, a curved shoulder shape between
// the bottom corners, and the number centred in the lower half. The font is half the size less
// one, but at least 7, so 16 gives 7 px and 32 gives 15 px.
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

QPixmap ToolPicture(int index)
{
    // The bound is the kTools row count, and the duplicated rows keep every ActiveTool position
    // drawable. Indexes such as -1 or 10 give a null pixmap.
    if (index < 0 || index >= int(std::size(kTools)))
        return {};
    constexpr int size = 24;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kTools[index].Color));
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), 5, 5);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromLatin1(kTools[index].Letters));
    return pixmap;
}

// With both sizes held, QIcon can pick the closer one wherever the icon is shown.
QIcon UserIcon(int configuration, bool active)
{
    QIcon icon;
    icon.addPixmap(UserPixmap(16, configuration, active));
    icon.addPixmap(UserPixmap(32, configuration, active));
    return icon;
}

} // namespace ViewImages
