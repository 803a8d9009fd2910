#pragma once

#include <QByteArrayView>

class TPlotBuilder;

// Walks HPGL: two-letter commands with their parameters, ended by ";", a line break or the
// next command. Coordinates in plotter units of 1/40 mm, integers or decimals.
class THpglReader {
public:
    THpglReader(QByteArrayView bytes, TPlotBuilder& out);
    void Run();

    static constexpr double UnitsPerMm = 40;

private:
    void Command(char a, char b);
    // The next parameter of the command; false at its end (not consumed).
    bool Number(double* v);
    void SkipParameters();
    void Coordinates();
    void Circle();
    void Arc(bool relative);
    void Rectangle(bool relative);
    void SkipLabel();

    const char* FPos;
    const char* FEnd;
    TPlotBuilder& FOut;
    bool FAbsolute = true;
    bool FDown = false;
    char FLabelEnd = 3;
};
