// The calibration write that orvanta-cli shares with the main window, in-process: an older
// cutter keeps its factors in its memory image, which is written only with media loaded, and the
// caller's question decides whether to look for media again.
#include "comport.h"
#include "varnocutter.h"
#include "virtualcutter.h"

#include <gtest/gtest.h>

namespace {

// Bounds the waits on the virtual cutter's engine after the write call returns.
constexpr int kDeadlineMs = 10000;

class OlderCutterWithoutMedia : public ::testing::Test {
protected:
    // The "older" profile, started with media unloaded. Speed detection is off, so the port's
    // speed is the virtual cutter's own. before snapshots the memory image for comparison.
    void SetUp() override
    {
        TCutterProfile p;
        QString error;
        ASSERT_TRUE(p.Load(QStringLiteral("older"), &error)) << error.toStdString();
        ASSERT_TRUE(sim.Start(p)) << sim.ErrorString().toStdString();
        sim.SetMediaLoaded(false);
        port.SetPort(sim.SlavePath());
        port.SetBaudRate(sim.Speed());
        cutter.SetComPort(&port);
        cutter.SetAutoDetectBaudrate(false);
        before = sim.Memory();
    }

    TVirtualCutter sim;
    TComPort port;
    TVarnoCutter cutter;
    QVector<quint16> before;
};

TEST_F(OlderCutterWithoutMedia, AsksAgainUntilMediaIsLoaded)
{
    int asked = 0;
    // OnRetryMedia is asked each time media is missing, and returning true tries again. Loading
    // media on the second ask makes exactly two asks.
    cutter.OnRetryMedia = [&] {
        if (++asked == 2)
            sim.SetMediaLoaded(true);
        return true;
    };
    // cancelled starts true, so the EXPECT_FALSE shows the call cleared it.
    bool cancelled = true;
    ASSERT_TRUE(cutter.WriteCalibration(-3, 4, &cancelled)) << sim.TranscriptText().toStdString();
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(sim.WaitUntil([](const TCutterEngine& e) { return e.MemoryWrites() == 1 && !e.InCommandMode(); },
        kDeadlineMs));
    // Only words 23 and 27 change. The -3 is stored as its 16-bit two's complement, 65533.
    QVector<quint16> expected = before;
    expected[23] = quint16(-3);
    expected[27] = 4;
    EXPECT_EQ(sim.Memory(), expected);
    // The write leaves the link closed.
    EXPECT_FALSE(cutter.Connected());
}

TEST_F(OlderCutterWithoutMedia, GivingUpChangesNothing)
{
    int asked = 0;
    // Returning false gives up after the first ask.
    cutter.OnRetryMedia = [&] {
        ++asked;
        return false;
    };
    bool cancelled = false;
    // Giving up is no failure: the call still returns true and reports it through cancelled.
    EXPECT_TRUE(cutter.WriteCalibration(-3, 4, &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(sim.WaitUntil([](const TCutterEngine& e) { return !e.Commands().isEmpty() && !e.InCommandMode(); },
        kDeadlineMs));
    // The command sequence is still closed with END, and memory was never written.
    EXPECT_EQ(sim.Commands().last(), "END") << "the sequence is closed";
    EXPECT_EQ(sim.Memory(), before);
    sim.Inspect([](const TCutterEngine& e) { EXPECT_EQ(e.MemoryWrites(), 0); });
}

} // namespace
