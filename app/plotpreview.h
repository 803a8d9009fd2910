#pragma once

#include "plotestimate.h"

#include <QDateTime>
#include <QWidget>

#include <memory>

class QLabel;
class QTimer;
class TPlotCanvas;
class TPlotFile;
class TViewHost;

// A cut file drawn to scale: its strokes coloured by tool on the outline of the loaded media
// (or of the job when the media is not known), its box, and below it the size, lengths and
// time estimate. Files are read after the event that named them, so a selection that moves
// quickly reads only where it stops. The wheel zooms, a double click fits the job again.
// Inside the main window (its dock, or a dialog it opened) the text is in the window's
// language and units; elsewhere in English and millimetres.
class TPlotPreview : public QWidget {
    Q_OBJECT
public:
    explicit TPlotPreview(QWidget* parent = nullptr);
    ~TPlotPreview() override;

    // Reads and shows the file soon; an empty path (or a folder) clears the preview.
    void ShowFile(const QString& path);
    void SetCutter(const TCutterContext& cutter);
    TCutterContext Cutter() const { return FCutter; }

    // The file shown (once read) and what was read from it; null while nothing is shown.
    QString FileName() const { return FShownPath; }
    const TPlotFile* Plot() const { return FPlot.get(); }
    QString InfoText() const;
    bool Pending() const;
    // The text worded again, after the window's language or units changed.
    void Retranslate();

    // 1: the whole job fits the view.
    double Zoom() const;
    void SetZoom(double zoom);
    // Elements of the drawing as cached for the present scale (fewer than the file's points
    // when zoomed out).
    qsizetype CachedElements() const;

signals:
    // A file was read (or the preview cleared).
    void Shown(const QString& path);

private:
    void ReadPending();
    void UpdateInfo();
    const TViewHost* Host() const;

    TPlotCanvas* FCanvas = nullptr;
    QLabel* lblPlotInfo = nullptr;
    QTimer* FReadTimer = nullptr;
    QString FPendingPath;
    QString FShownPath;
    QDateTime FShownModified;
    qint64 FShownSize = -1;
    std::shared_ptr<const TPlotFile> FPlot;
    TCutterContext FCutter;
};
