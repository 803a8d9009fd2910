#include "messagepump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace MessagePump {

namespace {

int gPumpDepth = 0;

// Counts a wait in progress for Depth().
struct TPumpScope {
    TPumpScope() { ++gPumpDepth; }
    ~TPumpScope() { --gPumpDepth; }
    TPumpScope(const TPumpScope&) = delete;
    TPumpScope& operator=(const TPumpScope&) = delete;
};

} // namespace

int Depth()
{
    return gPumpDepth + QThread::currentThread()->loopLevel();
}

void ProcessMessages()
{
    const TPumpScope scope;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    if (done())
        return true;
    const TPumpScope scope;
    QDeadlineTimer deadline(ms < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(ms));
    // The timer only wakes the blocking wait below at the deadline.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, [] {});
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        // A timer may fire a fraction early; keep one armed for whatever remains.
        if (ms >= 0 && !wake.isActive())
            wake.start(std::max<qint64>(1, deadline.remainingTime()));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void PumpDelay(int ms)
{
    if (ms <= 0) {
        ProcessMessages();
        return;
    }
    QDeadlineTimer deadline(ms);
    PumpUntil([&deadline] { return deadline.hasExpired(); }, ms);
}

void Wake()
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

} // namespace MessagePump
