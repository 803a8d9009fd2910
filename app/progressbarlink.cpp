/*
 * Forwards each progress call to the window's progress bar through a guarded pointer. Once the bar
 * is destroyed, or was null from the start, reads return 0 and writes do nothing.
 */
#include "progressbarlink.h"

TProgressBarLink::TProgressBarLink(QProgressBar* bar, QObject* parent)
    : TProgressDisplay(parent)
    , FBar(bar)
{
}

int TProgressBarLink::Minimum() const
{
    return FBar ? FBar->minimum() : 0;
}

int TProgressBarLink::Maximum() const
{
    return FBar ? FBar->maximum() : 0;
}

int TProgressBarLink::Position() const
{
    return FBar ? FBar->value() : 0;
}

void TProgressBarLink::SetPosition(int position)
{
    if (FBar)
        FBar->setValue(position);
}

void TProgressBarLink::SetVisible(bool visible)
{
    if (FBar)
        FBar->setVisible(visible);
}
