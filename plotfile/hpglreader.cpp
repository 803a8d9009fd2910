/*
 * Turns HPGL bytes into TPlotBuilder calls. Run scans the bytes and hands each pair of letters to
 * Command. Command reads the parameters it needs through Number, then SkipParameters drops any
 * left over up to ";", the next letter or an escape. The pen state (FDown), absolute or relative
 * mode (FAbsolute) and the label terminator (FLabelEnd) last from one command to the next, so a
 * PD's pairs follow the mode of the last PA or PR.
 */
#include "hpglreader.h"

#include "plotbuilder.h"
#include "plotscan.h"

#include <algorithm>
#include <cmath>

using namespace PlotScan;

namespace {

// Packs both letters into one int so that commands can be switch cases and table entries, e.g.
// 'P','U' gives (0x50 << 8) | 0x55.
constexpr int Code(char a, char b) { return (int(a) << 8) | int(b); }
constexpr double kChord = 5; // degrees, the plotters' own default
// Plotter units to millimetres: 400 units give 10 mm.
constexpr double kScale = 1 / THpglReader::UnitsPerMm;

// Commands a cutter meets in sign programs' files that change nothing of the drawing here.
constexpr int kNoEffect[] = {Code('I', 'P'), Code('I', 'W'), Code('L', 'T'), Code('P', 'T'), Code('F', 'S'),
    Code('C', 'S'), Code('C', 'A'), Code('S', 'S'), Code('S', 'A'), Code('D', 'I'), Code('D', 'R'), Code('S', 'I'),
    Code('S', 'R'), Code('S', 'L'), Code('W', 'U'), Code('P', 'W'), Code('P', 'G'), Code('A', 'S'), Code('O', 'P'),
    Code('O', 'H'), Code('O', 'I'), Code('O', 'E'), Code('O', 'S'), Code('O', 'C'), Code('O', 'F'), Code('B', 'P'),
    Code('P', 'S'), Code('N', 'R'), Code('F', 'T'), Code('P', 'M'), Code('E', 'C'), Code('A', 'F'), Code('A', 'H'),
    Code('N', 'P'), Code('P', 'C'), Code('M', 'C'), Code('T', 'R'), Code('C', 'T'), Code('F', 'P'), Code('E', 'P'),
    Code('T', 'L'), Code('X', 'T'), Code('Y', 'T'), Code('C', 'P'), Code('D', 'C'), Code('D', 'P'), Code('O', 'D'),
    Code('O', 'T'), Code('O', 'O'), Code('O', 'W'), Code('G', 'M'), Code('I', 'M'), Code('L', 'O'), Code('S', 'T')};

// A plain linear search, as the table is short.
bool NoEffect(int code)
{
    return std::find(std::begin(kNoEffect), std::end(kNoEffect), code) != std::end(kNoEffect);
}

} // namespace

THpglReader::THpglReader(QByteArrayView bytes, TPlotBuilder& out)
    : FPos(bytes.data())
    , FEnd(bytes.data() + bytes.size())
    , FOut(out)
{
}

void THpglReader::Run()
{
    while (FPos < FEnd) {
        const char c = *FPos;
        if (IsLetter(c)) {
            // Both letters are uppercased, so "pu" is read as "PU".
            if (FPos + 1 < FEnd && IsLetter(FPos[1])) {
                const char b = FPos[1];
                FPos += 2;
                Command(Upper(c), Upper(b));
                continue;
            }
            // Its parameters are skipped too, so that their digits are not scanned as stray bytes.
            FOut.Unknown(); // a letter alone is no command
            ++FPos;
            SkipParameters();
        } else if (c == Esc) {
            FPos = SkipEscape(FPos, FEnd);
        } else {
            ++FPos; // terminators, blanks and stray bytes between commands
        }
    }
}

bool THpglReader::Number(double* v)
{
    // Line breaks inside a long coordinate list are blanks; a new line's command starts with
    // letters, which end the list anyway.
    while (FPos < FEnd && (*FPos == ',' || *FPos == ' ' || *FPos == '\t' || *FPos == '\r' || *FPos == '\n'))
        ++FPos;
    // Returns false at the end of the input or when ReadNumber finds no number, e.g. at ";" or a
    // letter, which are left in place for the caller.
    return FPos < FEnd && ReadNumber(FPos, FEnd, v);
}

void THpglReader::SkipParameters()
{
    // A letter or escape is left unconsumed so that Run sees it as the next command; ";" is
    // consumed.
    while (FPos < FEnd && !IsLetter(*FPos) && *FPos != Esc) {
        const char c = *FPos++;
        if (c == ';')
            return;
    }
}

void THpglReader::Coordinates()
{
    double x = 0, y = 0;
    // Reads whole pairs, so an odd last value is dropped. In relative mode each pair adds to the
    // current point: PR400,0 moves 10 mm along X.
    while (Number(&x) && Number(&y)) {
        if (FAbsolute)
            FOut.LineTo(x * kScale, y * kScale, FDown);
        else
            FOut.LineTo(FOut.X() + x * kScale, FOut.Y() + y * kScale, FDown);
    }
}

void THpglReader::Circle()
{
    double r = 0, chord = kChord;
    if (!Number(&r))
        return;
    Number(&chord);
    r *= kScale;
    const double cx = FOut.X(), cy = FOut.Y();
    // Cut whatever the pen state, from and back to the centre with the tool raised.
    FOut.MoveTo(cx + r, cy);
    FOut.Arc(cx, cy, 360, chord, true);
    FOut.MoveTo(cx, cy);
}

void THpglReader::Arc(bool relative)
{
    double x = 0, y = 0, sweep = 0, chord = kChord;
    // The centre and sweep are required, the chord angle is optional and keeps the 5 degree
    // default when absent.
    if (!(Number(&x) && Number(&y) && Number(&sweep)))
        return;
    Number(&chord);
    x *= kScale;
    y *= kScale;
    if (relative) {
        x += FOut.X();
        y += FOut.Y();
    }
    FOut.Arc(x, y, sweep, chord, FDown);
}

void THpglReader::Rectangle(bool relative)
{
    double x = 0, y = 0;
    if (!(Number(&x) && Number(&y)))
        return;
    // The four sides are always cut and end back at the starting corner, which stays the current
    // point.
    const double x0 = FOut.X(), y0 = FOut.Y();
    const double x1 = relative ? x0 + x * kScale : x * kScale;
    const double y1 = relative ? y0 + y * kScale : y * kScale;
    FOut.CutTo(x1, y0);
    FOut.CutTo(x1, y1);
    FOut.CutTo(x0, y1);
    FOut.CutTo(x0, y0);
}

void THpglReader::SkipLabel()
{
    while (FPos < FEnd && *FPos != FLabelEnd)
        ++FPos;
    // The terminator is consumed; an unterminated label runs to the end of the input.
    if (FPos < FEnd)
        ++FPos;
}

void THpglReader::Command(char a, char b)
{
    const int code = Code(a, b);
    // Counted as known first; an unknown command takes this back with Known(-1) below, so it
    // counts only once, as unknown.
    FOut.Known();
    double v = 0;
    switch (code) {
    case Code('I', 'N'):
    case Code('D', 'F'):
        FAbsolute = true;
        FDown = false;
        FLabelEnd = Etx;
        break;
    case Code('S', 'P'):
        // Tool numbers outside 1 to 255 leave the tool unchanged.
        if (Number(&v) && v >= 1 && v <= 255)
            FOut.SelectTool(int(v));
        break;
    case Code('P', 'U'):
    case Code('P', 'D'):
        // The pen state is set before the pairs, which follow the mode of the last PA or PR.
        FDown = b == 'D';
        Coordinates();
        break;
    case Code('P', 'A'):
    case Code('P', 'R'):
        FAbsolute = b == 'A';
        Coordinates();
        break;
    case Code('C', 'I'):
        Circle();
        break;
    case Code('A', 'A'):
    case Code('A', 'R'):
        Arc(b == 'R');
        break;
    case Code('E', 'A'):
    case Code('R', 'A'):
        Rectangle(false);
        break;
    case Code('E', 'R'):
    case Code('R', 'R'):
        Rectangle(true);
        break;
    case Code('V', 'S'):
        if (Number(&v) && v > 0)
            FOut.Velocity(v * 10); // cm/s
        break;
    case Code('L', 'B'):
        FOut.Label();
        SkipLabel();
        // Returns without SkipParameters, as SkipLabel has already passed the label text, which
        // may hold letters and ";".
        return;
    case Code('D', 'T'):
        // The byte after DT becomes the terminator; with none, or with ";", it is ETX again and
        // the ";" is left for SkipParameters.
        FLabelEnd = FPos < FEnd && *FPos != ';' ? *FPos++ : Etx;
        break;
    default:
        if (!NoEffect(code)) {
            FOut.Known(-1);
            FOut.Unknown();
        }
        break;
    }
    SkipParameters();
}
