// The state of the cutter link as the main window shows it: busy and idle, the idle timer,
// Stop, connection errors, the port set-up and the status bar.
#include "mainunit.h"

#include "comport.h"
#include "comsetupform.h"
#include "linkdescription.h"
#include "menuparameterlist.h" // before the form, whose header needs it
#include "menuparamform.h"
#include "messagepump.h"
#include "resourcelibrary.h"
#include "statusbarlayout.h"
#include "userdialogs.h"
#include "varnocutter.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Lock-key state as the X server reports it with every key event (its LockMask and Mod2Mask).
constexpr quint32 X11CapsLock = 0x02;
constexpr quint32 X11NumLock = 0x10;

} // namespace

void TMainForm::ShowMessage(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    FDialogs->Message(this, icon, QGuiApplication::applicationDisplayName(), text, buttons);
}

QString TMainForm::StatusText(int panel) const
{
    return panel >= 0 && panel < FPanels.size() ? FPanels.at(panel)->text() : QString();
}

bool TMainForm::UsbLink() const
{
    // Without a USB transport every opening goes over the serial line, whatever was chosen.
    return VarnoCutter1->Port() == prtUSB && VarnoCutter1->USB();
}

QString TMainForm::LinkDescription() const
{
    return TLinkDescription::Text(UsbLink(), ComPort1->LineSettings());
}

void TMainForm::ShowLinkDescription()
{
    // Device paths are longer than the port names the panel was sized for: it grows to show
    // the description whole.
    QLabel* panel = FPanels[3];
    const QString text = LinkDescription();
    panel->setText(text);
    const int frame = panel->width() - panel->contentsRect().width();
    panel->setFixedWidth(qMax(int(TStatusBarLayout::DescriptionWidth), panel->fontMetrics().horizontalAdvance(text) + frame + 6));
}

bool TMainForm::MenuListViewSelected() const
{
    // "User Configurations", or the service node that exists only with Shift held at start.
    if (FSelectedIndex < 0 || FSelectedIndex >= ItemNodes.size())
        return false;
    return FSelectedIndex == 1 || (FShiftAtStart && FSelectedIndex == 5 && ItemNodes.at(5)->parent());
}

void TMainForm::EnableCalibrate()
{
    Enable(mnuCalibrate, !FSettings.LinkCalibration);
    Enable(alCalibrate, !FSettings.LinkCalibration);
}

void TMainForm::LinkOpened()
{
    FAbortRequested = false;
    ProgressBar1->setVisible(true);

    // Nothing may start another exchange while the link is open.
    for (QObject* o : std::initializer_list<QObject*>{tbbPortSetup, tbbTransmit, tbbRecut, cbItemList, mnuPort,
             mnuAutodetectbaudrate, mnuDisplayLanguage->menuAction(), mnuMeasurementUnits->menuAction(),
             mnuUserConfigurations, mnuChangeOrigin, mnuToolProperties, alCoilSetup, mnuInfo, mnuCalibrate, mnuConfidenceCut,
             mnuDINCut, mnuFrontSensor, mnuRearSensor, alFlash, alMachineType, alOpen, alSave, alSaveAs, alPrint,
             alPreview, alExportPdf, alExit, alRefresh, pnlItems})
        Enable(o, false);
    if (FMenuParamForm)
        FMenuParamForm->setEnabled(false);
    Enable(tbbStop, true);

    FPanels[0]->setText(Text(3010));
    ShowLinkDescription();
}

void TMainForm::LinkClosed()
{
    IdleTimer->stop();
    ProgressBar1->setVisible(false);

    for (QObject* o : std::initializer_list<QObject*>{tbbPortSetup, tbbTransmit, tbbRecut, cbItemList})
        Enable(o, true);
    Enable(tbbStop, false);

    Enable(mnuPort, true);
    Enable(mnuAutodetectbaudrate, !UsbLink());
    Enable(mnuDisplayLanguage->menuAction(), true);
    Enable(mnuMeasurementUnits->menuAction(), true);
    for (QObject* o : std::initializer_list<QObject*>{mnuUserConfigurations, mnuChangeOrigin, mnuToolProperties, alCoilSetup, mnuInfo})
        Enable(o, true);

    EnableCalibrate();
    for (QObject* o : std::initializer_list<QObject*>{mnuConfidenceCut, mnuDINCut, mnuFrontSensor, mnuRearSensor,
             alFlash, alMachineType, pnlItems})
        Enable(o, true);
    if (FMenuParamForm)
        FMenuParamForm->setEnabled(true);

    const bool menuList = MenuListViewSelected();
    for (QObject* o : std::initializer_list<QObject*>{alOpen, alSave, alSaveAs, alPrint, alPreview, alExportPdf})
        Enable(o, menuList);
    Enable(alExit, true);
    Enable(alRefresh, true);

    FPanels[0]->setText(Text(3011));
    FPanels[1]->clear();
}

void TMainForm::IdleTimerTimer()
{
    // An exchange in progress keeps the link, and so does a window sequence pausing between
    // its exchanges; the timer looks again later.
    if (VarnoCutter1->State() != lsIdle || FWorking) {
        IdleTimer->start();
        return;
    }
    IdleTimer->stop();
    if (VarnoCutter1->Port() == prtUSB && VarnoCutter1->USB()) {
        IdleTimer->setInterval(1500);
        if (VarnoCutter1->USB()->Connected())
            VarnoCutter1->WriteStr("END.");
    } else {
        IdleTimer->setInterval(3000);
        if (ComPort1->Connected())
            VarnoCutter1->WriteStr("END.");
    }
    ProgressBar1->setValue(0);
    VarnoCutter1->Close();
}

void TMainForm::tbbStopClick()
{
    FAbortRequested = true;
    // A link a view left open (idle timer running, no exchange waiting) closes at once. It is
    // closed before the connection is told to abort: an aborted connection refuses to write,
    // and without "END." the cutter would stay in command mode and take the next cut file
    // for commands.
    if (IdleTimer->isActive() && VarnoCutter1->State() == lsIdle) {
        IdleTimerTimer();
        return;
    }
    VarnoCutter1->Abort();
}

void TMainForm::VarnoCutter1Error(int error)
{
    // The box waits in an event loop of its own: it is shown once the failing operation has
    // ended, never inside it.
    FPendingLinkErrors << error;
    if (FPendingLinkErrors.size() == 1)
        QTimer::singleShot(0, this, [this] { ShowPendingLinkErrors(); });
}

void TMainForm::ShowPendingLinkErrors()
{
    if (VarnoCutter1->State() != lsIdle) {
        QTimer::singleShot(50, this, [this] { ShowPendingLinkErrors(); });
        return;
    }
    const QList<int> errors = std::exchange(FPendingLinkErrors, {});
    for (const int error : errors)
        ShowLinkError(error);
}

void TMainForm::ShowLinkError(int error)
{
    int number = 0;
    switch (error) {
    case TVarnoCutter::errPortOpen: number = 3012; break;
    case TVarnoCutter::errNoCTS: number = 3036; break;
    case TVarnoCutter::errNoBaudrate: number = 3049; break;
    case TVarnoCutter::errUSBOpen: number = 3014; break;
    default: break;
    }
    // The link's own account of what failed goes with the message.
    const TLinkFailure& failure = VarnoCutter1->LastFailure();
    const QString cause = failure.Failed() ? QStringLiteral("\n\n") + failure.Text() : QString();
    if (number)
        ShowMessage(QMessageBox::Critical, Text(number) + cause, QMessageBox::Ok);
    else if (error != TVarnoCutter::errBusy)
        ShowMessage(QMessageBox::Critical, QStringLiteral("Unspecified error : %1").arg(error) + cause, QMessageBox::Abort);
}

void TMainForm::tbbPortSetupClick()
{
    TComSetupForm form(this);
    form.SetCaptions(FLanguageLibrary, FShowHints);
    form.SetSettings(ComPort1->LineSettings());
    form.SetUsbChoice(VarnoCutter1->USB() && VarnoCutter1->USB()->DriverLoaded(), VarnoCutter1->Port() == prtUSB);
    if (FDialogs->Exec(&form) != QDialog::Accepted)
        return;
    const TComLineSettings s = form.Settings();
    ComPort1->SetPort(s.Port);
    ComPort1->SetBaudRate(s.BaudRate);
    ComPort1->SetDataBits(s.DataBits);
    ComPort1->SetParity(s.Parity);
    ComPort1->SetStopBits(s.StopBits);
    ComPort1->SetFlowControl(s.FlowControl);
    VarnoCutter1->SetPort(form.UsbChecked() ? prtUSB : prtSerial);
    Enable(mnuAutodetectbaudrate, !UsbLink());
    ShowLinkDescription();
}

void TMainForm::mnuAutodetectbaudrateClick()
{
    VarnoCutter1->SetAutoDetectBaudrate(mnuAutodetectbaudrate->isChecked());
}

void TMainForm::RebuildStatusPanels()
{
    QStatusBar* bar = statusBar();
    while (FPanels.size() > TStatusBarLayout::FixedPanelCount) {
        QLabel* panel = FPanels.takeLast();
        bar->removeWidget(panel);
        delete panel;
    }
    const TStatusBarLayout layout(FSettings.ShowNum, FSettings.ShowCaps, FSettings.ShowTime);
    const auto add = [this, bar](const char* name, int width) {
        auto* label = new QLabel(bar);
        label->setObjectName(QLatin1String(name));
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        label->setFixedWidth(width);
        bar->addWidget(label);
        label->show();
        FPanels << label;
    };
    if (layout.ShowNum())
        add("StatusPanelNum", layout.NumWidth());
    if (layout.ShowCaps())
        add("StatusPanelCaps", layout.CapsWidth());
    if (layout.ShowTime()) {
        add("StatusPanelTime", TStatusBarLayout::TimeWidth);
        FPanels.last()->setText(TStatusBarLayout::TimeText(QTime::currentTime()));
    }
    UpdateLockPanels();
}

void TMainForm::UpdateLockPanels()
{
    for (QLabel* panel : FPanels) {
        if (panel->objectName() == QLatin1String("StatusPanelNum"))
            panel->setText(TStatusBarLayout::NumText(FNumLock));
        else if (panel->objectName() == QLatin1String("StatusPanelCaps"))
            panel->setText(TStatusBarLayout::CapsText(FCapsLock));
    }
}

void TMainForm::StatusBarTimerTimer()
{
    // Not while the bar shows a single hint text in place of its panels.
    if (!statusBar()->currentMessage().isEmpty())
        return;
    for (QLabel* panel : FPanels)
        if (panel->objectName() == QLatin1String("StatusPanelTime"))
            panel->setText(TStatusBarLayout::TimeText(QTime::currentTime()));
}

void TMainForm::keyReleaseEvent(QKeyEvent* e)
{
    // Only the X server tells the lock keys' state; elsewhere the panels keep theirs.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        FNumLock = e->nativeModifiers() & X11NumLock;
        FCapsLock = e->nativeModifiers() & X11CapsLock;
    }
    UpdateLockPanels();
    if (e->key() == Qt::Key_Escape)
        tbbStopClick();
    QMainWindow::keyReleaseEvent(e);
}
