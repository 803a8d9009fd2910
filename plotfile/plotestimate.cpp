/*
 * Turns a read TPlotFile and what is known of the cutter into a time estimate and the texts shown
 * for it. Estimate picks the speed and the seconds; the text functions format durations, speeds
 * and lengths; Summary joins them into three lines, or gives only the refusal's reason for a
 * refused file.
 */
#include "plotestimate.h"

#include "plotfile.h"

#include <algorithm>
#include <cmath>

namespace PlotEstimate {

namespace {

// A job may reach this far past the media before it counts as wider.
constexpr double kWidthTolerance = 0.05; // mm: rounding in the file's units
constexpr double kMmPerInch = 25.4;
// Speeds in English units are shown as the menu list shows the cutter's speed setting.
constexpr double kMmPerSecondPerIps = 25;

// A length in the unit chosen, without the unit.
QString Figure(double mm, bool inches)
{
    // Inches take two decimals, millimetres one: 123.4 mm is "4.86".
    return inches ? QString::number(mm / kMmPerInch, 'f', 2) : QString::number(mm, 'f', 1);
}

QString Unit(bool inches)
{
    return inches ? QStringLiteral("inch") : QStringLiteral("mm");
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
    // E.g. 2000 mm cut and 2000 mm moved at 400 mm/s take 10 s, plus 100 strokes at 0.05 s, 15 s
    // in all.
    e.Seconds = (file.CutLength() + file.MoveLength()) / e.Velocity + double(file.PathCount()) * StrokeSeconds;
    return e;
}

QString DurationText(double seconds)
{
    // Negatives become 0 and the cap keeps llround within range.
    seconds = std::max(0.0, std::min(seconds, 1e9));
    // From 9.95 up, one decimal would round to "10.0", so whole seconds are shown there.
    if (seconds < 9.95)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    const qint64 s = qint64(std::llround(seconds));
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s / 60) % 60, 2, 10, QLatin1Char('0'));
}

QString SpeedText(const TEstimate& estimate, const TWords& words)
{
    // In inches the mm/s figure is divided by 25: 400 mm/s shows as 16 in/s.
    const double speed = words.Inches ? estimate.Velocity / kMmPerSecondPerIps : estimate.Velocity;
    return QStringLiteral("%1 %2 (%3)")
        .arg(QString::number(std::lround(speed)), words.Inches ? QStringLiteral("in/s") : QStringLiteral("mm/s"),
            words.SpeedSources[estimate.Source]);
}

QString LengthText(double mm, bool inches)
{
    return Figure(mm, inches) + QLatin1Char(' ') + Unit(inches);
}

double JobWidth(const TPlotFile& file)
{
    if (!file.HasCut())
        return 0;
    const QRectF b = file.Bounds();
    // The span across the media always includes the origin: Y from 20 to 100 gives 100, from -10
    // to 50 gives 60.
    return std::max(b.bottom(), 0.0) - std::min(b.top(), 0.0);
}

bool WiderThanMedia(const TPlotFile& file, const TCutterContext& cutter)
{
    // An unknown media width, 0, never counts as too narrow.
    return cutter.MediaWidth > 0 && JobWidth(file) > cutter.MediaWidth + kWidthTolerance;
}

QString Summary(const TPlotFile& file, const TCutterContext& cutter, const TWords& words)
{
    if (!file.Valid())
        return file.Error(words.Refusals);
    const QRectF b = file.Bounds();
    const TEstimate e = Estimate(file, cutter);
    const bool in = words.Inches;
    return QStringLiteral("%1 x %2 %3 (%4)")
               .arg(Figure(b.width(), in), Figure(b.height(), in), Unit(in), file.LanguageName())
        + QLatin1Char('\n') + words.Lengths.arg(LengthText(file.CutLength(), in), LengthText(file.MoveLength(), in))
        + QLatin1Char('\n') + words.Time.arg(DurationText(e.Seconds), SpeedText(e, words));
}

} // namespace PlotEstimate
