/*
 * Implements the preview as a canvas that draws the strokes and a label below it that carries the
 * summary. ShowFile only records a path and restarts a single-shot timer. ReadPending then reads
 * the file when its path, time or size changed, hands the plot to the canvas, rewords the label
 * and emits Shown. The wording comes from the nearest TViewHost among the parents, with English
 * defaults. The canvas maps millimetres to pixels with y pointing up, and it keeps per-tool paths
 * thinned to the present scale.
 */
#include "plotpreview.h"

#include "plotfile.h"
#include "plotsvg.h"
#include "viewhost.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// ShowFile restarts the single-shot timer on every call, so a path replaced within this time is
// never read.
constexpr int kReadDelayMs = 40; // a selection still moving is not read
// The margin added on each side is a share of the world box's larger side: a 200 by 100 mm job
// gets 8 mm all round, giving 216 by 116.
constexpr double kMarginShare = 0.04;
// SetZoom clamps to 1 to this value, so zooming out never goes past the fitted job.
constexpr double kMaxZoom = 1000;
// Points nearer than this many pixels to the last one drawn add nothing visible.
constexpr double kDetailPixels = 0.5;

// The preview's texts in the language library.
constexpr int stLengths = 4190;
constexpr int stTime = 4191;
constexpr int stSpeedSources = 4192; // one per speed source, in their order
constexpr int stUnknownCommands = 4195;
constexpr int stTruncated = 4196;
constexpr int stWider = 4197;
constexpr int stRefusals = 4198; // one per refusal, from the empty file on

// Everything the preview writes, English in millimetres unless a host words it.
struct TPreviewWords {
    PlotEstimate::TWords Summary;
    QString UnknownCommands = QStringLiteral("%1 unknown commands skipped");
    QString Truncated = QStringLiteral("only the first part is drawn");
    QString Wider = QStringLiteral("Wider than the loaded media (%1 across, the media %2)");
};

// A null host returns the defaults unchanged, and each text number maps to one field of the
// result.
TPreviewWords WordsOf(const TViewHost* host)
{
    TPreviewWords w;
    if (!host)
        return w;
    // A text the library lacks stays English rather than blank.
    const auto take = [host](int number, QString& text) {
        const QString t = host->Text(number);
        if (!t.isEmpty())
            text = t;
    };
    // Both the summary and the Wider line later read this flag to choose their length units.
    w.Summary.Inches = !host->MetricUnits();
    take(stLengths, w.Summary.Lengths);
    take(stTime, w.Summary.Time);
    // Speed source i takes text stSpeedSources + i, in the order of the array.
    for (size_t i = 0; i < w.Summary.SpeedSources.size(); ++i)
        take(stSpeedSources + int(i), w.Summary.SpeedSources[i]);
    // Refusal r takes text stRefusals + (r - rfEmpty), so rfEmpty maps to stRefusals itself, while
    // the array is indexed by r directly.
    for (int r = TPlotFile::rfEmpty; r < TPlotFile::RefusalCount; ++r)
        take(stRefusals + r - TPlotFile::rfEmpty, w.Summary.Refusals[size_t(r)]);
    take(stUnknownCommands, w.UnknownCommands);
    take(stTruncated, w.Truncated);
    take(stWider, w.Wider);
    return w;
}

} // namespace

// The drawing itself. Strokes are cached per tool as painter paths in millimetres, thinned
// to the present scale: rebuilt only when the scale has changed by more than half.
class TPlotCanvas : public QWidget {
public:
    explicit TPlotCanvas(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pnlPlotCanvas"));
        setMinimumSize(160, 120);
        // paintEvent fills the whole rectangle before drawing anything, so Qt need not clear the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Refits the view to the new job. A zero FCacheDetail makes the next Cache call rebuild,
    // because the cached paths belong to the old plot.
    void SetPlot(std::shared_ptr<const TPlotFile> plot, const TCutterContext& cutter)
    {
        FPlot = std::move(plot);
        FCutter = cutter;
        FZoom = 1;
        FCenter = FPlot ? World().center() : QPointF();
        FCacheDetail = 0;
        FCache.clear();
        update();
    }
    void SetCutter(const TCutterContext& cutter)
    {
        FCutter = cutter;
        // A new media width changes World, so an unzoomed view is re-centred on it; a zoomed view
        // keeps its place.
        if (FPlot && FZoom == 1)
            FCenter = World().center();
        update();
    }
    double Zoom() const { return FZoom; }
    // Zooms about a point of the view, which stays where it is.
    void SetZoom(double zoom, QPointF at = QPointF(-1, -1))
    {
        if (!FPlot)
            return;
        if (at.x() < 0)
            at = QPointF(width() / 2.0, height() / 2.0);
        // The world point under the cursor is taken at the old scale, so that the new centre can
        // put it back under the same pixel.
        const QPointF fixed = ToWorld(at);
        FZoom = std::clamp(zoom, 1.0, kMaxZoom);
        if (FZoom == 1) {
            FCenter = World().center();
        } else {
            const double s = Scale();
            // Solves ToWorld(at) == fixed for the centre at the new scale; y has the opposite sign
            // because pixels run down and world y runs up. Example: at 100 px right of the middle
            // and 2 px/mm, with fixed.x 50, the centre x becomes 50 - 100/2 = 0.
            FCenter = QPointF(fixed.x() - (at.x() - width() / 2.0) / s, fixed.y() + (at.y() - height() / 2.0) / s);
        }
        update();
    }
    qsizetype CachedElements()
    {
        // Brings the cache up to date first, so the count matches what the present scale would
        // draw.
        Cache(Scale());
        qsizetype n = 0;
        for (const TToolCache& c : FCache)
            n += c.Path.elementCount();
        return n;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Mid));
        if (!FPlot || !FPlot->Valid())
            return;
        const double scale = Scale();
        // Cache must run before the paths are drawn, so they match the thinning this scale needs.
        Cache(scale);
        const QRectF world = World();
        // Applied to a point in reverse order: the centre moves to the origin, is scaled with y
        // flipped, then shifted to the widget's middle.
        QTransform t;
        t.translate(width() / 2.0, height() / 2.0);
        t.scale(scale, -scale);
        t.translate(-FCenter.x(), -FCenter.y());
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setTransform(t);
        // The media: a band of its width along the feed; else the job's own box.
        const QRectF media = Media(world);
        p.fillRect(media, Qt::white);
        QPen edge(Qt::darkGray, 0, Qt::SolidLine);
        // A cosmetic pen of width 0 stays one pixel wide at any zoom; otherwise the transform
        // would scale its width.
        edge.setCosmetic(true);
        p.setPen(edge);
        p.drawRect(media);
        if (FPlot->HasCut()) {
            QPen box(QColor(120, 120, 200), 0, Qt::DashLine);
            box.setCosmetic(true);
            p.setPen(box);
            p.drawRect(FPlot->Bounds());
        }
        for (const TToolCache& c : FCache) {
            QPen pen(QColor(PlotSvg::ToolColor(c.Tool)), 0);
            pen.setCosmetic(true);
            p.setPen(pen);
            p.drawPath(c.Path);
        }
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // One wheel notch of 120 multiplies the zoom by 1.0015^120, about 1.2; scrolling the other
        // way divides by the same factor.
        SetZoom(FZoom * std::pow(1.0015, e->angleDelta().y()), e->position());
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { SetZoom(1); }
    // Dragging moves the drawing.
    void mousePressEvent(QMouseEvent* e) override { FDragFrom = e->position(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!(e->buttons() & Qt::LeftButton) || !FPlot)
            return;
        const QPointF d = e->position() - FDragFrom;
        FDragFrom = e->position();
        // The pixel movement becomes millimetres, with y negated, and the centre moves against the
        // drag so the drawing follows the mouse. Example: dragging 20 px right at 4 px/mm moves
        // the centre 5 mm left.
        FCenter -= QPointF(d.x(), -d.y()) / Scale();
        update();
    }

private:
    struct TToolCache {
        int Tool = 1;
        QPainterPath Path;
    };

    QRectF Media(const QRectF& world) const
    {
        // The band runs along the whole world box from y 0 to the media width. Without a width the
        // job's own box is used, or an empty rectangle when nothing is cut.
        if (FCutter.MediaWidth > 0)
            return QRectF(QPointF(world.left(), 0), QPointF(world.right(), FCutter.MediaWidth));
        return FPlot->HasCut() ? FPlot->Bounds() : QRectF();
    }
    // What the view shows at zoom 1: the job and the media across, with a margin.
    QRectF World() const
    {
        // A file with no cut gets a 10 mm square at the origin, so the world box and the scale
        // stay finite.
        QRectF r = FPlot->HasCut() ? FPlot->Bounds() : QRectF(0, 0, 10, 10);
        if (FCutter.MediaWidth > 0)
            r = r.united(QRectF(r.left(), 0, std::max(r.width(), 1.0), FCutter.MediaWidth));
        const double m = std::max({r.width(), r.height(), 1.0}) * kMarginShare;
        return r.adjusted(-m, -m, m, m);
    }
    // Pixels per millimetre.
    double Scale() const
    {
        if (!FPlot)
            return 1;
        const QRectF w = World();
        // The smaller of the two fits shows the whole world box. A widget of zero size gives 0,
        // which becomes 1.
        const double s = std::min(width() / w.width(), height() / w.height()) * FZoom;
        return s > 0 ? s : 1;
    }
    QPointF ToWorld(QPointF at) const
    {
        const double s = Scale();
        return QPointF(FCenter.x() + (at.x() - width() / 2.0) / s, FCenter.y() - (at.y() - height() / 2.0) / s);
    }

    void Cache(double scale)
    {
        const double detail = kDetailPixels / scale; // mm
        // Rebuilds only when the detail leaves the range from half to double the cached value.
        // Example: cached at 4 px/mm the detail is 0.125 mm; at 7 px/mm it is 0.071 and the cache
        // is kept; at 9 px/mm it is 0.056, below 0.0625, and the cache is rebuilt. Zero means
        // nothing is cached.
        if (FCacheDetail > 0 && detail > FCacheDetail / 2 && detail < FCacheDetail * 2)
            return;
        FCacheDetail = detail;
        FCache.clear();
        if (!FPlot)
            return;
        // Only the tools that Tools() lists get a path, in that list's order, which is also the
        // drawing order.
        for (const TToolSummary& tool : FPlot->Tools())
            FCache.push_back({tool.Tool, Thinned(tool.Tool, float(detail))});
    }

    // Skips points closer than the detail to the last point kept, comparing squared distances. A
    // run of tiny steps therefore still gains a point each time it has moved a full detail from
    // that point.
    QPainterPath Thinned(int tool, float detail) const
    {
        QPainterPath path;
        const auto& points = FPlot->Points();
        const float d2 = detail * detail;
        for (const TPlotPath& stroke : FPlot->Paths()) {
            if (stroke.Tool != tool)
                continue;
            TPlotPoint last = points[size_t(stroke.Start)];
            path.moveTo(last.X, last.Y);
            const qint32 end = stroke.Start + stroke.Count;
            for (qint32 k = stroke.Start + 1; k < end; ++k) {
                const TPlotPoint& q = points[size_t(k)];
                const float dx = q.X - last.X, dy = q.Y - last.Y;
                // The last point of a stroke always counts: its end shows.
                if (dx * dx + dy * dy < d2 && k + 1 < end)
                    continue;
                path.lineTo(q.X, q.Y);
                last = q;
            }
        }
        return path;
    }

    std::shared_ptr<const TPlotFile> FPlot;
    TCutterContext FCutter;
    double FZoom = 1;
    QPointF FCenter; // the world point (mm) in the middle of the view
    QPointF FDragFrom;
    double FCacheDetail = 0;
    std::vector<TToolCache> FCache;
};

TPlotPreview::TPlotPreview(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlPlotPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The canvas gets all spare height; the label takes its natural height below it.
    FCanvas = new TPlotCanvas(this);
    layout->addWidget(FCanvas, 1);
    lblPlotInfo = new QLabel(this);
    lblPlotInfo->setObjectName(QStringLiteral("lblPlotInfo"));
    lblPlotInfo->setWordWrap(true);
    lblPlotInfo->setContentsMargins(4, 2, 4, 2);
    lblPlotInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblPlotInfo);
    FReadTimer = new QTimer(this);
    FReadTimer->setSingleShot(true);
    FReadTimer->setInterval(kReadDelayMs);
    connect(FReadTimer, &QTimer::timeout, this, &TPlotPreview::ReadPending);
}

TPlotPreview::~TPlotPreview() = default;

void TPlotPreview::ShowFile(const QString& path)
{
    FPendingPath = path;
    FReadTimer->start();
}

bool TPlotPreview::Pending() const
{
    return FReadTimer->isActive();
}

void TPlotPreview::ReadPending()
{
    // An empty path, a folder or a missing file clears the plot. A shown size of -1 then makes any
    // later file count as changed.
    const QFileInfo info(FPendingPath);
    if (FPendingPath.isEmpty() || !info.isFile()) {
        FPlot.reset();
        FShownPath.clear();
        FShownSize = -1;
    } else if (info.absoluteFilePath() != FShownPath || info.lastModified() != FShownModified
        || info.size() != FShownSize) {
        FPlot = std::make_shared<const TPlotFile>(TPlotFile::Read(info.absoluteFilePath()));
        FShownPath = info.absoluteFilePath();
        FShownModified = info.lastModified();
        FShownSize = info.size();
    } else {
        // Listeners still learn that the selection settled, without the file being read again.
        emit Shown(FShownPath);
        return; // the same file, unchanged: what is drawn stays
    }
    FCanvas->SetPlot(FPlot, FCutter);
    UpdateInfo();
    emit Shown(FShownPath);
}

void TPlotPreview::SetCutter(const TCutterContext& cutter)
{
    FCutter = cutter;
    FCanvas->SetCutter(cutter);
    UpdateInfo();
}

const TViewHost* TPlotPreview::Host() const
{
    // Walks up the parent chain to the nearest TViewHost. Without one, the result is null and
    // WordsOf keeps English and millimetres.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (const auto* host = dynamic_cast<const TViewHost*>(w))
            return host;
    return nullptr;
}

void TPlotPreview::Retranslate()
{
    UpdateInfo();
}

void TPlotPreview::UpdateInfo()
{
    if (!FPlot) {
        lblPlotInfo->clear();
        return;
    }
    const TPreviewWords words = WordsOf(Host());
    // A valid plot starts the summary on a new line. An invalid one puts it after a colon, so its
    // refusal reads on the name's line.
    QString text = QFileInfo(FShownPath).fileName() + (FPlot->Valid() ? QStringLiteral("\n") : QStringLiteral(": "))
        + PlotEstimate::Summary(*FPlot, FCutter, words.Summary);
    // The extra lines about skipped commands, truncation and width are added only for a valid
    // plot.
    if (FPlot->Valid()) {
        if (FPlot->UnknownCommands() > 0)
            text += QLatin1Char('\n') + words.UnknownCommands.arg(FPlot->UnknownCommands());
        if (FPlot->Truncated())
            text += QLatin1Char('\n') + words.Truncated;
        if (PlotEstimate::WiderThanMedia(*FPlot, FCutter)) {
            const bool inches = words.Summary.Inches;
            text += QLatin1Char('\n')
                + words.Wider.arg(PlotEstimate::LengthText(PlotEstimate::JobWidth(*FPlot), inches),
                    PlotEstimate::LengthText(FCutter.MediaWidth, inches));
        }
    }
    lblPlotInfo->setText(text);
}

QString TPlotPreview::InfoText() const
{
    return lblPlotInfo->text();
}

double TPlotPreview::Zoom() const
{
    return FCanvas->Zoom();
}

void TPlotPreview::SetZoom(double zoom)
{
    FCanvas->SetZoom(zoom);
}

qsizetype TPlotPreview::CachedElements() const
{
    return FCanvas->CachedElements();
}
