/*
 * Exercises TComPort over two kinds of line: a pseudo-terminal pair, where the test holds the
 * master side and the port opens the slave path, and an in-memory TFakeTransport that the test
 * feeds directly. Events reach the port through the Qt event loop, so most tests pump messages
 * until a condition holds or a deadline passes, and check only after that. The tests cover open
 * and close events and speed changes, event-character replies, buffered reads, blocking and
 * timed-out writes, a lost line, the input bound against a flood, modem lines, and storing and
 * loading settings.
 */
#include "comport.h"
#include "faketransport.h"
#include "messagepump.h"
#include "ptypair.h"
#include "serialtransport.h"
#include "settingsstore.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

namespace {

// Each test gets a fresh pseudo-terminal pair and a closed port aimed at its slave side at 19200
// baud.
class ComPortPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.IsOpen());
        port.SetPort(pty.SlavePath());
        port.SetBaudRate(19200);
    }
    PtyPair pty;
    TComPort port;
};

} // namespace

TEST_F(ComPortPty, OpensAtItsSpeedAndEventsFollowOpenAndClose)
{
    QStringList seen;
    port.OnBeforeOpen = [&] { seen << "before-open"; };
    port.OnAfterOpen = [&] { seen << "after-open"; };
    port.OnBeforeClose = [&] { seen << "before-close"; };
    port.OnAfterClose = [&] { seen << "after-close"; };
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.Connected());
    // pty.Baud reads the speed set on the line itself, so the two checks cover the speed at open
    // and a change made while open.
    EXPECT_EQ(pty.Baud(), 19200);
    port.SetBaudRate(4800);
    EXPECT_EQ(pty.Baud(), 4800);
    // A pseudo-terminal cannot report modem lines: clear-to-send counts as active.
    EXPECT_TRUE(port.CTS());
    port.Close();
    EXPECT_FALSE(port.Connected());
    // Each event fires exactly once, in this order, across one open and one close.
    EXPECT_EQ(seen, QStringList({"before-open", "after-open", "before-close", "after-close"}));
}

TEST_F(ComPortPty, EventCharacterRaisesOneEventWithTheWholeReply)
{
    port.SetEventChar('>');
    port.SetEvents(evRxFlag);
    ASSERT_TRUE(port.Open());
    QList<QByteArray> replies;
    port.OnRxFlag = [&] { replies << port.ReadAll(); };

    pty.Send("READY\r\n");
    // The 7 bytes of "READY\r\n" are buffered first, and the extra message pass delivers any event
    // that would have been queued for them.
    MessagePump::PumpUntil([&] { return port.InputCount() == 7; }, 5000);
    MessagePump::ProcessMessages();
    EXPECT_TRUE(replies.isEmpty()) << "no event before the event character";

    pty.Send(">");
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !replies.isEmpty(); }, 5000));
    // A single event with everything received so far, the earlier 7 bytes and the event character,
    // 8 bytes in all.
    EXPECT_EQ(replies, QList<QByteArray>({"READY\r\n>"}));
}

TEST(ComPort, BytesClearedBeforeTheEventIsDeliveredRaiseNoEvent)
{
    TComPort port;
    auto owned = std::make_unique<TFakeTransport>();
    TFakeTransport* fake = owned.get();
    port.SetTransport(std::move(owned));
    port.SetEventChar('>');
    port.SetEvents(evRxFlag);
    ASSERT_TRUE(port.Open());
    int events = 0;
    port.OnRxFlag = [&] { ++events; };
    // A stale reply is seen (the event is queued) and then cleared before the loop runs.
    fake->Arrive("stale>");
    // The 6 bytes of "stale>" are buffered before the clear, so the check below shows that
    // clearing also drops the queued event.
    EXPECT_EQ(port.InputCount(), 6);
    port.ClearBuffer(true, true);
    MessagePump::ProcessMessages();
    EXPECT_EQ(events, 0);
    // A later reply with the event character raises exactly one event, so clearing did not stop
    // events altogether.
    fake->Receive("fresh>");
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return events == 1; }, 5000));
}

TEST_F(ComPortPty, ReceivedBytesAreCountedReadAndCleared)
{
    ASSERT_TRUE(port.Open());
    QByteArray all;
    // All 256 byte values, so control characters and zero bytes must pass the line unchanged.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    pty.Send(all);
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return port.InputCount() == 256; }, 5000));
    EXPECT_EQ(port.ReadStr(10), all.left(10));
    // 256 received minus the 10 read leaves 246.
    EXPECT_EQ(port.InputCount(), 246);
    EXPECT_EQ(port.ReadAll(), all.mid(10));
    EXPECT_EQ(port.InputCount(), 0);
    pty.Send("abc");
    MessagePump::PumpUntil([&] { return port.InputCount() == 3; }, 5000);
    // Only the input side is cleared, as the second argument is false.
    port.ClearBuffer(true, false);
    EXPECT_EQ(port.InputCount(), 0);
}

TEST_F(ComPortPty, WriteWaitsForTheDeviceAndReportsOnlyWhatWasTaken)
{
    ASSERT_TRUE(port.Open());
    int txEmpty = 0;
    port.OnTxEmpty = [&] { ++txEmpty; };
    // Far more than a pseudo-terminal holds: the write sleeps until the test's side reads.
    QByteArray data(300000, Qt::Uninitialized);
    // Random content, so a reordered or repeated chunk would not compare equal.
    for (auto& c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    pty.StartCollecting();
    // Write returns only once the whole buffer has been taken, hence the full size.
    EXPECT_EQ(port.Write(data.constData(), int(data.size())), data.size());
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return pty.Collected().size() >= data.size(); }, 10000));
    EXPECT_EQ(pty.Collected(), data);
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return txEmpty > 0; }, 5000));
    EXPECT_TRUE(port.Drain(1000));
}

TEST_F(ComPortPty, WriteTimeOutReturnsTheBytesTheDeviceTook)
{
    ASSERT_TRUE(port.Open());
    port.SetWriteTimeouts(0, 200);
    const QByteArray data(1 << 20, 'x');
    // Nobody reads: only what fits into the pseudo-terminal is taken.
    const int taken = port.Write(data.constData(), int(data.size()));
    // Some bytes are taken, but not all of the megabyte.
    ASSERT_GT(taken, 0);
    ASSERT_LT(taken, data.size());
    // Exactly the bytes reported reach the device, nothing beyond them.
    EXPECT_EQ(pty.ReadExactly(taken, 5000), data.left(taken));
}

TEST_F(ComPortPty, LostLineIsReportedAndClosesThePort)
{
    ASSERT_TRUE(port.Open());
    QString error;
    bool closed = false;
    port.OnError = [&](const QString& e) { error = e; };
    port.OnAfterClose = [&] { closed = true; };
    pty.CloseMaster();
    // Either the read side notices the hang-up or the next write fails.
    if (!MessagePump::PumpUntil([&] { return closed; }, 2000))
        port.WriteStr("x");
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return closed; }, 5000));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(port.Connected());
    // After the loss, writes fail with -1 instead of reaching a closed line.
    EXPECT_EQ(port.Write("y", 1), -1);
}

// The port is told the line is readable, but the bytes are gone before it reads (a purge came
// in between): it reads nothing and reports whatever errno an earlier call left. With the line
// still up that is no failure, and the port goes on reading.
TEST(SerialTransport, AReadNotificationForBytesAlreadyGoneNeitherFailsTheLineNorStopsReading)
{
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    TSerialTransport transport;
    QString failure;
    QByteArray received;
    transport.OnFailure = [&](const QString& text) { failure = text; };
    transport.OnReadyRead = [&] { received += transport.ReadAll(); };
    TComLineSettings settings;
    settings.Port = pty.SlavePath();
    QString error;
    ASSERT_TRUE(transport.Open(settings, &error)) << error.toStdString();
    // The port's read notifier is found among its children, so the test can raise a readable event
    // without any data behind it.
    const QList<QSocketNotifier*> notifiers = transport.Port().findChildren<QSocketNotifier*>();
    const auto reader = std::find_if(notifiers.begin(), notifiers.end(), [](QSocketNotifier* n) { return n->type() == QSocketNotifier::Read; });
    ASSERT_NE(reader, notifiers.end());
    // EAGAIN left over from a write the line refused for the moment; EIO and ENOTTY from others.
    for (const int stale : {EAGAIN, EIO, ENOTTY}) {
        SCOPED_TRACE(stale);
        QEvent readable(QEvent::SockAct);
        // errno is set just before the event, so the transport's read sees it as the value left by
        // an earlier call.
        errno = stale;
        QCoreApplication::sendEvent(*reader, &readable);
        MessagePump::ProcessMessages();
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        received.clear();
        // After each fake event, real data must still arrive, which shows that reading has not
        // stopped.
        ASSERT_TRUE(pty.Send("READY.>"));
        EXPECT_TRUE(MessagePump::PumpUntil([&] { return received == "READY.>"; }, 5000)) << received.toStdString();
    }
}

TEST(ComPort, OpenFailureLeavesItClosedWithAReason)
{
    TComPort port;
    // A path with no device behind it.
    port.SetPort(QStringLiteral("/dev/no-such-serial-port"));
    bool opened = false;
    port.OnAfterOpen = [&] { opened = true; };
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(opened);
    EXPECT_FALSE(port.LastError().isEmpty());
    // A port that never opened rejects writes with -1, as a port does after losing its line.
    EXPECT_EQ(port.Write("x", 1), -1);
}

namespace {

// A port on an in-memory device whose replies end with '>'.
struct FakeLine {
    // Both per-character and event-character events are on, and every reply is collected whole
    // through OnRxFlag.
    FakeLine()
    {
        auto owned = std::make_unique<TFakeTransport>();
        fake = owned.get();
        port.SetTransport(std::move(owned));
        port.SetEventChar('>');
        port.SetEvents(evRxChar | evRxFlag);
        port.OnRxFlag = [this] { replies << port.ReadAll(); };
        port.OnError = [this](const QString& e) { error = e; };
    }
    TComPort port;
    TFakeTransport* fake;
    QList<QByteArray> replies;
    QString error;
};

} // namespace

TEST(ComPort, AFloodWithoutTheEventCharacterFailsTheLineInsteadOfFillingMemory)
{
    FakeLine line;
    ASSERT_TRUE(line.port.Open());
    qint64 largest = 0;
    // largest tracks the largest buffered count seen, both in OnRxChar and after each chunk, so
    // the test can check that the buffer never grows past the bound.
    line.port.OnRxChar = [&](int count) { largest = std::max<qint64>(largest, count); };
    bool closed = false;
    line.port.OnAfterClose = [&] { closed = true; };
    // The device sends a megabyte at a time for as long as the line is open and never ends
    // its reply.
    const QByteArray chunk(1 << 20, 'x');
    // sent counts every byte offered, so it can be shown to exceed the bound that the buffer
    // itself stays within.
    qint64 sent = 0;
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, [&] {
        // Once the port has closed the line, no more chunks are sent.
        if (!line.fake->Opened)
            return;
        line.fake->Receive(chunk);
        sent += chunk.size();
        largest = std::max<qint64>(largest, line.port.InputCount());
    });
    // A zero interval fires on every pass of the event loop.
    flood.start(0);
    // Waiting as the reply's reader does: the failed line ends the wait.
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !line.error.isEmpty(); }, 30000));
    // The flood is stopped before the checks, so later chunks cannot change sent or largest.
    flood.stop();
    // The error names the bound in bytes and the reason, and it is the same text that LastError
    // keeps.
    EXPECT_TRUE(line.error.contains(QString::number(TComPort::MaxInputBytes))) << line.error.toStdString();
    EXPECT_TRUE(line.error.contains("without ending its reply")) << line.error.toStdString();
    EXPECT_EQ(line.port.LastError(), line.error);
    EXPECT_GT(sent, TComPort::MaxInputBytes);
    EXPECT_LE(largest, TComPort::MaxInputBytes);
    // No partial reply was handed on, since no event character ever came.
    EXPECT_TRUE(line.replies.isEmpty());
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return closed; }, 5000));
    EXPECT_FALSE(line.port.Connected());

    // Opened again, the line carries replies as before.
    line.error.clear();
    // The bound does not outlive the failure, and a fresh open starts with an empty buffer.
    ASSERT_TRUE(line.port.Open());
    line.fake->Receive("OK>");
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !line.replies.isEmpty(); }, 5000));
    EXPECT_EQ(line.replies, QList<QByteArray>({"OK>"}));
    EXPECT_TRUE(line.error.isEmpty());
}

TEST(ComPort, AReplyAsLongAsTheBoundIsStillAReply)
{
    FakeLine line;
    ASSERT_TRUE(line.port.Open());
    // MaxInputBytes - 1 bytes of 'x' plus '>' make a reply of exactly MaxInputBytes bytes.
    QByteArray reply(TComPort::MaxInputBytes - 1, 'x');
    reply += '>';
    // In two parts, so the bound is met across reads, not only within one.
    line.fake->Receive(reply.left(reply.size() / 2));
    // The second half completes the reply at exactly the bound, which must not count as a flood.
    line.fake->Receive(reply.mid(reply.size() / 2));
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !line.replies.isEmpty(); }, 10000));
    // An extra pass lets a second, unwanted reply show up in the size check.
    MessagePump::ProcessMessages();
    ASSERT_EQ(line.replies.size(), 1);
    EXPECT_EQ(line.replies.first().size(), TComPort::MaxInputBytes);
    EXPECT_TRUE(line.error.isEmpty()) << line.error.toStdString();
    EXPECT_TRUE(line.port.Connected());
}

TEST(ComPort, ModemLinesFromTheDevice)
{
    TComPort port;
    auto owned = std::make_unique<TFakeTransport>();
    TFakeTransport* fake = owned.get();
    port.SetTransport(std::move(owned));
    ASSERT_TRUE(port.Open());
    fake->CtsLine = false;
    EXPECT_FALSE(port.CTS());
    fake->CtsLine = true;
    EXPECT_TRUE(port.CTS());
    fake->CtsLine = std::nullopt;
    // A line state the device does not report (nullopt) reads as active, as on the
    // pseudo-terminal.
    EXPECT_TRUE(port.CTS());
}

TEST(ComPort, SettingsRoundTripAndBadValuesKeepTheCurrentOnes)
{
    TempConfig config;
    TSettingsStore store(QStringLiteral("\\Software\\Varno\\Orvanta\\"));
    TComPort a;
    a.SetPort(QStringLiteral("/dev/ttyUSB3"));
    a.SetBaudRate(38400);
    a.SetDataBits(7);
    a.SetParity(TParity::Even);
    a.SetStopBits(TStopBits::Two);
    a.SetFlowControl(TFlowControl::None);
    a.StoreSettings(store, QStringLiteral("ComPort1"));
    // Parity is stored by name and stop bits by number.
    EXPECT_EQ(store.ReadString("ComPort1", "Parity", ""), QStringLiteral("Even"));
    EXPECT_EQ(store.ReadString("ComPort1", "StopBits", ""), QStringLiteral("2"));

    TComPort b;
    b.LoadSettings(store, QStringLiteral("ComPort1"));
    EXPECT_EQ(b.Port(), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(b.BaudRate(), 38400);
    EXPECT_EQ(b.DataBits(), 7);
    EXPECT_EQ(b.Parity(), TParity::Even);
    EXPECT_EQ(b.StopBits(), TStopBits::Two);
    EXPECT_EQ(b.FlowControl(), TFlowControl::None);

    store.WriteString("ComPort1", "BaudRate", "fast");
    store.WriteString("ComPort1", "Parity", "Sometimes");
    store.WriteString("ComPort1", "DataBits", "12");
    TComPort c;
    c.SetBaudRate(2400);
    c.LoadSettings(store, QStringLiteral("ComPort1"));
    // An unreadable speed keeps the 2400 set beforehand, an unknown parity keeps the default None,
    // and 12 data bits keeps the default 8, while the valid StopBits entry is still loaded.
    EXPECT_EQ(c.BaudRate(), 2400);
    EXPECT_EQ(c.Parity(), TParity::None);
    EXPECT_EQ(c.DataBits(), 8);
    EXPECT_EQ(c.StopBits(), TStopBits::Two);
}
