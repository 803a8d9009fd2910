/*
 * Provides what every virtual cutter shares: a worker thread started by StartThread and stopped by
 * JoinThread, an eventfd that wakes it, and accessors and waits that all take FLock before
 * touching FEngine or the status flags. Observations copy their results out under the lock, so
 * other threads see the engine between the worker's steps and never in the middle of one. The
 * waits sleep on FChanged with FLock released and check their condition again on each
 * notification, until it holds or the deadline passes. JoinThread must be called without FLock
 * held.
 */
#include "cutterthread.h"

#include <sys/eventfd.h>
#include <unistd.h>

TCutterThread::TCutterThread()
{
    // The eventfd holds a counter: each Wake adds one and one read empties it, so several wakes
    // collapse into one. It is non-blocking, so Wake never stalls; if eventfd fails the descriptor
    // stays negative and Wake does nothing.
    FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TCutterThread::~TCutterThread()
{
    if (FWakeFd >= 0)
        ::close(FWakeFd);
}

bool TCutterThread::LoadProfile(const QString& name, TCutterProfile* profile)
{
    QString error;
    if (profile->Load(name, &error))
        return true;
    // Stored under FLock because ErrorString may be read from another thread.
    std::lock_guard<std::mutex> g(FLock);
    FError = error;
    return false;
}

void TCutterThread::StartThread()
{
    // Stamped first so NowUs counts from this start; the flags and counter are reset before the
    // thread exists, so Run never sees an earlier run's state.
    FStarted = std::chrono::steady_clock::now();
    FStop = FGone = FSilent = false;
    FBytesReceived = 0;
    FRunning = true;
    FThread = std::thread([this] { Run(); });
}

void TCutterThread::JoinThread()
{
    {
        std::lock_guard<std::mutex> g(FLock);
        // Set under the lock, then Wake ends the thread's wait on its line so it can notice the
        // flag instead of sleeping until data arrives.
        FStop = true;
    }
    Wake();
    if (FThread.joinable())
        FThread.join();
}

qint64 TCutterThread::NowUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - FStarted).count();
}

void TCutterThread::Wake()
{
    const quint64 one = 1;
    if (FWakeFd >= 0)
        (void)!::write(FWakeFd, &one, sizeof one);
}

void TCutterThread::TakeWake()
{
    quint64 v = 0;
    (void)!::read(FWakeFd, &v, sizeof v);
}

bool TCutterThread::IsRunning() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FRunning && !FGone;
}

QString TCutterThread::ErrorString() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FError;
}

void TCutterThread::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> g(FLock);
    FSilent = silent;
}

bool TCutterThread::Gone() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FGone;
}

// --- observations ---

#define ENGINE_READ(expr, fallback)       \
    std::lock_guard<std::mutex> g(FLock); \
    return FEngine ? (expr) : (fallback)

// Each ENGINE_READ body holds FLock for the whole function and returns the fallback while FEngine
// is null; for example, PlotBytesTotal is 0 then.
QByteArray TCutterThread::PlotData() const { ENGINE_READ(FEngine->PlotData(), QByteArray()); }
qint64 TCutterThread::PlotBytesTotal() const { ENGINE_READ(FEngine->PlotBytesTotal(), 0); }
qint64 TCutterThread::PlotBytesDropped() const { ENGINE_READ(FEngine->PlotBytesDropped(), 0); }
QList<int> TCutterThread::TestCuts() const { ENGINE_READ(FEngine->TestCuts(), QList<int>()); }
QList<QByteArray> TCutterThread::Commands() const { ENGINE_READ(FEngine->Commands(), QList<QByteArray>()); }
QByteArray TCutterThread::Firmware() const { ENGINE_READ(FEngine->Firmware(), QByteArray()); }
QByteArray TCutterThread::Value(const QByteArray& key, bool system) const { ENGINE_READ(FEngine->Value(key, system), QByteArray()); }
QByteArray TCutterThread::StoredValue(const QByteArray& key, int config, bool system) const { ENGINE_READ(FEngine->StoredValue(key, config, system), QByteArray()); }
QByteArray TCutterThread::RamValue(const QByteArray& key, bool system) const { ENGINE_READ(FEngine->RamValue(key, system), QByteArray()); }
int TCutterThread::ActiveConfiguration() const { ENGINE_READ(FEngine->ActiveConfiguration(), 0); }
QVector<quint16> TCutterThread::Memory() const { ENGINE_READ(FEngine->Memory(), QVector<quint16>()); }
bool TCutterThread::InCommandMode() const { ENGINE_READ(FEngine->InCommandMode(), false); }

#undef ENGINE_READ

void TCutterThread::ClearPlotData()
{
    std::lock_guard<std::mutex> g(FLock);
    if (FEngine)
        FEngine->ClearPlotData();
}

void TCutterThread::Inspect(const std::function<void(const TCutterEngine&)>& reader) const
{
    std::lock_guard<std::mutex> g(FLock);
    // reader runs with FLock held, so it sees one consistent state but must not call this object's
    // methods, which would lock FLock again.
    if (FEngine)
        reader(*FEngine);
}

qint64 TCutterThread::BytesReceived() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FBytesReceived;
}

// --- waits ---

bool TCutterThread::WaitLocked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& cond, int ms)
{
    // wait_until with a predicate checks cond before sleeping and after every wake-up, ignoring
    // spurious ones, and at the deadline returns cond's last value; with ms at 0 or below it
    // checks once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    return FChanged.wait_until(lock, deadline, cond);
}

bool TCutterThread::WaitUntil(const std::function<bool(const TCutterEngine&)>& cond, int ms)
{
    std::unique_lock<std::mutex> lock(FLock);
    return WaitLocked(lock, [&] { return FEngine && cond(*FEngine); }, ms);
}

bool TCutterThread::WaitForCommand(const QByteArray& command, int ms)
{
    // contains() matches whole elements, so the trimmed text must equal an element of Commands()
    // exactly; " IN; " waits for "IN;".
    const QByteArray want = command.trimmed();
    return WaitUntil([&](const TCutterEngine& e) { return e.Commands().contains(want); }, ms);
}

bool TCutterThread::WaitForPlotBytes(qint64 total, int ms)
{
    return WaitUntil([&](const TCutterEngine& e) { return e.PlotBytesTotal() >= total; }, ms);
}

bool TCutterThread::WaitForBytesReceived(qint64 total, int ms)
{
    std::unique_lock<std::mutex> lock(FLock);
    return WaitLocked(lock, [&] { return FBytesReceived >= total; }, ms);
}

bool TCutterThread::WaitForGone(int ms)
{
    std::unique_lock<std::mutex> lock(FLock);
    return WaitLocked(lock, [&] { return FGone; }, ms);
}
