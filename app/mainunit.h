#pragma once

#include "menutypes.h"
#include "programsettings.h"
#include "userprompt.h"
#include "viewhost.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class BarcodeServer;
class TBarcodeView;
class TComPort;
class TGradientPanel;
class TInfoView;
class TMenuParamForm;
class TMenuParameterList;
class TMenuParameters;
class TMenuSettingsView;
class TOriginView;
class TPlotPreview;
struct TCutterContext;
class TProgressBarLink;
class TQueueWatcher;
class TQtTranslation;
class TResourceLibrary;
struct TReportContent;
class TSingleInstance;
class TSplash;
class TToolPropertiesView;
class TUSB;
class TUserDialogs;
class TUsersView;
class TVarnoCutter;
class TVarnoInfo;

// The main window: owns the one cutter connection with its serial port, the branding and
// language libraries, and the command line (its own and those handed over by later starts).
// Start-up and shutdown follow a fixed order that the window's other parts rely on:
// constructor, FormCreate, FormShow (first show), FormActivate (first activation);
// FormCloseQuery, FormClose, FormDestroy.
class TMainForm : public QMainWindow, public TViewHost {
    Q_OBJECT
public:
    // instance: the single-instance guard whose hand-off file and messages this window
    // serves; without one the window keeps its own (tests). params: the own command line.
    explicit TMainForm(TSingleInstance* instance = nullptr, const QStringList& params = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The splash window to free on the first activation.
    void SetSplash(TSplash* splash);
    // How long after the first show the window counts as activated when no activation came.
    static constexpr int ActivationGraceMs = 3000;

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
    TUSB* Usb() const { return USB1; }
    TSingleInstance* Instance() const { return FInstance; }
    bool Busy() const { return FBusy; }
    bool ShiftAtStart() const { return FShiftAtStart; }
    // As if Shift had been held while the window was created: the service view.
    void SetShiftAtStart(bool held) { FShiftAtStart = held; }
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

    // Message boxes, modal dialogs and the colour picker go through this; tests answer them.
    TUserDialogs* Dialogs() const { return FDialogs.get(); }
    void SetDialogs(std::unique_ptr<TUserDialogs> dialogs);

    // The named options as the window holds them now (written back at destruction).
    const TProgramSettings& Settings() const { return FSettings; }
    int LanguageIndex() const { return FLanguageIndex; }
    int MenuViewStyle() const { return FSettings.MenuView; }
    bool QueueEnabled() const { return FQueueEnabled; }
    QString QueueFolder() const { return FQueueFolder; }
    QString QueueFilter() const { return FQueueFilter; }
    int RecentFilesMaximum() const { return FRecentFilesMaximum; }
    int ToolPageStyle() const { return FToolPageStyle; }
    QColor GradientBegin() const { return FGradientBegin; }
    QColor GradientEnd() const { return FGradientEnd; }
    bool AbortRequested() const { return FAbortRequested; }
    TMenuParameters* CutterItems() const { return FCutterItems.get(); }
    TMenuParamForm* MenuParamForm() const;

    // The status bar's panels in order: the four fixed ones, then NUM, CAPS, time as configured.
    QList<QLabel*> StatusPanels() const { return FPanels; }
    QString StatusText(int panel) const;
    QProgressBar* ProgressBar() const { return ProgressBar1; }
    // " USB" or " port:baud,parity,data,stop,flow" of the link the next opening uses.
    QString LinkDescription() const;

    // Loads the stored or system language at start-up, or a language chosen in the menu:
    // the item gets checked, or disabled for the rest of the run when its library is missing.
    void SelectLanguage(int index);

    // The connection's error event: a message by error number.
    void VarnoCutter1Error(int error);
    void ShowPendingLinkErrors();
    void ShowLinkError(int error);
    // The line traffic log of the options (a support case), opened or closed.
    void OpenLineLog();
    // Stop: ends the transfer in progress and closes a link a view left open.
    void tbbStopClick();
    // A termination signal: stops what runs, then closes as the user would and ends the program.
    void CloseOnSignal(int attempt = 0);

    // --- sending cut files (maintransmit.cpp) ---
    // Sends a file byte for byte with its name and size in the status bar; true when the link
    // took every byte. A missing file is reported and nothing is sent.
    bool SendCutFile(const QString& path);
    // The Transmit File command: a file chosen in the dialog goes to the recent list and is sent.
    void mnuTransmitFileClick();
    // Newest first.
    QStringList RecentFiles() const { return FRecentFiles; }
    void AddRecentFile(const QString& path);
    // Files dropped onto the window (or handed over): sent or loaded in order, once the window
    // and the link are free.
    void DropFiles(const QStringList& paths);
    // The queue folder: files waiting, the first one next.
    QStringList QueuedFiles() const { return FQueuedFiles; }
    TQueueWatcher* Queue() const { return FQueue; }
    bool QueueBusy() const { return FQueueBusy; }
    // Files of the queue that were not sent, with the reason; they stay in the folder.
    QStringList QueueLog() const { return FQueueLog; }
    static constexpr int QueueRetryMs = 3000;
    // quiet: the watcher's wait for a quiet folder; retry: the wait before a file that is not
    // ready is looked at again; settle: how long a file must be unchanged to count as written.
    void SetQueueTiming(int quietMs, int rescanMs, int retryMs, int settleMs);
    // The firmware flash; from the command line the file is already chosen.
    void alFlashExecute(bool fromCommandLine);
    // The cutter's velocity and the loaded media's width as the last reading found them (0
    // where nothing was read).
    TCutterContext CutterContext() const;
    // The drawing of the queue's next file, shown while the queue holds one.
    TPlotPreview* QueuePreview() const { return FQueuePreview; }
    QDockWidget* QueuePreviewDock() const { return dckQueuePreview; }

    // The item tree's nodes in absolute order; views select through it.
    QList<QTreeWidgetItem*> ItemNodes;

    // --- the item tree and its views (mainviews.cpp) ---
    // Selects a node; its view is read after the current event (and after any exchange under
    // way), and ViewChanged tells the outcome. A node whose view is not there yet selects node 0.
    void SelectNode(int absoluteIndex);
    int SelectedIndex() const { return FSelectedIndex; }
    TInfoView* InfoView() const { return FInfoView; }
    TUsersView* UsersView() const { return FUsersView; }
    TMenuSettingsView* MenuSettingsView() const { return FMenuSettings; }
    TToolPropertiesView* ToolPropertiesView() const { return FToolView; }
    TOriginView* OriginView() const { return FOriginView; }
    TBarcodeView* BarcodeView() const { return FBarcodeView; }
    BarcodeServer* Barcode() const { return FBarcodeServer; }
    TMenuParameterList* MenuParameterList() const;
    // The menu settings file of the list shown: read into the list (and, as the options say,
    // sent to the cutter), or written from it. False with the reason shown when the file
    // cannot be read or written, or while another exchange runs.
    bool LoadMenuSettingsFile(const QString& fileName);
    bool SaveMenuSettingsFile(const QString& fileName);
    // The active configuration's number; 0 when it cannot be read.
    int ReadActiveConfiguration();

    // TViewHost
    TVarnoInfo* VarnoInfo() const override { return VarnoInfo1; }
    void SetStatusText(const QString& text) override;
    int Progress() const override;
    void SetProgress(int percent) override;
    void SetBusy(bool busy) override { FBusy = busy; }
    bool ServiceView() const override;
    bool AutoDetectChoice() const override;
    TMenuLanguage MenuLanguage() const override;
    bool MetricUnits() const override;
    bool ShowThousands() const override { return FSettings.ShowThousandsDelimiter; }
    QString DataFolder() const override { return FSettings.Path; }
    void ShowCutter(const QString& displayName, const QImage& picture) override;
    bool BeginWork() override;
    void EndWork() override;
    bool Working() const override { return FWorking; }
    void StartIdleTimer(int intervalMs = 0) override;
    void StopIdleTimer() override;
    void LeaveView() override;
    void RefreshView() override;

signals:
    // A node's view was read (loaded), or failed and node 0 is shown.
    void ViewChanged(int absoluteIndex, bool loaded);

public:
    QTimer* tmrFlash = nullptr;
    QTimer* tmrBarcodeServer = nullptr;
    QTimer* tmrDropDelay = nullptr;
    QTimer* IdleTimer = nullptr;
    QTimer* StatusBarTimer = nullptr;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    QMenu* createPopupMenu() override;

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

    // The frame's controls (mainframe.cpp).
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreateStatusBar();
    void CreateItemPanel();
    QAction* Action(const char* name, const QString& caption, int text = 0, int hint = 0);
    QMenu* Menu(QMenu* parent, const char* name, const QString& caption, int text);
    // Commands whose work comes with later parts stay disabled whatever the state says.
    void MarkPending(QObject* control);
    void Enable(QObject* control, bool enabled);
    void UpdateRearrange();
    void SetToolBarsFromChecks();

    // Frame commands.
    void mnuStatusBarClick();
    void mnuItemListClick();
    void cmdCloseItemsClick();
    void RememberItemPanelWidth();
    void mnuShowHintsClick();
    void alViewStandardExecute();
    void alViewCommunicationExecute();
    void mnuRearrangeTBClick();
    void mnuTabStyleClick(int style);
    void mnuColorFromClick();
    void mnuColorToClick();
    void mnuUnitsClick(TMenuUnits units);
    void mnuViewStyleClick(int style);
    void cbItemListChange(int index);
    void tvItemsCurrentChanged(QTreeWidgetItem* item);
    void SetMenuUnits(TMenuUnits units);
    void SetShowHints(bool on);

    // Link state, status bar and port (mainlink.cpp).
    void IdleTimerTimer();
    void StatusBarTimerTimer();
    void tbbPortSetupClick();
    void mnuAutodetectbaudrateClick();
    bool UsbLink() const;
    void ShowLinkDescription();
    bool MenuListViewSelected() const;
    void EnableCalibrate();
    void RebuildStatusPanels();
    void LayoutStatusBar();
    void UpdateLockPanels();
    void ShowMessage(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons);

    // Settings store (mainsettings.cpp).
    void RestoreStoredProperties(const QString& key);
    void SaveStoredProperties();
    void LoadToolbarLayout();
    void SaveToolbarLayout();
    void PrepareQueueFolder();
    void alConfigOptionsExecute();
    void mnuAboutClick();

    // Interface language (mainlanguage.cpp).
    struct TCaption {
        QPointer<QObject> Control;
        int Text = 0;
        int Hint = 0;
    };
    void Caption(QObject* control, int text, int hint = 0);
    void ApplyCaptions();
    void LanguageLoadFailed(int index);
    void mnuLanguageClick(int index);

    // The item tree and its views (mainviews.cpp).
    enum TView { vwLogo, vwUsers, vwSettings, vwInfo, vwOrigin, vwTool, vwBarcode };
    void CreateViews();
    void ConnectParamForm();
    void PrepareItemTree();
    void UpdateItemListEntries();
    bool NodeAvailable(int absoluteIndex) const;
    void ScheduleNodeRun();
    void RunPendingNode();
    void tvItemsChange(int absoluteIndex);
    bool ChangeNode(int absoluteIndex);
    bool SystemNodeSelected() const;
    void ShowView(TView view);
    bool LoadMenuView(bool system);
    void cmdApplyMenuClick();
    void cmdCancelMenuClick();
    void alRefreshExecute();
    void alOpenExecute();
    void alSaveExecute();
    bool LoadMenuSettingsFileLocked(const QString& fileName);
    bool SaveMenuSettingsFileLocked(const QString& fileName);
    QString ProposedFileName() const;
    void UsersOpen(int configuration);
    void LanguageApplied(int index);
    void RestoreViewProperties();
    // The barcode browser from the options, the server on the window's link, and back.
    void CreateBarcodeServer();
    void StoreBarcodeOptions();
    void BarcodeServerChanged(bool online);
    void SaveViewProperties();

    // The Tests menu, calibration and recut (maintests.cpp).
    void ConnectTests();
    QMessageBox::StandardButton Ask(
        QMessageBox::Icon icon, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons);
    TAskUser DialogAsker();
    bool OpenForDialog(bool autoDetect);
    void InternalTestClick(int test);
    void SensorSetupClick(bool rear);
    void tbbRecutClick();
    void alMachineTypeExecute();
    bool RunCalibrationDialog();
    void mnuCalibrateClick();
    void OfferCalibrationFile();
    void alCalibrateExecute();
    void mnuLoadCalibrationClick();
    // Stores the factors (asking for media on older cutters) and says so.
    bool WriteCalibration(qint16 x, qint16 y);
    // The cutter's factors into the pair the menu settings files carry.
    bool ReadLinkedCalibration();

    // The machine settings report (mainreport.cpp).
    enum TReportOutput { roPrint, roPreview, roPdf };
    void ConnectReportActions();
    void alPreviewClick(TReportOutput output);
    // Reads the cutter for the report; false (nothing shown) when a request failed.
    bool ReadReport(TReportContent* content);

    // Actions that arrive with later parts of the window.
    void FlashFromCommandLine();
    void StartBarcodeServer();
    void ProcessDroppedFiles();

    // Sending cut files (maintransmit.cpp).
    void CreateTransmit();
    bool LinkFree() const;
    bool SendDroppedFile(const QString& path);
    void DropMenuSettingsFile(const QString& path);
    void LoadRecentFiles();
    void SaveRecentFiles();
    void UpdateRecentMenu();
    void TrimRecentFiles();
    void mnuClearMRUClick();
    void SetupQueue(bool sendWaiting);
    void ApplyDroppedMenuSettings(const QString& path);
    void QueueFilesChanged(const QStringList& added, const QStringList& removed);
    void ScheduleQueuePass(int delayMs = 0);
    void QueuePass();
    bool QueueFileReady(const QString& path);
    bool FlashSerial(const QString& file);
    void FlashDone(bool sent);
    // A job wider than the known media is sent only when the user says so.
    bool ConfirmMediaFits(const QString& path);
    void CreateQueuePreview();
    void UpdateQueuePreview();

    std::unique_ptr<TSingleInstance> FOwnInstance;
    TSingleInstance* FInstance = nullptr;
    QStringList FParams;
    QPointer<TSplash> FSplash;

    bool FBusy = true;
    bool FShiftAtStart = false;
    bool FShown = false;
    bool FActivated = false;
    void FirstActivation();
    bool FClosed = false;
    QString FSettingsKey;
    QString FDefaultPort; // the port taken from the environment while none is stored
    TResourceLibrary* FCompanyInfo = nullptr;
    TResourceLibrary* FLanguageLibrary = nullptr;
    int FLanguageIndex = -1;
    QStringList FDroppedFiles;
    int FItemPanelWidth = 0; // the item panel's last shown width
    static constexpr int MaxItemPanelWidth = 8192; // beyond any screen: a damaged setting
    QList<int> FPendingLinkErrors; // link errors waiting for their operation to end
    QString FFlashFile;
    QStringList FRecentFiles;
    QStringList FQueuedFiles;
    QStringList FQueueLog;
    TQueueWatcher* FQueue = nullptr;
    bool FQueueBusy = false;
    bool FQueuePassScheduled = false;
    bool FDropping = false;
    bool FDropScheduled = false;
    int FQueueRetryMs = QueueRetryMs;
    int FQueueSettleMs = QueueRetryMs;
    QDockWidget* dckQueuePreview = nullptr;
    TPlotPreview* FQueuePreview = nullptr;
    QString FQueuePreviewHead;

    TComPort* ComPort1 = nullptr;
    TVarnoCutter* VarnoCutter1 = nullptr;
    TUSB* USB1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TProgressBarLink* FProgressLink = nullptr;

    std::unique_ptr<TUserDialogs> FDialogs;
    TProgramSettings FSettings;
    std::unique_ptr<TMenuParameters> FCutterItems;
    QPointer<TMenuParamForm> FMenuParamForm;
    std::vector<TCaption> FCaptions;
    bool FAbortRequested = false;
    bool FShowHints = true;
    bool FPropertiesSaved = false;
    int FSelectedIndex = 0;
    bool FQueueEnabled = false;
    QString FQueueFolder;
    QString FQueueFilter;
    int FRecentFilesMaximum = 5;
    int FToolPageStyle = 0; // 0 tabs, 1 buttons, 2 flat buttons
    QColor FGradientBegin = QColor(0, 255, 255);
    QColor FGradientEnd = QColor(206, 255, 255);
    bool FNumLock = false;
    bool FCapsLock = false;

    // Menus and actions; the names are the designed ones.
    QMenu* mnuFile = nullptr;
    QAction* alOpen = nullptr;
    QAction* alSave = nullptr;
    QAction* alSaveAs = nullptr;
    QAction* alPrint = nullptr;
    QAction* alPreview = nullptr;
    QAction* alExportPdf = nullptr;
    QAction* mnuLoadCalibration = nullptr;
    QAction* alExit = nullptr;
    QMenu* mnuView = nullptr;
    QMenu* mnuToolbar = nullptr;
    QAction* mnuStandard = nullptr;
    QAction* mnuCommunication = nullptr;
    QAction* mnuRearrangeTB = nullptr;
    QAction* mnuItemList = nullptr;
    QAction* mnuStatusBar = nullptr;
    QAction* mnuShowHints = nullptr;
    QAction* alRefresh = nullptr;
    QActionGroup* FViewStyles = nullptr;
    QAction* mnuViewStyle[4] = {};
    QMenu* mnuConfiguration = nullptr;
    QAction* mnuPort = nullptr;
    QAction* mnuAutodetectbaudrate = nullptr;
    QMenu* mnuDisplayLanguage = nullptr;
    QAction* mnuLanguage[TProgramSettings::LanguageCount] = {};
    QMenu* mnuMeasurementUnits = nullptr;
    QAction* mnuMetricUnits = nullptr;
    QAction* mnuEnglishUnits = nullptr;
    QAction* alConfigOptions = nullptr;
    QMenu* mnuSettings = nullptr;
    QAction* mnuUserConfigurations = nullptr;
    QAction* mnuChangeOrigin = nullptr;
    QAction* mnuToolProperties = nullptr;
    QAction* alCoilSetup = nullptr;
    QAction* mnuInfo = nullptr;
    QAction* mnuCalibrate = nullptr;
    QAction* alCalibrate = nullptr;
    QMenu* mnuTests = nullptr;
    QMenu* mnuInternalTests = nullptr;
    QAction* mnuConfidenceCut = nullptr;
    QAction* mnuDINCut = nullptr;
    QMenu* mnuMediaSensor = nullptr;
    QAction* mnuFrontSensor = nullptr;
    QAction* mnuRearSensor = nullptr;
    QAction* alFlash = nullptr;
    QAction* mnuMachineTypeSeparator = nullptr;
    QAction* alMachineType = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuContentsandIndex = nullptr;
    QAction* mnuAbout = nullptr;
    QMenu* pmTransmit = nullptr;
    QAction* mnuTransmitFile = nullptr;
    QMenu* mnuReopen = nullptr;
    QAction* mnuClearMRU = nullptr;
    QMenu* pmItems = nullptr;
    QMenu* pmToolPages = nullptr;
    QAction* mnuTabStyle[3] = {};
    QMenu* pmGradient = nullptr;
    QAction* mnuColorFrom = nullptr;
    QAction* mnuColorTo = nullptr;

    QToolBar* tbStandard = nullptr;
    QToolBar* tbCommunication = nullptr;
    QComboBox* cbItemList = nullptr;
    QAction* tbbHelp = nullptr;
    QAction* tbbPortSetup = nullptr;
    QAction* tbbTransmit = nullptr;
    QAction* tbbRecut = nullptr;
    QAction* tbbStop = nullptr;

    QSplitter* Splitter1 = nullptr;
    QWidget* pnlItems = nullptr;
    QLabel* lblItemList = nullptr;
    QToolButton* cmdCloseItems = nullptr;
    QTreeWidget* tvItems = nullptr;
    QWidget* pnlClient = nullptr;
    QLabel* imgLogo = nullptr;
    QList<QLabel*> FPanels;

    // The views and their state (mainviews.cpp).
    TVarnoInfo* VarnoInfo1 = nullptr;
    QWidget* ScrollBoxSettings = nullptr;
    TGradientPanel* pnlCutterSettings = nullptr;
    QLabel* lblCutterSettings = nullptr;
    TUsersView* FUsersView = nullptr;
    TMenuSettingsView* FMenuSettings = nullptr;
    TInfoView* FInfoView = nullptr;
    TOriginView* FOriginView = nullptr;
    TToolPropertiesView* FToolView = nullptr;
    TBarcodeView* FBarcodeView = nullptr;
    BarcodeServer* FBarcodeServer = nullptr;
    QTreeWidgetItem* FServiceNode = nullptr;
    std::unique_ptr<TQtTranslation> FQtTranslation;
    bool FWorking = false;
    int FPendingNode = -1;
    bool FNodeRunScheduled = false;
    // Runs once after the next node's view has been read.
    std::function<void()> FAfterLoad;
    int FLastBaudRate = -1;
    // Calibration factors last read from the cutter; absent until one is read.
    qint16 FCalibrationX = 7777;
    qint16 FCalibrationY = 7777;
};
