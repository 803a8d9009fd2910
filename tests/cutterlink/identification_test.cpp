// Machine identification: the model table, TVarnoInfo's writers, and QueryMachine against the
// virtual cutter's profiles.
#include "simcutter.h"
#include "varnoinfo.h"

#include <QSet>

namespace {

// Every row below NoModel must have a non-empty, blank-free, unique name, a number of at most 94,
// a brand below AllBrands and a real class. The placeholder row's fields are then pinned, and
// every brand and class index must have a text.
TEST(ModelTable, HasItsFixedShapeAndThePlaceholderRow)
{
    QSet<QString> names;
    for (int i = 0; i < TVarnoInfo::NoModel; ++i) {
        const TModelRow& row = TVarnoInfo::Row(i);
        const QString name = QLatin1String(row.Name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(name.contains(QLatin1Char(' '))) << "the cutter joins words with _";
        // The QSet holds the names of the rows checked so far, so the second row with a given name
        // is the one reported.
        EXPECT_FALSE(names.contains(name)) << "a second row of that name could never be found";
        names.insert(name);
        EXPECT_LE(row.Number, 94u);
        EXPECT_LT(row.Brand, TVarnoInfo::AllBrands);
        EXPECT_NE(row.Class, ccInvalid);
    }
    const TModelRow& none = TVarnoInfo::Row(TVarnoInfo::NoModel);
    EXPECT_STREQ(none.Name, "xxxxxxxxxxxx");
    EXPECT_EQ(none.Number, 0u);
    EXPECT_EQ(none.Brand, 11);
    EXPECT_EQ(none.Class, ccInvalid);
    EXPECT_EQ(TVarnoInfo::ModelCount, 178);
    // Rows are compared by address: index 178 (equal to ModelCount) and -1 must both return the
    // very placeholder object, not a copy.
    EXPECT_EQ(&TVarnoInfo::Row(178), &none);
    EXPECT_EQ(&TVarnoInfo::Row(-1), &none);
    for (int b = 0; b < TVarnoInfo::BrandCount; ++b)
        EXPECT_FALSE(TVarnoInfo::BrandText(b).isEmpty());
    for (int c = 0; c < TVarnoInfo::ClassCount; ++c)
        EXPECT_FALSE(TVarnoInfo::ClassText(TCutterClass(c)).isEmpty());
}

// Every model a shipped profile can report (its own and its model list) is in the table; the
// class F machine is marked so, since its firmware says otherwise.
TEST(ModelTable, KnowsEveryModelOfTheVirtualCutter)
{
    // The assert keeps the loop from passing with no profile checked at all.
    const QStringList profiles = TCutterProfile::AvailableNames();
    ASSERT_FALSE(profiles.isEmpty());
    for (const QString& name : profiles) {
        TCutterProfile p;
        QString error;
        ASSERT_TRUE(p.Load(name, &error)) << error.toStdString();
        // QueryAll is the profile's model list; its own Model is appended, so both must resolve to
        // a real row.
        QList<QByteArray> models = p.QueryAll;
        models << p.Model;
        for (const QByteArray& model : models)
            EXPECT_NE(TVarnoInfo::FindModel(QString::fromLatin1(model)), TVarnoInfo::NoModel) << model.constData();
    }
    EXPECT_EQ(TVarnoInfo::Row(TVarnoInfo::FindModel(QStringLiteral("Varno_FX_1800"))).Class, ccClassF);
    EXPECT_NE(TVarnoInfo::Row(TVarnoInfo::FindModel(QStringLiteral("Varno_CX_1300"))).Class, ccClassF);
    // Exact, case-sensitive names.
    EXPECT_EQ(TVarnoInfo::FindModel(QStringLiteral("varno_cx_1300")), TVarnoInfo::NoModel);
    // FindModel does no blank-to-underscore translation, unlike SetModel below, which accepts
    // "Varno FX 1800".
    EXPECT_EQ(TVarnoInfo::FindModel(QStringLiteral("Varno CX 1300")), TVarnoInfo::NoModel);
}

// Each writer is checked for what it takes and what it leaves. SetModel by name takes the whole
// row, class included. SetModelIndex takes the row but keeps the class. SetBrandIndex drops to the
// placeholder model but keeps the class. Out-of-range input falls back to index 177 or brand 11.
TEST(VarnoInfo, StartsWithoutModelAndWritersKeepOrResetTheRightMembers)
{
    TVarnoInfo info;
    // A default-constructed info sits on the placeholder: index 177, its name, brand 11 and
    // ccInvalid.
    EXPECT_EQ(info.ModelIndex(), 177);
    EXPECT_EQ(info.ModelName(), QStringLiteral("xxxxxxxxxxxx"));
    EXPECT_EQ(info.BrandIndex(), 11);
    EXPECT_EQ(info.BrandName(), TVarnoInfo::BrandText(11));
    EXPECT_EQ(info.CutterClass(), ccInvalid);
    EXPECT_EQ(info.ClassName(), TVarnoInfo::ClassText(ccInvalid));

    // Blanks stand for "_"; the whole row is taken, class included.
    info.SetModel(QStringLiteral("Varno FX 1800"));
    const TModelIndex fx = TVarnoInfo::FindModel(QStringLiteral("Varno_FX_1800"));
    EXPECT_EQ(info.ModelIndex(), fx);
    EXPECT_EQ(info.ModelName(), QStringLiteral("Varno_FX_1800"));
    // Brand 0 and the number are whatever the FX 1800 row holds; the class is taken from the row,
    // giving ccClassF.
    EXPECT_EQ(info.BrandIndex(), 0);
    EXPECT_EQ(info.BrandName(), TVarnoInfo::BrandText(0));
    EXPECT_EQ(info.ModelNumber(), TVarnoInfo::Row(fx).Number);
    EXPECT_EQ(info.CutterClass(), ccClassF);
    EXPECT_EQ(info.ClassName(), TVarnoInfo::ClassText(ccClassF));

    // A row by index leaves the class alone.
    const TModelIndex px = TVarnoInfo::FindModel(QStringLiteral("Varno_PX_500"));
    // The class stays ccClassF from the SetModel call above; only the model, brand and number
    // follow the PX 500 row.
    info.SetModelIndex(px);
    EXPECT_EQ(info.ModelName(), QStringLiteral("Varno_PX_500"));
    EXPECT_EQ(info.CutterClass(), ccClassF);
    // 250 lies past the 178 rows, so the info drops to the placeholder: index 177, number 0.
    info.SetModelIndex(250);
    EXPECT_EQ(info.ModelIndex(), 177);
    EXPECT_EQ(info.ModelNumber(), 0u);

    // SetModel makes the class ccClassA. SetBrandIndex(3) then clears the model to the placeholder
    // and the number to 0, but the class survives (asserted below).
    info.SetModel(QStringLiteral("Varno_CX_1300"));
    info.SetBrandIndex(3);
    EXPECT_EQ(info.ModelIndex(), 177);
    EXPECT_EQ(info.ModelName(), QStringLiteral("xxxxxxxxxxxx"));
    EXPECT_EQ(info.BrandIndex(), 3);
    EXPECT_EQ(info.BrandName(), TVarnoInfo::BrandText(3));
    EXPECT_EQ(info.ModelNumber(), 0u);
    EXPECT_EQ(info.CutterClass(), ccClassA) << "the class stays";
    // 12 and -1 are both outside the brands and end at brand 11, the placeholder's.
    info.SetBrandIndex(12);
    EXPECT_EQ(info.BrandIndex(), 11);
    info.SetBrandIndex(-1);
    EXPECT_EQ(info.BrandIndex(), 11);

    // Unlike SetBrandIndex, an unknown name resets the class too, to ccInvalid.
    info.SetModel(QStringLiteral("Varno_ZX_9999"));
    EXPECT_EQ(info.ModelIndex(), 177);
    EXPECT_EQ(info.ModelName(), QStringLiteral("xxxxxxxxxxxx"));
    EXPECT_EQ(info.CutterClass(), ccInvalid);
}

// The raw integer handed to SetCutterClass and the class it must produce.
struct ClassCase {
    int Value;
    TCutterClass Expected;
};

class SetCutterClass : public ::testing::TestWithParam<ClassCase> { };

// Whatever the value, the CX 1300 model set first is dropped: index 177, brand 11, number 0. Only
// the class differs from case to case.
TEST_P(SetCutterClass, SelectsTheClassOrClassAAndNoModel)
{
    TVarnoInfo info;
    info.SetModel(QStringLiteral("Varno_CX_1300"));
    info.SetCutterClass(GetParam().Value);
    EXPECT_EQ(info.CutterClass(), GetParam().Expected);
    EXPECT_EQ(info.ClassName(), TVarnoInfo::ClassText(GetParam().Expected));
    EXPECT_EQ(info.ModelIndex(), 177);
    EXPECT_EQ(info.BrandIndex(), 11);
    EXPECT_EQ(info.ModelNumber(), 0u);
}

// Values 0, 3 and 5 map straight to classes A, D and F. 6 (ccInvalid), 7 and -1 all fall back to
// ccClassA.
INSTANTIATE_TEST_SUITE_P(Values, SetCutterClass,
    ::testing::Values(ClassCase {0, ccClassA}, ClassCase {3, ccClassD}, ClassCase {5, ccClassF},
        // ccInvalid and beyond are no class to select.
        ClassCase {6, ccClassA}, ClassCase {7, ccClassA}, ClassCase {-1, ccClassA}));

// --- QueryMachine against the profiles ---

struct QueryCase {
    // Profile is the name passed to Start; the remaining fields are what the query must leave in
    // the cutter's members.
    const char* Profile;
    const char* ModelName;
    const char* Firmware;
    TCutterClass Class;
    TCutterClass FirmwareClass; // whose text CutterClassName shows
    const char* Row;
    int MediaLength;
    int MediaWidth;
    int NTValue;
    const char* Serial;
    int XCalibration;
    int YCalibration;
    // Whether the plot data carries an NT request before the NR request.
    bool SendsNT;
};

// Lets gtest print a failing case by its profile name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const QueryCase& c)
{
    return os << c.Profile;
}

// Combines the simulator fixture (sim, cutter, errors, Start, Dump, Code) with a QueryCase
// parameter.
class QueryMachine : public CutterOnSim, public ::testing::WithParamInterface<QueryCase> { };

// Runs a whole QueryMachine against one profile. Brand, brand text and number are checked against
// the table row named by c.Row. The class text is checked against FirmwareClass, which differs
// from Class for the classf profile.
TEST_P(QueryMachine, IdentifiesTheProfile)
{
    const QueryCase& c = GetParam();
    Start(QString::fromLatin1(c.Profile));
    ASSERT_TRUE(cutter.QueryMachine()) << Dump();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(cutter.ModelName, QLatin1String(c.ModelName));
    EXPECT_EQ(cutter.Firmware, QLatin1String(c.Firmware));
    EXPECT_EQ(cutter.CutterClass, c.Class);
    // For "classf" this is class E's text, although CutterClass is ccClassF.
    EXPECT_EQ(cutter.CutterClassName, TVarnoInfo::ClassText(c.FirmwareClass));
    const TModelIndex row = TVarnoInfo::FindModel(QLatin1String(c.Row));
    ASSERT_NE(row, TVarnoInfo::NoModel);
    EXPECT_EQ(cutter.ModelIndex, row);
    EXPECT_EQ(cutter.BrandIndex, TVarnoInfo::Row(row).Brand);
    EXPECT_EQ(cutter.BrandName, TVarnoInfo::BrandText(TVarnoInfo::Row(row).Brand));
    EXPECT_EQ(cutter.ModelNumber, TVarnoInfo::Row(row).Number);
    EXPECT_TRUE(cutter.MediaLoaded);
    EXPECT_EQ(cutter.MediaLength, c.MediaLength);
    EXPECT_EQ(cutter.MediaWidth, c.MediaWidth);
    EXPECT_EQ(cutter.NTValue, c.NTValue);
    EXPECT_EQ(cutter.SerialNumber, QLatin1String(c.Serial));
    EXPECT_EQ(cutter.XCalibration, c.XCalibration);
    EXPECT_EQ(cutter.YCalibration, c.YCalibration);
    // Tool values of the profiles that have them.
    EXPECT_EQ(cutter.TangOriginF, 12);
    EXPECT_EQ(cutter.TangLat, -4);
    EXPECT_EQ(cutter.ToolKind, 1);
    // Left open in plain mode.
    EXPECT_TRUE(cutter.Connected());
    EXPECT_EQ(cutter.Language(), lngNormal);
    // Plot mode saw the report request and the memory service commands only.
    const QByteArray nt = c.SendsNT ? "NT" + Code() : QByteArray();
    EXPECT_EQ(sim.PlotData(), ";: ECM ER" + nt + "NR" + Code());
    const QVector<quint16> memory = sim.Memory();
    // For these profiles the status word is memory word 43 and the flag is whether word 47 is
    // non-zero; the 9910 test below shows a firmware that reads word 12 instead.
    EXPECT_EQ(cutter.StatusWord, memory.at(43));
    EXPECT_EQ(cutter.StatusFlag, memory.at(47) != 0);
}

// The name generator makes each instance show up by profile, e.g.
// "Profiles/QueryMachine.IdentifiesTheProfile/classf". For "current", Y calibration 0xFFB0 is kept
// unsigned (65456, not -80), while "classf" gives signed -40 and 33 from the menu items.
INSTANTIATE_TEST_SUITE_P(Profiles, QueryMachine,
    ::testing::Values(
        // Calibration words come from the memory image (unsigned) for class A.
        QueryCase {"current", "Varno CX 1300", "9987-CX13 231", ccClassA, ccClassA, "Varno_CX_1300", 25000, 1220, 3,
            "104233-00871", 0x0052, 0xFFB0, true},
        QueryCase {"fourusers", "Varno SX 600", "9955-SX06 118", ccClassB, ccClassB, "Varno_SX_600", 15000, 630, 2,
            "231877-10203", 0x000F, 0, true},
        // Class F by the table; the class text stays the firmware's; calibration from the items.
        QueryCase {"classf", "Varno FX 1800", "9985-FX18 305", ccClassF, ccClassE, "Varno_FX_1800", 40000, 1780, 7,
            "511020-04410", -40, 33, true},
        // Class D: no NT, and neither serial number nor calibration from the image.
        QueryCase {"nosensors", "Varno PX 500", "9980-PX05 102", ccClassD, ccClassD, "Varno_PX_500", 5000, 500, 0,
            "300311-02020", 5, -5, false}),
    [](const auto& info) { return std::string(info.param.Profile); });

// Pins the exact order of the menu requests in the default profile, from the sensor level through
// the serial number to QUERY and END, and the tool values read along the way.
TEST_F(CutterOnSim, QuerySendsTheIdentificationSequence)
{
    Start();
    ASSERT_TRUE(cutter.QueryMachine()) << Dump();
    const QList<QByteArray> expected {"MENU FRONT_SENSOR_LEVEL", "READ_MEDIA_SENSORS", "MENU TANG_ORIGIN",
        "MENU TANG_ORIGIN_F", "MENU TANG_LAT", "MENU TANG_LONG", "MENU 40G_PRESSURE", "MENU 400G_PRESSURE",
        "MENU DRAG_LANDING", "MENU PEN_LANDING", "MENU TANG_LANDING", "MENU X_CALIBRATION", "MENU Y_CALIBRATION",
        "MENU TOOL", "SYS_MENU SERIAL_NUMBER", "MENU SERIAL_NUMBER", "QUERY", "END"};
    EXPECT_EQ(sim.Commands(), expected);
    EXPECT_EQ(cutter.Pressure40G, 62);
    EXPECT_EQ(cutter.Pressure400G, 191);
    EXPECT_EQ(cutter.DragLanding, 30);
    EXPECT_EQ(cutter.PenLanding, 20);
    EXPECT_EQ(cutter.TangLanding, 40);
    // The serial text "104233-00871" splits at the dash; leading zeros drop, so the low part is
    // 871.
    EXPECT_EQ(cutter.SerialHigh, 104233);
    EXPECT_EQ(cutter.SerialLow, 871);
}

// Firmware "9910" is class A and keeps its status value in word 12, not 43.
TEST_F(CutterOnSim, Firmware9910TakesTheStatusFromWord12)
{
    // Words 12 and 43 are given different values, so StatusWord 0x0C0C shows which word was read.
    TCutterProfile p = Profile(QStringLiteral("older"));
    p.Memory[12] = 0x0C0C;
    p.Memory[43] = 0x0043;
    p.Memory[47] = 0x0001;
    Start(p);
    ASSERT_TRUE(cutter.QueryMachine()) << Dump();
    EXPECT_EQ(cutter.CutterClass, ccClassA);
    EXPECT_EQ(cutter.StatusWord, 0x0C0C);
    EXPECT_TRUE(cutter.StatusFlag);
    // The unsigned word 23 of the image: 0x8123 is 33059, not a negative number.
    EXPECT_EQ(cutter.XCalibration, 0x8123) << "no calibration items: the image's word 23";
    EXPECT_EQ(cutter.YCalibration, 0x0140);
    EXPECT_EQ(cutter.SerialNumber, QStringLiteral("009187-00412"));
}

// MediaLength 99 and StatusFlag true are preset to show that a query without media clears them
// rather than leaving stale values.
TEST_F(CutterOnSim, WithoutMediaNoPlotRequestIsSentAndTheQuerySucceeds)
{
    Start(QStringLiteral("nomedia"));
    cutter.MediaLength = 99;
    cutter.StatusFlag = true;
    ASSERT_TRUE(cutter.QueryMachine()) << Dump();
    EXPECT_FALSE(cutter.MediaLoaded);
    EXPECT_EQ(cutter.MediaLength, 0);
    EXPECT_EQ(cutter.StatusWord, 1);
    EXPECT_FALSE(cutter.StatusFlag);
    EXPECT_EQ(cutter.ModelName, QStringLiteral("Varno CX 900"));
    EXPECT_EQ(cutter.CutterClass, ccClassA);
    // No plot request means the plot data stays empty, so no memory image is read either.
    EXPECT_TRUE(sim.PlotData().isEmpty()) << sim.PlotData().constData();
}

// "nnnnnnn-..." is no serial number the program can read: what it knew stays.
TEST_F(CutterOnSim, SerialTextWithoutDashAtPosition7LeavesTheSerialMembers)
{
    // "1000000-00077" has seven digits before the dash, so its seventh character is a digit; the
    // valid "104233-00871" has the dash there.
    TCutterProfile p = Profile(QStringLiteral("nomedia"));
    p.SerialNumber = "1000000-00077";
    Start(p);
    cutter.SerialNumber = QStringLiteral("123456-00001");
    cutter.SerialHigh = 123456;
    cutter.SerialLow = 1;
    ASSERT_TRUE(cutter.QueryMachine()) << Dump();
    EXPECT_EQ(cutter.SerialNumber, QStringLiteral("123456-00001"));
    EXPECT_EQ(cutter.SerialHigh, 123456);
    EXPECT_EQ(cutter.SerialLow, 1);
}

// Option words count whatever their case; which of them the TOOL item offers sets ToolKind.
TEST_F(CutterOnSim, ToolKindFromTheOptionsOfTheToolItem)
{
    // A drag knife among the options gives kind 1, a tangential knife gives 2, and a pen without
    // either knife gives 3; the casing of the words varies on purpose.
    const struct {
        QList<QByteArray> Options;
        quint8 Kind;
    } cases[] = {
        {{"pouncer", "drag_knife", "extra_pen"}, 1},
        {{"Pouncer", "Extra_Pen"}, 3},
        {{"POUNCER", "TANGENTIAL_KNIFE"}, 2},
    };
    for (const auto& c : cases) {
        TCutterProfile p = Profile(QStringLiteral("nomedia"));
        for (TSimItem& item : p.Items) {
            if (item.Key == "TOOL") {
                item.Options = c.Options;
                // The item's current value is set to its first option, so the value is always one
                // of those offered.
                item.Values = {c.Options.first()};
            }
        }
        // The simulator is restarted for each case, errors are cleared so Dump shows only this
        // case, and Close at the end lets the next Start begin closed.
        sim.Stop();
        errors.clear();
        Start(p);
        ASSERT_TRUE(cutter.QueryMachine()) << Dump();
        EXPECT_EQ(cutter.ToolKind, c.Kind) << c.Options.join(',').constData();
        cutter.Close();
    }
}

TEST_F(CutterOnSim, UnknownModelSelectsThePlaceholderRow)
{
    // The simulator reports the unknown name with underscores, and the cutter shows it with
    // blanks.
    TCutterProfile p = Profile(QStringLiteral("current"));
    p.Model = "Varno_ZX_9999";
    Start(p);
    // Stale brand text and number are preset to show that the query clears them: the brand text
    // becomes empty and the number 0.
    cutter.BrandName = QStringLiteral("stale");
    cutter.ModelNumber = 7;
    ASSERT_TRUE(cutter.QueryMachine()) << Dump();
    EXPECT_EQ(cutter.ModelName, QStringLiteral("Varno ZX 9999"));
    EXPECT_EQ(cutter.ModelIndex, 177);
    EXPECT_EQ(cutter.BrandIndex, 11);
    EXPECT_TRUE(cutter.BrandName.isEmpty());
    EXPECT_EQ(cutter.ModelNumber, 0u);
    EXPECT_EQ(cutter.CutterClass, ccClassA) << "the firmware still tells the class";
}

// A cutter that does not take the access code answers no memory service request: the
// identification keeps what it read and says why the memory image is missing.
TEST_F(CutterOnSim, ARefusedAccessCodeKeepsTheIdentification)
{
    // A wrong 4-byte code and a 500 ms limit keep the unanswered memory requests short. The query
    // still succeeds with everything read before the image.
    Start();
    cutter.SetServiceCode(QByteArray("\x01\x02\x03\x04", 4));
    cutter.SetMaxTimeOut(500);
    ASSERT_TRUE(cutter.QueryMachine()) << cutter.LastFailure().Text().toStdString() << Dump();
    EXPECT_FALSE(cutter.ModelName.isEmpty());
    EXPECT_FALSE(cutter.Firmware.isEmpty());
    EXPECT_EQ(cutter.SerialHigh, 104233);
    EXPECT_TRUE(cutter.MediaLoaded);
    EXPECT_GT(cutter.MediaLength, 0);
    EXPECT_TRUE(cutter.ServiceCodeRefused);
    EXPECT_FALSE(cutter.NvramAvailable);
    EXPECT_EQ(cutter.LastFailure().Cause, fcAccessRefused);
    EXPECT_FALSE(cutter.LastFailure().Text().contains(QLatin1Char('\x01'))) << "the code is not shown";

    // With the right code the image is read.
    cutter.SetServiceCode(Code());
    // The same cutter with the right code clears ServiceCodeRefused, so the flag is recomputed by
    // each query rather than kept.
    ASSERT_TRUE(cutter.QueryMachine()) << Dump();
    EXPECT_TRUE(cutter.NvramAvailable);
    EXPECT_FALSE(cutter.ServiceCodeRefused);
}

// A cutter that stops answering ends the query with false, without raising.
TEST_F(CutterOnSim, SilentCutterFailsTheQuery)
{
    // The simulator stops answering after the link is opened in encapsulated language. With a 300
    // ms timeout the query returns false and leaves the placeholder index 177 and ccInvalid.
    Start();
    sim.SetSilent(true);
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    cutter.SetTimeOutInterval(300);
    EXPECT_FALSE(cutter.QueryMachine());
    EXPECT_EQ(cutter.ModelIndex, 177);
    EXPECT_EQ(cutter.CutterClass, ccInvalid);
}

} // namespace
