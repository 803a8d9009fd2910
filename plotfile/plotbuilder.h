#pragma once

#include "plotfile.h"

// Collects a drawing as a reader walks through a file: tool changes, moves with the tool
// raised and cuts, in millimetres. Keeps the lengths and the size as it goes, so that a file
// of any size costs one pass and, beyond TPlotFile::MaxPoints, no more memory.
class TPlotBuilder {
public:
    // sizeHint: the input's size in bytes, from which the points are foreseen.
    TPlotBuilder(TPlotFile* file, TPlotFile::TLanguage language, qsizetype sizeHint);

    // Coordinates beyond this (mm) are held at it: a damaged number cannot overflow the drawing.
    static constexpr double Limit = 1e7;

    void SelectTool(int tool);
    void MoveTo(double x, double y);
    void CutTo(double x, double y);
    void LineTo(double x, double y, bool down) { down ? CutTo(x, y) : MoveTo(x, y); }
    double X() const { return FX; }
    double Y() const { return FY; }

    // An arc around (cx, cy) from the current point through sweep degrees (positive:
    // counter-clockwise), in steps of at most stepDegrees.
    void Arc(double cx, double cy, double sweep, double stepDegrees, bool down);
    // A closed ellipse around (cx, cy) with the semi-axes (ax, ay) and (bx, by), cut from and
    // back to the end of the first axis, where the tool stays.
    void Ellipse(double cx, double cy, double ax, double ay, double bx, double by);
    // The step (degrees) that keeps a circle of this radius within a twentieth of a millimetre.
    static double StepFor(double radius);

    void Known(qint64 n = 1) { FFile->FKnown += n; }
    void Unknown() { ++FFile->FUnknown; }
    void Label() { ++FFile->FLabels; }
    void Velocity(double mmPerSecond) { FFile->FFileVelocity = mmPerSecond; }

    // The size and totals into the file; refuses it when it held no plot commands.
    void Finish();

private:
    TToolSummary& Current();
    void Keep(double x, double y);
    void StartPath();

    TPlotFile* FFile;
    int FTool = 1;
    int FToolIndex = -1; // in FFile->FTools; -1 until the tool first cuts
    bool FOpen = false;  // a run is open: the next cut continues it
    double FX = 0;
    double FY = 0;
    double FMinX = 0, FMinY = 0, FMaxX = 0, FMaxY = 0;
};
