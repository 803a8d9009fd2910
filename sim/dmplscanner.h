#pragma once

#include <QByteArray>
#include <QVector>

// What the cutter does with the DMPL words it recognises; the scanner only tokenises.
class TDmplEvents {
public:
    virtual ~TDmplEvents() = default;
    virtual void DmplReport() = 0;                                  // "ER"
    virtual void DmplModelQuery() = 0;                              // "Q"
    // "NR", "NW" or "NT" with the four code bytes; true when the code is accepted (for NW the
    // memory words follow).
    virtual bool DmplService(char kind, const QByteArray& code) = 0;
    virtual void DmplMemoryWrite(const QVector<quint16>& words) = 0; // the words after an accepted NW
    virtual void DmplTestCut(int n) = 0;                            // "T(n)"
    virtual void DmplJobEnd() = 0;                                  // "Z"
    // A stroke was drawn with the pen down: the input is a job, even when a later ";:" starts
    // the next input before anyone looks at Drawn().
    virtual void DmplStroke() {}
};

// Reads plot data as DMPL, incrementally: a token split between two transmissions is taken
// once it is complete. Tracks the tool position and what was drawn since the input started
// (";:"), which the position report carries. Unknown bytes are skipped, so HPGL files and
// binary firmware pass through harmlessly.
//
// Every byte is looked at once: a number is accumulated as its digits arrive, so a run of
// digits of any length costs linear time and holds no bytes. Numbers and positions saturate
// at the 32-bit range, as the cutter's own counters do.
class TDmplScanner {
public:
    explicit TDmplScanner(TDmplEvents* events) : FEvents(events) {}

    void Feed(const QByteArray& bytes);
    void Reset();

    int X() const { return FX; }
    int Y() const { return FY; }
    int MaxX() const { return FMaxX; }
    int MaxY() const { return FMaxY; }
    bool PenDown() const { return FPenDown; }
    bool Drawn() const { return FDrawn; }
    int Strokes() const { return FStrokes; }
    // Bytes held back until the token they begin is complete (a few at most).
    qsizetype Held() const { return FPending.size(); }

    // Memory words taken from one NW; the rest of a longer run is read and ignored.
    static constexpr int kMaxMemoryWords = 65536;

private:
    enum class TState { Normal, Number, LabelOptions, LabelText, MemoryData };
    enum class TContext { None, Move, Other };

    void StartInput();
    void Number(int v);
    void EndNumber();
    void MemoryDigit(char c);
    void EndMemoryData();
    // Returns the bytes used at the buffer's head, 0 when more bytes are needed.
    int Token(const QByteArray& b, int pos);

    TDmplEvents* FEvents;
    QByteArray FPending;
    TState FState = TState::Normal;
    TContext FContext = TContext::None;
    char FLabelEnd = '_';
    bool FAbsolute = true;
    bool FPenDown = false;
    bool FHaveX = false;
    int FPendingX = 0;
    int FX = 0, FY = 0, FMaxX = 0, FMaxY = 0;
    bool FDrawn = false;
    int FStrokes = 0;
    // The number being read: its sign, magnitude so far (saturated) and whether a digit came.
    bool FNegative = false;
    qint64 FMagnitude = 0;
    bool FHaveDigits = false;
    // The memory word being read and how many of its hexadecimal digits have arrived.
    quint16 FWord = 0;
    int FHexDigits = 0;
    QVector<quint16> FWords;
};
