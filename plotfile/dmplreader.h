#pragma once

#include <QByteArrayView>

class TPlotBuilder;

// Walks the cutter's DMPL: one-letter moves ("U", "D", "A", "R") with their points, the unit
// words ("ECM", "ECN", "EC1", "EC5"), pens, circles ("CE") and arcs ("CA"), and the words of
// the program's own test plots. Labels in the cutter's font are counted, not drawn.
class TDmplReader {
public:
    TDmplReader(QByteArrayView bytes, TPlotBuilder& out);
    void Run();

    // The cutter's own unit (mm), in force until a unit word says otherwise.
    static constexpr double DefaultUnit = 0.1;

private:
    enum class TContext { Move, Ellipse, Arc, Pen, Other };

    // One token at the current position; the position moves past it.
    void Token();
    void Word(char c, char n);
    void Number(double v);
    void SkipLabel();
    void SkipMemoryData();

    const char* FPos;
    const char* FEnd;
    TPlotBuilder& FOut;
    TContext FContext = TContext::Move;
    double FUnit = DefaultUnit;
    bool FAbsolute = true;
    bool FDown = false;
    char FLabelEnd = '_';
    double FArgs[6] = {};
    int FArgCount = 0;
};
