// Draws the company logo of the branding library (splash window and About box picture).
//
// Build and run by hand; the PNG it writes is committed, so the normal build does not need it:
//   g++ -std=c++20 -fPIC makelogo.cpp -o makelogo $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen ./makelogo ../COMPANYLOGO.png
//
// The splash window is exactly the size of this picture, so it is drawn opaque with its own
// frame; fonts are loaded from files where present so that the result does not depend on
// which family fontconfig happens to prefer.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>

namespace {

constexpr int kWidth = 319;
constexpr int kHeight = 111;

const QColor kNavy(0x0b, 0x2f, 0x5c);
const QColor kTeal(0x17, 0x95, 0xb5);
const QColor kOrange(0xf2, 0x8a, 0x1e);
const QColor kGrey(0x5f, 0x6b, 0x78);

QString loadFamily(const char* file, const char* fallback)
{
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            return families.first();
    }
    return QString::fromLatin1(fallback);
}

// The mark: a rounded tile with a ring of vinyl (the "O") that a knife blade is cutting; the part
// of the ring still to be cut is a dashed path ahead of the blade.
void drawMark(QPainter& p, const QRectF& tile)
{
    QLinearGradient bg(tile.topLeft(), tile.bottomRight());
    bg.setColorAt(0.0, kNavy);
    bg.setColorAt(1.0, kTeal);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(tile, 17, 17);

    // soft highlight in the upper left so that the tile does not look flat
    QRadialGradient glow(tile.topLeft() + QPointF(tile.width() * 0.3, tile.height() * 0.25), tile.width() * 0.7);
    glow.setColorAt(0.0, QColor(255, 255, 255, 60));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(glow);
    p.drawRoundedRect(tile, 17, 17);

    // ring centre left of and below the tile centre, leaving the upper right to the blade
    const qreal u = tile.width() / 76.0;
    const QPointF c = tile.topLeft() + QPointF(34 * u, 42 * u);
    const qreal r = 20 * u;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    constexpr int gapFrom = 14;  // degrees, counter-clockwise from three o'clock
    constexpr int gapTo = 76;

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 10 * u, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(box, gapTo * 16, (360 - (gapTo - gapFrom)) * 16);

    QPen path(QColor(255, 255, 255, 190), 1.8 * u, Qt::CustomDashLine, Qt::RoundCap);
    path.setDashPattern({1.5, 2.2});
    p.setPen(path);
    p.drawArc(box, gapFrom * 16, (gapTo - gapFrom) * 16);

    // the blade stands in the gap, its tip on the ring's centre line, pointing at the ring centre:
    // a straight back, a long slanted cutting edge, then the holder
    const qreal a = qDegreesToRadians((gapFrom + gapTo) / 2.0);
    const QPointF dir(qCos(a), -qSin(a));
    const QPointF side(-dir.y(), dir.x());
    const QPointF tip = c + dir * (r - 1 * u) - side * (2.5 * u);
    const QPointF heel = tip + dir * (15 * u);
    QPainterPath blade;
    blade.moveTo(tip);
    blade.lineTo(tip + dir * (9 * u) + side * (5.5 * u));
    blade.lineTo(heel + side * (5.5 * u));
    blade.lineTo(heel);
    blade.closeSubpath();
    QLinearGradient steel(tip, tip + side * (5.5 * u));
    steel.setColorAt(0.0, kOrange.lighter(115));
    steel.setColorAt(1.0, kOrange.darker(110));
    p.setPen(QPen(QColor(0x8a, 0x45, 0x00, 140), 0.8 * u));
    p.setBrush(steel);
    p.drawPath(blade);

    // holder behind the blade, dark with a light rim so that it stands off the tile
    const QPointF mid = heel + side * (2.75 * u);
    QPainterPath holder;
    holder.moveTo(mid + side * (4 * u));
    holder.lineTo(mid + side * (4 * u) + dir * (13 * u));
    holder.lineTo(mid - side * (4 * u) + dir * (13 * u));
    holder.lineTo(mid - side * (4 * u));
    holder.closeSubpath();
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.4 * u, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(kNavy.darker(120));
    p.drawPath(holder);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("COMPANYLOGO.png");

    const QString wordFamily = loadFamily("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans");
    const QString tagFamily = loadFamily("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans");

    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // background: white with a faint cool wash towards the right, a thin frame and an accent bar
    QLinearGradient wash(0, 0, kWidth, 0);
    wash.setColorAt(0.0, QColor(255, 255, 255));
    wash.setColorAt(1.0, QColor(0xee, 0xf4, 0xf8));
    p.fillRect(img.rect(), wash);
    QLinearGradient bar(0, 0, kWidth, 0);
    bar.setColorAt(0.0, kNavy);
    bar.setColorAt(0.75, kTeal);
    bar.setColorAt(1.0, kOrange);
    p.fillRect(QRectF(0, kHeight - 5, kWidth, 5), bar);
    p.setPen(QPen(QColor(0xc6, 0xd1, 0xdb), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));

    const QRectF tile(16, 15, 76, 76);
    drawMark(p, tile);

    // word mark
    const qreal textLeft = tile.right() + 15;
    const qreal room = kWidth - 14 - textLeft;
    QFont word(wordFamily);
    word.setWeight(QFont::Bold);
    word.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    int size = 46;
    do {
        word.setPixelSize(size--);
    } while (size > 20 && QFontMetricsF(word).horizontalAdvance(QStringLiteral("Orvanta")) > room);
    p.setFont(word);
    const QFontMetricsF wm(word);
    const qreal baseline = 62;
    QLinearGradient ink(0, baseline - wm.ascent(), 0, baseline);
    ink.setColorAt(0.0, kNavy.lighter(130));
    ink.setColorAt(1.0, kNavy);
    p.setPen(QPen(QBrush(ink), 1));
    p.drawText(QPointF(textLeft, baseline), QStringLiteral("Orvanta"));
    const qreal wordWidth = wm.horizontalAdvance(QStringLiteral("Orvanta"));

    // a cut line under the word, ending in the blade's colour
    QPen swoosh(kTeal, 1.8, Qt::SolidLine, Qt::RoundCap);
    p.setPen(swoosh);
    QPainterPath under;
    const qreal uy = baseline + 9;
    under.moveTo(textLeft + 2, uy + 2);
    under.cubicTo(textLeft + wordWidth * 0.35, uy - 3, textLeft + wordWidth * 0.7, uy + 4, textLeft + wordWidth, uy - 2);
    p.drawPath(under);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawEllipse(QPointF(textLeft + wordWidth, uy - 2), 2.6, 2.6);

    // tagline
    QFont tag(tagFamily);
    tag.setPixelSize(12);
    tag.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    p.setFont(tag);
    p.setPen(kGrey);
    p.drawText(QPointF(textLeft + 2, baseline + 28), QStringLiteral("VARNO CUTTER TOOLS"));

    p.end();
    if (!img.save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
