#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a desktop session logging out, Ctrl+C, a closed terminal)
// delivered as an event on the thread that owns this object, where the program can end as it
// does on a close. Only one may exist at a time.
class TTerminationSignals : public QObject {
public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // The number of the signal that arrived.
    std::function<void(int signal)> OnSignal;

private:
    void Deliver();

    QSocketNotifier* FNotifier = nullptr;
};
