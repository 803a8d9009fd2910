#include "plotbuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kMinStep = 0.5; // degrees: a circle never takes more than 720 steps
constexpr double kMaxStep = 45;
constexpr double kTolerance = 0.05; // mm between a circle and its chords
// Once nothing more is drawn, circles only add to the figures: 64 chords are within 0.05 % of
// the finer polygon's length, at a tenth of the work.
constexpr int kFiguresOnlySteps = 64;

double Clamp(double v)
{
    return std::clamp(v, -TPlotBuilder::Limit, TPlotBuilder::Limit);
}

// Plain: std::hypot's care for overflow costs more than the whole step, and coordinates are
// held far below where it would matter.
double Distance(double dx, double dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

TPlotBuilder::TPlotBuilder(TPlotFile* file, TPlotFile::TLanguage language, qsizetype sizeHint)
    : FFile(file)
{
    FFile->FLanguage = language;
    // Sign programs write a point in eight bytes or more: reserved for that many, the array is
    // rarely copied as it grows, and the pages a smaller drawing leaves unused are never
    // touched.
    FFile->FPoints.reserve(size_t(qMin(sizeHint / 8 + 64, TPlotFile::MaxPoints)));
}

void TPlotBuilder::SelectTool(int tool)
{
    if (tool == FTool)
        return;
    FTool = tool;
    FToolIndex = -1;
    FOpen = false;
}

TToolSummary& TPlotBuilder::Current()
{
    if (FToolIndex < 0) {
        auto& tools = FFile->FTools;
        const auto found = std::find_if(tools.begin(), tools.end(), [&](const TToolSummary& t) { return t.Tool == FTool; });
        if (found != tools.end()) {
            FToolIndex = int(found - tools.begin());
        } else {
            tools.push_back(TToolSummary {});
            tools.back().Tool = FTool;
            FToolIndex = int(tools.size() - 1);
        }
    }
    return FFile->FTools[size_t(FToolIndex)];
}

void TPlotBuilder::Keep(double x, double y)
{
    if (FFile->FHasCut) {
        FMinX = std::min(FMinX, x);
        FMaxX = std::max(FMaxX, x);
        FMinY = std::min(FMinY, y);
        FMaxY = std::max(FMaxY, y);
    } else {
        FMinX = FMaxX = x;
        FMinY = FMaxY = y;
        FFile->FHasCut = true;
    }
}

void TPlotBuilder::MoveTo(double x, double y)
{
    x = Clamp(x);
    y = Clamp(y);
    FFile->FMoveLength += Distance(x - FX, y - FY);
    if (x != FX || y != FY)
        FOpen = false;
    FX = x;
    FY = y;
}

void TPlotBuilder::StartPath()
{
    Keep(FX, FY);
    ++FFile->FPathCount;
    ++Current().PathCount;
    FOpen = true;
    auto& points = FFile->FPoints;
    // A stroke is kept only with room for its first two points.
    if (FFile->FTruncated || qsizetype(points.size()) + 2 > TPlotFile::MaxPoints) {
        FFile->FTruncated = true;
        return;
    }
    FFile->FPaths.push_back({FTool, qint32(points.size()), 1});
    points.push_back({float(FX), float(FY)});
}

void TPlotBuilder::CutTo(double x, double y)
{
    x = Clamp(x);
    y = Clamp(y);
    if (x == FX && y == FY && FOpen)
        return;
    const double length = Distance(x - FX, y - FY);
    Current().CutLength += length;
    FFile->FCutLength += length;
    if (!FOpen)
        StartPath();
    Keep(x, y);
    auto& points = FFile->FPoints;
    if (!FFile->FTruncated && qsizetype(points.size()) < TPlotFile::MaxPoints) {
        points.push_back({float(x), float(y)});
        ++FFile->FPaths.back().Count;
    } else {
        FFile->FTruncated = true;
    }
    FX = x;
    FY = y;
}

double TPlotBuilder::StepFor(double radius)
{
    if (!(radius > kTolerance))
        return kMaxStep;
    const double step = 2 * std::acos(1 - kTolerance / radius) * 180 / std::numbers::pi;
    return std::clamp(step, kMinStep, kMaxStep);
}

void TPlotBuilder::Arc(double cx, double cy, double sweep, double stepDegrees, bool down)
{
    cx = Clamp(cx);
    cy = Clamp(cy);
    sweep = std::clamp(sweep, -360.0, 360.0);
    stepDegrees = std::clamp(std::abs(stepDegrees), kMinStep, 180.0);
    const double radius = std::hypot(FX - cx, FY - cy);
    const double start = std::atan2(FY - cy, FX - cx);
    int steps = std::max(1, int(std::ceil(std::abs(sweep) / stepDegrees - 1e-9)));
    if (FFile->FTruncated)
        steps = std::min(steps, kFiguresOnlySteps);
    const double delta = sweep / steps * std::numbers::pi / 180;
    for (int i = 1; i <= steps; ++i) {
        const double a = start + delta * i;
        LineTo(cx + radius * std::cos(a), cy + radius * std::sin(a), down);
    }
}

void TPlotBuilder::Ellipse(double cx, double cy, double ax, double ay, double bx, double by)
{
    cx = Clamp(cx);
    cy = Clamp(cy);
    MoveTo(cx + ax, cy + ay);
    const double step = StepFor(std::max(std::hypot(ax, ay), std::hypot(bx, by)));
    int steps = std::max(4, int(std::ceil(360 / step)));
    if (FFile->FTruncated)
        steps = std::min(steps, kFiguresOnlySteps);
    for (int i = 1; i <= steps; ++i) {
        const double a = 2 * std::numbers::pi * i / steps;
        CutTo(cx + ax * std::cos(a) + bx * std::sin(a), cy + ay * std::cos(a) + by * std::sin(a));
    }
}

void TPlotBuilder::Finish()
{
    if (FFile->FHasCut)
        FFile->FBounds = QRectF(QPointF(FMinX, FMinY), QPointF(FMaxX, FMaxY));
    if (FFile->FKnown == 0) {
        FFile->FRefusal = TPlotFile::rfNoCommands;
    } else if (FFile->FUnknown > FFile->FKnown) {
        FFile->FRefusal = TPlotFile::rfMostlyUnknown;
        FFile->FDetails = {QString::number(FFile->FUnknown), QString::number(FFile->FUnknown + FFile->FKnown)};
    }
}
