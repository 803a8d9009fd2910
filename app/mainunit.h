#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QProgressBar;
class QTimer;
class TComPort;
class TProgressBarLink;
class TResourceLibrary;
class TSingleInstance;
class TSplash;
class TVarnoCutter;

// The main window: owns the one cutter connection with its serial port, the branding and
// language libraries, and the command line (its own and those handed over by later starts).
// Start-up and shutdown follow a fixed order that the window's other parts rely on:
// constructor, FormCreate, FormShow (first show), FormActivate (first activation);
// FormCloseQuery, FormClose, FormDestroy.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // instance: the single-instance guard whose hand-off file and messages this window
    // serves; without one the window keeps its own (tests). params: the own command line.
    explicit TMainForm(TSingleInstance* instance = nullptr, const QStringList& params = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The splash window to free on the first activation.
    void SetSplash(TSplash* splash);

    // Reads the hand-off file and acts on it: "Flash" (the next line names the firmware),
    // "Barcode", or files to send or load. The actions run later from timers.
    void ProcessParam();

    // Loads language library 0..6; the new one is loaded before the old one goes. False
    // (previous library kept) when it cannot be loaded.
    bool ApplyLanguage(int index);
    // A text of the loaded language library; empty when missing.
    QString Text(int number) const;

    QString SettingsKey() const { return FSettingsKey; }
    TVarnoCutter* Cutter() const { return VarnoCutter1; }
    TComPort* ComPort() const { return ComPort1; }
    TSingleInstance* Instance() const { return FInstance; }
    bool Busy() const { return FBusy; }
    bool ShiftAtStart() const { return FShiftAtStart; }
    QStringList DroppedFiles() const { return FDroppedFiles; }
    QString FlashFile() const { return FFlashFile; }
    const TResourceLibrary* LanguageLibrary() const { return FLanguageLibrary; }
    const TResourceLibrary* CompanyInfo() const { return FCompanyInfo; }

    // Errors of the platform (file access, a bad command line) reach the user through this;
    // tests replace it.
    std::function<void(const QString&)> OnShowError;

    // Link opened: the busy state. Link closed: the idle state.
    void LinkOpened();
    void LinkClosed();

    QTimer* tmrFlash = nullptr;
    QTimer* tmrBarcodeServer = nullptr;
    QTimer* tmrDropDelay = nullptr;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void HandOffArrived();
    void ShowError(const QString& text);
    void tmrFlashTimer();
    void tmrBarcodeServerTimer();
    void tmrDropDelayTimer();
    void LoadPortSettings();
    void StorePortSettings();

    // Actions that arrive with later parts of the window.
    void FlashFromCommandLine();
    void StartBarcodeServer();
    void ProcessDroppedFiles();

    std::unique_ptr<TSingleInstance> FOwnInstance;
    TSingleInstance* FInstance = nullptr;
    QStringList FParams;
    QPointer<TSplash> FSplash;

    bool FBusy = true;
    bool FShiftAtStart = false;
    bool FShown = false;
    bool FActivated = false;
    bool FClosed = false;
    QString FSettingsKey;
    QString FDefaultPort; // the port taken from the environment while none is stored
    TResourceLibrary* FCompanyInfo = nullptr;
    TResourceLibrary* FLanguageLibrary = nullptr;
    int FLanguageIndex = -1;
    QStringList FDroppedFiles;
    QString FFlashFile;

    TComPort* ComPort1 = nullptr;
    TVarnoCutter* VarnoCutter1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TProgressBarLink* FProgressLink = nullptr;
};
