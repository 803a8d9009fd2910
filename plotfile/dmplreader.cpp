/*
 * Turns DMPL plotter bytes into TPlotBuilder calls in one forward pass. Token() sorts the byte at
 * FPos into a number, an escape sequence or a command letter. Word() sets the modes (context,
 * absolute or relative, pen up or down, unit, label end) and consumes the command's own letters.
 * Number() gathers arguments for the current context and emits a line, ellipse, arc or tool change
 * once enough have arrived.
 */
#include "dmplreader.h"

#include "plotbuilder.h"
#include "plotscan.h"

#include <cmath>

using namespace PlotScan;

namespace {

int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Unit words: the letter after "EC" and the unit it sets (mm).
struct TUnitWord {
    char Letter;
    double Unit;
};
// The chosen unit becomes FUnit, which scales coordinates: after "ECM" a coordinate of 100 becomes
// 10.
constexpr TUnitWord kUnits[] = {{'M', 0.1}, {'N', 0.025}, {'1', 0.0254}, {'5', 0.127}};

constexpr int kCodeBytes = 4; // the service access code after NR, NW and NT

} // namespace

TDmplReader::TDmplReader(QByteArrayView bytes, TPlotBuilder& out)
    : FPos(bytes.data())
    , FEnd(bytes.data() + bytes.size())
    , FOut(out)
{
}

void TDmplReader::Run()
{
    while (FPos < FEnd)
        Token();
}

void TDmplReader::Token()
{
    const char c = *FPos;
    if (IsDigit(c) || c == '-' || c == '+') {
        double v = 0;
        if (ReadNumber(FPos, FEnd, &v))
            Number(v);
        else
            ++FPos;
        return;
    }
    if (c == Esc) {
        FPos = SkipEscape(FPos, FEnd);
        return;
    }
    ++FPos;
    if (IsLetter(c) || c == ';')
        Word(c, FPos < FEnd ? *FPos : '\0');
}

void TDmplReader::Word(char c, char n)
{
    FOut.Known();
    // A word ends any half-read point.
    if (c != 'E')
        FArgCount = 0;
    switch (c) {
    case ';':
        if (n != ':') {
            FOut.Known(-1); // a separator
            return;
        }
        ++FPos;
        FContext = TContext::Move;
        FAbsolute = true;
        FDown = false;
        FLabelEnd = '_';
        return;
    case 'U':
    case 'D':
        FDown = c == 'D';
        FContext = TContext::Move;
        return;
    case 'A':
    case 'R':
        FAbsolute = c == 'A';
        FContext = TContext::Move;
        return;
    case 'H':
        FOut.MoveTo(0, 0);
        return;
    case 'P':
        FContext = TContext::Pen;
        return;
    case 'C':
        if (n == 'E' || n == 'A') {
            ++FPos;
            FContext = n == 'E' ? TContext::Ellipse : TContext::Arc;
            FArgCount = 0;
            return;
        }
        break;
    case 'E':
        // FPos is at 'C' here; two steps pass it and the unit letter, which FPos[-1] then reads.
        // An unlisted letter is consumed but reported as unknown.
        if (n == 'C' && FEnd - FPos >= 2) {
            FPos += 2;
            for (const TUnitWord& w : kUnits)
                if (FPos[-1] == w.Letter) {
                    FUnit = w.Unit;
                    return;
                }
            break;
        }
        if (n == 'T' && FEnd - FPos >= 3) {
            // "ET7E" sets the label end to byte 7*16+14 = 126; the three bytes are consumed even
            // when the digits are not hex.
            const int high = HexValue(FPos[1]), low = HexValue(FPos[2]);
            FPos += 3;
            if (high >= 0 && low >= 0)
                FLabelEnd = char(high * 16 + low);
            return;
        }
        if (n != '\0')
            ++FPos; // the mode words: EF, EH, ER and the others
        return;
    case 'N':
        // The second letter and the whole code must lie in the buffer; a shorter tail falls
        // through to unknown with only the N consumed.
        if ((n == 'R' || n == 'W' || n == 'T') && FEnd - FPos >= 1 + kCodeBytes) {
            FPos += 1 + kCodeBytes;
            FContext = TContext::Other;
            if (n == 'W')
                SkipMemoryData();
            return;
        }
        break;
    case 'T':
        if (n == '(' && FEnd - FPos >= 3 && IsDigit(FPos[1]) && FPos[2] == ')') {
            FPos += 3;
            return;
        }
        break;
    case 'S':
        if (n == '(') {
            SkipLabel();
            return;
        }
        break;
    case 'Z':
    case 'Q':
        FContext = TContext::Other;
        return;
    case 'K':
    case 'O':
    case 'W':
    case 'F':
    case 'V':
        FContext = TContext::Other;
        return;
    default:
        break;
    }
    FOut.Known(-1);
    FOut.Unknown();
}

void TDmplReader::Number(double v)
{
    switch (FContext) {
    case TContext::Move:
        // A pair completes a point: with FUnit 0.1, absolute mode and pen down, "100,200" draws to
        // (10, 20). Token() steps over the comma.
        FArgs[FArgCount++] = v * FUnit;
        if (FArgCount < 2)
            return;
        FArgCount = 0;
        if (FAbsolute)
            FOut.LineTo(FArgs[0], FArgs[1], FDown);
        else
            FOut.LineTo(FOut.X() + FArgs[0], FOut.Y() + FArgs[1], FDown);
        return;
    case TContext::Ellipse: {
        FArgs[FArgCount++] = v * FUnit;
        if (FArgCount < 6)
            return;
        FArgCount = 0;
        FContext = TContext::Move;
        const double cx = FAbsolute ? FArgs[0] : FOut.X() + FArgs[0];
        const double cy = FAbsolute ? FArgs[1] : FOut.Y() + FArgs[1];
        FOut.Ellipse(cx, cy, FArgs[2], FArgs[3], FArgs[4], FArgs[5]);
        return;
    }
    case TContext::Arc: {
        // Centre (relative in relative mode), then the sweep in degrees.
        FArgs[FArgCount] = FArgCount < 2 ? v * FUnit : v;
        if (++FArgCount < 3)
            return;
        FArgCount = 0;
        FContext = TContext::Move;
        const double cx = FAbsolute ? FArgs[0] : FOut.X() + FArgs[0];
        const double cy = FAbsolute ? FArgs[1] : FOut.Y() + FArgs[1];
        // The radius is the distance from the current position to the centre: from (0,0) in
        // relative mode, "CA100,0,90" at FUnit 0.1 gives centre (10,0), radius 10 and a 90-degree
        // sweep.
        FOut.Arc(cx, cy, FArgs[2], TPlotBuilder::StepFor(std::hypot(FOut.X() - cx, FOut.Y() - cy)), true);
        return;
    }
    case TContext::Pen:
        // Either way the context goes back to Move, so in "P3 100,100" the pair after the tool
        // number is a point.
        if (v >= 1 && v <= 255)
            FOut.SelectTool(int(v));
        FContext = TContext::Move;
        FArgCount = 0;
        return;
    case TContext::Other:
        return;
    }
}

void TDmplReader::SkipLabel()
{
    FOut.Label();
    ++FPos; // "("
    // The label text runs from after ')' up to FLabelEnd, which is consumed too; if either is
    // missing, the scan stops at the end of the input.
    while (FPos < FEnd && *FPos != ')')
        ++FPos;
    while (FPos < FEnd && *FPos != FLabelEnd)
        ++FPos;
    if (FPos < FEnd)
        ++FPos;
}

void TDmplReader::SkipMemoryData()
{
    while (FPos < FEnd && HexValue(*FPos) >= 0)
        ++FPos;
}
