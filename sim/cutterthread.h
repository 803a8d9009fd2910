#pragma once

#include "cutterengine.h"
#include "cutterprofile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// What every virtual cutter shares, whatever its line: the command engine behind one lock, the
// thread that serves the line, the way to wake that thread, and what tests observe and wait for.
// The observations are consistent snapshots; the waits block on a condition variable (never by
// polling) until their condition holds or the deadline passes.
class TCutterThread {
public:
    TCutterThread(const TCutterThread&) = delete;
    TCutterThread& operator=(const TCutterThread&) = delete;

    bool IsRunning() const; // started, not stopped, and the line is still there
    QString ErrorString() const;

    // A silent cutter reads the line but neither acts on nor answers anything.
    void SetSilent(bool silent);

    // --- observations ---
    QByteArray PlotData() const; // the kept part; see PlotBytesDropped()
    qint64 PlotBytesTotal() const;
    qint64 PlotBytesDropped() const;
    void ClearPlotData();
    QList<int> TestCuts() const;
    QList<QByteArray> Commands() const;
    QByteArray Value(const QByteArray& key, bool system = false) const;
    QByteArray Firmware() const;
    QByteArray StoredValue(const QByteArray& key, int config = 0, bool system = false) const;
    QByteArray RamValue(const QByteArray& key, bool system = false) const;
    int ActiveConfiguration() const;
    QVector<quint16> Memory() const;
    bool InCommandMode() const;
    // Anything else the engine knows, read under the cutter's lock.
    void Inspect(const std::function<void(const TCutterEngine&)>& reader) const;
    qint64 BytesReceived() const;

    // --- waits ---
    // cond runs with the cutter paused; it must not call back into this object.
    bool WaitUntil(const std::function<bool(const TCutterEngine&)>& cond, int ms);
    bool WaitForCommand(const QByteArray& command, int ms); // executed (whitespace trimmed)
    bool WaitForPlotBytes(qint64 total, int ms);
    bool WaitForBytesReceived(qint64 total, int ms);

protected:
    TCutterThread();
    // The derived cutter stops the thread in its own destructor, while its members still live.
    virtual ~TCutterThread();

    // The thread's work; it holds FLock except while it waits for its line.
    virtual void Run() = 0;

    // Reads a profile by name or file; false (and ErrorString() says why) when it cannot.
    bool LoadProfile(const QString& name, TCutterProfile* profile);
    // With FLock held: the state of a fresh start, then the thread.
    void StartThread();
    // Without FLock: asks the thread to end and waits for it.
    void JoinThread();
    // The line vanished (pulled, dropped): what Gone() and WaitForGone() tell.
    bool Gone() const;
    bool WaitForGone(int ms);

    qint64 NowUs() const; // since the start
    void Wake();          // the thread's wait ends now
    int WakeFd() const { return FWakeFd; }
    void TakeWake();      // on the thread, after its wait ended by Wake()
    bool WaitLocked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& cond, int ms);

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::unique_ptr<TCutterEngine> FEngine;
    QString FError;
    bool FStop = false;
    bool FRunning = false;
    bool FGone = false;
    bool FSilent = false;
    qint64 FBytesReceived = 0;

private:
    std::thread FThread;
    int FWakeFd = -1;
    std::chrono::steady_clock::time_point FStarted;
};
