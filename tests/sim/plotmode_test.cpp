#include "simfixture.h"

namespace {

QByteArray Hex(const QVector<quint16>& words)
{
    QByteArray out;
    for (quint16 w : words)
        out += QByteArray::number(w, 16).rightJustified(4, '0').toUpper();
    return out;
}

class PlotTest : public CutterTest {
protected:
    QByteArray Report(const QByteArray& request) { return Ask(request, '\r'); }

    // Sends without expecting an answer and waits until the cutter has read it all.
    void Send(const QByteArray& bytes)
    {
        const qint64 before = Cutter.BytesReceived();
        ASSERT_TRUE(Client.Write(bytes));
        ASSERT_TRUE(Cutter.WaitForBytesReceived(before + bytes.size(), kDeadlineMs));
    }

    const QByteArray Code = TCutterProfile::DefaultServiceCode();
};

} // namespace

// The position report: media length and width as seen from the origin, which SET_ORIGIN
// moves (in steps of 0.025 mm) only over the media.
TEST_F(PlotTest, PositionReportFollowsTheOrigin)
{
    Start();
    EXPECT_EQ(Report(";: ECM ER"), "(0,0,0,0,0,0,250000,12200)\r");
    ASSERT_EQ(Ask(kOpen), kReady);
    ASSERT_EQ(Ask("SET_ORIGIN = 4000,8000."), kReady);
    ASSERT_EQ(Ask("END."), kReady);
    EXPECT_EQ(Report(";: ECM A 0,0 ER"), "(0,0,0,0,0,0,249000,10200)\r");
    ASSERT_EQ(Ask("\x1b;@:"), kReady);
    ASSERT_TRUE(Client.Write("SET_ORIGIN = 0,-80000.END."));
    ASSERT_EQ(Client.Read(int(2 * kReady.size())), kReady + kReady);
    EXPECT_EQ(Report(";: ECM A 0,0 ER"), "(0,0,0,0,0,0,249000,12200)\r");
}

// After a drawing the report has eleven numbers; the fourth is where the next pattern may go.
TEST_F(PlotTest, ReportAfterATestPattern)
{
    Start();
    EXPECT_EQ(Report(";: ECM U A 0,100 R D 0,200 300,0 U  ER "), "(300,300,300,350,0,0,250000,12200,2,0,0)\r");
    EXPECT_EQ(Report(" Q"), "(Varno_CX_1300 9987-CX13 231)\r");
}

// With HPGL chosen the cutter does not read DMPL; everything is plot data.
TEST_F(PlotTest, HpglEmulationIgnoresDmplQueries)
{
    Start();
    ASSERT_EQ(Ask(kOpen), kReady);
    ASSERT_EQ(Ask("SET EMULATION = HPGL."), kReady);
    ASSERT_EQ(Ask("END."), kReady);
    const QByteArray before = Sent();
    Send(";: ECM ER Q ");
    EXPECT_EQ(Sent(), before);
    EXPECT_EQ(Cutter.PlotData(), ";: ECM ER Q ");
}

TEST_F(PlotTest, MemoryReadNeedsTheServiceCode)
{
    Start();
    const QVector<quint16> memory = Cutter.Memory();
    ASSERT_EQ(memory.size(), 320);
    EXPECT_EQ(Report(";: NR" + Code), "(" + Hex(memory) + ")\r");
    EXPECT_EQ(Report("NT" + Code), "(3,1)\r");
    const QByteArray before = Sent();
    Send(";: NR" + QByteArray("\x12\x05\x1C\x0F", 4) + " NT" + QByteArray(4, '\0'));
    EXPECT_EQ(Sent(), before);
}

// The memory write of the calibration: the cutter keeps the words, and its calibration item
// and serial number follow them once the stored settings are reloaded.
TEST_F(PlotTest, MemoryWrite)
{
    Start();
    QVector<quint16> words = Cutter.Memory();
    words[2] = 0x0001;
    words[23] = 0x8123;
    ASSERT_EQ(Ask(kOpen), kReady);
    ASSERT_EQ(Ask("STORE RAM."), "STORING TO RAM\r\nREADY.\r\n>");
    ASSERT_EQ(Ask("SET EMULATION=DMPL."), kReady);
    ASSERT_EQ(Ask("END."), kReady);

    Send(";: NW" + QByteArray("\x12\x05\x1C\x0F", 4) + "0000 Z \n\r"); // wrong code: ignored
    ASSERT_TRUE(Cutter.WaitUntil([](const TCutterEngine& e) { return e.MemoryWrites() == 0; }, kDeadlineMs));
    ASSERT_TRUE(Client.Write(";: NW" + Code));
    ASSERT_TRUE(Client.Write(Hex(words) + " "));
    ASSERT_TRUE(Client.Write(" Z \n\r"));
    ASSERT_TRUE(Cutter.WaitUntil([](const TCutterEngine& e) { return e.MemoryWrites() == 1; }, kDeadlineMs));
    EXPECT_EQ(Cutter.Memory(), words);
    EXPECT_EQ(Cutter.StoredValue("X_CALIBRATION"), "-32477");
    EXPECT_EQ(Cutter.Value("X_CALIBRATION"), "82");

    ASSERT_TRUE(Client.Write("\x1b;@:\n RESTORE NVRAM. END."));
    const QByteArray restored = kReady + "RESTORING FROM NVRAM\r\nREADY.\r\n>" + kReady;
    EXPECT_EQ(Client.Read(int(restored.size())), restored);
    EXPECT_EQ(Cutter.Value("X_CALIBRATION"), "-32477");
    EXPECT_EQ(Cutter.Value("EMULATION"), "AUTO");
    EXPECT_EQ(Cutter.Value("SERIAL_NUMBER", true), "104233-00001");
}

TEST_F(PlotTest, TestCutsAreRecorded)
{
    Start();
    ASSERT_EQ(Ask(kOpen), kReady);
    ASSERT_EQ(Ask("STORE RAM. SET EMULATION = DMPL.END."), "STORING TO RAM\r\nREADY.\r\n>");
    ASSERT_EQ(Client.Read(int(2 * kReady.size())), kReady + kReady);
    Send(";: ECM U A T(0) Z ");
    Send(";: ECM U A T(1) Z ");
    EXPECT_EQ(Cutter.TestCuts(), (QList<int>{0, 1}));
}

// A cut file or firmware image arrives byte for byte, whatever it holds, until an opener.
TEST_F(PlotTest, PlotDataByteForByte)
{
    Start();
    QByteArray file;
    for (int round = 0; round < 40; ++round)
        for (int b = 0; b < 256; ++b)
            file += char(b);
    file += QByteArray("\x1b;@x\x1b\x1b;", 7); // escapes that do not open a sequence
    Send(file);
    // The last two bytes may begin an opener: the cutter holds them back.
    EXPECT_TRUE(Cutter.PlotData() == file.left(file.size() - 2));
    EXPECT_FALSE(Cutter.InCommandMode());
    ASSERT_TRUE(Client.Write("@:"));
    EXPECT_TRUE(Client.ReadUntil('>').endsWith(kReady));
    EXPECT_TRUE(Cutter.InCommandMode());
    EXPECT_TRUE(Cutter.PlotData() == file.left(file.size() - 2));
}

// A firmware image in plot mode: a whole one becomes the firmware and the cutter restarts; a
// damaged or short one leaves the old firmware, and the cutter says which.
TEST(FirmwareLoad, TakesOnlyAWholeMatchingImage)
{
    TCutterProfile profile;
    QString error;
    ASSERT_TRUE(profile.Load(TCutterProfile::DefaultName(), &error)) << error.toStdString();
    const QByteArray body = QByteArray("\x1b;@:SET BAUD_RATE = 1.\x02VFW1 ") + QByteArray(5000, '\xa5');
    const QByteArray image = TCutterEngine::FirmwareImage("V2.107", body);
    QByteArray damaged = image;
    damaged[damaged.size() - 10] = '\x00';
    const struct {
        const char* what;
        QByteArray bytes;
        bool powerCycle; // switched off afterwards
        bool loaded;
        const char* note;
    } cases[] = {
        {"whole", "PA0,0;" + image, false, true, "firmware V2.107 loaded"},
        {"damaged body", damaged, false, false, "firmware image damaged: checksum"},
        {"bad header", "\x02VFW1 V2.107 12 nothex\nabcdefghijkl", false, false, "firmware image damaged: bad header"},
        {"short", image.left(image.size() - 100), true, false, "firmware image short"},
        {"plot data only", "PA0,0;\x02VF;PD10,10;", false, false, nullptr},
    };
    for (const auto& c : cases) {
        TCutterEngine engine(profile);
        const QByteArray old = engine.Firmware();
        QList<QByteArray> notes;
        engine.OnNote = [&](const QByteArray& note) { notes << note; };
        engine.Receive(c.bytes.left(7));
        engine.Receive(c.bytes.mid(7)); // an image may arrive in pieces
        if (c.powerCycle)
            engine.PowerCycle();
        EXPECT_EQ(engine.Firmware(), c.loaded ? QByteArray("V2.107") : old) << c.what;
        EXPECT_EQ(engine.FirmwareLoads(), c.loaded ? 1 : 0) << c.what;
        if (c.note) {
            ASSERT_EQ(notes.size(), 1) << c.what;
            EXPECT_TRUE(notes.first().startsWith(c.note)) << c.what << ": " << notes.first().toStdString();
        } else {
            EXPECT_TRUE(notes.isEmpty()) << c.what;
            EXPECT_EQ(engine.PlotData(), c.bytes) << c.what;
        }
        EXPECT_FALSE(engine.InCommandMode()) << c.what << ": the image's bytes are never commands";
    }
}
