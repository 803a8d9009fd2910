// Test and calibration plots on the virtual cutter: the plot bytes it received are compared
// with the strings worked out by hand from the plots' definitions.
#include "recordingprogress.h"
#include "calibrationprompt.h"
#include "progressdisplay.h"
#include "resourcelibrary.h"
#include "simcutter.h"

#include <QDate>
#include <QLocale>
#include <QTemporaryFile>

#include <memory>

namespace {

// Commands expected around a temporary plot: STORE RAM, the DMPL emulation and END before the
// plot, then RESTORE NVRAM and END after it.
const QList<QByteArray> kTemporaryPlot {"STORE RAM", "SET EMULATION=DMPL", "END", "RESTORE NVRAM", "END"};

// Prompt that records each message it is asked to show, so the tests can compare the texts.
class RecordingPrompt : public TCalibrationPrompt {
public:
    void ShowError(const QString& text) override { Errors << text; }
    void ShowInformation(const QString& text) override { Information << text; }
    QStringList Errors;
    QStringList Information;
};

// --- tracking test ---

const QByteArray kCross("R 0,150 D 300,0 U-150,-150 D 0,300 U ");
// Length 1000 mm, width 600 mm: a = 9700, b = 5700, c = 5000, d = 3000.
const QByteArray kNearCorners = "A 0,0 " + kCross + "A 0,5700 " + kCross + "A ";
// The same cross drawn at the two corners at the far end of the media, a = 9700 along the length.
const QByteArray kFarCorners = "A 9700,5700 " + kCross + "A 9700,0 " + kCross + "A ";
// Then centred circles at (c, d) = (5000, 3000), a text line, a frame 150 units inside every media
// edge (150,150 to 9850,5850), and the closing Z.
const QByteArray kTrackingRest = "U CE 5000,3000,4750,0,0,2750 "
                                 "EF W 0,0,3500,550,1000,820,9000,5180 0,110 S(S48,W30,F2)Varno Vinyl Cutters_"
                                 " ECN ECM "
                                 "U CE 5000,3000,4990,0,0,2990 "
                                 "U CE 5000,3000,4750,0,0,2750 "
                                 "A 150,150 D 150,5850 9850,5850 9850,150 150,150 U "
                                 "Z ";

// One corner order and cutter class for the tracking test, with the plot bytes and the command
// list the simulator must end up with.
struct TrackingCase {
    const char* Name;
    bool FarFirst;
    TCutterClass Class;
    QByteArray Plot;
    QList<QByteArray> Commands;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& os, const TrackingCase& c)
{
    return os << c.Name;
}

class TrackingTest : public CutterOnSim, public ::testing::WithParamInterface<TrackingCase> { };

// Tracks on 1000 x 600 mm media. On success the link stays open and the cutter is back in its
// normal language.
TEST_P(TrackingTest, SendsThePlotAndRestoresTheSettings)
{
    const TrackingCase& c = GetParam();
    Start();
    cutter.CutterClass = c.Class;
    ASSERT_TRUE(cutter.TrackingTest(1000, 600, c.FarFirst)) << Dump();
    EXPECT_EQ(sim.PlotData(), c.Plot);
    EXPECT_EQ(sim.Commands(), c.Commands);
    EXPECT_TRUE(cutter.Connected()) << "left open on success";
    EXPECT_EQ(cutter.Language(), lngNormal);
}

// The far-first case only swaps the two corner blocks; the rest of the plot is identical across
// the cases.
INSTANTIATE_TEST_SUITE_P(Orders, TrackingTest,
    ::testing::Values(
        TrackingCase {"NearCornersFirst", false, ccClassA, ";: ECM EF U A K " + kNearCorners + kFarCorners + kTrackingRest,
            kTemporaryPlot},
        TrackingCase {"FarCornersFirst", true, ccClassA, ";: ECM EF U A K " + kFarCorners + kNearCorners + kTrackingRest,
            kTemporaryPlot},
        // Class D: no store and emulation preamble, but the restore at the end.
        TrackingCase {"ClassD", false, ccClassD, ";: ECM EF U A K " + kNearCorners + kFarCorners + kTrackingRest,
            {"RESTORE NVRAM", "END"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The simulator goes silent after the link is opened. With a 300 ms time-out the tracking test
// fails and closes both the cutter link and the port.
TEST_F(CutterOnSim, TrackingTestClosesTheLinkWhenTheCutterStopsAnswering)
{
    Start();
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    sim.SetSilent(true);
    cutter.SetTimeOutInterval(300);
    EXPECT_FALSE(cutter.TrackingTest(1000, 600, false));
    EXPECT_FALSE(cutter.Connected());
    EXPECT_FALSE(port.Connected());
}

// --- calibration frame ---

class CalibrationFrame : public CutterOnSim {
protected:
    // Saves the default locale before fixing it, so TearDown can put it back for the tests that
    // follow.
    void SetUp() override
    {
        FLocale = QLocale();
        // Thousands separators and decimals as the user's locale shows them; fixed here.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        cutter.SetCalibrationPrompt(&prompt);
    }
    void TearDown() override { QLocale::setDefault(FLocale); }

    RecordingPrompt prompt;

private:
    QLocale FLocale;
};

// Media sizes in mm, the frame plot they must produce and the one information message with the
// dimensions to check.
struct FrameCase {
    int MediaLength;
    int MediaWidth;
    QByteArray Plot; // empty: too small for any frame
    QString Message;
};

class CheckCalibration : public CalibrationFrame, public ::testing::WithParamInterface<FrameCase> { };

// CheckCalibration closes the link on every outcome. A size too small for a frame shows one error,
// sends not a single byte and reports nothing drawn.
TEST_P(CheckCalibration, DrawsTheLargestFrameBelowTheMediaSize)
{
    const FrameCase& c = GetParam();
    Start();
    const bool drawn = cutter.CheckCalibration(c.MediaLength, c.MediaWidth);
    EXPECT_FALSE(cutter.Connected()) << "closed whatever the result";
    EXPECT_FALSE(port.Connected());
    if (c.Plot.isEmpty()) {
        EXPECT_FALSE(drawn) << "no frame was drawn";
        EXPECT_EQ(prompt.Errors, QStringList {QStringLiteral("Mediasizes are too small to draw frame!")});
        EXPECT_TRUE(prompt.Information.isEmpty());
        EXPECT_EQ(sim.BytesReceived(), 0);
        return;
    }
    EXPECT_TRUE(drawn) << Dump();
    ASSERT_TRUE(WaitForRestore()) << Dump();
    EXPECT_EQ(sim.PlotData(), c.Plot);
    EXPECT_EQ(sim.Commands(), kTemporaryPlot);
    EXPECT_TRUE(prompt.Errors.isEmpty());
    EXPECT_EQ(prompt.Information, QStringList {c.Message});
}

// 500 long or 150 wide is refused. 501 x 151 gives a 500 x 150 mm frame (5000 by 1500 units), a
// second outline inset 50 units and an advance of 5000 + 2000 = 7000, with 0.2% each way: 500 ±
// 1.00 and 150 ± 0.30. 1001 x 1000 gives 1000 x 540 mm, advance 12000, 1,000 ± 2.00 and 540 ±
// 1.08.
INSTANTIATE_TEST_SUITE_P(MediaSizes, CheckCalibration,
    ::testing::Values(
        // The frame must be strictly smaller than the media.
        FrameCase {500, 600, {}, {}},
        FrameCase {1200, 150, {}, {}},
        FrameCase {501, 151,
            ";: ECM EF U A K 0,0 0,0 D 0,1500 5000,1500 5000,0 0,0 U "
            "50,50 D 50,1450 4950,1450 4950,50 50,50 U F7000Z ",
            QStringLiteral("Check following dimensions\n\nX : 500 mm (499.00 - 501.00)\nY : 150 mm (149.70 - 150.30)")},
        FrameCase {1001, 1000,
            ";: ECM EF U A K 0,0 0,0 D 0,5400 10000,5400 10000,0 0,0 U "
            "50,50 D 50,5350 9950,5350 9950,50 50,50 U F12000Z ",
            QStringLiteral("Check following dimensions\n\nX : 1,000 mm (998.00 - 1,002.00)\nY : 540 mm (538.92 - 541.08)")}));

// An open link is taken as it is: no second preamble.
TEST_F(CalibrationFrame, OpenLinkIsUsedWithoutPreamble)
{
    // 800 x 400 media gives a 750 x 340 mm frame. On a link already open only the closing restore
    // and END reach the cutter, not the store and emulation commands.
    Start();
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    ASSERT_TRUE(cutter.CheckCalibration(800, 400)) << Dump();
    ASSERT_TRUE(WaitForRestore()) << Dump();
    EXPECT_EQ(sim.Commands(), QList<QByteArray>({"RESTORE NVRAM", "END"}));
    EXPECT_TRUE(sim.PlotData().startsWith(";: ECM EF U A K 0,0 0,0 D 0,3400 7500,3400 "));
}

// --- user tests ---

const QByteArray kHatch = QByteArray("280,-280 7,7 -280,280 7,7 ").repeated(5) + "280,-280 U 0,210 D"
    + QByteArray("-280,-280 -7,7 280,280 -7,7 ").repeated(5);

// One pattern row drawn relative to its start: stepped lines, a run of full-circle arcs that
// alternate in direction, a hatched block and a closing 600 x 1000 rectangle.
const QByteArray kPatternBody = "R 150,50 D " + QByteArray("0,50 50,0 0,-50 50,0 ").repeated(4)
    + QByteArray("0,50 -50,0 0,-50 -50,0 ").repeated(4) + "U -100,100 D "
    + QByteArray("50,0 0,50 -50,0 0,50 ").repeated(8) + QByteArray("50,0 0,-50 -50,0 0,-50 ").repeated(8) + "U 300,200 "
    + "-10,0 CA 10,0,360 -10,0 CA 20,0,-360 -10,0 CA 30,0,360 -10,0 CA 40,0,-360 -10,0 CA 50,0,360 "
      "-15,0 CA 65,0,-360 -15,0 CA 80,0,360 -20,0 CA 100,0,-360 -20,0 CA 120,0,360 -20,0 CA 140,0,-360 "
      "-20,0 CA 160,0,360 -20,0 CA 180,0,-360 -20,0 CA 200,0,360 "
    + " 25,530 D " + kHatch + "-280,-280 U " + "-175,-670 D 600,0 0,1000 -600,0 0,-1000 U ";

// The pattern test's whole plot: the header, then per row an absolute move to (0, y) and the row,
// then a return to the origin and an 880-unit advance.
QByteArray Pattern(const QList<int>& rowPositions)
{
    QByteArray plot = ";: ECM EF U A K 0,0 ";
    for (int y : rowPositions)
        plot += "U A 0," + QByteArray::number(y) + " " + kPatternBody;
    return plot + " A 0,0 F880 Z ";
}

// Two groups of four centred arcs at p and p + 750, then a move to 100, p + 1600 and a hatched
// square.
QByteArray CircleBlock(int p)
{
    QByteArray block;
    for (int q : {p, p + 750}) {
        const QByteArray at = "CE 550," + QByteArray::number(q) + ", ";
        block += at + "550,0 0,370 " + at + "-380,0 0,250 " + at + "250,0 0,170 " + at + "-150,0 0,100 ";
    }
    return block + "100," + QByteArray::number(p + 1600) + " R D" + kHatch
        + "-280,-280 U -20,-100 D 400,0 0,400 -400,0 0,-400 U A ";
}

// The circle test's plot: header, one block per entry and a 1400-unit advance; an empty list
// leaves just header and advance.
QByteArray Circles(const QList<int>& blocks)
{
    QByteArray plot = ";: ECM EF U A K 0,0 ";
    for (int p : blocks)
        plot += CircleBlock(p);
    return plot + "F1400 Z ";
}

// The DIN text plot straight from the program's resource library, empty when the library cannot be
// loaded.
QByteArray DinPlot()
{
    std::unique_ptr<TResourceLibrary> library(TResourceLibrary::Load(QStringLiteral("Orvanta")));
    return library ? library->Raw(QStringLiteral("TEXT"), QStringLiteral("DIN")) : QByteArray();
}

// The large-characters test's plot, the same for every media width.
const QByteArray kLargeCharacters = ";: ECM EH U A K 20,2 S(S300,F2)  A    A    A    A    A_ EF F2200 Z ";

class UserTests : public CutterOnSim {
protected:
    // Runs the user tests with one set of flags; the cutter must have restored its settings.
    void Run(int width, std::initializer_list<int> tests, const QString& path = QString())
    {
        // Index 0 stays unused so that f[n] is the flag of test n, one to eight.
        bool f[9] = {};
        for (int t : tests)
            f[t] = true;
        cutter.SetProgressBar(&progress);
        // The user tests count as a temporary plot: afterwards the link is closed and the progress
        // bar is back at 0.
        ASSERT_TRUE(cutter.UserTests(width, f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], path)) << Dump();
        ASSERT_TRUE(WaitForRestore()) << Dump();
        EXPECT_EQ(sim.Commands(), kTemporaryPlot);
        EXPECT_FALSE(cutter.Connected());
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(progress.Position(), 0);
    }

    TRecordingProgress progress;
};

struct RowsCase {
    int Width;
    QList<int> Rows; // positions across the media, 0.1 mm
    QList<int> Progress;
};

class PatternRows : public UserTests, public ::testing::WithParamInterface<RowsCase> { };

// Width 300 gives one row at 0; 301 and 600 give two, at 0 and 2010 or 5000; 601 gives three, at
// 0, 2500 and 5010. Progress reaches 10 after the preamble, then splits 15 across the rows in
// whole steps: 25 for one row, 17 and 24 for two, 15, 20 and 25 for three, then 0.
TEST_P(PatternRows, OneRowUpTo300TwoUpTo600ThreeBeyond)
{
    Start();
    Run(GetParam().Width, {1});
    EXPECT_EQ(sim.PlotData(), Pattern(GetParam().Rows));
    EXPECT_EQ(progress.Positions, GetParam().Progress);
}

INSTANTIATE_TEST_SUITE_P(Widths, PatternRows,
    ::testing::Values(RowsCase {300, {0}, {0, 10, 25, 0}}, RowsCase {301, {0, 2010}, {0, 10, 17, 24, 0}},
        RowsCase {600, {0, 5000}, {0, 10, 17, 24, 0}}, RowsCase {601, {0, 2500, 5010}, {0, 10, 15, 20, 25, 0}}));

struct CirclesCase {
    int Width;
    QList<int> Blocks;
};

class CircleAndText : public UserTests, public ::testing::WithParamInterface<CirclesCase> { };

// Blocks sit at p = 500, 2750, … while p < width x 10 - 750. 126 gives 510 and one block; 350
// gives 2750, still one because 2750 is not below 2750; 351 gives 2760 and two.
TEST_P(CircleAndText, DrawsABlockEvery225mmThatFits)
{
    Start();
    Run(GetParam().Width, {2});
    EXPECT_EQ(sim.PlotData(), Circles(GetParam().Blocks));
}

INSTANTIATE_TEST_SUITE_P(Widths, CircleAndText,
    ::testing::Values(
        // W x 10 - 750 <= 500: nothing but the header and the media advance.
        CirclesCase {125, {}}, CirclesCase {126, {500}}, CirclesCase {350, {500}}, CirclesCase {351, {500, 2750}}));

struct DinCase {
    int Width;
    bool Extra;
    QList<int> Copies; // positions of the copies after the first, ECN units
};

class DinText : public UserTests, public ::testing::WithParamInterface<DinCase> { };

// Stops at once when the library lacks the plot, so an empty expectation cannot pass by matching
// empty output.
TEST_P(DinText, CopiesTheTextPlotAcrossWideMedia)
{
    const QByteArray din = DinPlot();
    ASSERT_FALSE(din.isEmpty()) << "the program's resources hold the DIN text plot";
    Start();
    Run(GetParam().Width, GetParam().Extra ? std::initializer_list<int> {3, 8} : std::initializer_list<int> {3});
    // Each copy is the DIN plot behind an absolute move in ECN mode. The run ends by switching
    // back to ECM with a 2700 advance.
    QByteArray expected = ";: ECN A U 0,0 O " + din;
    for (int y : GetParam().Copies)
        expected += ";: ECN A U 0," + QByteArray::number(y) + " O " + din;
    expected += ";: ECM A U 0,0 F2700 Z ";
    EXPECT_EQ(sim.PlotData(), expected);
}

// Copies after the first need test 8's flag and more than 400 mm: 401 gives one at 8840, 601 gives
// two at 8400 and 16840.
INSTANTIATE_TEST_SUITE_P(Widths, DinText,
    ::testing::Values(DinCase {601, false, {}}, DinCase {400, true, {}}, DinCase {401, true, {8840}},
        DinCase {601, true, {8400, 16840}}));

// With a resource library that does not exist the DIN test fails before plotting: nothing reaches
// the simulator and the link is closed.
TEST_F(UserTests, DinTestFailsWithoutTheTextResource)
{
    Start();
    cutter.SetProgramResources(QStringLiteral("NoSuchLibrary"));
    EXPECT_FALSE(cutter.UserTests(600, false, false, true, false, false, false, false, false, QString()));
    EXPECT_FALSE(cutter.Connected());
    EXPECT_TRUE(sim.PlotData().isEmpty());
}

struct AosCase {
    int Width;
    QByteArray Plot;
};

class AosText : public UserTests, public ::testing::WithParamInterface<AosCase> { };

TEST_P(AosText, LabelsTheStripEvery130mm)
{
    Start();
    Run(GetParam().Width, {5});
    EXPECT_EQ(sim.PlotData(), GetParam().Plot);
}

// Width 100 gives a 1000-unit strip labelled only at 300. Width 250 gives a 2500-unit strip
// labelled at 2420 and 1120, 1300 apart, and last at 300, each with a smaller label 70 units
// lower.
INSTANTIATE_TEST_SUITE_P(Widths, AosText,
    ::testing::Values(AosCase {100,
                          ";: ECM EF U A K 0,0 0,0 D 0,1000 180,1000 180,0 0,0 U "
                          "10,300 S(S14)AOS_ 120,230 S(S7)AOS_  F300 Z "},
        AosCase {250,
            ";: ECM EF U A K 0,0 0,0 D 0,2500 180,2500 180,0 0,0 U "
            "10,2420 S(S14,F2,X0,Y-1)AOS_ 120,2350 S(S7)AOS_ "
            "10,1120 S(S14,F2,X0,Y-1)AOS_ 120,1050 S(S7)AOS_ "
            "10,300 S(S14)AOS_ 120,230 S(S7)AOS_  F300 Z "}));

// Every test at once, in their fixed order, then a file; the link is found by speed
// detection once and reopened after the file without it.
TEST_F(UserTests, AllTestsAndAFileInOrder)
{
    Start();
    cutter.Firmware = QStringLiteral("9987-CX13 231");
    cutter.SerialNumber = QStringLiteral("104233-00871");
    const QByteArray file = ";: ECM U A 0,0 D 1000,0 1000,1000 U Z ";
    QTemporaryFile temp;
    ASSERT_TRUE(temp.open() && temp.write(file) == file.size() && temp.flush());
    cutter.SetAutoDetectBaudrate(true);
    // The date is read before and after the run, so a run that spans midnight still matches one of
    // the two expected plots.
    const QByteArray dayBefore = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toLatin1();
    cutter.SetProgressBar(&progress);
    ASSERT_TRUE(cutter.UserTests(601, true, true, true, true, true, true, true, true, temp.fileName()))
        << cutter.LastFailure().Text().toStdString() << Dump();
    ASSERT_TRUE(WaitForRestore()) << Dump();
    EXPECT_FALSE(cutter.AutoDetectBaudrate()) << "detection stays off after the user tests";
    EXPECT_FALSE(cutter.Connected());
    // The probe's own "END", then the temporary plot.
    EXPECT_EQ(sim.Commands(), QList<QByteArray>({"END"}) + kTemporaryPlot);

    const QByteArray dayAfter = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toLatin1();
    // All eight tests in fixed order: the label with date, firmware and serial number, then the
    // 601 mm pattern rows and circle blocks, three DIN copies, large characters, the AOS strip and
    // the file unchanged.
    auto expected = [&](const QByteArray& date) {
        const QByteArray etx(1, '\x03');
        const QByteArray din = DinPlot();
        return ";: ECN EF U A K 0,0 ET03 50,4000 S(F0,S23,X0,Y-100)Testdate : " + date + etx
            + " 250,4000 S(F0,S23,X0,Y-100)Firmware : 9987-CX13 231" + etx
            + " 450,4000 S(F0,S23,X0,Y-100)Serial Number : 104233-00871" + etx + " ET5F F1000 Z "
            + Pattern({0, 2500, 5010}) + Circles({500, 2750, 5000}) + ";: ECN A U 0,0 O " + din
            + ";: ECN A U 0,8400 O " + din + ";: ECN A U 0,16840 O " + din + ";: ECM A U 0,0 F2700 Z "
            + kLargeCharacters + ";: ECM EF U A K 0,0 0,0 D 0,6010 180,6010 180,0 0,0 U "
            + "10,5930 S(S14,F2,X0,Y-1)AOS_ 120,5860 S(S7)AOS_ 10,4630 S(S14,F2,X0,Y-1)AOS_ 120,4560 S(S7)AOS_ "
            + "10,3330 S(S14,F2,X0,Y-1)AOS_ 120,3260 S(S7)AOS_ 10,2030 S(S14,F2,X0,Y-1)AOS_ 120,1960 S(S7)AOS_ "
            + "10,300 S(S14)AOS_ 120,230 S(S7)AOS_  F300 Z " + file;
    };
    const QByteArray plot = sim.PlotData();
    EXPECT_TRUE(plot == expected(dayBefore) || plot == expected(dayAfter)) << plot.constData();
    // 10 for the preamble, then the label, 15 for the pattern, 10 each for the rest.
    EXPECT_EQ(progress.Positions.mid(0, 4), QList<int>({0, 10, 20, 25}));
    EXPECT_EQ(progress.Positions.last(), 0);
    EXPECT_TRUE(progress.Positions.contains(95));
}

// --- calibration factors ---

TEST_F(CutterOnSim, SetCalibrationStoresBothFactors)
{
    // SetCalibration leaves the link open in the encapsulated language. Both values are sent and
    // stored with STORE NVRAM.
    Start();
    ASSERT_TRUE(cutter.SetCalibration(123, -45)) << Dump();
    EXPECT_EQ(cutter.XCalibration, 123);
    EXPECT_EQ(cutter.YCalibration, -45);
    EXPECT_TRUE(cutter.Connected());
    EXPECT_EQ(cutter.Language(), lngEncapsulated);
    // END goes out without waiting for an answer, so the check first waits until the simulator has
    // it.
    ASSERT_TRUE(sim.WaitForCommand("END", kDeadlineMs));
    EXPECT_EQ(sim.Commands(),
        QList<QByteArray>({"SET X_CALIBRATION = 123", "SET Y_CALIBRATION = -45", "STORE NVRAM", "END"}));
    EXPECT_EQ(sim.StoredValue("X_CALIBRATION"), "123");
    EXPECT_EQ(sim.StoredValue("Y_CALIBRATION"), "-45");
}

// With no answer within 300 ms SetCalibration fails, and XCalibration keeps the value it had
// before.
TEST_F(CutterOnSim, SetCalibrationFailsWithoutAnswerAndKeepsTheMembers)
{
    Start();
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    sim.SetSilent(true);
    cutter.SetTimeOutInterval(300);
    cutter.XCalibration = 7;
    EXPECT_FALSE(cutter.SetCalibration(123, -45));
    EXPECT_EQ(cutter.XCalibration, 7);
}

} // namespace
