#pragma once

#include "comtransport.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TResourceLibrary;

// "Communication Setup": edits the serial line settings of the main window's port, or lets the
// user choose USB instead.
//
// Use: create, SetCaptions, SetSettings, SetUsbChoice, exec; on OK take Settings() and
// UsbChecked(). The lists are filled from the settings when the dialog is first shown.
class TComSetupForm : public QDialog {
    Q_OBJECT
public:
    using TPortSource = std::function<QStringList()>;

    explicit TComSetupForm(QWidget* parent = nullptr);

    void SetCaptions(const TResourceLibrary* language, bool showHints = true);

    void SetSettings(const TComLineSettings& settings) { FSettings = settings; }
    TComLineSettings Settings() const { return FSettings; }

    // The USB box is available only with the USB driver loaded, and unchecked without it;
    // with it, it is checked while the link is USB.
    void SetUsbChoice(bool driverLoaded, bool usbLink);
    bool UsbChecked() const;

    // Where the serial port names come from; the system's ports unless a test says otherwise.
    void SetPortSource(TPortSource source) { FPortSource = std::move(source); }

    // Fills the lists from the settings (done on the first show).
    void FormActivate();
    // Copies the lists into the settings; without a port the USB box gets checked.
    void OKBtnClick();

    // The speeds offered, in list order.
    static const QList<int>& BaudRates();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cbUSBClick();

    TComLineSettings FSettings;
    TPortSource FPortSource;
    bool FActivated = false;

    QGroupBox* gbSettings = nullptr;
    QLabel* lblComPort = nullptr;
    QLabel* lblBaudrate = nullptr;
    QLabel* lblStopbits = nullptr;
    QLabel* lblDatabits = nullptr;
    QLabel* lblParity = nullptr;
    QLabel* lblFlowControl = nullptr;
    QComboBox* cbComPort = nullptr;
    QComboBox* cbBaudrate = nullptr;
    QComboBox* cbStopbits = nullptr;
    QComboBox* cbDatabits = nullptr;
    QComboBox* cbParity = nullptr;
    QComboBox* cbFlowControl = nullptr;
    QCheckBox* cbUSB = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QLabel* Image1 = nullptr;
};
