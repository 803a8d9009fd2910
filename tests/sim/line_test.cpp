#include "ptyline.h"
#include "serialspeeds.h"
#include "simfixture.h"

#include <QRegularExpression>

namespace {

struct TSpeedCase {
    const char* Profile;
    int Speed;
};

class ProfileSpeed : public CutterTest, public ::testing::WithParamInterface<TSpeedCase> {};

} // namespace

// A cutter answers only at its own speed: what the program sends at another speed is
// ignored, which is what speed detection relies on.
TEST_P(ProfileSpeed, AnswersOnlyAtItsOwnSpeed)
{
    Start(QString::fromLatin1(GetParam().Profile));
    ASSERT_EQ(Cutter.Speed(), GetParam().Speed);
    qint64 received = 0;
    for (int speed : TCutterProfile::SpeedTable()) {
        if (speed == GetParam().Speed)
            continue;
        ASSERT_TRUE(Client.SetSpeed(speed));
        ASSERT_TRUE(Client.Write(kOpen));
        received += kOpen.size();
        ASSERT_TRUE(Cutter.WaitForBytesReceived(received, kDeadlineMs));
        EXPECT_TRUE(Sent().isEmpty()) << speed;
    }
    ASSERT_TRUE(Client.SetSpeed(GetParam().Speed));
    EXPECT_EQ(Ask(kOpen), kReady);
    EXPECT_TRUE(Client.ReadPending().isEmpty()) << "nothing heard at the wrong speeds may be answered late";
}

INSTANTIATE_TEST_SUITE_P(Sim, ProfileSpeed,
    ::testing::Values(TSpeedCase{"current", 9600}, TSpeedCase{"older", 19200}, TSpeedCase{"fourusers", 9600},
        TSpeedCase{"classf", 38400}, TSpeedCase{"nomedia", 9600}, TSpeedCase{"nosensors", 4800}),
    [](const ::testing::TestParamInfo<TSpeedCase>& info) { return std::string(info.param.Profile); });

// "SET BAUD_RATE" takes effect when the sequence ends; RESTORE NVRAM brings the stored one back.
TEST_F(CutterTest, BaudRateChangesAfterTheSequence)
{
    Start();
    ASSERT_EQ(Ask(kOpen), kReady);
    ASSERT_EQ(Ask("SET BAUD_RATE = 38400."), kReady);
    EXPECT_EQ(Ask("MENU POUNC_GAP."), "POUNC_GAP : numeric{1..100} = 10\r\n>");
    EXPECT_EQ(Ask("END."), kReady);
    EXPECT_EQ(Cutter.Speed(), 38400);

    const QByteArray before = Sent();
    const qint64 received = Cutter.BytesReceived();
    ASSERT_TRUE(Client.Write(kOpen));
    ASSERT_TRUE(Cutter.WaitForBytesReceived(received + kOpen.size(), kDeadlineMs));
    EXPECT_EQ(Sent(), before);

    ASSERT_TRUE(Client.SetSpeed(38400));
    EXPECT_EQ(Ask(kOpen), kReady);
    EXPECT_EQ(Ask("RESTORE NVRAM."), "RESTORING FROM NVRAM\r\nREADY.\r\n>");
    EXPECT_EQ(Ask("END."), kReady);
    EXPECT_EQ(Cutter.Speed(), 9600);
}

TEST_F(CutterTest, StartsAtAChosenSpeed)
{
    Start(QStringLiteral("current"), 19200);
    EXPECT_EQ(Ask(kOpen), kReady);
    EXPECT_EQ(Ask("MENU BAUD_RATE."), "BAUD_RATE : enumtext{2400,4800,9600,19200,38400,57600} = 19200\r\n>");
    EXPECT_FALSE(TVirtualCutter().Start(QStringLiteral("current"), 12345));
}

TEST_F(CutterTest, SilentCutterNeitherActsNorAnswers)
{
    Start();
    Cutter.SetSilent(true);
    ASSERT_TRUE(Client.Write(kOpen + "SET VELOCITY = 700."));
    ASSERT_TRUE(Cutter.WaitForBytesReceived(kOpen.size() + 19, kDeadlineMs));
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_EQ(Cutter.Value("VELOCITY"), "400");
    Cutter.SetSilent(false);
    EXPECT_EQ(Ask(kOpen), kReady);
}

TEST_F(CutterTest, GarbageRepliesKeepOnlyTheirEnd)
{
    Start();
    Cutter.SetGarbage(true);
    const QByteArray reply = Ask(kOpen);
    ASSERT_EQ(reply.size(), kReady.size());
    EXPECT_TRUE(reply.endsWith('>'));
    EXPECT_FALSE(reply.contains("READY"));
    EXPECT_FALSE(reply.contains('\r'));
}

// Late replies trickling out in pieces still arrive whole and in order.
TEST_F(CutterTest, SlowRepliesKeepTheirOrder)
{
    Start();
    Cutter.SetReplyDelay(40);
    Cutter.SetReplyRate(2000);
    const QByteArray expected = kReady + "POUNC_GAP : numeric{1..100} = 10\r\n>" + "Varno_CX_1300\r\n9987-CX13 231\r\n>";
    ASSERT_TRUE(Client.Write(kOpen + "MENU POUNC_GAP.QUERY."));
    EXPECT_EQ(Client.Read(int(expected.size()), kDeadlineMs), expected);
    int pieces = 0;
    for (const TTranscriptEntry& e : Cutter.Transcript()) {
        if (e.Direction == TTranscriptEntry::FromCutter) {
            EXPECT_LE(e.Bytes.size(), 40);
            ++pieces;
        }
    }
    EXPECT_GE(pieces, 3);
}

// After a restart (as after a firmware load) the stored speed and settings are back.
TEST_F(CutterTest, PowerCycleRestoresStoredSettings)
{
    Start();
    ASSERT_EQ(Ask(kOpen), kReady);
    ASSERT_EQ(Ask("SET VELOCITY = 700."), kReady);
    ASSERT_EQ(Ask("STORE RAM."), "STORING TO RAM\r\nREADY.\r\n>");
    ASSERT_EQ(Ask("SET BAUD_RATE = 57600."), kReady);
    ASSERT_EQ(Ask("END."), kReady);
    ASSERT_EQ(Cutter.Speed(), 57600);
    Cutter.PowerCycle();
    EXPECT_EQ(Cutter.Speed(), 9600);
    EXPECT_EQ(Cutter.Value("VELOCITY"), "400");
    EXPECT_TRUE(Cutter.RamValue("VELOCITY").isEmpty());
    EXPECT_FALSE(Cutter.InCommandMode());
    EXPECT_EQ(Ask(kOpen), kReady);
}

TEST_F(CutterTest, InjectedAndBarcodeMessages)
{
    Start();
    Cutter.InjectMessage("<EC>MEDIA END</EC>");
    EXPECT_EQ(Client.Read(18, kDeadlineMs), "<EC>MEDIA END</EC>");
    // A cutter in barcode mode reads the barcode after loading the markers.
    const QByteArray expected = kReady + kReady + kReady + kReady + "<BC>1001</BC>\r\n";
    ASSERT_TRUE(Client.Write("\x1b;@:SET SPECIAL_LOAD ZILO_BARCODE.LOAD_MARKERS.END."));
    EXPECT_EQ(Client.Read(int(expected.size()), kDeadlineMs), expected);
}

// A model with both ALIGN_MODE and SPECIAL_LOAD reads the barcode when either asks for it; the
// barcode server sets SPECIAL_LOAD only.
TEST_F(CutterTest, BarcodeModeFromEitherLoadItem)
{
    Start(QStringLiteral("classf"));
    const QByteArray expected = kReady + kReady + kReady + kReady + "<BC>2002</BC>\r\n";
    for (const char* mode : {"SET SPECIAL_LOAD ZILO_BARCODE.", "SET ALIGN_MODE = ZILO_BARCODE."}) {
        ASSERT_TRUE(Client.Write("\x1b;@:" + QByteArray(mode) + "LOAD_MARKERS.END."));
        EXPECT_EQ(Client.Read(int(expected.size()), kDeadlineMs), expected) << mode;
        ASSERT_TRUE(Client.Write("\x1b;@:RESTORE NVRAM.END."));
        const QByteArray restored = kReady + "RESTORING FROM NVRAM\r\nREADY.\r\n>" + kReady;
        ASSERT_EQ(Client.Read(int(restored.size()), kDeadlineMs), restored);
    }
    // Neither set: the markers are read, no barcode follows.
    ASSERT_TRUE(Client.Write("\x1b;@:LOAD_MARKERS.END."));
    EXPECT_EQ(Client.Read(int(3 * kReady.size()), kDeadlineMs), kReady + kReady + kReady);
    ASSERT_TRUE(Client.Write("\x1b;@:\n"));
    EXPECT_EQ(Client.Read(int(kReady.size()), kDeadlineMs), kReady) << "no barcode before the next reply";
}

TEST_F(CutterTest, DropsTheLineInTheMiddleOfAReply)
{
    Start();
    ASSERT_EQ(Ask(kOpen), kReady);
    Cutter.DropLineMidReply();
    ASSERT_TRUE(Client.Write("MENU."));
    const QByteArray got = Client.ReadUntilClosed(kDeadlineMs);
    EXPECT_TRUE(Client.Closed());
    EXPECT_TRUE(Cutter.WaitForLineDropped(kDeadlineMs));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ ITEMS-\r\n")).match(QString::fromLatin1(got)).hasMatch()) << got.toStdString();
    EXPECT_FALSE(got.endsWith('>'));
    EXPECT_FALSE(Cutter.IsRunning());
}

// Paced consumption reads the line in small slices; a drop during a transfer leaves the
// program's write failing with only part of the data taken.
TEST_F(CutterTest, PacedTransferAndDropMidTransfer)
{
    Start();
    QByteArray data;
    for (int i = 0; i < 3000; ++i)
        data += char('A' + i % 26);
    Cutter.SetConsumeRate(20000);
    ASSERT_TRUE(Client.Write(data));
    ASSERT_TRUE(Cutter.WaitForPlotBytes(data.size(), kDeadlineMs));
    EXPECT_EQ(Cutter.PlotData(), data);
    for (const TTranscriptEntry& e : Cutter.Transcript())
        EXPECT_LE(e.Bytes.size(), 2000) << "a read larger than a tenth of a second's worth";

    Cutter.ClearPlotData();
    Cutter.SetConsumeRate(4000);
    Cutter.DropLineAfterPlotBytes(1000);
    const QByteArray big = data.repeated(7);
    EXPECT_FALSE(Client.Write(big, kDeadlineMs));
    ASSERT_TRUE(Cutter.WaitForLineDropped(kDeadlineMs));
    const QByteArray got = Cutter.PlotData();
    EXPECT_GE(got.size(), 1000);
    EXPECT_LT(got.size(), big.size());
    EXPECT_TRUE(big.startsWith(got));
}

// Every line speed maps to its code and back, and the two ends of a real line read each
// other's setting through the one table; every cutter speed is among them.
TEST(SerialSpeeds, MapBothWaysOnALine)
{
    for (int speed : TCutterProfile::SpeedTable()) {
        EXPECT_NE(TSerialSpeeds::Code(speed), 0u) << speed;
        EXPECT_EQ(TSerialSpeeds::Baud(TSerialSpeeds::Code(speed)), speed);
    }
    const QList<TSerialSpeed>& table = TSerialSpeeds::Table();
    for (int i = 0; i < table.size(); ++i) {
        const int speed = table[i].Baud;
        const int other = table[(i + 1) % table.size()].Baud;
        TPtyLine line;
        QString error;
        ASSERT_TRUE(line.Open(speed, &error)) << error.toStdString();
        TSimClient client;
        ASSERT_TRUE(client.Open(line.SlavePath(), 0));
        EXPECT_EQ(client.Speed(), speed) << "as the cutter set it";
        ASSERT_TRUE(client.SetSpeed(other));
        EXPECT_EQ(line.Speed(), other) << "as the client set it";
        EXPECT_FALSE(client.SetSpeed(12345)) << "a speed outside the table is refused, not replaced";
        EXPECT_EQ(line.Speed(), other);
    }
}
