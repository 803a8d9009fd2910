/*
 * Drives the cutter's origin from four arrow buttons and the arrow keys. LoadOrigin opens the link
 * and runs Measure. Measure reads the origin, then finds the media's width by pushing the origin
 * across, reading it back and returning it. On success the arrows are enabled and the link stays
 * open under the host's idle timer. Each click or key only posts a move to the exchange queue.
 * RunMove later updates the stored position in 0.1 mm, relinks when needed, sends the step's
 * offset and refreshes the label.
 */
#include "originview.h"

#include "cuttercommands.h"
#include "exchangequeue.h"
#include "menutextformat.h"
#include "varnocutter.h"
#include "viewhost.h"
#include "viewlink.h"
#include "viewqueries.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace C = CutterCommands;

namespace {

// Text ids passed to host.Text for the status line while the origin is read and while the media is
// measured.
constexpr int stReadingOrigin = 3003;
constexpr int stMeasuring = 3004;

// One arrow button: its object name, arrow, cell in the pad's grid and command offset. kArrows is
// indexed by TDirection, so its order must stay Down, Up, Left, Right as in the enum.
struct TArrowSpec {
    const char* Name;
    Qt::ArrowType Arrow;
    int Row;
    int Column;
    // The command's move in cutter units for one step (10 mm; English units scale it).
    int Dx;
    // Dx moves along the media, Dy across it; each is 400, -400 or 0, so RunMove's Dx / 400 *
    // scale gives exactly plus or minus scale, or 0.
    int Dy;
};

// Up moves the origin along the media away from the cutter's front, Right across it.
const TArrowSpec kArrows[4] = {
    {"tbbOriginDown", Qt::DownArrow, 2, 1, 400, 0},
    {"tbbOriginUp", Qt::UpArrow, 0, 1, -400, 0},
    {"tbbOriginLeft", Qt::LeftArrow, 1, 0, 0, 400},
    {"tbbOriginRight", Qt::RightArrow, 1, 2, 0, -400},
};

} // namespace

TOriginView::TOriginView(QWidget* parent)
    : QWidget(parent)
    , FQueue(new TExchangeQueue(this))
{
    setObjectName(QStringLiteral("pnlOrigin"));
    setFocusPolicy(Qt::StrongFocus);
    lblOrigin = new QLabel(QStringLiteral("X : 0   Y : 0"), this);
    lblOrigin->setObjectName(QStringLiteral("lblOrigin"));
    QFont bold = lblOrigin->font();
    bold.setBold(true);
    lblOrigin->setFont(bold);
    auto* pad = new QGridLayout;
    for (int d = 0; d < 4; ++d) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(kArrows[d].Name));
        button->setArrowType(kArrows[d].Arrow);
        // A button held down keeps clicking, and each click posts one Move.
        button->setAutoRepeat(true);
        button->setFixedSize(40, 40);
        // Disabled until LoadOrigin has measured a position to move from.
        button->setEnabled(false);
        connect(button, &QToolButton::clicked, this, [this, d] { Move(TDirection(d)); });
        pad->addWidget(button, kArrows[d].Row, kArrows[d].Column);
        FArrows[d] = button;
    }
    auto* v = new QVBoxLayout(this);
    v->addWidget(lblOrigin);
    v->addLayout(pad);
    v->addStretch(1);
    // The empty fourth column takes the spare width, keeping the pad at the left.
    pad->setColumnStretch(3, 1);
}

void TOriginView::SetHost(TViewHost* host)
{
    FHost = host;
    FQueue->SetHost(host);
}

void TOriginView::EnableArrows(bool enabled)
{
    for (QToolButton* b : FArrows)
        b->setEnabled(enabled);
}

bool TOriginView::LoadOrigin(TViewHost& host)
{
    SetHost(&host);
    // Drops moves still waiting from an earlier session before anything is measured.
    FQueue->Clear();
    TVarnoCutter* cutter = host.Cutter();
    cutter->SetAutoDetectBaudrate(host.AutoDetectChoice());
    cutter->SetLanguage(lngEncapsulated);
    cutter->Open();
    if (!cutter->Connected())
        return false;
    // Baud rate detection is turned off once connected, before Measure reopens the link.
    cutter->SetAutoDetectBaudrate(false);
    // A failed measurement resets the progress bar and closes the link; Measure has already
    // disabled the arrows, so they stay off.
    if (!Measure(host)) {
        host.SetProgress(0);
        if (cutter->Connected())
            cutter->Close();
        return false;
    }
    ShowPosition();
    EnableArrows(true);
    host.SetProgress(0);
    host.StartIdleTimer();
    return true;
}

bool TOriginView::Reopen(TViewHost& host, bool encapsulated)
{
    TVarnoCutter* cutter = host.Cutter();
    cutter->SetLanguage(encapsulated ? lngEncapsulated : lngNormal);
    cutter->Open();
    return cutter->Connected();
}

// Asks for the report at the origin and takes its seventh and eighth numbers as the along and
// across positions; fewer than eight numbers records an unexpected reply and fails.
bool TOriginView::ReadPosition(TViewHost& host, int* along, int* across)
{
    TVarnoCutter* cutter = host.Cutter();
    if (!cutter->SendPromptedData(C::Dmpl::ReportRequestAtOrigin()))
        return false;
    QList<qint64> numbers;
    // A report that cannot be read measures nothing.
    if (C::ScanReport(cutter->Report(), 8, &numbers, C::TReportForm::WithParen) != 8)
        return cutter->Fail(fcUnexpectedReply, C::Dmpl::ReportRequestAtOrigin(), cutter->Report());
    *along = int(numbers.at(6));
    *across = int(numbers.at(7));
    return true;
}

// Each step either succeeds or returns false at once, and LoadOrigin then closes the link.
// Progress climbs from 10 to 100 as the steps pass.
bool TOriginView::Measure(TViewHost& host)
{
    TVarnoCutter* cutter = host.Cutter();
    EnableArrows(false);
    host.SetStatusText(host.Text(stReadingOrigin));
    host.SetProgress(10);
    if (!cutter->SendPromptedData(C::Opener()))
        return false;
    host.SetProgress(20);
    if (!ViewQueries::QueryModel(host, nullptr, nullptr))
        return false;
    // Media is tested first but acted on only after the next command is sent, so that command goes
    // out with or without media.
    const bool media = ViewQueries::IsMediaLoaded(host);
    if (!cutter->SendPromptedData("SET EMULATION = DMPL.END."))
        return false;
    if (!media) {
        if (OnNoMedia)
            OnNoMedia(QStringLiteral("Cannot change origin.\nNo media loaded.\nLoad media and try again."));
        return false;
    }
    host.SetProgress(30);
    // Positions are read in the normal language, so each reading follows a reopen without
    // encapsulation.
    if (!Reopen(host, false))
        return false;
    host.SetProgress(40);
    host.SetStatusText(host.Text(stMeasuring));
    if (!ReadPosition(host, &FOriginX, &FOriginY))
        return false;
    host.SetProgress(50);

    // Pushed as far across the media as it goes, the origin shows the media's width; then it
    // goes back where it was.
    if (!Reopen(host, true))
        return false;
    host.SetProgress(60);
    host.SetStatusText(host.Text(stMeasuring));
    if (!cutter->SendPromptedData(C::Opener(C::TOpener::Direct)))
        return false;
    host.SetProgress(70);
    // The reading that follows this push gives the media length along and the width across.
    if (!cutter->SendPromptedData("SET_ORIGIN = 0,-80000.END."))
        return false;
    host.SetProgress(75);
    if (!Reopen(host, false))
        return false;
    host.SetProgress(80);
    if (!ReadPosition(host, &FMediaLength, &FMediaWidth))
        return false;
    host.SetProgress(85);
    if (!Reopen(host, true))
        return false;
    host.SetProgress(90);
    host.SetStatusText(host.Text(stMeasuring));
    if (!cutter->SendPromptedData(C::Opener(C::TOpener::Direct)))
        return false;
    host.SetProgress(95);
    // Moves the origin back by the distance pushed, at 4 cutter units per 0.1 mm (400 for 10 mm):
    // width 12000 and origin 3000 give 36000.
    if (!cutter->SendPromptedData(C::SetOrigin(0, qint64(FMediaWidth - FOriginY) * 4)))
        return false;
    host.SetProgress(100);
    return cutter->SendPromptedData(C::RestoreNvram());
}

// Positions are in 0.1 mm. Metric shows whole millimetres, truncated, so 125 gives 12 mm.
// Otherwise 254 tenths make an inch, so 127 gives 0.50.
QString TOriginView::PositionText(int x, int y, bool metric, bool thousands)
{
    const TMenuTextFormat format(thousands);
    if (metric)
        return QStringLiteral("X : ") + format.Number(x / 10, 0) + QStringLiteral(" mm   Y : ")
            + format.Number(y / 10, 0) + QStringLiteral(" mm");
    return QStringLiteral("X : ") + format.Number(x / 254.0, 2) + QStringLiteral("\"   Y : ")
        + format.Number(y / 254.0, 2) + QLatin1Char('"');
}

void TOriginView::ShowPosition()
{
    if (FHost)
        lblOrigin->setText(PositionText(FOriginX, FOriginY, FHost->MetricUnits(), FHost->ShowThousands()));
}

void TOriginView::Move(TDirection direction)
{
    if (!FHost)
        return;
    // The direction's number is its queue key; without a host nothing is posted.
    FQueue->Post(QString::number(direction), [this, direction] { RunMove(direction); });
}

void TOriginView::RunMove(TDirection direction)
{
    // Steps are in 0.1 mm: 100 is 10 mm, 127 is half an inch.
    const bool metric = FHost->MetricUnits();
    const int step = metric ? 100 : 127;
    // The stored position is clamped to 0, MaxOriginX and the media width; Down or Left at 0 and
    // Right at the width send nothing.
    switch (direction) {
    case drDown:
        if (FOriginX <= 0)
            return;
        FOriginX = qMax(0, FOriginX - step);
        break;
    case drUp:
        FOriginX = qMin(MaxOriginX, FOriginX + step);
        break;
    case drLeft:
        if (FOriginY <= 0)
            return;
        FOriginY = qMax(0, FOriginY - step);
        break;
    case drRight:
        if (FOriginY >= FMediaWidth)
            return;
        FOriginY = qMin(FMediaWidth, FOriginY + step);
        break;
    }
    FHost->StopIdleTimer();
    const TVarnoCutter* cutter = FHost->Cutter();
    // When the port is USB and USB() is set, or the link is down, EnsureLink runs first with the
    // arrows off.
    if ((cutter->Port() == prtUSB && cutter->USB()) || !cutter->Connected()) {
        EnableArrows(false);
        if (!ViewLink::EnsureLink(*FHost))
            return; // the arrows stay off until the view is read again
        EnableArrows(true);
    }
    // Half an inch is 508 units where 10 mm are 400.
    const int scale = metric ? 400 : 508;
    // The reply is not checked; the label shows the stored position either way.
    FHost->Cutter()->SendPromptedData(
        C::SetOrigin(kArrows[direction].Dx / 400 * scale, kArrows[direction].Dy / 400 * scale));
    ShowPosition();
    FHost->StartIdleTimer();
}

void TOriginView::keyPressEvent(QKeyEvent* e)
{
    static const struct {
        int Key;
        TDirection Direction;
    } keys[] = {{Qt::Key_Down, drDown}, {Qt::Key_Up, drUp}, {Qt::Key_Left, drLeft}, {Qt::Key_Right, drRight}};
    for (const auto& k : keys) {
        // Keys act only while the matching arrow is enabled, so they do nothing before a load or
        // during relinking; other keys go on to QWidget.
        if (e->key() == k.Key && FArrows[k.Direction]->isEnabled()) {
            Move(k.Direction);
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}
