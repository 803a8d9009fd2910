#pragma once

#include "progressdisplay.h"

#include <QString>

// Transfer progress as one line on stderr, rewritten in place: "name: 42%".
class TStderrProgress : public TProgressDisplay {
public:
    using TProgressDisplay::TProgressDisplay;

    void SetName(const QString& name);
    // Ends the line with the outcome.
    void Finish(const QString& text);

    int Minimum() const override { return 0; }
    int Maximum() const override { return 100; }
    int Position() const override { return FPosition; }
    void SetPosition(int position) override;
    void SetVisible(bool visible) override { FVisible = visible; }

private:
    QString FName;
    int FPosition = 0;
    int FShown = -1;
    bool FVisible = false;
};
