#pragma once

#include <QByteArrayView>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// A point of a drawing, in millimetres from the cutter's origin: X along the media (the feed),
// Y across it.
struct TPlotPoint {
    float X = 0;
    float Y = 0;
};

// One stroke: a run of points cut with the tool lowered.
struct TPlotPath {
    int Tool = 1;
    qint32 Start = 0; // index of its first point
    qint32 Count = 0;
};

// What one tool (pen) cuts, in total.
struct TToolSummary {
    int Tool = 1;
    double CutLength = 0; // mm
    qint64 PathCount = 0;
};

// A cut file read as a drawing (HPGL or the cutter's DMPL). Reading never fails on a command
// it does not know: such commands are skipped and counted. A file that is no plot file at all
// (binary data, text without plot commands) is refused with the reason.
class TPlotFile {
public:
    enum TLanguage { plNone, plHpgl, plDmpl };
    // Why a file was refused. The reason is kept as a code and its details so that a caller
    // can word it in its own language.
    enum TRefusal { rfNone, rfEmpty, rfBinary, rfCannotOpen, rfTooLarge, rfNoCommands, rfMostlyUnknown };
    static constexpr int RefusalCount = rfMostlyUnknown + 1;
    // One text per refusal; the details stand in for %1 and %2.
    using TRefusalTexts = std::array<QString, RefusalCount>;

    // Reads a file (mapped, not copied); refused with the reason when it cannot be read.
    static TPlotFile Read(const QString& path);
    static TPlotFile Parse(QByteArrayView bytes);

    // Files larger than this are refused before reading.
    static constexpr qint64 MaxFileSize = qint64(1) << 30;
    // Points kept for drawing; beyond them the lengths and the size are still counted.
    static constexpr qsizetype MaxPoints = qsizetype(8) << 20;

    bool Valid() const { return FRefusal == rfNone; }
    TRefusal Refusal() const { return FRefusal; }
    // The figures of the reason: the control bytes and the bytes looked at (rfBinary), the
    // system's error (rfCannotOpen), the limit in MB (rfTooLarge), the unknown and all
    // commands (rfMostlyUnknown).
    const QStringList& RefusalDetails() const { return FDetails; }
    // The reason in English, as orvanta-cli prints it; empty when the file was read.
    QString Error() const { return Error(EnglishRefusals()); }
    QString Error(const TRefusalTexts& texts) const;
    static const TRefusalTexts& EnglishRefusals();
    TLanguage Language() const { return FLanguage; }
    QString LanguageName() const;

    // The tools in the order they first cut.
    const std::vector<TToolSummary>& Tools() const { return FTools; }
    // The strokes in the order they are cut, and their points.
    const std::vector<TPlotPath>& Paths() const { return FPaths; }
    const std::vector<TPlotPoint>& Points() const { return FPoints; }
    // The box around everything cut (mm); empty when nothing is cut.
    QRectF Bounds() const { return FBounds; }
    bool HasCut() const { return FHasCut; }
    double CutLength() const { return FCutLength; }
    double MoveLength() const { return FMoveLength; } // with the tool raised
    qint64 PathCount() const { return FPathCount; }
    qint64 KnownCommands() const { return FKnown; }
    qint64 UnknownCommands() const { return FUnknown; }
    qint64 Labels() const { return FLabels; } // texts in the cutter's own font, not drawn
    // The speed the file itself asks for (mm/s); 0 when it asks none.
    double FileVelocity() const { return FFileVelocity; }
    // More points than MaxPoints: the drawing holds only the first ones.
    bool Truncated() const { return FTruncated; }

private:
    friend class TPlotBuilder;
    static TPlotFile Refused(TRefusal reason, const QStringList& details = {});

    TRefusal FRefusal = rfNone;
    QStringList FDetails;
    TLanguage FLanguage = plNone;
    std::vector<TToolSummary> FTools;
    std::vector<TPlotPath> FPaths;
    std::vector<TPlotPoint> FPoints;
    QRectF FBounds;
    bool FHasCut = false;
    double FCutLength = 0;
    double FMoveLength = 0;
    qint64 FPathCount = 0;
    qint64 FKnown = 0;
    qint64 FUnknown = 0;
    qint64 FLabels = 0;
    double FFileVelocity = 0;
    bool FTruncated = false;
};
