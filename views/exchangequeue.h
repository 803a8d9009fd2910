#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class TViewHost;

// The exchanges a view starts from its controls (arrow buttons, values sent at once, Apply).
// They never run inside the control's own signal, and never beside another exchange: each
// waits until the window and the link are free, then runs alone while holding both. Work
// posted again under a key that is still waiting replaces the waiting one in its place, so a
// held repeating button or a spin edit turned quickly does not pile up exchanges.
class TExchangeQueue : public QObject {
public:
    explicit TExchangeQueue(QObject* parent = nullptr);

    void SetHost(TViewHost* host) { FHost = host; }
    void Post(const QString& key, std::function<void()> work);
    void Clear() { FWaiting.clear(); }
    int Waiting() const { return int(FWaiting.size()); }
    bool Running() const { return FRunning; }

    // How soon a queue kept waiting by another exchange looks again.
    static constexpr int RetryMs = 50;

private:
    void Schedule(int ms);
    void Run();

    TViewHost* FHost = nullptr;
    std::vector<std::pair<QString, std::function<void()>>> FWaiting;
    bool FRunning = false;
    bool FScheduled = false;
};
