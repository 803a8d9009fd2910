/*
 * Defers the first work to the turn after the first show, and re-queues closes and work each turn
 * while FWorking is set.
 */
#include "cutterdialog.h"

#include <QTimer>

void TCutterDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    QTimer::singleShot(0, this, [this] { FirstShown(); });
}

void TCutterDialog::done(int result)
{
    if (FWorking) {
        if (!FIgnoreCloseWhileWorking)
            QTimer::singleShot(0, this, [this, result] { done(result); });
        return;
    }
    // Closing therefore always runs with FWorking clear.
    Closing();
    QDialog::done(result);
}

void TCutterDialog::WhenIdle(std::function<void()> work)
{
    if (FWorking) {
        QTimer::singleShot(0, this, [this, work = std::move(work)]() mutable { WhenIdle(std::move(work)); });
        return;
    }
    work();
}
