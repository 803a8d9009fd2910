// Cut files read as drawings: sizes and lengths of small known files in both languages, the
// files that are refused, and the time and media figures drawn from them.
#include "plotestimate.h"
#include "plotfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr double kCircle10 = 2 * M_PI * 10; // perimeter of a 10 mm circle
constexpr double kNotChecked = -1;

// An ellipse's perimeter (Ramanujan's second approximation, far within the tests' tolerance).
double Ellipse(double a, double b)
{
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return M_PI * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
}

// The tracking test for 1000 x 600 mm as the program sends it: crosses at the corners, two
// ellipses drawn twice and once, the label, an inner frame.
const QByteArray kCross = "R 0,150 D 300,0 U-150,-150 D 0,300 U ";
const QByteArray kTrackingTest = ";: ECM EF U A K A 0,0 " + kCross + "A 0,5700 " + kCross + "A A 9700,5700 " + kCross
    + "A 9700,0 " + kCross
    + "A U CE 5000,3000,4750,0,0,2750 EF W 0,0,3500,550,1000,820,9000,5180 0,110 S(S48,W30,F2)Varno Vinyl Cutters_"
      " ECN ECM U CE 5000,3000,4990,0,0,2990 U CE 5000,3000,4750,0,0,2750 "
      "A 150,150 D 150,5850 9850,5850 9850,150 150,150 U Z ";

struct TCase {
    const char* Name;
    const char* Data;
    TPlotFile::TLanguage Language;
    QRectF Bounds; // mm
    double Cut;
    double Moved;
    int Tools;
    double Tolerance = 0.01;
    qint64 Unknown = 0;
    qint64 Labels = 0;
};

std::ostream& operator<<(std::ostream& os, const TCase& c)
{
    return os << c.Name;
}

const TCase kCases[] = {
    {"HpglSquare", "IN;SP1;PU0,0;PD400,0,400,400,0,400,0,0;PU;", TPlotFile::plHpgl, {0, 0, 10, 10}, 40, 0, 1},
    {"HpglRelative", "IN;PU400,400;PR;PD400,0,0,400,-400,0,0,-400;PU;", TPlotFile::plHpgl, {10, 10, 10, 10}, 40,
        std::hypot(10, 10), 1},
    // Decimals, lower case, line breaks as terminators and a list broken over two lines.
    {"HpglDecimalsAndLines", "in\nsp1\npu0.5,0\npd40.5,0,\n40.5,40\n", TPlotFile::plHpgl, {0.0125, 0, 1, 1}, 2, 0.0125,
        1},
    // A 10 mm circle of 5 degree chords around (50, 50); out to the rim and back with the tool up.
    {"HpglCircle", "IN;PA;PU2000,2000;CI400;", TPlotFile::plHpgl, {40, 40, 20, 20},
        72 * 2 * 10 * std::sin(M_PI / 72), std::hypot(50, 50) + 20, 1, 0.05},
    {"HpglPenChange", "IN;SP1;PU0,0;PD400,0;SP2;PU0,400;PD400,400;SP0;", TPlotFile::plHpgl, {0, 0, 10, 10}, 20,
        std::hypot(10, 10), 2},
    {"HpglUnknownCommandSkipped", "IN;ZZ1,2;PU0,0;PD400,0;LBtext PD9999,9999\x03;VS30;", TPlotFile::plHpgl,
        {0, 0, 10, 0}, 10, 0, 1, 0.01, 1, 1},
    {"DmplSquare", ";: ECM U A 0,0 D 0,1000 1000,1000 1000,0 0,0 U Z", TPlotFile::plDmpl, {0, 0, 100, 100}, 400, 0, 1},
    {"DmplRelative", ";: ECM A U 100,100 R D 100,0 0,100 -100,0 0,-100 U Z", TPlotFile::plDmpl, {10, 10, 10, 10}, 40,
        std::hypot(10, 10), 1},
    {"DmplFineUnits", ";: ECN A U 0,0 D 400,0 U Z", TPlotFile::plDmpl, {0, 0, 10, 0}, 10, 0, 1},
    // A circle as the tracking test draws it: centre and two semi-axes.
    {"DmplEllipse", ";: ECM EF U A K U CE 500,500,250,0,0,250 Z", TPlotFile::plDmpl, {25, 25, 50, 50}, 2 * M_PI * 25,
        std::hypot(75, 50), 1, 0.3},
    // A circle as the pattern test draws it: a step out, then centre and sweep.
    {"DmplArc", ";: ECM U A 500,500 R U -100,0 CA 100,0,360 Z", TPlotFile::plDmpl, {40, 40, 20, 20}, kCircle10,
        std::hypot(50, 50) + 10, 1, 0.2},
    {"DmplPenChange", ";: ECM A U 0,0 D 100,0 U P2 0,100 D 100,100 U Z", TPlotFile::plDmpl, {0, 0, 10, 10}, 20,
        std::hypot(10, 10), 2},
    // The calibration frame with its inner frame; the label's text is not read as moves.
    {"DmplTrackingTest", kTrackingTest.constData(), TPlotFile::plDmpl, {0, 0, 1000, 600},
        4 * 60 + 2 * Ellipse(475, 275) + Ellipse(499, 299) + 2 * (970 + 570), kNotChecked, 1, 1, 0, 1},
    {"DmplCalibrationFrame",
        ";: ECM EF U A K 0,0 0,0 D 0,1500 5000,1500 5000,0 0,0 U 50,50 D 50,1450 4950,1450 4950,50 50,50 U "
        "0,110 S(S48,W30,F2)Label 1,2 D_ F7000Z ",
        TPlotFile::plDmpl, {0, 0, 500, 150}, 2 * (500 + 150) + 2 * (490 + 140), std::hypot(5, 5) + std::hypot(5, 6), 1,
        0.01, 0, 1},
    // A command-language preamble is not plot data.
    {"DmplAfterCommandSequence", "\x1b;@:\nSET EMULATION=DMPL. END.;: ECM U A 0,0 D 100,0 Z", TPlotFile::plDmpl,
        {0, 0, 10, 0}, 10, 0, 1},
};

class KnownFiles : public ::testing::TestWithParam<TCase> {};

TEST_P(KnownFiles, SizeAndLengths)
{
    const TCase& c = GetParam();
    const TPlotFile file = TPlotFile::Parse(QByteArrayView(c.Data));
    ASSERT_TRUE(file.Valid()) << file.Error().toStdString();
    EXPECT_EQ(file.Language(), c.Language);
    const QRectF b = file.Bounds();
    EXPECT_NEAR(b.left(), c.Bounds.left(), c.Tolerance);
    EXPECT_NEAR(b.top(), c.Bounds.top(), c.Tolerance);
    EXPECT_NEAR(b.width(), c.Bounds.width(), c.Tolerance);
    EXPECT_NEAR(b.height(), c.Bounds.height(), c.Tolerance);
    EXPECT_NEAR(file.CutLength(), c.Cut, c.Tolerance);
    if (c.Moved != kNotChecked)
        EXPECT_NEAR(file.MoveLength(), c.Moved, c.Tolerance);
    EXPECT_EQ(int(file.Tools().size()), c.Tools);
    EXPECT_EQ(file.UnknownCommands(), c.Unknown);
    EXPECT_EQ(file.Labels(), c.Labels);
    // The drawing holds the lengths it claims.
    double drawn = 0;
    const auto& p = file.Points();
    for (const TPlotPath& path : file.Paths())
        for (qint32 k = path.Start + 1; k < path.Start + path.Count; ++k)
            drawn += std::hypot(p[size_t(k)].X - p[size_t(k - 1)].X, p[size_t(k)].Y - p[size_t(k - 1)].Y);
    EXPECT_NEAR(drawn, file.CutLength(), 0.01);
}

INSTANTIATE_TEST_SUITE_P(PlotFile, KnownFiles, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

TEST(PlotFile, PenChangesKeepEachToolsPathsApart)
{
    const TPlotFile file = TPlotFile::Parse("IN;SP2;PU0,0;PD400,0;SP1;PD400,400;SP2;PU0,400;PD0,800;");
    ASSERT_TRUE(file.Valid());
    ASSERT_EQ(file.Tools().size(), 2u);
    const TToolSummary& two = file.Tools().at(0);
    EXPECT_EQ(two.Tool, 2);
    EXPECT_EQ(two.PathCount, 2);
    EXPECT_NEAR(two.CutLength, 20, 1e-6);
    EXPECT_EQ(file.Tools().at(1).Tool, 1);
    EXPECT_NEAR(file.Tools().at(1).CutLength, 10, 1e-6);
    ASSERT_EQ(file.Paths().size(), 3u);
    // The second stroke of tool 2 starts where the pen-up move ended.
    EXPECT_EQ(file.Paths().at(2).Tool, 2);
    EXPECT_EQ(file.Paths().at(2).Count, 2);
    EXPECT_EQ(file.Points().at(size_t(file.Paths().at(2).Start)).Y, 10.0f);
}

TEST(PlotFile, WhatIsNoPlotFileIsRefusedWithItsReason)
{
    QByteArray random(256 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    const struct {
        QByteArray Data;
        TPlotFile::TRefusal Code;
        const char* Reason;
    } refused[] = {
        {random, TPlotFile::rfBinary, "binary data"},
        {QByteArray("Dear customer, please find the artwork attached.\n"), TPlotFile::rfMostlyUnknown, "not a plot file"},
        {QByteArray("12345 67890\n"), TPlotFile::rfNoCommands, "no HPGL or DMPL commands"},
        {QByteArray(), TPlotFile::rfEmpty, "empty"},
    };
    for (const auto& r : refused) {
        const TPlotFile file = TPlotFile::Parse(r.Data);
        EXPECT_FALSE(file.Valid()) << r.Reason;
        EXPECT_EQ(file.Refusal(), r.Code) << r.Reason;
        EXPECT_TRUE(file.Error().contains(QLatin1String(r.Reason))) << file.Error().toStdString();
    }
    const TPlotFile missing = TPlotFile::Read(QStringLiteral("/nonexistent/job.plt"));
    EXPECT_EQ(missing.Refusal(), TPlotFile::rfCannotOpen);
    EXPECT_TRUE(missing.Error().startsWith(QLatin1String("cannot open"))) << missing.Error().toStdString();

    // A caller words the reason itself; the details keep their places.
    TPlotFile::TRefusalTexts texts;
    texts[TPlotFile::rfMostlyUnknown] = QStringLiteral("%2 Befehle, %1 unbekannt");
    EXPECT_EQ(TPlotFile::Parse("ZZ;YY;XX;IN;").Error(texts), QStringLiteral("4 Befehle, 3 unbekannt"));
}

// Circles of 720 chords each: more points than are kept. The drawing stops at the limit, the
// figures go on to the end.
TEST(PlotFile, BeyondThePointLimitOnlyTheFiguresGrow)
{
    const int circles = int(TPlotFile::MaxPoints / 720) + 2000;
    QByteArray bytes = "IN;PU0,0;";
    for (int i = 0; i < circles; ++i)
        bytes += "CI4000,0.5;";
    const TPlotFile file = TPlotFile::Parse(bytes);
    ASSERT_TRUE(file.Valid()) << file.Error().toStdString();
    EXPECT_TRUE(file.Truncated());
    EXPECT_LE(qsizetype(file.Points().size()), TPlotFile::MaxPoints);
    EXPECT_EQ(file.PathCount(), circles);
    EXPECT_NEAR(file.CutLength() / (circles * 2 * M_PI * 100), 1, 1e-3);
    EXPECT_NEAR(file.Bounds().width(), 200, 0.01);
}

TEST(PlotFile, ReadMapsTheFile)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("job.plt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("IN;PU0,0;PD4000,0;");
    f.close();
    const TPlotFile file = TPlotFile::Read(f.fileName());
    ASSERT_TRUE(file.Valid()) << file.Error().toStdString();
    EXPECT_NEAR(file.CutLength(), 100, 1e-6);
}

TEST(PlotEstimate, SpeedSourceTimeAndMediaWidth)
{
    // 40 mm cut in one stroke, 10 mm across the media.
    const TPlotFile square = TPlotFile::Parse("IN;PU0,0;PD400,0,400,400,0,400,0,0;");
    const TPlotFile asking = TPlotFile::Parse("IN;VS10;PU0,0;PD400,0,400,400,0,400,0,0;");
    using namespace PlotEstimate;
    const TEstimate cutter = Estimate(square, {100, 0});
    EXPECT_EQ(cutter.Source, ssCutter);
    EXPECT_NEAR(cutter.Seconds, 0.4 + StrokeSeconds, 1e-9);
    EXPECT_EQ(Estimate(asking, {}).Source, ssFile);
    EXPECT_EQ(Estimate(asking, {}).Velocity, 100);
    EXPECT_EQ(Estimate(square, {}).Source, ssDefault);
    EXPECT_TRUE(SpeedText(Estimate(square, {})).contains(QLatin1String("default")));
    EXPECT_EQ(DurationText(185), QStringLiteral("3 min 05 s"));
    EXPECT_EQ(DurationText(3725), QStringLiteral("1 h 02 min"));

    EXPECT_NEAR(JobWidth(square), 10, 1e-9);
    EXPECT_TRUE(WiderThanMedia(square, {0, 9.5}));
    EXPECT_FALSE(WiderThanMedia(square, {0, 10}));
    EXPECT_FALSE(WiderThanMedia(square, {0, 0})); // media not known
}

} // namespace
