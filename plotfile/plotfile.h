#pragma once

#include <QByteArrayView>
#include <QRectF>
#include <QString>

#include <vector>

// A point of a drawing, in millimetres from the cutter's origin: X along the media (the feed),
// Y across it.
struct TPlotPoint {
    float X = 0;
    float Y = 0;
};

// What one tool (pen) cuts: runs of points, each run one stroke with the tool lowered.
struct TToolPaths {
    int Tool = 1;
    std::vector<TPlotPoint> Points;
    std::vector<qint32> Starts; // index in Points of each run's first point
    double CutLength = 0; // mm
    qsizetype PathCount() const { return qsizetype(Starts.size()); }
    // Number of points of run i.
    qsizetype PathSize(qsizetype i) const
    {
        const qsizetype end = i + 1 < PathCount() ? Starts[size_t(i + 1)] : qsizetype(Points.size());
        return end - Starts[size_t(i)];
    }
};

// A cut file read as a drawing (HPGL or the cutter's DMPL). Reading never fails on a command
// it does not know: such commands are skipped and counted. A file that is no plot file at all
// (binary data, text without plot commands) is refused with the reason.
class TPlotFile {
public:
    enum TLanguage { plNone, plHpgl, plDmpl };

    // Reads a file (mapped, not copied); refused with the reason when it cannot be read.
    static TPlotFile Read(const QString& path);
    static TPlotFile Parse(QByteArrayView bytes);

    // Files larger than this are refused before reading.
    static constexpr qint64 MaxFileSize = qint64(1) << 30;
    // Points kept for drawing; beyond them the lengths and the size are still counted.
    static constexpr qsizetype MaxPoints = qsizetype(8) << 20;

    bool Valid() const { return FError.isEmpty(); }
    QString Error() const { return FError; }
    TLanguage Language() const { return FLanguage; }
    QString LanguageName() const;

    const std::vector<TToolPaths>& Tools() const { return FTools; }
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
    static TPlotFile Refused(const QString& reason);

    QString FError;
    TLanguage FLanguage = plNone;
    std::vector<TToolPaths> FTools;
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
