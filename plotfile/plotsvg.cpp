/*
 * Writes a TPlotFile as an SVG document. Write builds the header from the drawing's bounds, then
 * emits one path element for each entry of Tools(). Each path element gathers every path of that
 * tool from Paths(), taking its points from Points() by Start and Count. Text collects in one byte
 * buffer that Flush writes out in 64 KiB steps and once more at the end. Save runs Write into a
 * QSaveFile, so the target file is replaced only when commit succeeds.
 */
#include "plotsvg.h"

#include "plotfile.h"

#include <QIODevice>
#include <QSaveFile>

namespace PlotSvg {

namespace {

constexpr double kMargin = 2; // mm around the drawing
constexpr qsizetype kChunk = 1 << 16;

const char* const kColors[] = {"#000000", "#d62728", "#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b"};

// Formats with three decimals, then strips trailing zeros and a bare point, e.g. 12.500 gives
// "12.5" and 4.000 gives "4". A small negative such as -0.0004 rounds to "-0.000", which ends as
// "-0" and is written as "0".
void Number(QByteArray& out, double v)
{
    QByteArray n = QByteArray::number(v, 'f', 3);
    while (n.endsWith('0'))
        n.chop(1);
    if (n.endsWith('.'))
        n.chop(1);
    if (n == "-0")
        n = "0";
    out += n;
}

// Y negated: SVG counts downwards.
void Point(QByteArray& out, char command, const TPlotPoint& p)
{
    out += command;
    Number(out, p.X);
    out += ' ';
    Number(out, -p.Y);
}

// Unless forced, nothing is written until the buffer holds at least kChunk bytes. The buffer is
// cleared after every write, short or not, so the result only reports the failure.
bool Flush(QByteArray& buffer, QIODevice* out, bool force)
{
    if (!force && buffer.size() < kChunk)
        return true;
    const bool ok = out->write(buffer) == buffer.size();
    buffer.clear();
    return ok;
}

} // namespace

QString ToolColor(int tool)
{
    // Tool 1 takes kColors[0] and tools wrap every 8. The second modulo keeps tool 0 and negative
    // tools in range, e.g. tool 0 gives ((-1) % 8 + 8) % 8 = 7.
    const int n = int(std::size(kColors));
    return QString::fromLatin1(kColors[((tool - 1) % n + n) % n]);
}

bool Write(const TPlotFile& file, QIODevice* out)
{
    // With nothing cut, the box is empty at the origin and the margins alone give a 4 by 4 mm
    // picture.
    QRectF box = file.HasCut() ? file.Bounds() : QRectF(0, 0, 0, 0);
    box.adjust(-kMargin, -kMargin, kMargin, kMargin);
    QByteArray b = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    Number(b, box.width());
    b += "mm\" height=\"";
    Number(b, box.height());
    b += "mm\" viewBox=\"";
    Number(b, box.left());
    b += ' ';
    // Point negates Y, so the rect's bottom (its largest cutter Y) becomes the topmost SVG
    // coordinate.
    Number(b, -box.bottom());
    b += ' ';
    Number(b, box.width());
    b += ' ';
    Number(b, box.height());
    b += "\">\n";
    bool ok = true;
    const auto& points = file.Points();
    for (const TToolSummary& tool : file.Tools()) {
        b += "<path id=\"tool" + QByteArray::number(tool.Tool) + "\" fill=\"none\" stroke=\""
            + ToolColor(tool.Tool).toLatin1() + "\" stroke-width=\"0.2\" d=\"";
        for (const TPlotPath& path : file.Paths()) {
            if (path.Tool != tool.Tool)
                continue;
            // The first point of each path moves the pen; the rest draw lines.
            for (qint32 k = 0; k < path.Count; ++k) {
                Point(b, k == 0 ? 'M' : 'L', points[size_t(path.Start + k)]);
                b += ' ';
            }
            // Once ok is false, Flush is no longer called here, so the rest of the document stays
            // in b until the final forced flush.
            ok = ok && Flush(b, out, false);
        }
        b += "\"/>\n";
    }
    b += "</svg>\n";
    // Flush comes first so that the final write happens even after an earlier failure.
    return Flush(b, out, true) && ok;
}

bool Save(const TPlotFile& file, const QString& path, QString* error)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    // Commit is attempted only after Write succeeded. Either way, the save file's errorString
    // gives the reason.
    if (!Write(file, &out) || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace PlotSvg
