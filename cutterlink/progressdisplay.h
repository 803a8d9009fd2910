#pragma once

#include <QObject>

// The progress bar a transfer reports to. The core has no widgets: the window hands in an
// adapter around its own bar.
class TProgressDisplay : public QObject {
public:
    using QObject::QObject;
    virtual int Minimum() const = 0;
    virtual int Maximum() const = 0;
    virtual int Position() const = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetVisible(bool visible) = 0;
};

// Moves a bar that may be absent.
inline void SetProgress(TProgressDisplay* bar, int position)
{
    if (bar)
        bar->SetPosition(position);
}
