#include "exchangequeue.h"

#include "varnocutter.h"
#include "viewhost.h"

#include <QTimer>

TExchangeQueue::TExchangeQueue(QObject* parent)
    : QObject(parent)
{
}

void TExchangeQueue::Post(const QString& key, std::function<void()> work)
{
    for (auto& waiting : FWaiting) {
        if (waiting.first == key) {
            waiting.second = std::move(work);
            return;
        }
    }
    FWaiting.emplace_back(key, std::move(work));
    Schedule(0);
}

void TExchangeQueue::Schedule(int ms)
{
    if (FScheduled)
        return;
    FScheduled = true;
    QTimer::singleShot(ms, this, [this] {
        FScheduled = false;
        Run();
    });
}

void TExchangeQueue::Run()
{
    if (FRunning || FWaiting.empty() || !FHost)
        return; // a running exchange schedules the rest when it ends
    TVarnoCutter* cutter = FHost->Cutter();
    if (FHost->Working() || cutter->State() != lsIdle) {
        Schedule(RetryMs);
        return;
    }
    TViewWork work(*FHost);
    // The link's operation spans the whole exchange: the idle timer and anything else that
    // comes up while it waits find the link taken.
    TVarnoCutter::TOperation operation(cutter, lsWaiting, "view exchange");
    if (!work || !operation) {
        Schedule(RetryMs);
        return;
    }
    std::function<void()> next = std::move(FWaiting.front().second);
    FWaiting.erase(FWaiting.begin());
    FRunning = true;
    next();
    FRunning = false;
    if (!FWaiting.empty())
        Schedule(0);
}
