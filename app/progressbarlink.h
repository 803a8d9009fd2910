#pragma once

#include "progressdisplay.h"

#include <QPointer>
#include <QProgressBar>

// Hands the main window's progress bar to the cutter connection, which has no widgets.
class TProgressBarLink : public TProgressDisplay {
public:
    explicit TProgressBarLink(QProgressBar* bar, QObject* parent = nullptr);

    int Minimum() const override;
    int Maximum() const override;
    int Position() const override;
    void SetPosition(int position) override;
    void SetVisible(bool visible) override;

private:
    QPointer<QProgressBar> FBar;
};
