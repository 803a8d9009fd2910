#pragma once

#include "plotfile.h"

#include <QString>

#include <array>

// What is known of the cutter a job goes to: its speed setting and the loaded media.
struct TCutterContext {
    double Velocity = 0;   // mm/s; 0: no cutter read
    double MediaWidth = 0; // mm across the feed; 0: not known
};

// How long a job takes and whether it fits the media. A rough figure: the cutter moves at its
// velocity with the tool up or down, plus a moment per stroke for lowering and raising.
namespace PlotEstimate {

constexpr double DefaultVelocity = 400; // mm/s
constexpr double StrokeSeconds = 0.05;

enum TSpeedSource { ssCutter, ssFile, ssDefault };

// The words a summary is told in and the unit of its figures. The defaults are English in
// millimetres, as orvanta-cli prints them; the window brings its language's and its units.
struct TWords {
    bool Inches = false;
    QString Lengths = QStringLiteral("cut %1, moved %2 with the tool up");
    QString Time = QStringLiteral("about %1 at %2");
    std::array<QString, 3> SpeedSources = {QStringLiteral("the cutter's setting"),
        QStringLiteral("asked by the file"), QStringLiteral("default speed, no cutter read")};
    TPlotFile::TRefusalTexts Refusals = TPlotFile::EnglishRefusals();
};

struct TEstimate {
    double Seconds = 0;
    double Velocity = 0; // mm/s
    TSpeedSource Source = ssDefault;
};

// The cutter's setting first, then the speed the file asks for, else the default.
TEstimate Estimate(const TPlotFile& file, const TCutterContext& cutter);
// "0.4 s", "45 s", "3 min 05 s", "1 h 02 min".
QString DurationText(double seconds);
// "400 mm/s (the cutter's setting)" and the like; "16 in/s (...)" in inches.
QString SpeedText(const TEstimate& estimate, const TWords& words = {});
// "123.4 mm", or "4.86 inch": inches carry a decimal more, as a tenth of one is coarse.
QString LengthText(double mm, bool inches);

// How far across the media the job reaches from the origin (mm).
double JobWidth(const TPlotFile& file);
// Known media and a job that reaches beyond it.
bool WiderThanMedia(const TPlotFile& file, const TCutterContext& cutter);

// Size, lengths and time in three lines; the reason when the file was refused.
QString Summary(const TPlotFile& file, const TCutterContext& cutter, const TWords& words = {});

} // namespace PlotEstimate
