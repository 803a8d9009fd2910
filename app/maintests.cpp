// The Tests menu, the calibration commands and the recut button: what the window sends around
// the service dialogs, the calibration data file, and the calibration factors of the menu
// settings files.
#include "mainunit.h"
#include "toolpropertiesview.h"

#include "calibrationdlg.h"
#include "calibrationfile.h"
#include "cuttercommands.h"
#include "machinetypesdlg.h"
#include "messagepump.h"
#include "recutdlg.h"
#include "sensorsetup.h"
#include "userdialogs.h"
#include "varnocutter.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>

namespace C = CutterCommands;

namespace {

// Identifiers passed to Text() for the captions and messages below.
constexpr int stCancel = 2300;
constexpr int stReadingNvram = 3008;
constexpr int stFrontSensor = 3018;
constexpr int stFrontSensorQuestion = 3019;
constexpr int stRearSensor = 3020;
constexpr int stRearSensorQuestion = 3021;
constexpr int stDinCut = 3022;
constexpr int stConfidenceCut = 3023;
constexpr int stCalibrateQuestion = 3028;
constexpr int stCalibration = 3029;
constexpr int stCalibrationStored = 3037;
constexpr int stNoCalibrationAccess = 3038;

const QString kCalibrationFilter = QStringLiteral("Calibration data (*.scd)|*.scd|All files (*.*)|*.*");

} // namespace

// Wires the Tests and calibration actions. OnRetryMedia answers true only when the user picks
// Retry in the warning; Cancel or closing the box gives false.
void TMainForm::ConnectTests()
{
    connect(mnuConfidenceCut, &QAction::triggered, this, [this] { InternalTestClick(TVarnoCutter::itConfidence); });
    connect(mnuDINCut, &QAction::triggered, this, [this] { InternalTestClick(TVarnoCutter::itDin); });
    connect(mnuFrontSensor, &QAction::triggered, this, [this] { SensorSetupClick(false); });
    connect(mnuRearSensor, &QAction::triggered, this, [this] { SensorSetupClick(true); });
    connect(tbbRecut, &QAction::triggered, this, &TMainForm::tbbRecutClick);
    connect(alMachineType, &QAction::triggered, this, &TMainForm::alMachineTypeExecute);
    connect(mnuCalibrate, &QAction::triggered, this, &TMainForm::mnuCalibrateClick);
    connect(alCalibrate, &QAction::triggered, this, &TMainForm::alCalibrateExecute);
    connect(mnuLoadCalibration, &QAction::triggered, this, &TMainForm::mnuLoadCalibrationClick);
    VarnoCutter1->OnRetryMedia = [this] {
        return Ask(QMessageBox::Warning, Text(stCalibration), Text(stNoCalibrationAccess),
                   QMessageBox::Retry | QMessageBox::Cancel)
            == QMessageBox::Retry;
    };
}

// Every question of this file goes through FDialogs, with this window as the parent.
QMessageBox::StandardButton TMainForm::Ask(
    QMessageBox::Icon icon, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons)
{
    return FDialogs->Message(this, icon, caption, text, buttons);
}

// Wraps Ask as a TAskUser for dialogs to use. It captures this, so it must not be used after the
// window is gone.
TAskUser TMainForm::DialogAsker()
{
    return [this](QMessageBox::Icon icon, const QString& caption, const QString& text,
               QMessageBox::StandardButtons buttons) { return Ask(icon, caption, text, buttons); };
}

void TMainForm::InternalTestClick(int test)
{
    TViewWork work(*this);
    if (!work)
        return;
    // The status text tells the DIN test from every other test, each of which gets the confidence
    // cut text. The int is then cast to the cutter's test type.
    SetStatusText(Text(test == TVarnoCutter::itDin ? stDinCut : stConfidenceCut));
    VarnoCutter1->InternalTest(TVarnoCutter::TInternalTest(test));
}

// The baud rate detection and the encapsulated language are set before Open. The result is only
// whether the link is connected afterwards; a failed open is not closed here.
bool TMainForm::OpenForDialog(bool autoDetect)
{
    VarnoCutter1->SetAutoDetectBaudrate(autoDetect);
    VarnoCutter1->SetLanguage(lngEncapsulated);
    VarnoCutter1->Open();
    return VarnoCutter1->Connected();
}

// The probe runs inside a TOperation that ends at the closing brace. If the machine has the
// setting, the link is left open for the dialog. Every probe failure after a successful open
// closes the link.
void TMainForm::SensorSetupClick(bool rear)
{
    TViewWork work(*this);
    if (!work)
        return;
    bool supported = false;
    {
        TVarnoCutter::TOperation op(VarnoCutter1, lsWaiting, "media sensor setup");
        if (!op || !OpenForDialog(AutoDetectChoice()))
            return;
        // Both sensors ask for the front level: a cutter without one has neither.
        if (!VarnoCutter1->SendPromptedData(C::Opener())
            || !VarnoCutter1->SendPromptedData(C::Menu("FRONT_SENSOR_LEVEL"))) {
            VarnoCutter1->Close();
            return;
        }
        // An error report for the front level means the machine has no sensor setup.
        supported = !C::IsError(VarnoCutter1->Report());
        if (!supported)
            VarnoCutter1->Close();
    }
    if (!supported) {
        Ask(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
            QStringLiteral("This machine does not support media sensor setup"), QMessageBox::Abort);
        return;
    }
    SetProgress(0);
    SetStatusText(Text(rear ? stRearSensor : stFrontSensor));
    TSensorSetup dialog(this);
    dialog.SetCancelCaption(Text(stCancel));
    dialog.SetCutter(VarnoCutter1);
    SetProgress(25);
    // Once the sweep is on, it is switched off and the session ended whether the user pressed OK
    // or Cancel. Progress steps through 25, 50, 75 and 100, then back to 0.
    if (VarnoCutter1->SendPromptedData(C::SweepMediaSensors(true))) {
        SetProgress(50);
        if (Ask(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                Text(rear ? stRearSensorQuestion : stFrontSensorQuestion), QMessageBox::Ok | QMessageBox::Cancel)
            == QMessageBox::Ok) {
            dialog.SetRear(rear);
            FDialogs->Exec(&dialog);
        }
        SetProgress(75);
        VarnoCutter1->SendPromptedData(C::SweepMediaSensors(false) + C::End());
        SetProgress(100);
    }
    SetProgress(0);
    VarnoCutter1->Close();
}

// The recut unchecks the menu's autodetect option, so the change stays for later work and is saved
// with the other checks. STORE RAM.END. is written after the dialog, whatever its result. If the
// opener fails, the dialog is not shown.
void TMainForm::tbbRecutClick()
{
    TViewWork work(*this);
    if (!work)
        return;
    // A recut follows a cut at the speed in use: no speed search.
    mnuAutodetectbaudrate->setChecked(false);
    if (!OpenForDialog(false))
        return;
    TRecutDlg dialog(this);
    dialog.SetCaptions(FLanguageLibrary, FShowHints);
    dialog.SetCutter(VarnoCutter1);
    if (VarnoCutter1->SendPromptedData(C::Opener())) {
        SetProgress(25);
        FDialogs->Exec(&dialog);
        SetProgress(75);
        VarnoCutter1->WriteStr("STORE RAM.END.");
        SetProgress(100);
    }
    VarnoCutter1->Close();
    SetProgress(0);
}

void TMainForm::alMachineTypeExecute()
{
    TViewWork work(*this);
    if (!work)
        return;
    // No link is opened here: the dialog gets the cutter through SetCutter.
    TMachineTypesDlg dialog(this);
    dialog.SetCancelCaption(Text(stCancel));
    dialog.SetCutter(VarnoCutter1);
    FDialogs->Exec(&dialog);
    SetProgress(0);
}

// True only when the dialog is accepted. The dialog asks its questions through Ask.
bool TMainForm::RunCalibrationDialog()
{
    TCalibrationDlg dialog(this);
    dialog.SetCaptions(FLanguageLibrary, FShowHints);
    dialog.SetCutter(VarnoCutter1);
    dialog.SetAskUser(DialogAsker());
    return FDialogs->Exec(&dialog) == QDialog::Accepted;
}

void TMainForm::mnuCalibrateClick()
{
    TViewWork work(*this);
    if (!work)
        return;
    // Nothing runs until the user confirms. Every path after that resets the progress.
    if (Ask(QMessageBox::Information, Text(stCalibration), Text(stCalibrateQuestion), QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    if (RunCalibrationDialog()) {
        if (!FSettings.LinkCalibration)
            OfferCalibrationFile();
        // The factors on show are the old ones now: read again once this work is over.
        if (FToolView->CalibrationPageShown())
            alRefreshExecute();
        Ask(QMessageBox::Information, Text(stCalibration), Text(stCalibrationStored), QMessageBox::Ok);
    }
    SetProgress(0);
}

// The factors are read inside a TOperation, then kept in FCalibrationX/Y before the save dialog. A
// cancelled save still leaves the read values. A failed read leaves the members unchanged.
void TMainForm::OfferCalibrationFile()
{
    qint16 x = TCalibrationFile::NoCalibration;
    qint16 y = TCalibrationFile::NoCalibration;
    {
        // The cutter stores the new factors before it answers for them; the pause and the
        // reading are one operation, so nothing else reaches the link in between.
        TVarnoCutter::TOperation op(VarnoCutter1, lsWaiting, "calibration read");
        if (!op)
            return;
        VarnoCutter1->DelayMS(1000);
        if (!VarnoCutter1->ReadCalibration(&x, &y))
            return;
    }
    FCalibrationX = x;
    FCalibrationY = y;
    const QString file = FDialogs->SaveFileName(this, QStringLiteral("Save Calibration Data"),
        FSettings.MenuPath, kCalibrationFilter, QStringLiteral("scd"));
    if (file.isEmpty())
        return;
    QString error;
    if (!TCalibrationFile::Write(file, x, y, &error))
        ShowError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(file), error));
}

// Needs loaded media and closes the link before the dialog. Unlike mnuCalibrateClick, it ignores
// the result: no file is offered and no stored message is shown.
void TMainForm::alCalibrateExecute()
{
    TViewWork work(*this);
    if (!work)
        return;
    if (!VarnoCutter1->MediaLoaded) {
        Ask(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), QStringLiteral("Load media and try again!"),
            QMessageBox::Abort);
        return;
    }
    VarnoCutter1->Close();
    RunCalibrationDialog();
}

void TMainForm::mnuLoadCalibrationClick()
{
    TViewWork work(*this);
    if (!work)
        return;
    const QString file = FDialogs->OpenFileName(this, QStringLiteral("Load Calibration Data"), FSettings.MenuPath,
        kCalibrationFilter);
    if (file.isEmpty())
        return;
    TCalibrationFile::TContents contents;
    QString error;
    // A file that cannot be read and a file whose contents report an error are both shown.
    // Contents that are not complete are ignored silently.
    if (!TCalibrationFile::Read(file, &contents, &error)) {
        ShowError(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(file), error));
        return;
    }
    if (!contents.Error.isEmpty()) {
        ShowError(contents.Error);
        return;
    }
    if (contents.Complete())
        WriteCalibration(contents.X, contents.Y);
}

// A write that fails returns false with no message here. A cancelled write returns true with no
// message.
bool TMainForm::WriteCalibration(qint16 x, qint16 y)
{
    bool cancelled = false;
    if (!VarnoCutter1->WriteCalibration(x, y, &cancelled))
        return false;
    if (!cancelled)
        Ask(QMessageBox::Information, Text(stCalibration), Text(stCalibrationStored), QMessageBox::Ok);
    return true;
}

bool TMainForm::ReadLinkedCalibration()
{
    // The status text is set before the read, and the members change only if the read succeeds.
    SetStatusText(Text(stReadingNvram));
    qint16 x = TCalibrationFile::NoCalibration;
    qint16 y = TCalibrationFile::NoCalibration;
    if (!VarnoCutter1->ReadCalibration(&x, &y))
        return false;
    FCalibrationX = x;
    FCalibrationY = y;
    return true;
}
