#include "plotestimate.h"

#include "plotfile.h"

#include <algorithm>
#include <cmath>

namespace PlotEstimate {

namespace {

constexpr double kWidthTolerance = 0.05; // mm: rounding in the file's units

QString Mm(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

TEstimate Estimate(const TPlotFile& file, const TCutterContext& cutter)
{
    TEstimate e;
    if (cutter.Velocity > 0) {
        e.Velocity = cutter.Velocity;
        e.Source = ssCutter;
    } else if (file.FileVelocity() > 0) {
        e.Velocity = file.FileVelocity();
        e.Source = ssFile;
    } else {
        e.Velocity = DefaultVelocity;
        e.Source = ssDefault;
    }
    e.Seconds = (file.CutLength() + file.MoveLength()) / e.Velocity + double(file.PathCount()) * StrokeSeconds;
    return e;
}

QString DurationText(double seconds)
{
    seconds = std::max(0.0, std::min(seconds, 1e9));
    if (seconds < 9.95)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    const qint64 s = qint64(std::llround(seconds));
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s / 60) % 60, 2, 10, QLatin1Char('0'));
}

QString SpeedText(const TEstimate& estimate)
{
    static const char* const sources[] = {"the cutter's setting", "asked by the file", "default speed, no cutter read"};
    return QStringLiteral("%1 mm/s (%2)").arg(std::lround(estimate.Velocity)).arg(QLatin1String(sources[estimate.Source]));
}

double JobWidth(const TPlotFile& file)
{
    if (!file.HasCut())
        return 0;
    const QRectF b = file.Bounds();
    return std::max(b.bottom(), 0.0) - std::min(b.top(), 0.0);
}

bool WiderThanMedia(const TPlotFile& file, const TCutterContext& cutter)
{
    return cutter.MediaWidth > 0 && JobWidth(file) > cutter.MediaWidth + kWidthTolerance;
}

QString Summary(const TPlotFile& file, const TCutterContext& cutter)
{
    if (!file.Valid())
        return file.Error();
    const QRectF b = file.Bounds();
    const TEstimate e = Estimate(file, cutter);
    return QStringLiteral("%1 x %2 mm (%3)\ncut %4 mm, moved %5 mm with the tool up\nabout %6 at %7")
        .arg(Mm(b.width()), Mm(b.height()), file.LanguageName(), Mm(file.CutLength()), Mm(file.MoveLength()),
            DurationText(e.Seconds), SpeedText(e));
}

} // namespace PlotEstimate
