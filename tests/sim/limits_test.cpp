#include "bytering.h"
#include "cutterengine.h"
#include "dmplscanner.h"
#include "simfixture.h"

#include <climits>
#include <vector>

namespace {

// The cutter without a line: bytes in, replies collected.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TCutterProfile profile;
        QString error;
        ASSERT_TRUE(profile.Load(QStringLiteral("current"), &error)) << error.toStdString();
        Engine = std::make_unique<TCutterEngine>(profile);
        Engine->OnReply = [this](const QByteArray& r) { Replies += r; };
    }

    QByteArray Exchange(const QByteArray& bytes)
    {
        Replies.clear();
        Engine->Receive(bytes);
        return Replies;
    }

    std::unique_ptr<TCutterEngine> Engine;
    QByteArray Replies;
};

struct TEventCounter : TDmplEvents {
    void DmplReport() override { ++Reports; }
    void DmplModelQuery() override {}
    bool DmplService(char, const QByteArray&) override { return false; }
    void DmplMemoryWrite(const QVector<quint16>&) override {}
    void DmplTestCut(int) override {}
    void DmplJobEnd() override {}
    int Reports = 0;
};

const QByteArray kMax = QByteArray::number(INT_MAX);

} // namespace

// Numbers and positions at and past the 32-bit range saturate; the reports show the limits.
TEST_F(EngineTest, BigNumbersSaturate)
{
    struct TCase {
        QByteArray Send;
        QByteArray Reply;
    };
    const QByteArray media = ",250000,12200";
    const std::vector<TCase> cases = {
        {"A D 2147483647,2147483647 ECM ER", "(" + kMax + "," + kMax + "," + kMax + "," + kMax + ",1,0" + media + ",1,0,0)\r"},
        {";: R D 2147483647,2147483647 2147483647,2147483647 Z ER",
         "(" + kMax + "," + kMax + "," + kMax + "," + kMax + ",1,0" + media + ",2,1,0)\r"},
        {";: R D -2147483647,-2147483647 -2147483647,-2147483647 ER", "(-2147483648,-2147483648,0,50,1,0" + media + ",2,1,0)\r"},
        {";: A U 99999999999999999999,-99999999999999999999 ER", "(" + kMax + ",-" + kMax + ",0,-" + kMax + ",0,0" + media + ")\r"},
        {"\x1b;@:SWEEP_MEDIA_SENSORS 2147483647.SWEEP_MEDIA_SENSORS 2147483647.READ_MEDIA_SENSORS.",
         "READY.\r\n>READY.\r\n>READY.\r\n>(212,41)\r\n>"},
        {"SWEEP_MEDIA_SENSORS -2147483648.SWEEP_MEDIA_SENSORS -2147483648.READ_MEDIA_SENSORS.", "READY.\r\n>READY.\r\n>(38,198)\r\n>"},
        {"SET_ORIGIN = 2147483647,-2147483648.SET_ORIGIN = 2147483647,2147483647.END.;: ER",
         "READY.\r\n>READY.\r\n>READY.\r\n>(0,0,0,0,0,0,0,0)\r"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Exchange(c.Send), c.Reply) << c.Send.toStdString();
}

// A run of digits of any length is read as it arrives: nothing is held back for it and the
// query after it is answered.
TEST(DmplScanner, LongDigitRunsHoldNothing)
{
    TEventCounter events;
    TDmplScanner scanner(&events);
    scanner.Feed(";: A 5,");
    const QByteArray digits(4096, '7');
    for (int i = 0; i < 4096; ++i) { // 16 MB
        scanner.Feed(digits);
        ASSERT_LE(scanner.Held(), 8) << "after " << i + 1 << " chunks";
    }
    scanner.Feed(" E");
    scanner.Feed("R");
    EXPECT_EQ(events.Reports, 1);
    EXPECT_EQ(scanner.X(), 5);
    EXPECT_EQ(scanner.Y(), INT_MAX);
    EXPECT_EQ(scanner.Held(), 0);
}

TEST(ByteRing, KeepsTheNewestBytesAndCountsTheRest)
{
    TByteRing ring(10);
    ring.Append("abc");
    ring.Append("defghijkl");
    ring.Append("mnop");
    EXPECT_EQ(ring.Bytes(), "ghijklmnop");
    EXPECT_EQ(ring.Dropped(), 6);
    ring.Append("0123456789ABCDEF"); // longer than the ring
    EXPECT_EQ(ring.Bytes(), "6789ABCDEF");
    EXPECT_EQ(ring.Dropped(), 22);
    ring.SetCapacity(4);
    EXPECT_EQ(ring.Bytes(), "CDEF");
    EXPECT_EQ(ring.Dropped(), 28);
    ring.Clear();
    EXPECT_TRUE(ring.Bytes().isEmpty());
    EXPECT_EQ(ring.Dropped(), 28) << "a clear is no loss";

    TByteRing none(0);
    none.Append("xyz");
    EXPECT_TRUE(none.Bytes().isEmpty());
    EXPECT_EQ(none.Dropped(), 3);

    // Byte by byte across many compactions: always exactly the stream's tail.
    TByteRing tail(1000);
    QByteArray stream;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray one(1, char('a' + (i * 7) % 26));
        stream += one;
        tail.Append(one);
        if (i % 997 == 0 || i == 19999) {
            ASSERT_EQ(tail.Bytes(), stream.right(1000)) << i;
        }
    }
    EXPECT_EQ(tail.Dropped(), 19000);
}

// With a small record limit, a long transfer leaves the newest plot bytes and transmissions;
// what fell out is counted.
TEST_F(CutterTest, RecordsAreBounded)
{
    constexpr qsizetype kLimit = 64 * 1024;
    Cutter.SetRecordLimit(kLimit);
    Start();
    QByteArray data;
    for (int i = 0; i < 1024 * 1024; ++i)
        data += char('a' + i % 26); // nothing the cutter would answer
    ASSERT_TRUE(Client.Write(data));
    ASSERT_TRUE(Cutter.WaitForPlotBytes(data.size(), kDeadlineMs));
    EXPECT_TRUE(Cutter.PlotData() == data.right(kLimit));
    EXPECT_EQ(Cutter.PlotBytesDropped(), data.size() - kLimit);

    const QList<TTranscriptEntry> transcript = Cutter.Transcript();
    const TVirtualCutter::TDropped dropped = Cutter.TranscriptDropped();
    QByteArray kept;
    for (const TTranscriptEntry& e : transcript)
        kept += e.Bytes;
    EXPECT_LE(kept.size(), kLimit);
    EXPECT_GT(kept.size(), kLimit / 2);
    EXPECT_TRUE(data.endsWith(kept)) << "the newest transmissions are kept, whole and in order";
    EXPECT_EQ(dropped.Bytes + kept.size(), data.size());
    EXPECT_GT(dropped.Entries, 0);
    EXPECT_TRUE(Cutter.TranscriptText().startsWith("(" + QByteArray::number(dropped.Entries) + " earlier transmissions of "
        + QByteArray::number(dropped.Bytes) + " bytes not kept)\n"));

    // The cutter still answers, and the kept records follow.
    EXPECT_EQ(Ask(kOpen), kReady);
    EXPECT_TRUE(Cutter.Transcript().constLast().Bytes == kReady);
}

// A megabyte of digits through the line, then a query: it is answered.
TEST_F(CutterTest, QueryAfterALongDigitRunIsAnswered)
{
    Start();
    ASSERT_TRUE(Client.Write(";: ECM A 0," + QByteArray(1024 * 1024, '1')));
    EXPECT_EQ(Ask(" ER", '\r'), "(0," + kMax + ",0," + kMax + ",0,0,250000,12200)\r");
}

// A program that never reads the replies to a flood of queries leaves at most a megabyte
// waiting; later replies are lost, and the cutter answers as soon as it is read again.
TEST_F(CutterTest, UnreadRepliesAreBounded)
{
    Start();
    const QByteArray queries(128 * 1024, 'Q'); // some 4 MB of model reports
    ASSERT_TRUE(Client.Write(queries));
    ASSERT_TRUE(Cutter.WaitForBytesReceived(queries.size(), kDeadlineMs));
    EXPECT_LE(Cutter.PendingOutput(), 1024 * 1024);
    EXPECT_GT(Cutter.OutputBytesDropped(), 0);
    while (Cutter.PendingOutput() > 0) {
        ASSERT_FALSE(Client.Read(1, kDeadlineMs).isEmpty());
        Client.ReadPending();
    }
    EXPECT_TRUE(Ask(kOpen).endsWith(kReady));
}
