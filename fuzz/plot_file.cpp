// The cut-file reader. Whatever the bytes, it ends with a drawing or a reason, and what it
// reports agrees with what it drew: every point inside the size, the lengths those of the
// strokes, the points no more than the input can describe.
#include "fuzzsupport.h"
#include "plotfile.h"

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TPlotFile file = TPlotFile::Parse(FuzzBytes(data, size));
    FUZZ_CHECK(std::isfinite(file.CutLength()) && file.CutLength() >= 0, "cut length not a length");
    FUZZ_CHECK(std::isfinite(file.MoveLength()) && file.MoveLength() >= 0, "move length not a length");
    // Points are floats, the size doubles: the margin grows with the coordinates.
    const QRectF bounds = file.Bounds();
    const double far = std::max({std::abs(bounds.left()), std::abs(bounds.right()), std::abs(bounds.top()),
        std::abs(bounds.bottom())});
    const double margin = 1e-6 * far + 0.01;
    const QRectF b = bounds.adjusted(-margin, -margin, margin, margin);
    double drawn = 0;
    double rounding = 0; // what float coordinates may add to or take from the drawn length
    const auto& points = file.Points();
    qsizetype next = 0; // strokes follow one another in the points
    for (const TPlotPath& path : file.Paths()) {
        FUZZ_CHECK(path.Start == next && path.Count >= 2, "strokes not one after the other");
        next = path.Start + path.Count;
        FUZZ_CHECK(next <= qsizetype(points.size()), "a stroke beyond the points");
        for (qint32 k = path.Start; k < next; ++k) {
            const TPlotPoint& p = points[size_t(k)];
            FUZZ_CHECK(b.contains(QPointF(p.X, p.Y)), "a point outside the size");
            if (k == path.Start)
                continue;
            const TPlotPoint& q = points[size_t(k - 1)];
            drawn += std::hypot(double(p.X) - q.X, double(p.Y) - q.Y);
            rounding += 1.2e-7 * (std::abs(p.X) + std::abs(p.Y) + std::abs(q.X) + std::abs(q.Y)) + 1e-9;
        }
    }
    FUZZ_CHECK(next == qsizetype(points.size()), "points outside any stroke");
    const qsizetype pointCount = qsizetype(points.size());
    FUZZ_CHECK(pointCount <= TPlotFile::MaxPoints, "more points kept than the limit");
    // Circles turn a few bytes into up to 720 points each.
    FUZZ_CHECK(pointCount <= 1000 * qsizetype(size) + 16, "points out of proportion to the input");
    if (!file.Truncated())
        FUZZ_CHECK(std::abs(drawn - file.CutLength()) <= rounding + 1e-9 * file.CutLength() + 1e-6,
            "cut length not the drawing's");
    return 0;
}
