#pragma once

#include "progressdisplay.h"

#include <QList>

#include <algorithm>
#include <functional>

// A progress display that remembers what it was shown: each new position once, the highest
// position, its visibility, and an optional hook called on every position.
class TRecordingProgress : public TProgressDisplay {
public:
    int Minimum() const override { return 0; }
    int Maximum() const override { return 100; }
    int Position() const override { return FPosition; }
    void SetPosition(int p) override
    {
        FPosition = p;
        Highest = std::max(Highest, p);
        if (Positions.isEmpty() || Positions.last() != p)
            Positions << p;
        if (OnPosition)
            OnPosition(p);
    }
    void SetVisible(bool v) override { Visible = v; }

    QList<int> Positions;
    int Highest = 0;
    bool Visible = false;
    std::function<void(int)> OnPosition;

private:
    int FPosition = -1;
};
