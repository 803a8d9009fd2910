/*
 * Tokenises DMPL incrementally: Feed appends each transmission to FPending and walks it byte by
 * byte, and FState decides whether a byte belongs to a number, a label, memory data or a new
 * token. Token recognises one command at the buffer's head and returns the bytes it used, or 0
 * when its lookahead has not all arrived; that stops the walk and keeps the rest for the next
 * Feed. Numbers reach Number, which pairs them into moves while a U, D, A or R command holds the
 * move context. Recognised words go out through FEvents.
 */
#include "dmplscanner.h"

#include <algorithm>
#include <climits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

// Clamps a 64-bit sum to int; for example, FX at INT_MAX minus 5 plus a relative 10 stays at
// INT_MAX.
int Saturated(qint64 v) { return int(std::clamp<qint64>(v, INT_MIN, INT_MAX)); }

} // namespace

void TDmplScanner::Reset()
{
    FPending.clear();
    FState = TState::Normal;
    FNegative = false;
    FMagnitude = 0;
    FHaveDigits = false;
    FWord = 0;
    FHexDigits = 0;
    FWords.clear();
    // Reset also drops held bytes and any half-read number or memory word; StartInput, which ';:'
    // calls on its own, clears only the position and context.
    StartInput();
}

void TDmplScanner::StartInput()
{
    FContext = TContext::None;
    FLabelEnd = '_';
    FAbsolute = true;
    FPenDown = false;
    FHaveX = false;
    FX = FY = FMaxX = FMaxY = 0;
    FDrawn = false;
    FStrokes = 0;
}

void TDmplScanner::Number(int v)
{
    // Numbers outside a U, D, A or R context, such as the parameters of other commands, never move
    // the tool.
    if (FContext != TContext::Move)
        return;
    if (!FHaveX) {
        FPendingX = v;
        FHaveX = true;
        return;
    }
    FHaveX = false;
    // For example, at (100,50) in relative mode the pair 10,-20 moves to (110,30); in absolute
    // mode it goes to (10,-20).
    const int nx = FAbsolute ? FPendingX : Saturated(qint64(FX) + FPendingX);
    const int ny = FAbsolute ? v : Saturated(qint64(FY) + v);
    if (FPenDown) {
        FDrawn = true;
        if (FStrokes < INT_MAX)
            ++FStrokes;
        FMaxX = qMax(FMaxX, qMax(FX, nx));
        FMaxY = qMax(FMaxY, qMax(FY, ny));
        FEvents->DmplStroke();
    }
    FX = nx;
    FY = ny;
}

void TDmplScanner::EndNumber()
{
    FState = TState::Normal;
    // A sign without digits, as in '-,', yields no number; the magnitude is capped at INT_MAX, so
    // its negation always fits in int.
    if (FHaveDigits)
        Number(int(FNegative ? -FMagnitude : FMagnitude));
}

void TDmplScanner::MemoryDigit(char c)
{
    // Four hex digits make one word, most significant first: '1A2B' gives 0x1A2B.
    FWord = quint16((FWord << 4) | HexValue(c));
    if (++FHexDigits < 4)
        return;
    if (FWords.size() < kMaxMemoryWords)
        FWords.append(FWord);
    FWord = 0;
    FHexDigits = 0;
}

void TDmplScanner::EndMemoryData()
{
    FState = TState::Normal;
    // The state is cleared before the handler runs, and a trailing partial word of fewer than four
    // digits is discarded.
    const QVector<quint16> words = FWords;
    FWords.clear();
    FWord = 0;
    FHexDigits = 0;
    FEvents->DmplMemoryWrite(words);
}

int TDmplScanner::Token(const QByteArray& b, int pos)
{
    const int left = int(b.size()) - pos;
    const char c = b[pos];
    const char n = left > 1 ? b[pos + 1] : '\0';
    switch (c) {
    case ';':
        // A lone ';' at the end of the buffer is held until the next byte shows whether it begins
        // ';:'.
        if (left < 2)
            return 0;
        if (n == ':') {
            StartInput();
            return 2;
        }
        return 1;
    case 'E':
        if (left < 2)
            return 0;
        if (n == 'R') {
            FContext = TContext::Other;
            FEvents->DmplReport();
            return 2;
        }
        if (n == 'C')
            return left < 3 ? 0 : 3; // unit mode word: ECM, ECN, ...
        if (n == 'T') {
            if (left < 4)
                return 0;
            // The two hex digits give the byte that ends label text; 'ET03' makes byte 3 the
            // terminator, and digits that are not hex give 0.
            FLabelEnd = char(b.mid(pos + 2, 2).toInt(nullptr, 16));
            return 4;
        }
        return 2; // EF, EH and the other mode words
    case 'N':
        if (left < 2)
            return 0;
        if (n == 'R' || n == 'W' || n == 'T') {
            if (left < 6)
                return 0;
            FContext = TContext::Other;
            // Two letters plus four code bytes; only an accepted NW switches to reading memory
            // words.
            if (FEvents->DmplService(n, b.mid(pos + 2, 4)) && n == 'W')
                FState = TState::MemoryData;
            return 6;
        }
        return 1;
    case 'T':
        if (left < 2)
            return 0;
        if (n == '(') {
            if (left < 4)
                return 0;
            if (IsDigit(b[pos + 2]) && b[pos + 3] == ')') {
                FEvents->DmplTestCut(b[pos + 2] - '0');
                return 4;
            }
        }
        return 1;
    case 'Q':
        FEvents->DmplModelQuery();
        return 1;
    case 'Z':
        FContext = TContext::None;
        FEvents->DmplJobEnd();
        return 1;
    case 'U':
    case 'D':
        FPenDown = c == 'D';
        FContext = TContext::Move;
        // A half-read X is forgotten, so a new command never pairs it with a later number.
        FHaveX = false;
        return 1;
    case 'A':
    case 'R':
        FAbsolute = c == 'A';
        FContext = TContext::Move;
        FHaveX = false;
        return 1;
    case 'C':
        if (left < 2)
            return 0;
        FContext = TContext::Other;
        return (n == 'E' || n == 'A') ? 2 : 1;
    case 'S':
        if (left < 2)
            return 0;
        if (n == '(') {
            FState = TState::LabelOptions;
            return 2;
        }
        return 1;
    case 'K':
    case 'O':
    case 'W':
    case 'F':
        FContext = TContext::Other;
        FHaveX = false;
        return 1;
    default:
        break;
    }
    if (IsDigit(c) || c == '-' || c == '+') {
        // The digits are read in the Number state, however many transmissions they span.
        FState = TState::Number;
        FNegative = c == '-';
        FMagnitude = IsDigit(c) ? c - '0' : 0;
        FHaveDigits = IsDigit(c);
        return 1;
    }
    return 1; // blanks, commas and anything unknown
}

void TDmplScanner::Feed(const QByteArray& bytes)
{
    FPending.append(bytes);
    int pos = 0;
    while (pos < FPending.size()) {
        const char c = FPending[pos];
        if (FState == TState::LabelOptions) {
            // The label states persist between Feed calls, so a label split across transmissions
            // is still skipped as a whole: options up to ')', then text up to FLabelEnd.
            ++pos;
            if (c == ')')
                FState = TState::LabelText;
            continue;
        }
        if (FState == TState::LabelText) {
            ++pos;
            if (c == FLabelEnd)
                FState = TState::Normal;
            continue;
        }
        if (FState == TState::Number) {
            if (!IsDigit(c)) {
                EndNumber(); // the byte ending the number is read as DMPL again
                continue;
            }
            // The magnitude is at most INT_MAX before this step, so times ten plus a digit still
            // fits in qint64 before it is capped again.
            FMagnitude = qMin<qint64>(FMagnitude * 10 + (c - '0'), INT_MAX);
            FHaveDigits = true;
            ++pos;
            continue;
        }
        if (FState == TState::MemoryData) {
            if (HexValue(c) < 0) {
                EndMemoryData(); // the byte ending the data is read as DMPL again
                continue;
            }
            MemoryDigit(c);
            ++pos;
            continue;
        }
        const int used = Token(FPending, pos);
        if (used == 0)
            break;
        pos += used;
    }
    FPending.remove(0, pos);
}
