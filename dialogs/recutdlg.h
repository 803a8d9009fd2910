#pragma once

#include "cutterdialog.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class TResourceLibrary;
class TVarnoCutter;

// "Recut": how many times the cutter cuts the last file again, and the gap between the copies.
// OK sends the recut offset and the recut command.
//
// Use: create, SetCaptions, SetCutter (link open, opener sent), exec.
class TRecutDlg : public TCutterDialog {
    Q_OBJECT
public:
    explicit TRecutDlg(QWidget* parent = nullptr);

    void SetCaptions(const TResourceLibrary* language, bool showHints = true);
    void SetCutter(TVarnoCutter* cutter) { FCutter = cutter; }

    // The two commands OK sends.
    static QByteArray OffsetCommand(const QString& gap);
    static QByteArray RecutCommand(int count);

    bool Activated() const { return FActive; }
    void cmdOkClick();

signals:
    void Activation(bool activated);

protected:
    void FirstShown() override { FormActivate(); }

private:
    void FormActivate();
    void SendRecut();
    void tbRecutGapChange(int position);

    TVarnoCutter* FCutter = nullptr;
    bool FActive = false;

    QLabel* lblRecutCount = nullptr;
    QSpinBox* seRecutCount = nullptr;
    QLabel* lblRecutGap = nullptr;
    QSlider* tbRecutGap = nullptr;
    QLabel* lblGap = nullptr;
    QLabel* lblGapUnits = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};
