// The service dialogs against the virtual cutter: calibration, media sensors, recut and
// machine types, driven as a user would, with the cutter's state checked afterwards.
#include "calibrationdlg.h"
#include "calibrationfile.h"
#include "comport.h"
#include "cuttercommands.h"
#include "machinetypesdlg.h"
#include "recutdlg.h"
#include "resourcelibrary.h"
#include "sensorsetup.h"
#include "testsupport.h"
#include "varnocutter.h"
#include "virtualcutter.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cmath>

namespace C = CutterCommands;

namespace {

constexpr int kDeadlineMs = 60000; // generous: CI machines are busy

class ServiceDialogs : public ::testing::Test {
protected:
    // Loads a named simulator profile. A failed load is recorded as a test failure, but the
    // default-constructed profile is still returned and used.
    TCutterProfile Profile(const char* name = "current")
    {
        TCutterProfile profile;
        QString error;
        EXPECT_TRUE(profile.Load(QString::fromLatin1(name), &error)) << error.toStdString();
        return profile;
    }
    void Start(const TCutterProfile& profile)
    {
        ASSERT_TRUE(sim.Start(profile)) << sim.ErrorString().toStdString();
        port.SetPort(sim.SlavePath());
        port.SetBaudRate(sim.Speed());
        cutter.SetComPort(&port);
        // Auto-detection is off, so the link opens at the speed just taken from the simulator, and
        // each reply wait is capped at 5000 ms.
        cutter.SetAutoDetectBaudrate(false);
        cutter.SetMaxTimeOut(5000);
    }
    // The link as the window hands it to the recut and sensor dialogs: open, opener sent.
    void OpenCommandLink()
    {
        // The language is set before opening. The connection and the opener's reply are then
        // required; tests using this helper close the cutter themselves.
        cutter.SetLanguage(lngEncapsulated);
        cutter.Open();
        ASSERT_TRUE(cutter.Connected());
        ASSERT_TRUE(cutter.SendPromptedData(C::Opener()));
    }
    // Waits for a dialog shown without its own loop to close; its result.
    static int Finish(QDialog& dialog)
    {
        // The spy is attached before the visibility check, so a finish during the wait is caught.
        // A dialog already hidden is taken as finished, and its stored result is returned.
        QSignalSpy finished(&dialog, &QDialog::finished);
        if (dialog.isVisible()) {
            EXPECT_TRUE(finished.wait(kDeadlineMs));
        }
        return dialog.result();
    }
    std::string Transcript() const { return sim.TranscriptText().toStdString(); }
    // Counts exact matches in the simulator's command list, so a longer command that starts with
    // the same text does not count.
    int Count(const QByteArray& command) const { return int(sim.Commands().count(command)); }

    TVirtualCutter sim;
    TComPort port;
    TVarnoCutter cutter;
};

// ---- calibration

TEST(CalibrationArithmetic, PlotSizeFollowsTheMedia)
{
    const struct {
        qint32 length, width; // 0.1 mm
        qint32 x, y;
        bool fits;
    } cases[] = {
        {15000, 6000, 8000, 5000, true},  // 1500 x 600 mm: min(14000, 12500, 8000)
        {3000, 3000, 2000, 2000, false},  // 300 x 300 mm: too short for its width
        {15000, 1000, 0, 0, false},       // 100 mm wide: no Y side at all
        {6000, 1300, 2500, 1000, true},   // narrow but long in proportion
        {5000, 2000, 2500, 1000, true},   // exactly 2.5:1
        {4000, 2500, 3000, 2000, false},  // 1.5:1 is not long enough
    };
    for (const auto& c : cases) {
        qint32 x = -1, y = -1;
        // Outputs start at -1, so a side that DrawnLengths leaves unwritten fails instead of
        // matching by chance.
        TCalibrationDlg::DrawnLengths(c.length, c.width, &x, &y);
        EXPECT_EQ(x, c.x) << c.length << "x" << c.width;
        EXPECT_EQ(y, c.y) << c.length << "x" << c.width;
        EXPECT_EQ(TCalibrationDlg::PlotFits(x, y), c.fits) << c.length << "x" << c.width;
    }
}

TEST(CalibrationArithmetic, FactorWords)
{
    // Words from 0x8000 up read as word/65536, and lower words as (word+65536)/65536. For example,
    // 0x4000 gives (16384+65536)/65536 = 1.25.
    EXPECT_DOUBLE_EQ(TCalibrationDlg::Factor(0x8000), 0.5);
    EXPECT_DOUBLE_EQ(TCalibrationDlg::Factor(0x0000), 1.0);
    EXPECT_DOUBLE_EQ(TCalibrationDlg::Factor(0xC000), 0.75);
    EXPECT_DOUBLE_EQ(TCalibrationDlg::Factor(0x4000), 1.25);
    // The other way, 1.25 × 65536 = 81920, whose low 16 bits are 0x4000. Likewise 0.9090909 ×
    // 65536 ≈ 59578.18, which the last check expects as 59578.
    EXPECT_EQ(TCalibrationDlg::FactorWord(1.0), 0x0000);
    EXPECT_EQ(TCalibrationDlg::FactorWord(0.5), 0x8000);
    EXPECT_EQ(TCalibrationDlg::FactorWord(1.25), 0x4000);
    // Truncated, not rounded.
    EXPECT_EQ(TCalibrationDlg::FactorWord(0.9090909), 59578);
}

// The factor word f(word) * ratio is stored as, worked out apart from the dialog.
quint16 ExpectedWord(quint16 word, double ratio)
{
    const double f = word >= 0x8000 ? word / 65536.0 : (word + 65536.0) / 65536.0;
    // The product is truncated, then masked to 16 bits, so factors from 1 up land in the low
    // words. For example, word 0 with ratio 800/880 gives trunc(59578.18) = 59578.
    return quint16(qint64(std::trunc(f * ratio * 65536.0)) & 0xFFFF);
}

class Calibration : public ServiceDialogs {
protected:
    // Starts the dialog on media of the given size (0.1 mm) and waits until it measured and
    // plotted; whether the plot was cut.
    bool StartDialog(TCalibrationDlg& dialog, qint32 length, qint32 width, const char* profileName = "current")
    {
        TCutterProfile profile = Profile(profileName);
        profile.MediaLength = length;
        profile.MediaWidth = width;
        Start(profile);
        // The captions come from the English resource library, which the member frees through
        // FreeResourceLibrary.
        language.reset(TResourceLibrary::Load(QStringLiteral("menu_e.dll")));
        EXPECT_TRUE(language) << "the English texts";
        dialog.SetCaptions(language.get());
        dialog.SetCutter(&cutter);
        // Each question the dialog would show in a message box is recorded in asked and answered
        // with answer, so tests can read the texts and choose the reply.
        dialog.SetAskUser([this](QMessageBox::Icon, const QString&, const QString& text, QMessageBox::StandardButtons) {
            asked << text;
            return answer;
        });
        // CalibrationStarted's first argument tells whether the plot was cut. The spy is attached
        // before show, so an early emission is not missed.
        QSignalSpy started(&dialog, &TCalibrationDlg::CalibrationStarted);
        dialog.show();
        EXPECT_TRUE(started.wait(kDeadlineMs)) << Transcript();
        // An empty spy after a timed-out wait counts as not cut.
        return !started.isEmpty() && started.first().first().toBool();
    }
    void Measure(TCalibrationDlg& dialog, const QString& x, const QString& y)
    {
        // Typed as text in mm; the test shows OK enabled only once both edits are filled.
        Child<QLineEdit>(&dialog, "edtMeasuredX")->setText(x);
        Child<QLineEdit>(&dialog, "edtMeasuredY")->setText(y);
    }

    struct LibDeleter {
        void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
    };
    std::unique_ptr<TResourceLibrary, LibDeleter> language;
    QStringList asked;
    // Reply of the replaced message boxes: Ok unless a test changes it.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

TEST_F(Calibration, MeasuresCutsThePlotAndStoresTheItems)
{
    TCalibrationDlg dialog;
    // Media of 1500 × 600 mm gives sides of 8000 and 5000 tenths of a mm. The edits show them as
    // 800 and 500 mm in the locale's format with two decimals.
    ASSERT_TRUE(StartDialog(dialog, 15000, 6000)) << Transcript();
    // Direct is true on the current profile and false on the older one, where the factors go into
    // the memory image instead.
    EXPECT_TRUE(dialog.Direct());
    EXPECT_EQ(dialog.DrawnX(), 8000);
    EXPECT_EQ(dialog.DrawnY(), 5000);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "edtDrawnX")->text(), QLocale().toString(800.0, 'f', 2));
    EXPECT_EQ(Child<QLineEdit>(&dialog, "edtDrawnY")->text(), QLocale().toString(500.0, 'f', 2));
    // Both sides of the plot were cut with their lengths, and the emulation was kept in RAM.
    // The cutter interprets what it received on its own thread, possibly after the dialog
    // has sent the last of it.
    EXPECT_TRUE(sim.WaitUntil([](const TCutterEngine& e) { return e.PlotData().contains("D 0,5000 U "); }, kDeadlineMs));
    // The plot is read only after the wait saw the Y side, which is drawn last.
    const QByteArray plot = sim.PlotData();
    EXPECT_TRUE(plot.contains("R 0,-60 D -30,0 -30,60 30,60 30,0 0,-120 U 0,60 D 8000,0 U ")) << plot.toStdString();
    EXPECT_TRUE(plot.contains("D 0,5000 U ")) << plot.toStdString();
    // The settings were stored to RAM once, and the link was closed again after plotting.
    EXPECT_EQ(Count("STORE RAM"), 1) << Transcript();
    EXPECT_FALSE(cutter.Connected());

    // The current words are read before OK, because each stored result is that word scaled by
    // drawn over measured.
    const quint16 wx = quint16(sim.Value("X_CALIBRATION").toInt());
    const quint16 wy = quint16(sim.Value("Y_CALIBRATION").toInt());
    auto* ok = Child<QPushButton>(&dialog, "OKBtn");
    EXPECT_FALSE(ok->isEnabled());
    // X exactly 10 % long is accepted; Y 6 % long is refused and nothing is sent.
    Measure(dialog, "880", "530");
    EXPECT_TRUE(ok->isEnabled());
    // Counted first, so the refused measurement can be shown to send nothing.
    const int before = int(sim.Commands().size());
    dialog.OKBtnClick();
    // The refusal keeps the dialog open, with the Y text selected for retyping.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(Child<QLineEdit>(&dialog, "edtMeasuredY")->hasSelectedText());
    EXPECT_EQ(sim.Commands().size(), before);

    // Y 490 against 500 is 2 % short, and this time OK closes the dialog.
    Measure(dialog, "880", "490");
    dialog.OKBtnClick();
    EXPECT_EQ(Finish(dialog), QDialog::Accepted);
    // The items hold the words as signed values.
    EXPECT_EQ(sim.StoredValue("X_CALIBRATION").toInt(), qint16(ExpectedWord(wx, 800.0 / 880.0))) << Transcript();
    EXPECT_EQ(sim.StoredValue("Y_CALIBRATION").toInt(), qint16(ExpectedWord(wy, 500.0 / 490.0))) << Transcript();
    EXPECT_FALSE(cutter.Connected());
    // A good run raises no message box.
    EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
}

TEST_F(Calibration, MediaTooSmallShowsTheMessageAndCloses)
{
    // Both 300 × 300 and 300 × 100 mm fail the plot check. Each must ask once with the too-small
    // text and reject without plotting.
    for (const qint32 width : {3000, 1000}) {
        TCalibrationDlg dialog;
        asked.clear();
        EXPECT_FALSE(StartDialog(dialog, 3000, width));
        EXPECT_EQ(Finish(dialog), QDialog::Rejected);
        ASSERT_EQ(asked.size(), 1) << width;
        EXPECT_TRUE(asked.first().contains("too small")) << asked.first().toStdString();
        EXPECT_FALSE(sim.PlotData().contains("D 0,")) << "no plot on small media";
        // Stopped so the next pass can start the simulator afresh.
        sim.Stop();
    }
}

TEST_F(Calibration, OlderCutterGetsTheFactorsInItsMemoryImage)
{
    TCalibrationDlg dialog;
    ASSERT_TRUE(StartDialog(dialog, 15000, 6000, "older")) << Transcript();
    EXPECT_FALSE(dialog.Direct());
    const QVector<quint16> before = sim.Memory();
    // Guards the at() calls on words 23 and 27 below.
    ASSERT_GT(before.size(), 27);
    Measure(dialog, "792", "505");
    dialog.OKBtnClick();
    EXPECT_EQ(Finish(dialog), QDialog::Accepted);
    const QVector<quint16> after = sim.Memory();
    // In this image the X factor is word 23 and Y is word 27; 792 is 1 % short of 800, and 505 is
    // 1 % long of 500.
    EXPECT_EQ(after.at(23), ExpectedWord(before.at(23), 800.0 / 792.0)) << Transcript();
    EXPECT_EQ(after.at(27), ExpectedWord(before.at(27), 500.0 / 505.0));
    // Only the two words change.
    for (int i = 0; i < before.size(); ++i) {
        if (i != 23 && i != 27) {
            EXPECT_EQ(after.at(i), before.at(i)) << "word " << i;
        }
    }
}

TEST_F(Calibration, UnreadableImageAsksRetryAndCancelCloses)
{
    TCalibrationDlg dialog;
    ASSERT_TRUE(StartDialog(dialog, 15000, 6000, "older"));
    const QVector<quint16> before = sim.Memory();
    // With the simulator silent and a 300 ms limit, reading the image fails quickly. Answering
    // Cancel to the retry question then rejects the dialog.
    sim.SetSilent(true);
    cutter.SetMaxTimeOut(300);
    answer = QMessageBox::Cancel;
    Measure(dialog, "800", "500");
    dialog.OKBtnClick();
    EXPECT_EQ(Finish(dialog), QDialog::Rejected);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains("cannot be accessed")) << asked.first().toStdString();
    // A failed read leaves the memory image untouched.
    EXPECT_EQ(sim.Memory(), before);
}

TEST_F(Calibration, MeasuredEditsTakeDigitsOnly)
{
    TCalibrationDlg dialog;
    ASSERT_TRUE(StartDialog(dialog, 15000, 6000));
    auto* x = Child<QLineEdit>(&dialog, "edtMeasuredX");
    auto* y = Child<QLineEdit>(&dialog, "edtMeasuredY");
    x->setFocus();
    // The letter, the minus and the space are dropped, leaving 800.
    QTest::keyClicks(x, "8a0-0 ");
    EXPECT_EQ(x->text(), QString("800"));
    QTest::keyClick(x, Qt::Key_Backspace);
    EXPECT_EQ(x->text(), QString("80"));
    // Return moves the focus to the Y edit.
    QTest::keyClick(x, Qt::Key_Return);
    EXPECT_TRUE(y->hasFocus());
    // The locale's decimal point is accepted, so the measured value need not be whole mm, while
    // the 'x' is dropped.
    QTest::keyClicks(y, QString("5x0") + QLocale().decimalPoint() + "5");
    EXPECT_EQ(y->text(), QString("50") + QLocale().decimalPoint() + "5");
    // Closes the dialog shown without its own loop before it is destroyed.
    dialog.reject();
}

// ---- calibration data file

TEST(CalibrationFile, ReadsTheTwoNamesWhereverTheyStand)
{
    const struct {
        QStringList lines;
        qint16 x, y;
        bool complete, error;
    } cases[] = {
        {{"XCalib=-120", "YCalib=35"}, -120, 35, true, false},
        {{"VELOCITY=400", "YCalib=7", "other", "XCalib=3"}, 3, 7, true, false},
        {{"XCalib=12"}, 12, 7777, false, false},            // only X: nothing to write
        {{"XCalib=abc", "YCalib=1"}, 7777, 1, false, true},  // not a number
        {{"XCalib=40000", "YCalib=1"}, 7777, 1, false, true}, // beyond 16 bits
        {{"XCalib=7777", "YCalib=1"}, 7777, 1, false, false},
    };
    // 7777 is what a field reads when it was absent or rejected. A file value of 7777 also leaves
    // the contents incomplete, though not in error. 40000 is beyond qint16's 32767.
    for (const auto& c : cases) {
        const TCalibrationFile::TContents contents = TCalibrationFile::Parse(c.lines);
        const std::string what = c.lines.join('|').toStdString();
        EXPECT_EQ(contents.X, c.x) << what;
        EXPECT_EQ(contents.Y, c.y) << what;
        EXPECT_EQ(contents.Complete(), c.complete) << what;
        // Only unreadable or out-of-range values set Error; a missing name does not.
        EXPECT_EQ(!contents.Error.isEmpty(), c.error) << what;
    }
}

TEST(CalibrationFile, WrittenFileReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cal.scd");
    QString error;
    // Written as signed "Name=value" lines with CRLF endings, X first.
    ASSERT_TRUE(TCalibrationFile::Write(path, -5958, 1337, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("XCalib=-5958\r\nYCalib=1337\r\n"));
    TCalibrationFile::TContents contents;
    ASSERT_TRUE(TCalibrationFile::Read(path, &contents, &error));
    EXPECT_EQ(contents.X, -5958);
    EXPECT_EQ(contents.Y, 1337);
    // A missing file makes Read return false.
    EXPECT_FALSE(TCalibrationFile::Read(dir.filePath("missing.scd"), &contents, &error));
}

// ---- media sensors

class SensorSetup : public ServiceDialogs, public ::testing::WithParamInterface<bool> {};

TEST_P(SensorSetup, MarksTheReadingsClampedToTheRangeAndSendsTheLevel)
{
    // true runs the rear sensor and false the front one; the item key, sweep direction and SET
    // command all follow from it.
    const bool rear = GetParam();
    const QByteArray key = rear ? "BACK_SENSOR_LEVEL" : "FRONT_SENSOR_LEVEL";
    TCutterProfile profile = Profile();
    // Readings off media 38 / 41, on media 212 / 198; the range cuts both.
    for (TSimItem& item : profile.Items)
        if (item.Key == key) {
            item.Minimum = 50;
            item.Maximum = 190;
            item.Values = {"120"};
        }
    Start(profile);
    OpenCommandLink();
    // The sweep is turned on over the open link before the dialog is shown.
    ASSERT_TRUE(cutter.SendPromptedData(C::SweepMediaSensors(true)));

    TSensorSetup dialog;
    dialog.SetCutter(&cutter);
    dialog.SetRear(rear);
    dialog.SetIntervals(0, 0);
    QSignalSpy ticks(&dialog, &TSensorSetup::Tick);
    dialog.show();
    // Polls with event processing until two ticks have come or the deadline passes.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, kDeadlineMs);
    EXPECT_TRUE(dialog.Activated());
    EXPECT_EQ(dialog.LevelMin(), 50);
    EXPECT_EQ(dialog.LevelMax(), 190);
    // The selection equals the item's range, because the readings beyond 50..190 are clamped to
    // its ends.
    EXPECT_EQ(dialog.SelectionStart(), 50) << Transcript();
    EXPECT_EQ(dialog.SelectionEnd(), 190) << Transcript();
    // The rear sensor sweeps with 1000 and the front with -1000, each sent once.
    EXPECT_EQ(Count(rear ? "SWEEP_MEDIA_SENSORS 1000" : "SWEEP_MEDIA_SENSORS -1000"), 1) << Transcript();

    // The bar cannot leave the selection; the label follows it.
    auto* bar = Child<QSlider>(&dialog, "tbSensorLevel");
    auto* current = Child<QLabel>(&dialog, "lblCurrent");
    // A value below the selection start is pulled back to 50.
    bar->setValue(30);
    EXPECT_EQ(bar->value(), 50);
    bar->setValue(180);
    EXPECT_EQ(current->text(), QString("180"));
    Child<QPushButton>(&dialog, "cmdOk")->click();
    EXPECT_EQ(Finish(dialog), QDialog::Accepted);
    // OK sends "SET key = 180" once, and the simulator keeps "180" as the item's value.
    EXPECT_EQ(sim.Value(key), QByteArray("180")) << Transcript();
    EXPECT_EQ(Count("SET " + key + " = 180"), 1) << Transcript();
    // The sweep is switched off and the session ended before the link closes.
    cutter.WriteStr(C::SweepMediaSensors(false) + C::End());
    cutter.Close();
}

INSTANTIATE_TEST_SUITE_P(FrontAndRear, SensorSetup, ::testing::Bool());

TEST_F(ServiceDialogs, SensorDialogClosesWhenTheLevelCannotBeRead)
{
    Start(Profile("nosensors"));
    OpenCommandLink();
    TSensorSetup dialog;
    dialog.SetCutter(&cutter);
    QSignalSpy activation(&dialog, &TSensorSetup::Activation);
    dialog.show();
    ASSERT_TRUE(activation.wait(kDeadlineMs));
    // The "nosensors" profile cannot give a level, so Activation reports false and the dialog
    // rejects.
    EXPECT_FALSE(activation.first().first().toBool());
    EXPECT_EQ(Finish(dialog), QDialog::Rejected);
    cutter.Close();
}

// ---- recut

TEST(RecutCommands, Strings)
{
    // Both builders end the command with a period and insert the value as given.
    EXPECT_EQ(TRecutDlg::OffsetCommand("10"), QByteArray("SET RECUT_OFFSET = 10."));
    EXPECT_EQ(TRecutDlg::RecutCommand(3), QByteArray("RECUT 3."));
}

TEST_F(ServiceDialogs, RecutSendsOffsetAndCount)
{
    Start(Profile());
    OpenCommandLink();
    TRecutDlg dialog;
    dialog.SetCutter(&cutter);
    QSignalSpy activation(&dialog, &TRecutDlg::Activation);
    dialog.show();
    ASSERT_TRUE(activation.wait(kDeadlineMs));
    ASSERT_TRUE(activation.first().first().toBool()) << Transcript();
    // The range and value come from the cutter; the gap label shows the value even though the
    // bar's designed position is the same.
    auto* bar = Child<QSlider>(&dialog, "tbRecutGap");
    // The maximum of 255 and the starting gap of 5 both come from the cutter.
    EXPECT_EQ(bar->maximum(), 255);
    EXPECT_EQ(Child<QLabel>(&dialog, "lblGap")->text(), QString("5"));
    bar->setValue(10);
    EXPECT_EQ(Child<QLabel>(&dialog, "lblGap")->text(), QString("10"));
    Child<QSpinBox>(&dialog, "seRecutCount")->setValue(3);
    Child<QPushButton>(&dialog, "cmdOk")->click();
    EXPECT_EQ(Finish(dialog), QDialog::Accepted);
    // The simulator lists commands without the builders' trailing period, so the counts use the
    // bare text.
    EXPECT_EQ(Count("SET RECUT_OFFSET = 10"), 1) << Transcript();
    EXPECT_EQ(Count("RECUT 3"), 1) << Transcript();
    EXPECT_EQ(sim.Value("RECUT_OFFSET"), QByteArray("10"));
    cutter.WriteStr(C::End());
    cutter.Close();
}

TEST_F(ServiceDialogs, RecutRefusedOffsetClosesWithoutSending)
{
    Start(Profile());
    OpenCommandLink();
    // The simulator refuses the next "MENU RECUT_OFFSET" query, after which the dialog rejects on
    // its own.
    sim.RefuseNext("MENU RECUT_OFFSET");
    TRecutDlg dialog;
    dialog.SetCutter(&cutter);
    dialog.show();
    EXPECT_EQ(Finish(dialog), QDialog::Rejected);
    // "RECUT " with its space matches only the recut command itself.
    for (const QByteArray& command : sim.Commands())
        EXPECT_FALSE(command.startsWith("SET") || command.startsWith("RECUT ")) << command.toStdString();
    cutter.Close();
}

// ---- machine types

TEST(MachineTypeList, SplitsTheReply)
{
    const struct {
        QByteArray reply;
        QStringList models;
    } cases[] = {
        {"Varno_CX_1300\r\nVarno_CX_1600\r\nVarno_CX_1300_PRO\r\n>", {"Varno_CX_1300", "Varno_CX_1600", "Varno_CX_1300_PRO"}},
        {"Varno_CX_1300\r\n>", {"Varno_CX_1300"}},
        // Of two lines, a long second one is the firmware, not a model.
        {"Varno_LX_1000\r\n9987-LX10 118 extended\r\n>", {"Varno_LX_1000"}},
        {"Varno_LX_1000\r\nVarno_LX_1000_SE\r\n>", {"Varno_LX_1000", "Varno_LX_1000_SE"}},
        {">", {}},
        // A chosen name goes back inside "QUERY name.": lines that would not stay that one
        // command are not offered, nor is a reply that lost its line break before the prompt.
        {"Varno_CX_1300\r\n\r\nX. SET VELOCITY=5\r\nVarno\x1b;@:\r\n>", {"Varno_CX_1300"}},
        {QByteArray("\x03\x00>-", 4), {}},
    };
    // The last reply is built with an explicit length of 4, because it holds a NUL byte that would
    // end a plain literal.
    for (const auto& c : cases)
        EXPECT_EQ(TMachineTypesDlg::ParseModelList(c.reply), c.models) << c.reply.toStdString();
}

class MachineTypes : public ServiceDialogs {
protected:
    void Show(TMachineTypesDlg& dialog, const QList<QByteArray>& models)
    {
        TCutterProfile profile = Profile();
        profile.QueryAll = models;
        // QueryAll is the model list the simulator replies with.
        Start(profile);
        dialog.SetCutter(&cutter);
        QSignalSpy loaded(&dialog, &TMachineTypesDlg::ListLoaded);
        dialog.show();
        ASSERT_TRUE(loaded.wait(kDeadlineMs));
        // ListLoaded's first argument tells whether the list was read, and the link is closed
        // again afterwards.
        ASSERT_TRUE(loaded.first().first().toBool()) << Transcript();
        EXPECT_FALSE(cutter.Connected());
    }
};

TEST_F(MachineTypes, ListsMarksAndSwitchesTheModel)
{
    TMachineTypesDlg dialog;
    Show(dialog, {"Varno_CX_1300", "Varno_CX_1600", "Varno_CX_1300_PRO"});
    EXPECT_EQ(dialog.Models(), QStringList({"Varno_CX_1300", "Varno_CX_1600", "Varno_CX_1300_PRO"}));
    auto* list = Child<QListWidget>(&dialog, "lbMachineTypes");
    ASSERT_TRUE(list->currentItem());
    // The current model, which is the simulator's model before any change, is the one preselected.
    EXPECT_EQ(list->currentItem()->text(), QString("Varno_CX_1300"));
    auto* ok = Child<QPushButton>(&dialog, "OKBtn");
    EXPECT_TRUE(ok->isEnabled());
    list->setCurrentRow(1);
    ok->click();
    EXPECT_EQ(Finish(dialog), QDialog::Accepted);
    // Polled, because the simulator records commands on its own thread. The QUERY carries the
    // chosen name.
    QTRY_COMPARE_WITH_TIMEOUT(sim.Commands().count("QUERY Varno_CX_1600"), 1, kDeadlineMs);
    sim.Inspect([](const TCutterEngine& e) { EXPECT_EQ(e.Model(), QByteArray("Varno_CX_1600")); });
}

TEST_F(MachineTypes, SingleModelLeavesOkDisabled)
{
    TMachineTypesDlg dialog;
    Show(dialog, {"Varno_CX_1300"});
    EXPECT_EQ(dialog.Models(), QStringList({"Varno_CX_1300"}));
    // With a single model there is nothing to switch to.
    EXPECT_FALSE(Child<QPushButton>(&dialog, "OKBtn")->isEnabled());
    dialog.reject();
}

TEST_F(MachineTypes, CurrentModelAbsentSelectsNothingAndOkSendsNoModel)
{
    TMachineTypesDlg dialog;
    Show(dialog, {"Varno_CX_1600", "Varno_CX_1300_PRO"});
    auto* list = Child<QListWidget>(&dialog, "lbMachineTypes");
    // When the current model is not listed, no row is selected.
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // Only the commands sent from here on are checked.
    const qsizetype before = sim.Commands().size();
    dialog.OKBtnClick();
    EXPECT_EQ(Finish(dialog), QDialog::Accepted);
    const QList<QByteArray> after = sim.Commands().mid(before);
    // Only the sequence's opening and closing.
    for (const QByteArray& command : after)
        EXPECT_FALSE(command.startsWith("QUERY")) << command.toStdString();
    // The model is left as it was.
    sim.Inspect([](const TCutterEngine& e) { EXPECT_EQ(e.Model(), QByteArray("Varno_CX_1300")); });
}

} // namespace
