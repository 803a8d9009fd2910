#pragma once

#include <QDialog>

#include <functional>

// A service dialog that works with the cutter. Its work starts once it is on screen, never
// inside the show itself (the work waits for the cutter); a close asked for while work runs
// (FWorking) waits until the work has ended, or, where the work ends the dialog itself, is
// ignored.
class TCutterDialog : public QDialog {
public:
    using QDialog::QDialog;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    // Runs once, in the turn after the first show.
    virtual void FirstShown() = 0;
    // Runs as the dialog closes, with no work under way.
    virtual void Closing() {}
    // Runs work now, or once the work under way has ended.
    void WhenIdle(std::function<void()> work);

    bool FWorking = false;
    bool FIgnoreCloseWhileWorking = false;

private:
    bool FShown = false;
};
