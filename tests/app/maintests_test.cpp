// The Tests menu, the calibration commands and the recut button of the main window against the
// virtual cutter. Message boxes and file dialogs are answered by the test; the service dialogs
// are driven in place of the user while the window waits for them.
#include "calibrationdlg.h"
#include "machinetypesdlg.h"
#include "mainunit.h"
#include "recutdlg.h"
#include "sensorsetup.h"
#include "toolpropertiesview.h"
#include "varnocutter.h"
#include "virtualcutter.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

namespace {

// Bounds every wait in the file: the dialog's ready signal, its closing and each QTRY loop. When a
// wait in RunDialog runs out, it returns -1 instead of a dialog result.
constexpr int kDeadlineMs = 60000; // generous: CI machines are busy

// Shows a dialog as the window's modal wait would, lets act do the user's part once the
// dialog signalled ready, and returns its result when it closed.
template <class Dialog, class Signal>
int RunDialog(QDialog* base, Signal ready, const std::function<void(Dialog*)>& act)
{
    // qobject_cast yields null when the window executed a dialog of another type. The expectation
    // then names that dialog, and Rejected sends the window down its cancel path instead of
    // dereferencing null.
    auto* dialog = qobject_cast<Dialog*>(base);
    EXPECT_TRUE(dialog) << base->objectName().toStdString();
    if (!dialog)
        return QDialog::Rejected;
    // Both spies are connected before show(), so a ready or finished signal emitted while the
    // dialog is being shown is still recorded.
    QSignalSpy readySpy(dialog, ready);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->show();
    // -1 cannot be mistaken for Accepted (1) or Rejected (0), so a dialog that never became ready
    // shows up in the window's handling as neither.
    if (!readySpy.wait(kDeadlineMs))
        return -1;
    act(dialog);
    // act usually closes the dialog synchronously, for example by clicking OK, so finished is
    // often already recorded. QSignalSpy::wait only waits for a new emission, so it is called only
    // when nothing has been caught yet.
    if (finished.isEmpty() && !finished.wait(kDeadlineMs))
        return -1;
    return dialog->result();
}

// Adds helpers on top of the fixture's simulated cutter (sim), scripted dialogs (dialogs), data
// directory (data) and collected errors (errors).
class MainTests : public TCutterWindowFixture {
protected:
    std::unique_ptr<TMainForm> Show()
    {
        auto form = Make();
        // Baud-rate autodetection is switched off before the form is shown. The recut test later
        // checks that the matching menu item is still unchecked.
        form->Cutter()->SetAutoDetectBaudrate(false);
        form->show();
        return form;
    }
    // ASSERT in a void helper returns only from this helper. A missing or disabled action skips
    // the trigger, and the calling test goes on and fails at its own checks.
    void Trigger(TMainForm* form, const char* action)
    {
        auto* a = Child<QAction>(form, action);
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    // WriteOnly truncates, so reusing a name replaces the old contents. The QFile closes when it
    // leaves scope at return, so the text is on disk before the caller uses the path.
    QString WriteFile(const char* name, const QByteArray& text)
    {
        const QString path = data.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    // Counts sent commands that start with prefix; each bool adds 0 or 1. Because only the prefix
    // is matched, Count("SWEEP_MEDIA_SENSORS") counts both ON and OFF, and "RECUT 3" would also
    // match "RECUT 30".
    int Count(const QByteArray& prefix) const
    {
        int n = 0;
        for (const QByteArray& c : sim.Commands())
            n += c.startsWith(prefix);
        return n;
    }
    // Gives the full command transcript, appended to failure messages so a failed check shows what
    // the cutter received.
    std::string Transcript() const { return sim.TranscriptText().toStdString(); }
};

TEST_F(MainTests, InternalTestsStartTheCuttersOwnCuts)
{
    StartCutter();
    auto form = Show();
    const struct {
        const char* action;
        int cut;
    } cases[] = {{"mnuConfidenceCut", 0}, {"mnuDINCut", 1}};
    // Each menu entry must make the cutter run its own cut number: 0 for the confidence cut and 1
    // for the DIN cut. Afterwards the form must have dropped the link and reset its progress bar.
    for (const auto& c : cases) {
        Trigger(form.get(), c.action);
        // The cut is recorded asynchronously after the trigger returns, so the check polls until
        // the deadline.
        QTRY_VERIFY_WITH_TIMEOUT(sim.TestCuts().contains(c.cut), kDeadlineMs);
        EXPECT_FALSE(form->Cutter()->Connected()) << c.action;
        EXPECT_EQ(form->ProgressBar()->value(), 0);
    }
    // Comparing the whole list also proves that each cut ran exactly once and in menu order.
    EXPECT_EQ(sim.TestCuts(), QList<int>({0, 1})) << Transcript();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(MainTests, SensorEntriesRefuseACutterWithoutSensorLevels)
{
    StartCutter("nosensors");
    auto form = Show();
    for (const char* action : {"mnuFrontSensor", "mnuRearSensor"}) {
        // Messages are cleared on each pass, so the size check counts only the message from this
        // action.
        dialogs->Messages.clear();
        Trigger(form.get(), action);
        ASSERT_EQ(dialogs->Messages.size(), 1) << action;
        EXPECT_EQ(dialogs->Messages.first(), QString("This machine does not support media sensor setup"));
        EXPECT_FALSE(form->Cutter()->Connected());
    }
    EXPECT_TRUE(dialogs->Executed.isEmpty());
    // The prefix without ON or OFF proves that neither sweep command was sent.
    EXPECT_EQ(Count("SWEEP_MEDIA_SENSORS"), 0);
}

TEST_F(MainTests, RearSensorSetsTheBackLevelAndStopsSweeping)
{
    StartCutter();
    auto form = Show();
    dialogs->OnExec = [](QDialog* d) {
        // The intervals are set before RunDialog shows the dialog, so they already apply to the
        // first Tick it waits for.
        static_cast<TSensorSetup*>(d)->SetIntervals(0, 0);
        return RunDialog<TSensorSetup>(d, &TSensorSetup::Tick, [](TSensorSetup* s) {
            EXPECT_TRUE(s->Rear());
            Child<QSlider>(s, "tbSensorLevel")->setValue(150);
            Child<QPushButton>(s, "cmdOk")->click();
        });
    };
    Trigger(form.get(), "mnuRearSensor");
    EXPECT_EQ(dialogs->Executed, QStringList({"SensorSetup"}));
    EXPECT_EQ(sim.Value("BACK_SENSOR_LEVEL"), QByteArray("150")) << Transcript();
    // One ON and one OFF mean sweeping was started for the dialog and stopped after it closed.
    EXPECT_EQ(Count("SWEEP_MEDIA_SENSORS ON"), 1);
    EXPECT_EQ(Count("SWEEP_MEDIA_SENSORS OFF"), 1) << Transcript();
    EXPECT_FALSE(sim.InCommandMode());
    EXPECT_FALSE(form->Cutter()->Connected());

    // Cancel at the question shows no dialog, and sweeping still stops.
    dialogs->Answer = QMessageBox::Cancel;
    Trigger(form.get(), "mnuFrontSensor");
    // Still one: only the earlier SensorSetup was executed, since Cancel prevented a second
    // dialog.
    EXPECT_EQ(dialogs->Executed.size(), 1);
    // The OFF count rising from 1 to 2 shows the cancelled front-sensor path still stops sweeping.
    EXPECT_EQ(Count("SWEEP_MEDIA_SENSORS OFF"), 2);
}

TEST_F(MainTests, RecutButtonSendsTheRecutAndKeepsTheSettingsInRam)
{
    StartCutter();
    auto form = Show();
    dialogs->OnExec = [](QDialog* d) {
        return RunDialog<TRecutDlg>(d, &TRecutDlg::Activation, [](TRecutDlg* r) {
            Child<QSpinBox>(r, "seRecutCount")->setValue(3);
            Child<QSlider>(r, "tbRecutGap")->setValue(10);
            Child<QPushButton>(r, "cmdOk")->click();
        });
    };
    Trigger(form.get(), "tbbRecut");
    EXPECT_EQ(dialogs->Executed, QStringList({"RecutDlg"}));
    // The gap slider value 10 goes out as the recut offset, and the count spin box value 3 goes
    // out as the RECUT argument.
    EXPECT_EQ(Count("SET RECUT_OFFSET = 10"), 1) << Transcript();
    EXPECT_EQ(Count("RECUT 3"), 1);
    // Storing to RAM follows after the dialog closed, so the check polls rather than reading once.
    QTRY_COMPARE_WITH_TIMEOUT(Count("STORE RAM"), 1, kDeadlineMs);
    EXPECT_FALSE(Child<QAction>(form.get(), "mnuAutodetectbaudrate")->isChecked());
    EXPECT_FALSE(form->Cutter()->Connected());
}

TEST_F(MainTests, MachineTypeSwitchesTheModel)
{
    StartCutter();
    auto form = Show();
    dialogs->OnExec = [](QDialog* d) {
        return RunDialog<TMachineTypesDlg>(d, &TMachineTypesDlg::ListLoaded, [](TMachineTypesDlg* m) {
            // Row 2 is the third entry of the loaded list. The query below expects that entry to
            // be Varno_CX_1300_PRO.
            Child<QListWidget>(m, "lbMachineTypes")->setCurrentRow(2);
            m->OKBtnClick();
        });
    };
    // A service command: the shortcut reaches it even while the menu hides it.
    Child<QAction>(form.get(), "alMachineType")->trigger();
    EXPECT_EQ(dialogs->Executed, QStringList({"MachineTypesDlg"}));
    // The model switch is sent asynchronously; the check waits until exactly one query for the
    // chosen model has been sent.
    QTRY_VERIFY_WITH_TIMEOUT(Count("QUERY Varno_CX_1300_PRO") == 1, kDeadlineMs);
    sim.Inspect([](const TCutterEngine& e) { EXPECT_EQ(e.Model(), QByteArray("Varno_CX_1300_PRO")); });
    EXPECT_EQ(form->ProgressBar()->value(), 0);
}

TEST_F(MainTests, CalibrateSavesAFileThatLoadsBackToTheSameFactors)
{
    StartCutter();
    auto form = Show();
    // The scripted save dialog answers with this path, so the calibration file lands in the test's
    // data directory.
    dialogs->SaveAnswer = data.filePath("cutter.scd");
    dialogs->OnExec = [](QDialog* d) {
        return RunDialog<TCalibrationDlg>(d, &TCalibrationDlg::CalibrationStarted, [](TCalibrationDlg* c) {
            EXPECT_TRUE(c->Started());
            Child<QLineEdit>(c, "edtMeasuredX")->setText("790");
            Child<QLineEdit>(c, "edtMeasuredY")->setText("1190");
            c->OKBtnClick();
        });
    };
    Trigger(form.get(), "mnuCalibrate");
    EXPECT_EQ(dialogs->Executed, QStringList({"CalibrationDlg"}));
    // The factors are read back from the cutter after calibrating and serve as the expected file
    // contents and as the values to restore later.
    const QByteArray x = sim.StoredValue("X_CALIBRATION");
    const QByteArray y = sim.StoredValue("Y_CALIBRATION");
    QFile saved(dialogs->SaveAnswer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << dialogs->AskedText().toStdString();
    // The file must hold exactly these two lines, with CRLF endings and X before Y.
    EXPECT_EQ(saved.readAll(), "XCalib=" + x + "\r\nYCalib=" + y + "\r\n");
    EXPECT_EQ(dialogs->Asked.last().Caption, QString("Save Calibration Data"));
    EXPECT_EQ(dialogs->Asked.last().Filter, QString("Calibration data (*.scd)|*.scd|All files (*.*)|*.*"));
    ASSERT_GE(dialogs->Messages.size(), 2);
    EXPECT_TRUE(dialogs->Messages.last().contains("stored")) << dialogs->Messages.last().toStdString();

    // Other factors, then the saved file again.
    dialogs->OpenAnswer = WriteFile("other.scd", "XCalib=11\r\nYCalib=-22\r\n");
    Trigger(form.get(), "mnuLoadCalibration");
    EXPECT_EQ(sim.StoredValue("X_CALIBRATION"), QByteArray("11")) << Transcript();
    EXPECT_EQ(sim.StoredValue("Y_CALIBRATION"), QByteArray("-22"));
    // Loading the saved file after the other factors must bring back x and y, which proves the
    // file round-trips.
    dialogs->OpenAnswer = dialogs->SaveAnswer;
    Trigger(form.get(), "mnuLoadCalibration");
    EXPECT_EQ(sim.StoredValue("X_CALIBRATION"), x);
    EXPECT_EQ(sim.StoredValue("Y_CALIBRATION"), y);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(MainTests, CalibrateActionNeedsMediaFromTheLastIdentification)
{
    StartCutter();
    auto form = Show();
    bool started = false;
    dialogs->OnExec = [&started](QDialog* d) {
        return RunDialog<TCalibrationDlg>(d, &TCalibrationDlg::CalibrationStarted, [&started](TCalibrationDlg* c) {
            started = c->Started();
            c->reject();
        });
    };
    // Nothing identified yet.
    Trigger(form.get(), "alCalibrate");
    // Comparing the whole list proves the only reaction was this one message, and no dialog was
    // executed.
    EXPECT_EQ(dialogs->Messages, QStringList({"Load media and try again!"}));
    EXPECT_TRUE(dialogs->Executed.isEmpty());

    // As an identification that found media leaves it.
    form->Cutter()->MediaLoaded = true;
    Trigger(form.get(), "alCalibrate");
    EXPECT_EQ(dialogs->Executed, QStringList({"CalibrationDlg"}));
    EXPECT_TRUE(started) << Transcript();
    EXPECT_FALSE(form->Cutter()->Connected());
}

TEST_F(MainTests, IncompleteOrBrokenCalibrationFilesChangeNothing)
{
    StartCutter();
    auto form = Show();
    const struct {
        const char* text;
        bool error;
    } cases[] = {{"XCalib=12\r\n", false}, {"XCalib=1x\r\nYCalib=3\r\n", true}, {"YCalib=3\r\nXCalib=7777\r\n", false}};
    for (const auto& c : cases) {
        // errors is cleared on each pass, so each case's error flag is judged only on its own
        // load.
        errors.clear();
        dialogs->OpenAnswer = WriteFile("part.scd", c.text);
        Trigger(form.get(), "mnuLoadCalibration");
        EXPECT_EQ(!errors.isEmpty(), c.error) << c.text;
    }
    // These totals cover all three cases: no SET and no MENU write of the X factor was sent by any
    // of them.
    EXPECT_EQ(Count("SET X_CALIBRATION"), 0) << Transcript();
    EXPECT_EQ(Count("MENU X_CALIBRATION"), 0);
}

TEST_F(MainTests, OlderCutterWithoutMediaIsAskedForUntilCancelled)
{
    StartCutter("older");
    sim.SetMediaLoaded(false);
    auto form = Show();
    const QVector<quint16> before = sim.Memory();
    // Cancel answers the retry prompt for missing media, so the load gives up after one message.
    dialogs->Answer = QMessageBox::Cancel;
    dialogs->OpenAnswer = WriteFile("old.scd", "XCalib=5\r\nYCalib=6\r\n");
    Trigger(form.get(), "mnuLoadCalibration");
    ASSERT_EQ(dialogs->Messages.size(), 1);
    EXPECT_TRUE(dialogs->Messages.first().contains("Retry")) << dialogs->Messages.first().toStdString();
    // Comparing the whole memory before and after proves the cancelled load wrote no word.
    EXPECT_EQ(sim.Memory(), before);

    // With media the words 23 and 27 take the factors.
    sim.SetMediaLoaded(true);
    dialogs->Answer = QMessageBox::Ok;
    Trigger(form.get(), "mnuLoadCalibration");
    const QVector<quint16> after = sim.Memory();
    EXPECT_EQ(after.at(23), 5) << Transcript();
    EXPECT_EQ(after.at(27), 6);
}

TEST_F(MainTests, LinkedMenuSettingsFilesCarryTheCuttersFactors)
{
    // The setting is stored before the cutter starts and the form is built, so the form reads it
    // at creation. With the link on, the separate calibration entries are disabled.
    Store("Link Calibration", 1);
    StartCutter();
    auto form = Show();
    EXPECT_FALSE(Child<QAction>(form.get(), "mnuLoadCalibration")->isEnabled());
    EXPECT_FALSE(Child<QAction>(form.get(), "mnuCalibrate")->isEnabled());

    // The factors come after another setting in the menu file and are still sent to the cutter as
    // its stored values.
    ASSERT_TRUE(form->LoadMenuSettingsFile(WriteFile("linked.mne", "VELOCITY=400\r\nXCalib=31\r\nYCalib=-7\r\n")));
    EXPECT_EQ(sim.StoredValue("X_CALIBRATION"), QByteArray("31")) << Transcript();
    EXPECT_EQ(sim.StoredValue("Y_CALIBRATION"), QByteArray("-7"));

    // Saving reads them back from the cutter.
    const QString saved = data.filePath("saved.mne");
    ASSERT_TRUE(form->SaveMenuSettingsFile(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The factors read from the cutter are appended at the end of the saved menu file.
    EXPECT_TRUE(text.endsWith("XCalib=31\r\nYCalib=-7\r\n")) << text.toStdString();

    // A file whose factors are absent leaves the cutter's.
    ASSERT_TRUE(form->LoadMenuSettingsFile(WriteFile("absent.mne", "XCalib=7777\r\nYCalib=5\r\n")));
    EXPECT_EQ(sim.StoredValue("Y_CALIBRATION"), QByteArray("-7"));

    // A cutter that does not answer: nothing is written in place of its factors.
    sim.SetSilent(true);
    // A short timeout makes the silent cutter's failure arrive quickly. The save must then fail,
    // create no file and record an error.
    form->Cutter()->SetMaxTimeOut(300);
    const QString unread = data.filePath("unread.mne");
    EXPECT_FALSE(form->SaveMenuSettingsFile(unread));
    EXPECT_FALSE(QFile::exists(unread));
    EXPECT_FALSE(errors.isEmpty());
}

} // namespace

TEST_F(MainTests, CalibratingReadsTheShownCalibrationPageAgain)
{
    StartCutter();
    auto form = Show();
    form->SetShiftAtStart(true);
    QSignalSpy views(form.get(), &TMainForm::ViewChanged);
    Trigger(form.get(), "mnuToolProperties");
    ASSERT_TRUE(views.wait(kDeadlineMs)) << Transcript();
    // takeFirst removes this emission, so the later wait can only succeed on a new one.
    ASSERT_EQ(views.takeFirst(), QVariantList({3, true}));
    TToolPropertiesView* tool = form->ToolPropertiesView();
    tool->Pages()->setCurrentWidget(Child<QWidget>(tool, "tsCalibration"));
    ASSERT_TRUE(tool->CalibrationPageShown());
    // The X factor shown before calibrating; afterwards it must differ and equal the cutter's new
    // stored value.
    const double before = tool->Spin("seXCal")->value();
    // The view keeps the link until its idle timer ends it; the menu waits for that.
    form->IdleTimer->setInterval(1);
    QTRY_VERIFY_WITH_TIMEOUT(Child<QAction>(form.get(), "mnuCalibrate")->isEnabled(), kDeadlineMs);

    dialogs->SaveAnswer = data.filePath("cutter.scd");
    dialogs->OnExec = [](QDialog* d) {
        return RunDialog<TCalibrationDlg>(d, &TCalibrationDlg::CalibrationStarted, [](TCalibrationDlg* c) {
            Child<QLineEdit>(c, "edtMeasuredX")->setText("790");
            Child<QLineEdit>(c, "edtMeasuredY")->setText("1190");
            c->OKBtnClick();
        });
    };
    Trigger(form.get(), "mnuCalibrate");
    ASSERT_EQ(dialogs->Executed, QStringList({"CalibrationDlg"}));
    // A second view change after calibrating shows the page was read again, not merely left as it
    // was.
    ASSERT_TRUE(views.wait(kDeadlineMs)) << "the page is read again";
    EXPECT_EQ(views.takeFirst(), QVariantList({3, true}));
    const double after = tool->Spin("seXCal")->value();
    EXPECT_NE(after, before);
    // The spin box must now show the stored X factor converted to a double.
    EXPECT_EQ(after, sim.StoredValue("X_CALIBRATION").toDouble()) << Transcript();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}
