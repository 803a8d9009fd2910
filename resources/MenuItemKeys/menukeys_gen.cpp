// Writes the contents of the item key library from items.tsv and the test-pattern sources:
//   menukeys_gen <items.tsv> <output folder> <pattern files NN-name.dmpl ...>
// Output: strings.txt (the keys, numbered from 1), SMENUITEMS.bmp and LMENUITEMS.bmp (one icon
// per key, side by side, olive as the transparent colour) and 200_<NN>.bin (each pattern as a
// zero-terminated text).

#include "menuitemtable.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <numbers>
#include <functional>
#include <map>

namespace {

// Transparent colour of the BMP strips. Icon makes sure no opaque pixel has exactly this value.
const QColor kOlive(128, 128, 0);
const QColor kInk(30, 30, 40);
const QColor kSteel(150, 160, 175);
const QColor kBlue(40, 90, 200);
const QColor kRed(200, 40, 40);
const QColor kGreen(30, 150, 60);
const QColor kOrange(230, 140, 20);
const QColor kPaper(250, 250, 245);

using Painter = std::function<void(QPainter&)>;

// Round caps and joins keep stroke ends smooth when a 32-unit drawing is shrunk to 16 pixels.
QPen Line(const QColor& c, qreal w = 2.0)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Every pictogram is drawn on a 32 x 32 grid.
const std::map<QString, Painter>& Pictograms()
{
    // Built once on first use. Keys are the icon family names expected in the Icon column of
    // items.tsv, and each painter draws in 32-unit coordinates that Icon scales to the target
    // size.
    static const std::map<QString, Painter> p = {
        {"unknown", [](QPainter& g) {
             g.setPen(Line(kInk, 2));
             g.setBrush(kPaper);
             g.drawEllipse(QRectF(3, 3, 26, 26));
             QFont f;
             f.setPixelSize(20);
             f.setBold(true);
             g.setFont(f);
             g.setPen(kBlue);
             // The question mark is centred in the same rectangle as the circle.
             g.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
         }},
        {"tool", [](QPainter& g) { // knife in its holder
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kBlue);
             g.drawRoundedRect(QRectF(11, 2, 10, 16), 2, 2);
             g.setBrush(kSteel);
             QPolygonF blade;
             blade << QPointF(13, 18) << QPointF(19, 18) << QPointF(16, 30);
             g.drawPolygon(blade);
         }},
        {"speed", [](QPainter& g) { // arrow with motion lines
             g.setPen(Line(kGreen, 3));
             g.drawLine(QPointF(8, 16), QPointF(26, 16));
             g.drawLine(QPointF(20, 10), QPointF(26, 16));
             g.drawLine(QPointF(20, 22), QPointF(26, 16));
             g.setPen(Line(kInk, 2));
             g.drawLine(QPointF(3, 10), QPointF(11, 10));
             g.drawLine(QPointF(3, 22), QPointF(11, 22));
         }},
        {"pressure", [](QPainter& g) { // gauge
             g.setPen(Line(kInk, 2));
             g.setBrush(kPaper);
             g.drawEllipse(QRectF(3, 3, 26, 26));
             g.setPen(Line(kRed, 2.5));
             g.drawLine(QPointF(16, 16), QPointF(24, 9));
             g.setPen(Line(kInk, 1.5));
             // Five ticks at -135, -67.5, 0, 67.5 and 135 degrees about the centre. Each is drawn
             // as a short line at the top of the rotated frame, and save/restore undoes the
             // rotation every time.
             for (int i = 0; i < 5; ++i) {
                 g.save();
                 g.translate(16, 16);
                 g.rotate(-135 + i * 67.5);
                 g.drawLine(QPointF(0, -12), QPointF(0, -9));
                 g.restore();
             }
             g.setBrush(kInk);
             g.drawEllipse(QPointF(16, 16), 2, 2);
         }},
        {"pen", [](QPainter& g) { // pen with a drawn line
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kOrange);
             QPolygonF body;
             body << QPointF(20, 3) << QPointF(28, 11) << QPointF(12, 27) << QPointF(4, 19);
             g.drawPolygon(body);
             g.setBrush(kInk);
             QPolygonF tip;
             tip << QPointF(4, 19) << QPointF(12, 27) << QPointF(3, 29);
             g.drawPolygon(tip);
         }},
        {"pouncer", [](QPainter& g) { // needle over a row of holes
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kSteel);
             g.drawRect(QRectF(13, 2, 6, 12));
             g.drawLine(QPointF(16, 14), QPointF(16, 21));
             g.setBrush(kInk);
             // Holes at x = 4, 10, 16, 22 and 28.
             for (int x = 4; x <= 28; x += 6)
                 g.drawEllipse(QPointF(x, 27), 1.8, 1.8);
         }},
        {"offset", [](QPainter& g) { // blade axis and tip apart
             g.setPen(Line(kSteel, 4));
             g.drawLine(QPointF(10, 4), QPointF(10, 22));
             g.setPen(Line(kInk, 1.5));
             g.drawLine(QPointF(10, 22), QPointF(22, 28));
             g.setPen(Line(kRed, 2));
             g.drawLine(QPointF(10, 28), QPointF(22, 28));
             g.drawLine(QPointF(10, 25), QPointF(10, 31));
             g.drawLine(QPointF(22, 25), QPointF(22, 31));
         }},
        {"overlap", [](QPainter& g) { // overlapping dots
             g.setPen(Line(kInk, 1.5));
             g.setBrush(QColor(40, 90, 200, 160));
             g.drawEllipse(QRectF(3, 10, 12, 12));
             g.drawEllipse(QRectF(10, 10, 12, 12));
             g.drawEllipse(QRectF(17, 10, 12, 12));
         }},
        {"tangential", [](QPainter& g) { // knife with a turning arrow
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kSteel);
             QPolygonF blade;
             blade << QPointF(13, 6) << QPointF(19, 6) << QPointF(19, 20) << QPointF(13, 28);
             g.drawPolygon(blade);
             g.setPen(Line(kBlue, 2));
             g.setBrush(Qt::NoBrush);
             // Qt angles are in sixteenths of a degree: this arc runs from 30 to 150 degrees over
             // the blade.
             g.drawArc(QRectF(4, 4, 24, 24), 30 * 16, 120 * 16);
             g.drawLine(QPointF(6.5, 10), QPointF(5, 15));
             g.drawLine(QPointF(6.5, 10), QPointF(11, 11));
         }},
        {"coil", [](QPainter& g) { // solenoid winding
             g.setPen(Line(kOrange, 2.5));
             g.setBrush(Qt::NoBrush);
             // Five ellipses start at x = 6, 10, 14, 18 and 22; each is 6 wide, so they overlap
             // and span 6 to 28.
             for (int i = 0; i < 5; ++i)
                 g.drawEllipse(QRectF(6 + i * 4, 8, 6, 16));
             g.setPen(Line(kInk, 2));
             g.drawLine(QPointF(2, 16), QPointF(6, 16));
             g.drawLine(QPointF(28, 16), QPointF(31, 16));
         }},
        {"landing", [](QPainter& g) { // tool coming down onto the media
             g.setPen(Line(kBlue, 2.5));
             g.drawLine(QPointF(16, 3), QPointF(16, 20));
             g.drawLine(QPointF(10, 14), QPointF(16, 20));
             g.drawLine(QPointF(22, 14), QPointF(16, 20));
             g.setPen(Line(kInk, 3));
             g.drawLine(QPointF(3, 26), QPointF(29, 26));
         }},
        {"marker", [](QPainter& g) { // registration mark
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kPaper);
             g.drawRect(QRectF(3, 3, 26, 26));
             g.setPen(Qt::NoPen);
             g.setBrush(kInk);
             g.drawRect(QRectF(7, 7, 12, 4));
             g.drawRect(QRectF(7, 7, 4, 12));
             g.setBrush(kRed);
             g.drawEllipse(QPointF(22, 22), 3, 3);
         }},
        {"ruler", [](QPainter& g) {
             g.setPen(Line(kInk, 1.5));
             g.setBrush(QColor(240, 210, 90));
             g.drawRect(QRectF(2, 11, 28, 10));
             // Ticks at x = 5, 9, ... 29. Where x % 8 == 5 (at 5, 13, 21 and 29) a tick reaches
             // down to 17; the others stop at 14.
             for (int x = 5; x < 30; x += 4)
                 g.drawLine(QPointF(x, 11), QPointF(x, x % 8 == 5 ? 17 : 14));
         }},
        {"sensor", [](QPainter& g) { // eye over the media
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kPaper);
             QPainterPath eye;
             eye.moveTo(3, 13);
             eye.quadTo(16, 1, 29, 13);
             eye.quadTo(16, 25, 3, 13);
             g.drawPath(eye);
             g.setBrush(kGreen);
             g.drawEllipse(QPointF(16, 13), 4.5, 4.5);
             g.setPen(Line(kInk, 2.5));
             g.drawLine(QPointF(3, 28), QPointF(29, 28));
         }},
        {"roll", [](QPainter& g) { // media roll
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kPaper);
             g.drawRect(QRectF(4, 22, 20, 6));
             g.drawEllipse(QRectF(16, 8, 14, 14));
             g.setBrush(kSteel);
             g.drawEllipse(QPointF(23, 15), 3, 3);
         }},
        {"calibration", [](QPainter& g) { // square with measured sides
             g.setPen(Line(kInk, 1.5));
             g.setBrush(Qt::NoBrush);
             g.drawRect(QRectF(9, 3, 20, 20));
             g.setPen(Line(kRed, 1.5));
             g.drawLine(QPointF(9, 28), QPointF(29, 28));
             g.drawLine(QPointF(4, 3), QPointF(4, 23));
             g.drawLine(QPointF(9, 26), QPointF(9, 30));
             g.drawLine(QPointF(29, 26), QPointF(29, 30));
         }},
        {"recut", [](QPainter& g) { // two copies and a repeat arrow
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kPaper);
             g.drawRect(QRectF(3, 14, 11, 14));
             g.drawRect(QRectF(18, 14, 11, 14));
             g.setPen(Line(kGreen, 2));
             g.setBrush(Qt::NoBrush);
             g.drawArc(QRectF(8, 3, 16, 14), 20 * 16, 140 * 16);
             g.drawLine(QPointF(23.5, 7.5), QPointF(24, 12));
             g.drawLine(QPointF(23.5, 7.5), QPointF(19, 8));
         }},
        {"emulation", [](QPainter& g) { // page of plot commands
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kPaper);
             g.drawRect(QRectF(6, 2, 20, 28));
             g.setPen(Line(kBlue, 2));
             // Lines at y = 8, 13, 18 and 23. Odd y ends at 18 and even y at 22, giving unequal
             // lines like text.
             for (int y = 8; y <= 24; y += 5)
                 g.drawLine(QPointF(10, y), QPointF(y % 2 ? 18 : 22, y));
         }},
        {"port", [](QPainter& g) { // serial connector
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kSteel);
             QPolygonF shell;
             shell << QPointF(3, 9) << QPointF(29, 9) << QPointF(25, 23) << QPointF(7, 23);
             g.drawPolygon(shell);
             g.setBrush(kInk);
             // Four pins in the upper row (x = 9, 13, 17, 21) and three below (x = 11, 16, 21).
             for (int x = 9; x <= 23; x += 4)
                 g.drawEllipse(QPointF(x, 14), 1.3, 1.3);
             for (int x = 11; x <= 21; x += 5)
                 g.drawEllipse(QPointF(x, 19), 1.3, 1.3);
         }},
        {"language", [](QPainter& g) { // globe
             g.setPen(Line(kBlue, 1.5));
             g.setBrush(kPaper);
             g.drawEllipse(QRectF(3, 3, 26, 26));
             g.setBrush(Qt::NoBrush);
             g.drawEllipse(QRectF(10, 3, 12, 26));
             g.drawLine(QPointF(3, 16), QPointF(29, 16));
             g.drawLine(QPointF(16, 3), QPointF(16, 29));
         }},
        {"user", [](QPainter& g) { // person
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kOrange);
             g.drawEllipse(QPointF(16, 10), 6, 6);
             QPainterPath body;
             body.moveTo(5, 30);
             body.quadTo(5, 18, 16, 18);
             body.quadTo(27, 18, 27, 30);
             body.closeSubpath();
             g.setBrush(kBlue);
             g.drawPath(body);
         }},
        {"serial", [](QPainter& g) { // barcode-like number plate
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kPaper);
             g.drawRect(QRectF(2, 7, 28, 18));
             g.setPen(Qt::NoPen);
             g.setBrush(kInk);
             const int widths[] = {2, 1, 3, 1, 2, 2, 1, 3, 1};
             qreal x = 5;
             for (int w : widths) {
                 g.drawRect(QRectF(x, 10, w, 12));
                 x += w + 1.5;
             }
         }},
        {"quality", [](QPainter& g) { // star
             g.setPen(Line(kInk, 1.5));
             g.setBrush(QColor(245, 200, 40));
             QPolygonF star;
             // Ten corners alternating between radius 14 and radius 6, starting straight up at
             // -pi/2 and stepping 36 degrees about (16, 17).
             for (int i = 0; i < 10; ++i) {
                 const qreal r = i % 2 ? 6 : 14;
                 const qreal a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
                 star << QPointF(16 + r * std::cos(a), 17 + r * std::sin(a));
             }
             g.drawPolygon(star);
         }},
        {"origin", [](QPainter& g) { // crosshair in a corner
             g.setPen(Line(kInk, 2));
             g.drawLine(QPointF(4, 4), QPointF(4, 28));
             g.drawLine(QPointF(4, 28), QPointF(28, 28));
             g.setPen(Line(kRed, 2));
             g.setBrush(Qt::NoBrush);
             g.drawEllipse(QPointF(14, 18), 6, 6);
             g.drawLine(QPointF(14, 8), QPointF(14, 28));
             g.drawLine(QPointF(4, 18), QPointF(24, 18));
         }},
        {"display", [](QPainter& g) { // panel display with half-filled contrast bar
             g.setPen(Line(kInk, 1.5));
             g.setBrush(QColor(170, 210, 170));
             g.drawRect(QRectF(3, 7, 26, 18));
             g.setPen(Qt::NoPen);
             g.setBrush(kInk);
             g.drawRect(QRectF(6, 10, 10, 12));
         }},
        {"sound", [](QPainter& g) { // loudspeaker
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kSteel);
             QPolygonF speaker;
             speaker << QPointF(4, 12) << QPointF(10, 12) << QPointF(17, 6) << QPointF(17, 26) << QPointF(10, 20) << QPointF(4, 20);
             g.drawPolygon(speaker);
             g.setPen(Line(kBlue, 2));
             g.setBrush(Qt::NoBrush);
             // Both arcs run from -60 to +60 degrees, so the sound waves open to the right of the
             // speaker.
             g.drawArc(QRectF(14, 10, 8, 12), -60 * 16, 120 * 16);
             g.drawArc(QRectF(14, 5, 14, 22), -60 * 16, 120 * 16);
         }},
        {"clock", [](QPainter& g) {
             g.setPen(Line(kInk, 2));
             g.setBrush(kPaper);
             g.drawEllipse(QRectF(3, 3, 26, 26));
             g.drawLine(QPointF(16, 16), QPointF(16, 7));
             g.setPen(Line(kRed, 2));
             g.drawLine(QPointF(16, 16), QPointF(23, 19));
         }},
        {"vacuum", [](QPainter& g) { // fan under perforated table
             g.setPen(Line(kInk, 1.5));
             g.setBrush(kSteel);
             g.drawRect(QRectF(2, 4, 28, 5));
             g.setBrush(kBlue);
             // Three blades 120 degrees apart, each rotated about the hub at (16, 21).
             for (int i = 0; i < 3; ++i) {
                 g.save();
                 g.translate(16, 21);
                 g.rotate(i * 120);
                 g.drawEllipse(QRectF(-3, -10, 6, 10));
                 g.restore();
             }
         }},
    };
    return p;
}

// One icon: drawn with smooth edges on a transparent layer, then laid on olive with hard edges
// so that olive marks exactly the transparent pixels.
QImage Icon(const QString& family, int size)
{
    const auto& pictograms = Pictograms();
    const auto it = pictograms.find(family);
    // An icon family with no pictogram stops the build, naming the family.
    if (it == pictograms.end())
        TableFail(QStringLiteral("no pictogram for icon family '%1'").arg(family));
    QImage layer(size, size, QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    {
        QPainter g(&layer);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::TextAntialiasing);
        // Scales the 32-unit grid to the icon, e.g. by 0.5 for 16 pixels.
        g.scale(size / 32.0, size / 32.0);
        it->second(g);
    }
    QImage icon(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QColor c = layer.pixelColor(x, y);
            // Pixels under alpha 96 become olive. Opaque pixels keep their straight colour without
            // alpha; Format_ARGB32 is not premultiplied, so the colour is not darkened.
            QColor out = c.alpha() < 96 ? kOlive : QColor(c.red(), c.green(), c.blue());
            // A drawn pixel that happens to be exactly olive moves to red 129, so it stays visible
            // instead of turning transparent.
            if (c.alpha() >= 96 && out == kOlive)
                out = QColor(129, 128, 0);
            icon.setPixelColor(x, y, out);
        }
    }
    return icon;
}

QImage Strip(const std::vector<const TMenuItemRow*>& keys, int size)
{
    // Icon i is placed at x = i * size, so 50 keys at 16 pixels give an 800 by 16 strip. The order
    // matches the numbering in strings.txt.
    QImage strip(size * int(keys.size()), size, QImage::Format_RGB32);
    QPainter g(&strip);
    for (size_t i = 0; i < keys.size(); ++i)
        g.drawImage(int(i) * size, 0, Icon(keys[i]->Icon, size));
    return strip;
}

void WriteFile(const QString& fileName, const QByteArray& bytes)
{
    // QSaveFile replaces the target only when every byte was written and commit succeeds. Anything
    // less stops the build.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        TableFail(QStringLiteral("cannot write %1").arg(fileName));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Only the table and the folder are required; pattern files may be absent.
    if (argc < 3)
        TableFail(QStringLiteral("usage: menukeys_gen <items.tsv> <folder> <patterns...>"));
    const std::vector<TMenuItemRow> rows = ReadItemTable(QString::fromLocal8Bit(argv[1]));
    const std::vector<const TMenuItemRow*> keys = DistinctKeys(rows);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // mkpath also creates missing parent folders and succeeds if the folder already exists.
    if (!QDir().mkpath(out.path()))
        TableFail(QStringLiteral("cannot create %1").arg(out.path()));

    // The key count is capped at 998. Numbers in strings.txt run from 1 to the key count.
    if (keys.size() > 998)
        TableFail(QStringLiteral("more than 998 keys"));
    QByteArray strings = "# generated from items.tsv: item keys in icon order\n";
    for (size_t i = 0; i < keys.size(); ++i)
        strings += QByteArray::number(qulonglong(i + 1)) + '\t' + EscapeStringTableText(keys[i]->Key).toUtf8() + '\n';
    WriteFile(out.filePath(QStringLiteral("strings.txt")), strings);

    // The same keys are drawn twice: 16-pixel icons into SMENUITEMS and 32-pixel icons into
    // LMENUITEMS.
    for (const auto& [name, size] : {std::pair{QStringLiteral("SMENUITEMS"), 16}, std::pair{QStringLiteral("LMENUITEMS"), 32}}) {
        const QString file = out.filePath(name + QStringLiteral(".bmp"));
        if (!Strip(keys, size).save(file, "BMP"))
            TableFail(QStringLiteral("cannot write %1").arg(file));
    }

    // Every pattern number an item uses must have its pattern.
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)-.*\\.dmpl$"));
    QList<int> numbers;
    for (int i = 3; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        // Only the file name is matched, so the folder may be anything, e.g. "07-grid.dmpl"
        // captures "07".
        const auto m = numbered.match(QFileInfo(path).fileName());
        if (!m.hasMatch())
            TableFail(QStringLiteral("pattern file %1 is not named NN-name.dmpl").arg(path));
        // "07" becomes 7, so the output is named 200_7.bin without the leading zero. Two files
        // with the same number write the same output, and the later one wins.
        const int n = m.captured(1).toInt();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            TableFail(QStringLiteral("cannot read %1").arg(path));
        // Trimmed, with line breaks turned into spaces, so a multi-line pattern becomes one line.
        // The line then ends in a space and one zero byte.
        QByteArray text = f.readAll().trimmed();
        text.replace('\n', ' ');
        text.replace('\r', ' ');
        WriteFile(out.filePath(QStringLiteral("200_%1.bin").arg(n)), text + ' ' + '\0');
        numbers.append(n);
    }
    for (const TMenuItemRow& r : rows) {
        // Only numbers from 1 to 19 are checked, so the default 0 means no pattern. For example,
        // Pattern 5 with no 05-*.dmpl argument stops the build, naming the item's line.
        if (r.Pattern >= 1 && r.Pattern <= 19 && !numbers.contains(r.Pattern))
            TableFail(QStringLiteral("items.tsv:%1: no pattern file for number %2").arg(r.Line).arg(r.Pattern));
    }
    return 0;
}
