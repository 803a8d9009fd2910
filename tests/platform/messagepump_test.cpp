/*
 * Checks MessagePump's waits against Qt's event loop. PumpDelay must sleep rather than spin, yet
 * still deliver timer events. PumpUntil must return true once an event makes its condition hold,
 * and false at its deadline. A wait nested inside an event handler must still let socket data
 * through, and ProcessMessages must run a queued call. CPU use comes from getrusage, so a pump
 * that busy-waits fails the idle test.
 */
#include "messagepump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUuid>

#include <sys/resource.h>

namespace {

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Sums user and system time, each held as seconds plus microseconds, so CPU spent polling in
    // the kernel counts too.
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

} // namespace

TEST(MessagePump, IdleWaitCostsNoCpu)
{
    QElapsedTimer wall;
    const double cpu0 = CpuSeconds();
    wall.start();
    MessagePump::PumpDelay(2000);
    const double cpu = CpuSeconds() - cpu0;
    const double elapsed = wall.elapsed() / 1000.0;
    EXPECT_GE(elapsed, 2.0);
    // The bound is 5% of wall time: over a 2 s wait, the pump may use about 0.1 s of CPU at most.
    EXPECT_LT(cpu, 0.05 * elapsed) << "cpu " << cpu << " s over " << elapsed << " s";
}

TEST(MessagePump, DelayKeepsDeliveringTimers)
{
    int ticks = 0;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
    t.start(10);
    MessagePump::PumpDelay(200);
    // A 10 ms timer fires about 20 times in 200 ms. Asking for only 5 leaves room for a busy
    // machine, but a delay that blocks events still fails.
    EXPECT_GE(ticks, 5);
}

TEST(MessagePump, PumpUntilEndsOnConditionSetByAnEvent)
{
    bool done = false;
    QTimer::singleShot(30, [&] { done = true; });
    QElapsedTimer wall;
    wall.start();
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return done; }, 10000));
    // The 5 s bound is well under the 10 s deadline, so a pump that only checks the condition at
    // its deadline fails.
    EXPECT_LT(wall.elapsed(), 5000);
}

TEST(MessagePump, PumpUntilGivesUpAtItsDeadline)
{
    QElapsedTimer wall;
    wall.start();
    EXPECT_FALSE(MessagePump::PumpUntil([] { return false; }, 100));
    EXPECT_GE(wall.elapsed(), 100);
}

TEST(MessagePump, NestedWaitsDeliverSocketEvents)
{
    // A reply that arrives over a socket while the program waits inside a wait started by a
    // timer handler still reaches its reader.
    QLocalServer server;
    // A fresh name for each run keeps concurrent or leftover runs off the same local socket.
    const QString name = QStringLiteral("pumptest-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(server.listen(name));
    QLocalSocket client;
    client.connectToServer(name);
    // The connection arrives asynchronously. The pump must run until the server holds it, before
    // nextPendingConnection can return it.
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return server.hasPendingConnections(); }, 5000));
    QLocalSocket* peer = server.nextPendingConnection();

    QByteArray received;
    QObject::connect(&client, &QLocalSocket::readyRead, [&] { received += client.readAll(); });
    bool innerDone = false;
    QTimer::singleShot(0, [&] {
        peer->write("hello");
        peer->flush();
        // This wait runs inside the timer callback, nested in the outer PumpUntil. readyRead must
        // still fire for received to fill.
        innerDone = MessagePump::PumpUntil([&] { return received == "hello"; }, 5000);
    });
    // The outer deadline is longer than the inner one, so the inner wait ends first, whether it
    // succeeds or times out.
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return innerDone; }, 6000));
    EXPECT_EQ(received, QByteArray("hello"));
}

TEST(MessagePump, ProcessMessagesRunsPostedWork)
{
    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    MessagePump::ProcessMessages();
    EXPECT_TRUE(ran);
}
