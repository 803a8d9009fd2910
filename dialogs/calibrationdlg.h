#pragma once

#include "userprompt.h"

#include "cutterdialog.h"

#include <QPointer>
#include <QVector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TResourceLibrary;
class TVarnoCutter;
class TVarnoInfo;

// "Calibrate": measures the loaded media, cuts a plot with two sides of known length, and from
// the lengths the user measured computes new X and Y calibration factors, stored through the
// calibration items or, on cutters without them, in words 23 and 27 of the memory image.
//
// Use: create, SetCaptions, SetCutter, exec. Accepted: new factors were stored (or attempted).
// The link is closed whenever the dialog closes.
class TCalibrationDlg : public TCutterDialog {
    Q_OBJECT
public:
    explicit TCalibrationDlg(QWidget* parent = nullptr);

    void SetCaptions(const TResourceLibrary* language, bool showHints = true);
    void SetCutter(TVarnoCutter* cutter) { FCutter = cutter; }
    void SetAskUser(TAskUser ask) { FAsk = std::move(ask); }

    // A factor word: bit 15 set stands for w / 65536 (0.5 up to 1), clear for (w + 65536) /
    // 65536 (1 up to 1.5). A factor is stored as the low 16 bits of trunc(f * 65536).
    static double Factor(quint16 word);
    static quint16 FactorWord(double factor);

    // The plot's sides (0.1 mm) for media of length and width (0.1 mm).
    static void DrawnLengths(qint32 length, qint32 width, qint32* drawnX, qint32* drawnY);
    // The plot fits the media: wide enough, and long enough or long in proportion.
    static bool PlotFits(qint32 drawnX, qint32 drawnY);

    qint32 DrawnX() const { return FDrawnX; }
    qint32 DrawnY() const { return FDrawnY; }
    bool Direct() const { return FDirect; }
    // Measuring and plotting finished, the lengths can be entered.
    bool Started() const { return FStarted; }

    // Checks the measured lengths; with both in range the factors are stored after the current
    // event and the dialog closes.
    void OKBtnClick();

signals:
    // Measuring and plotting ended (started: the plot was cut).
    void CalibrationStarted(bool started);

protected:
    void FirstShown() override { FormActivate(); }
    void Closing() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate();
    bool StartCalibration();
    bool MeasureMedia();
    bool PrepareCutter();
    bool DrawCalibrationPlot();
    bool CalibrateDirect();
    void StoreFactors();
    bool StoreIndirect();
    void edtMeasuredXChange();
    bool ReadMeasured(QLineEdit* edit, double* value);
    void Refuse(QLineEdit* edit);
    void SetProgress(int position);

    TVarnoCutter* FCutter = nullptr;
    const TResourceLibrary* FLanguageLibrary = nullptr;
    TAskUser FAsk;
    bool FDirect = true;
    bool FStarted = false;
    bool FStoring = false;
    bool FTooSmall = false;
    qint32 FDrawnX = 0;
    qint32 FDrawnY = 0;
    double FDrawnXmm = 0;
    double FDrawnYmm = 0;
    double FMeasuredX = 0;
    double FMeasuredY = 0;
    QVector<quint16> FImage;
    TVarnoInfo* VarnoInfo1 = nullptr;

    QLabel* lblDrawnX = nullptr;
    QLabel* lblDrawnY = nullptr;
    QLabel* lblMeasuredX = nullptr;
    QLabel* lblMeasuredY = nullptr;
    QLineEdit* edtDrawnX = nullptr;
    QLineEdit* edtDrawnY = nullptr;
    QLineEdit* edtMeasuredX = nullptr;
    QLineEdit* edtMeasuredY = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QLabel* Image1 = nullptr;
    QTimer* Timer1 = nullptr;
};
