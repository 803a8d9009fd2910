/*
 * Drives a simulated cutter through its command language and compares every reply byte for byte.
 * CommandScript starts the simulator with a script's profile and writes each step. It reads
 * exactly as many bytes as expected, then checks that the cutter sent nothing beyond all the
 * replies put together. The CutterTest cases then look inside the simulator after commands. They
 * check the working, RAM and stored settings copies, and a refused command. They also check that
 * recuts, marker loads and display updates are recorded.
 */
#include "simfixture.h"

#include <vector>

namespace {

// An empty Expect reads nothing at that step; the final check on all replies then catches anything
// sent.
struct TStep {
    QByteArray Send;
    QByteArray Expect; // the exact bytes the cutter answers
};

struct TScript {
    const char* Name;
    const char* Profile;
    std::vector<TStep> Steps;
};

// One answer line, then CRLF and the prompt.
QByteArray Item(const char* description) { return QByteArray(description) + "\r\n>"; }

const QByteArray kStoringRam = "STORING TO RAM\r\nREADY.\r\n>";
const QByteArray kRestoring = "RESTORING FROM NVRAM\r\nREADY.\r\n>";

// An opener takes a newline, carriage return or space after its colon, and sent again it restarts
// the sequence, dropping the half-sent MENU VELO. SET clamps numbers into range (2000 to 1000, -5
// to 50) and accepts an enumeration value in any case. It refuses unknown values and items, as
// lower-case commands are refused. Commands in one transmission are answered in order, and strings
// are cut to their length of 16. RECUT needs a job drawn after END.
const TScript kScripts[] = {
    {"OpenerForms", "current",
     {{"\x1b;@:\n", kReady},
      {"\x1b;@:\r", kReady},
      {"\x1b;@: ", kReady},
      {"\x1b;@:MENU POUNC_GAP.", kReady + Item("POUNC_GAP : numeric{1..100} = 10")},
      {"END.", kReady}}},
    {"OpenerRestartsAnOpenSequence", "current",
     {{kOpen, kReady}, {"MENU VELO", ""}, {kOpen, kReady}, {"MENU VELOCITY.", Item("VELOCITY : numeric{50..1000} = 400")}}},
    {"ValuesAreClampedAndChecked", "current",
     {{kOpen, kReady},
      {"SET VELOCITY = 2000.", kReady},
      {"MENU VELOCITY.", Item("VELOCITY : numeric{50..1000} = 1000")},
      {"SET VELOCITY=-5.", kReady},
      {"MENU VELOCITY.", Item("VELOCITY : numeric{50..1000} = 50")},
      {"SET TOOL = pouncer.", kReady},
      {"MENU TOOL.", Item("TOOL : enumtext{DRAG_KNIFE,POUNCER,TANGENTIAL_KNIFE,EXTRA_PEN} = POUNCER")},
      {"SET TOOL = KNIFE.", kBadValue},
      {"SET VELOCITY = fast.", kBadValue},
      {"SET VELOCITY.", kBadValue},
      {"SET NOSUCH = 1.", kBad},
      {"SETSYS VELOCITY=1.", kBad},
      {"SET DISPLAY_CONTRAST=1.", kBad},
      {"FROBNICATE.", kBad},
      {"MENU NOSUCH.", kBad},
      {"menu TOOL.", kBad}}},
    {"SeveralCommandsInOneTransmission", "current",
     {{kOpen, kReady},
      {"SWEEP_MEDIA_SENSORS ON.SWEEP_MEDIA_SENSORS OFF.END.", kReady + kReady + kReady},
      {"\x1b;@: STORE RAM. SET EMULATION = DMPL.END.", kReady + kStoringRam + kReady + kReady}}},
    {"ConfigurationsAndNames", "current",
     {{kOpen, kReady},
      {"MENU USER03NAME.", Item("USER03NAME : string{16} = FLOCK")},
      {"SET USER03NAME = A_VERY_LONG_SHOP_NAME. ", kReady},
      {"MENU USER03NAME.", Item("USER03NAME : string{16} = A_VERY_LONG_SHOP")},
      {"SET CONFIGUSER 3. RESTORE NVRAM. UPDATE_DISPLAY.", kReady + kRestoring + kReady},
      {"MENU CONFIGUSER.", Item("CONFIGUSER : numeric{1..8} = 3")},
      {"MENU TOOL.", Item("TOOL : enumtext{DRAG_KNIFE,POUNCER,TANGENTIAL_KNIFE,EXTRA_PEN} = POUNCER")}}},
    {"Identification", "current",
     {{kOpen, kReady},
      {"QUERY.", "Varno_CX_1300\r\n9987-CX13 231\r\n>"},
      {"QUERY ALL.", "Varno_CX_1300\r\nVarno_CX_1600\r\nVarno_CX_1300_PRO\r\n>"},
      {"QUERY Varno_CX_1600.", kReady},
      {"QUERY.", "Varno_CX_1600\r\n9987-CX13 231\r\n>"},
      {"QUERY Varno_ZZ_1.", kBad},
      {"SYS_MENU SERIAL_NUMBER.", Item("SERIAL_NUMBER : string{12} = 104233-00871")},
      {"MENU SERIAL_NUMBER.", kBad}}},
    {"OlderCutter", "older",
     {{kOpen, kReady},
      {"MENU X_CALIBRATION.", kBad},
      {"QUERY ALL.", "Varno_LX_1000\r\n9910 LX1000 ROM V1.08\r\n>"},
      {"MENU LOW_PRESS.", Item("LOW_PRESS : numeric{0..255} = 62")}}},
    {"FourConfigurationsWithoutNames", "fourusers",
     {{kOpen, kReady}, {"MENU CONFIGUSER.", Item("CONFIGUSER : numeric{1..4} = 1")}, {"MENU USER01NAME.", kBad}}},
    {"MediaSensors", "current",
     {{kOpen, kReady},
      {"READ_MEDIA_SENSORS.", Item("(212,198)")},
      {"SWEEP_MEDIA_SENSORS -1000.", kReady},
      {"READ_MEDIA_SENSORS.", Item("(38,198)")},
      {"SWEEP_MEDIA_SENSORS 2000.", kReady},
      {"READ_MEDIA_SENSORS.", Item("(212,41)")},
      {"SWEEP_MEDIA_SENSORS ON.", kReady},
      {"READ_MEDIA_SENSORS.", Item("(212,198)")},
      {"READ_MEDIA_SENSORS.", Item("(125,119)")},
      {"READ_MEDIA_SENSORS.", Item("(38,41)")},
      {"SWEEP_MEDIA_SENSORS OFF.", kReady},
      {"READ_MEDIA_SENSORS.", Item("(212,198)")}}},
    {"WithoutMedia", "nomedia",
     {{kOpen, kReady},
      {"READ_MEDIA_SENSORS.", Item("(38,41)")},
      {"SET_ORIGIN = 0,-80000.", Item("ERROR : NO MEDIA.")},
      {"LOAD_MARKERS.", Item("ERROR : NO MEDIA.")}}},
    {"WithoutSensors", "nosensors",
     {{kOpen, kReady}, {"READ_MEDIA_SENSORS.", kBad}, {"MENU FRONT_SENSOR_LEVEL.", kBad}, {"SWEEP_MEDIA_SENSORS ON.", kBad}}},
    {"Groups", "current",
     {{kOpen, kReady},
      {"MENU COIL.", "5 ITEMS-\r\n40G_PRESSURE : numeric{0..255} = 62\r\n400G_PRESSURE : numeric{0..255} = 191\r\n"
                     "DRAG_LANDING : numeric{0..255} = 30\r\nPEN_LANDING : numeric{0..255} = 20\r\n"
                     "TANG_LANDING : numeric{0..255} = 40\r\n>"},
      {"SYS_MENU SERVICE.", "5 ITEMS-\r\nMACHINE_HOURS : numeric{0..1000000} = 1432\r\n"
                            "CUT_LENGTH : numeric{0..2000000000} = 183374\r\nX_STEPS : numeric{3000..5000} = 4000\r\n"
                            "Y_STEPS : numeric{3000..5000} = 4000\r\nMOTOR_CURRENT : array{0..100} = 60,60,40\r\n>"},
      {"MENU NOGROUP.", kBad}}},
    {"ArrayElements", "current",
     {{kOpen, kReady},
      {"SET SPEED_TABLE 2=900.", kReady},
      {"MENU SPEED_TABLE.", Item("SPEED_TABLE : array{50..1000} = 200,400,900,800")},
      {"SET SPEED_TABLE 9=100.", kBadValue},
      {"SET SPEED_TABLE = 10,20.", kReady},
      {"MENU SPEED_TABLE.", Item("SPEED_TABLE : array{50..1000} = 50,50")}}},
    {"RecutNeedsAJob", "current",
     {{kOpen, kReady},
      {"RECUT 2.", Item("ERROR : NO JOB.")},
      {"END.;: ECM U A 0,0 D 100,0 U Z ", kReady},
      {"\x1b;@:\nRECUT 0.", kReady + kBadValue},
      {"RECUT 3.", kReady}}},
    // What was drawn stays a job when a new input (";:") follows in the same transmission.
    {"RecutAfterADrawingAndANewInput", "current",
     {{kOpen, kReady}, {"END.;: U 0,0 D 100,0 ;: U ", kReady}, {"\x1b;@:\nRECUT 2.", kReady + kReady}}},
    // A file without DMPL's "Z" is a job too: HPGL read by automatic recognition or by HPGL emulation.
    {"RecutAfterAnHpglFile", "current",
     {{kOpen, kReady}, {"END.IN;SP1;PU0,0;PD400,0;PU;", kReady}, {"\x1b;@:\nRECUT 2.", kReady + kReady}}},
    {"RecutAfterAFileInHpglEmulation", "current",
     {{kOpen, kReady},
      {"SET EMULATION = HPGL.", kReady},
      {"END.IN;SP1;PU0,0;PD400,0;PU;", kReady},
      {"\x1b;@:\nRECUT 2.", kReady + kReady}}},
};

// Joins the simulator fixture with gtest parameters, so each script runs as its own named test.
class CommandScript : public CutterTest, public ::testing::WithParamInterface<TScript> {};

} // namespace

// Each step's reply must be exactly the expected bytes, and nothing else may be sent.
TEST_P(CommandScript, RepliesExactly)
{
    const TScript& script = GetParam();
    Start(QString::fromLatin1(script.Profile));
    QByteArray all;
    for (const TStep& step : script.Steps) {
        ASSERT_TRUE(Client.Write(step.Send));
        // A fixed byte count with a deadline makes a short reply fail by timeout. A longer one
        // leaves bytes for the final check to report.
        EXPECT_EQ(Client.Read(int(step.Expect.size()), kDeadlineMs), step.Expect) << "after " << step.Send.toStdString();
        all += step.Expect;
    }
    // On mismatch, the transcript shows the whole exchange.
    EXPECT_EQ(Sent(), all) << Cutter.TranscriptText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sim, CommandScript, ::testing::ValuesIn(kScripts),
    [](const ::testing::TestParamInfo<TScript>& info) { return std::string(info.param.Name); });

// Working, RAM and stored copies are separate; STORE NVRAM keeps the user menu of the active
// configuration, STORE SYS the system menu; names and the active configuration are kept at once.
TEST_F(CutterTest, SettingsCopies)
{
    const QByteArray storing = "STORING TO NVRAM\r\nREADY.\r\n>";
    Start();
    ASSERT_EQ(Ask(kOpen), kReady);
    ASSERT_EQ(Ask("SET VELOCITY = 700."), kReady);
    ASSERT_EQ(Ask("STORE RAM."), kStoringRam);
    ASSERT_EQ(Ask("SET VELOCITY = 100."), kReady);
    EXPECT_EQ(Cutter.Value("VELOCITY"), "100");
    EXPECT_EQ(Cutter.RamValue("VELOCITY"), "700");
    // The three copies now differ: 100 working, 700 in RAM, and the profile's 400 still stored.
    EXPECT_EQ(Cutter.StoredValue("VELOCITY"), "400");

    ASSERT_EQ(Ask("STORE NVRAM."), storing);
    // STORE NVRAM writes only the active configuration 1; configuration 2 keeps its 600.
    EXPECT_EQ(Cutter.StoredValue("VELOCITY", 1), "100");
    EXPECT_EQ(Cutter.StoredValue("VELOCITY", 2), "600");

    ASSERT_EQ(Ask("SETSYS DISPLAY_CONTRAST = 3."), kReady);
    ASSERT_EQ(Ask("STORE NVRAM."), storing);
    // STORE NVRAM leaves system items alone, so contrast stays 8 until STORE SYS, which accepts
    // trailing spaces.
    EXPECT_EQ(Cutter.StoredValue("DISPLAY_CONTRAST", 0, true), "8");
    ASSERT_EQ(Ask("STORE SYS.      "), storing);
    EXPECT_EQ(Cutter.StoredValue("DISPLAY_CONTRAST", 0, true), "3");

    // The calibration items are kept in memory words 23 and 27.
    ASSERT_EQ(Ask("SET X_CALIBRATION = -2."), kReady);
    EXPECT_NE(Cutter.Memory()[23], 0xFFFE);
    ASSERT_EQ(Ask("STORE NVRAM."), storing);
    // As a 16-bit word, -2 is 0xFFFE, and it reaches word 23 only on STORE NVRAM.
    EXPECT_EQ(Cutter.Memory()[23], 0xFFFE);

    ASSERT_EQ(Ask("SET USER02NAME = BANNERS."), kReady);
    ASSERT_EQ(Ask("SET CONFIGUSER = 2."), kReady);
    // The name and the active configuration take effect without a STORE.
    EXPECT_EQ(Cutter.StoredValue("USER02NAME"), "BANNERS");
    EXPECT_EQ(Cutter.ActiveConfiguration(), 2);
    // The working settings stay those of configuration 1 until they are reloaded.
    EXPECT_EQ(Cutter.Value("VELOCITY"), "100");
    ASSERT_EQ(Ask("RESTORE NVRAM."), kRestoring);
    // RESTORE NVRAM reloads the working copy from configuration 2.
    EXPECT_EQ(Cutter.Value("VELOCITY"), "600");
}

// A refused command is answered with an error and not carried out; the next one is.
TEST_F(CutterTest, RefusesOneCommand)
{
    Start();
    ASSERT_EQ(Ask(kOpen), kReady);
    ASSERT_EQ(Ask("SET VELOCITY = 700."), kReady);
    // Only the next matching command is refused.
    Cutter.RefuseNext("STORE NVRAM");
    EXPECT_EQ(Ask("STORE NVRAM."), kBad);
    EXPECT_EQ(Cutter.StoredValue("VELOCITY"), "400");
    EXPECT_EQ(Ask("STORE NVRAM."), "STORING TO NVRAM\r\nREADY.\r\n>");
    EXPECT_EQ(Cutter.StoredValue("VELOCITY"), "700");
}

// The recut dialog's exchange: the cutter repeats the last job with the offset set just before;
// the marker defaults and the marker load of the tests menu land on the cutter.
TEST_F(CutterTest, RecutMarkersAndDisplayTakeEffect)
{
    Start();
    ASSERT_TRUE(Client.Write("\x1b;@:\nEND.;: ECM U A 0,0 D 100,0 U Z "));
    // One write sends the opener and END, then a drawing; the opener and END each answer kReady.
    ASSERT_EQ(Client.Read(int(2 * kReady.size()), kDeadlineMs), kReady + kReady);
    ASSERT_EQ(Ask(kOpen), kReady);
    ASSERT_EQ(Ask("SET RECUT_OFFSET = 10."), kReady);
    ASSERT_EQ(Ask("RECUT 3."), kReady);
    ASSERT_EQ(Ask("SET RECUT_OFFSET = 900."), kReady);
    ASSERT_EQ(Ask("RECUT 1."), kReady);
    QList<TRecut> recuts;
    // Inspect hands the engine to the callback; the recuts are copied out for the checks below.
    Cutter.Inspect([&](const TCutterEngine& e) { recuts = e.Recuts(); });
    ASSERT_EQ(recuts.size(), 2);
    EXPECT_EQ(recuts[0].Count, 3);
    EXPECT_EQ(recuts[0].Offset, "10");
    EXPECT_EQ(recuts[1].Count, 1);
    // 900 is clamped to the item's maximum of 255.
    EXPECT_EQ(recuts[1].Offset, "255") << "the offset is clamped to the item's range";

    for (const char* set : {"SET MARKER_X_DIS = 7200.", "SET MARKER_Y_DIS = 7000.", "SET MARKER_X_SIZE = 80.",
             "SET MARKER_Y_SIZE = 80.", "SET MARKER_X_N = 2.", "SET SPECIAL_LOAD=XY_ADJUST.", "SET SPECIAL_LOAD=ZILO."})
        ASSERT_EQ(Ask(set), kReady) << set;
    EXPECT_EQ(Cutter.Value("MARKER_X_DIS"), "7200");
    EXPECT_EQ(Cutter.Value("MARKER_Y_DIS"), "7000");
    EXPECT_EQ(Cutter.Value("MARKER_X_N"), "2");
    // The last of two SETs on one item wins.
    EXPECT_EQ(Cutter.Value("SPECIAL_LOAD"), "ZILO");
    ASSERT_EQ(Ask("LOAD_MARKERS."), kReady);
    ASSERT_EQ(Ask("UPDATE_DISPLAY."), kReady);
    ASSERT_EQ(Ask("END."), kReady);
    Cutter.Inspect([](const TCutterEngine& e) {
        EXPECT_EQ(e.MarkerLoads(), 1);
        EXPECT_EQ(e.DisplayUpdates(), 1);
    });
    // Nothing more may be waiting to be read.
    EXPECT_TRUE(Client.ReadPending().isEmpty()) << "no barcode outside barcode mode";
}
