/*
 * Reads a cut file through TPlotFile and, when it parses, prints its size, lengths, counts and
 * time estimate as key=value lines on stdout, then writes the paths as SVG if a name was given.
 * The estimate gets an empty second argument, so no cutter setting feeds it. Each failure goes
 * through Fail, which puts one line on stderr and returns stFailed.
 */
#include "clipreview.h"

#include "clisession.h"
#include "plotestimate.h"
#include "plotfile.h"
#include "plotsvg.h"
#include "terminaltext.h"

#include <QStringList>

#include <cstdio>

namespace {

// Figures are printed with one decimal, e.g. 12.36 prints as "12.4".
QString Mm(double v)
{
    return QString::number(v, 'f', 1);
}

// stdout is flushed first so that lines already printed come before the error when both streams
// reach one terminal; the file name and the message both pass through TerminalText.
int Fail(const QString& file, const QString& what)
{
    std::fflush(stdout);
    std::fputs((QStringLiteral("orvanta-cli: ") + TerminalText(file + QStringLiteral(": ") + what) + QLatin1Char('\n'))
                   .toLocal8Bit()
                   .constData(),
        stderr);
    return TCliSession::stFailed;
}

} // namespace

int TCliPreview::Run(const QString& file, const QString& svg)
{
    const TPlotFile plot = TPlotFile::Read(file);
    if (!plot.Valid())
        return Fail(file, plot.Error());
    // No cutter is asked: the speed is the file's own or the default, as the estimate says.
    const PlotEstimate::TEstimate estimate = PlotEstimate::Estimate(plot, {});
    const QRectF b = plot.Bounds();
    // Tool numbers in the order Tools() gives them, joined with commas: tools 1 and 3 print
    // "tools=1,3", no tools print "tools=".
    QStringList tools;
    for (const TToolSummary& t : plot.Tools())
        tools << QString::number(t.Tool);
    const QStringList lines = {
        QStringLiteral("language=") + plot.LanguageName(),
        QStringLiteral("width_mm=") + Mm(b.width()),
        QStringLiteral("height_mm=") + Mm(b.height()),
        QStringLiteral("bounds_mm=%1,%2,%3,%4").arg(Mm(b.left()), Mm(b.top()), Mm(b.right()), Mm(b.bottom())),
        QStringLiteral("cut_mm=") + Mm(plot.CutLength()),
        QStringLiteral("moved_mm=") + Mm(plot.MoveLength()),
        QStringLiteral("strokes=") + QString::number(plot.PathCount()),
        QStringLiteral("tools=") + tools.join(QLatin1Char(',')),
        QStringLiteral("labels=") + QString::number(plot.Labels()),
        QStringLiteral("unknown_commands=") + QString::number(plot.UnknownCommands()),
        QStringLiteral("estimate_s=") + QString::number(estimate.Seconds, 'f', 1),
        QStringLiteral("estimate=") + PlotEstimate::DurationText(estimate.Seconds),
        QStringLiteral("speed=") + PlotEstimate::SpeedText(estimate),
    };
    for (const QString& line : lines)
        std::fputs((TerminalText(line) + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    // The note follows the figures and appears only when the drawing was cut short.
    if (plot.Truncated())
        std::fputs("note=the drawing keeps only the first points; the figures count all\n", stdout);
    // An empty svg means no SVG is asked for; a write failure here still leaves every figure
    // printed on stdout before stFailed is returned.
    if (!svg.isEmpty()) {
        QString error;
        if (!PlotSvg::Save(plot, svg, &error))
            return Fail(svg, QStringLiteral("cannot write the SVG (%1)").arg(error));
    }
    return TCliSession::stOk;
}
