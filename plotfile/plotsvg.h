#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
class TPlotFile;

// A drawing as SVG, one path per tool in the tool's colour, in millimetres with the cutter's Y
// axis pointing up.
namespace PlotSvg {

// The colour a tool is drawn in, shared with the on-screen preview ("#rrggbb").
QString ToolColor(int tool);

bool Write(const TPlotFile& file, QIODevice* out);
// Writes the file; false with the reason in error.
bool Save(const TPlotFile& file, const QString& path, QString* error);

} // namespace PlotSvg
