#pragma once

#include "cutterdialog.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class TVarnoCutter;

// "Media Sensor Setup": while the cutter sweeps the media back and forth, reads the front or
// rear media sensor once a second, marks the readings on and off media as the track bar's
// selection, and lets the user place the switching level between them. OK sends the level.
//
// Use: create, SetCutter (link open in the command language, sweeping on), SetRear, exec.
class TSensorSetup : public TCutterDialog {
    Q_OBJECT
public:
    explicit TSensorSetup(QWidget* parent = nullptr);

    void SetCutter(TVarnoCutter* cutter) { FCutter = cutter; }
    void SetRear(bool rear) { FRear = rear; }
    bool Rear() const { return FRear; }
    void SetCancelCaption(const QString& caption);
    // The first tick comes this long after activation, the following ones at the second
    // interval (3 s and 1 s unless changed).
    void SetIntervals(int firstMs, int nextMs);

    int LevelMin() const { return FLevelMin; }
    int LevelMax() const { return FLevelMax; }
    // The readings marked so far; -1 while not measured.
    int SelectionStart() const { return FSelStart; }
    int SelectionEnd() const { return FSelEnd; }
    // Range read and sweeping started: the readings follow.
    bool Activated() const { return FActive; }
    int Ticks() const { return FTicks; }

    // One tick of the sweep cycle (the timer's work).
    void SensorTimerTimer();
    void cmdOkClick();

signals:
    void Activation(bool activated);
    void Tick();

protected:
    void FirstShown() override { FormActivate(); }
    void Closing() override;

private:
    void FormActivate();
    void tbSensorLevelChange(int position);
    void SendLevel();
    bool Send(const QByteArray& text);

    TVarnoCutter* FCutter = nullptr;
    bool FRear = false;
    bool FSecondPhase = false;
    bool FActive = false;
    bool FClosed = false;
    int FLevelMin = 0;
    int FLevelMax = 255;
    int FSelStart = -1;
    int FSelEnd = -1;
    int FTicks = 0;
    int FFirstInterval = 3000;
    int FNextInterval = 1000;

    QLabel* lblMinimum = nullptr;
    QLabel* lblMaximum = nullptr;
    QLabel* lblCurrent = nullptr;
    QSlider* tbSensorLevel = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QTimer* SensorTimer = nullptr;
};
