#include "mainunit.h"

#include "comport.h"
#include "cuttercommands.h"
#include "menuparameters.h"
#include "menuparameterlist.h" // before the form, whose header needs it
#include "menuparamform.h"
#include "linetraffic.h"
#include "messagepump.h"
#include "barcodeserver.h"
#include "barcodeview.h"
#include "programsettings.h"
#include "progressbarlink.h"
#include "qttranslation.h"
#include "resourcelibrary.h"
#include "settingsstore.h"
#include "singleinstance.h"
#include "splashsource.h"
#include "usb.h"
#include "userdialogs.h"
#include "varnocutter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

const QString kPortSection = QStringLiteral("ComPort1");

QTimer* MakeTimer(QObject* owner, const char* name, int ms)
{
    auto* t = new QTimer(owner);
    t->setObjectName(QLatin1String(name));
    t->setInterval(ms);
    // Each handler's first act is to disable its own timer.
    t->setSingleShot(true);
    return t;
}

} // namespace

TMainForm::TMainForm(TSingleInstance* instance, const QStringList& params, QWidget* parent)
    : QMainWindow(parent)
    , FInstance(instance)
    , FParams(params)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Orvanta"));
    setMinimumSize(520, 305);
    if (!FInstance) {
        FOwnInstance = std::make_unique<TSingleInstance>(QStringLiteral("Orvanta"));
        FInstance = FOwnInstance.get();
    }
    FDialogs = TUserDialogs::Modal();
    OnShowError = [this](const QString& text) { ShowMessage(QMessageBox::Critical, text, QMessageBox::Ok); };

    FBusy = true;
    setWindowIcon(QIcon(QStringLiteral(":/orvanta/orvanta.png")));
    QApplication::setWindowIcon(windowIcon());

    // The one connection to the cutter and its serial port, as designed: the link is chosen
    // per opening, replies end with the prompt, progress is shown.
    ComPort1 = new TComPort(this);
    VarnoCutter1 = new TVarnoCutter(this);
    VarnoCutter1->SetComPort(ComPort1);
    VarnoCutter1->SetAutoDetectBaudrate(false);
    VarnoCutter1->SetAutoUSB(false);
    VarnoCutter1->SetPort(prtUSB);
    VarnoCutter1->SetLanguage(lngEncapsulated);
    VarnoCutter1->OnOpen = [this] { LinkOpened(); };
    VarnoCutter1->OnClose = [this] { LinkClosed(); };
    VarnoCutter1->OnError = [this](int error) { VarnoCutter1Error(error); };

    ProgressBar1 = new QProgressBar(statusBar());
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    FProgressLink = new TProgressBarLink(ProgressBar1, this);
    VarnoCutter1->SetProgressBar(FProgressLink);
    VarnoCutter1->SetShowProgress(true);

    // The USB transport serves the connection when its driver library is there; without it
    // every opening goes over the serial line.
    USB1 = new TUSB(this);
    USB1->SetProgressBar(FProgressLink);
    USB1->SetShowProgress(true);
    if (USB1->DriverLoaded())
        VarnoCutter1->SetUSB(USB1);

    tmrFlash = MakeTimer(this, "tmrFlash", 500);
    connect(tmrFlash, &QTimer::timeout, this, [this] { tmrFlashTimer(); });
    tmrBarcodeServer = MakeTimer(this, "tmrBarcodeServer", 500);
    connect(tmrBarcodeServer, &QTimer::timeout, this, [this] { tmrBarcodeServerTimer(); });
    tmrDropDelay = MakeTimer(this, "tmrDropDelay", 1000);
    connect(tmrDropDelay, &QTimer::timeout, this, [this] { tmrDropDelayTimer(); });
    IdleTimer = new QTimer(this);
    IdleTimer->setObjectName(QStringLiteral("IdleTimer"));
    IdleTimer->setInterval(3000);
    connect(IdleTimer, &QTimer::timeout, this, [this] { IdleTimerTimer(); });
    StatusBarTimer = new QTimer(this);
    StatusBarTimer->setObjectName(QStringLiteral("StatusBarTimer"));
    StatusBarTimer->setInterval(1000);
    connect(StatusBarTimer, &QTimer::timeout, this, [this] { StatusBarTimerTimer(); });

    CreateActions();
    CreateMenus();
    CreateToolBars();
    CreateStatusBar();
    CreateItemPanel();
    CreateViews();
    ConnectTests();
    CreateTransmit();
    // Hints are switched for the whole application, the floating editor included.
    qApp->installEventFilter(this);

    resize(820, 560); // until a placement is stored

    // Until the branding names its own, the built-in key holds the window's stored state.
    FSettingsKey = TProgramSettings::BuiltInKey();
    RestoreStoredProperties(FSettingsKey);

    FormCreate();

    FMenuParamForm = new TMenuParamForm(this);
    FMenuParamForm->GetShowHints = [this] { return mnuShowHints->isChecked(); };
    ConnectParamForm();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::SetSplash(TSplash* splash)
{
    FSplash = splash;
}

void TMainForm::FormCreate()
{
    // The branding library stays loaded for the window's life; it names the settings key.
    FCompanyInfo = LoadResourceLibrary(QStringLiteral("CompanyInfo.dll"));
    FSettingsKey = TProgramSettings::SettingsKey(FCompanyInfo);

    TSettingsStore store(FSettingsKey);
    VarnoCutter1->SetServiceCode(CutterCommands::LoadServiceCode(store));

    tvItems->expandAll();
    SetShowHints(mnuShowHints->isChecked());
    FSettings.LoadOptions(store);
    LoadToolbarLayout();
    LoadRecentFiles();

    VarnoCutter1->SetAutoDetectBaudrate(mnuAutodetectbaudrate->isChecked());
    Enable(mnuLoadCalibration, !FSettings.LinkCalibration);

    FShiftAtStart = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    PrepareItemTree();

    ItemNodes.clear();
    for (QTreeWidgetItemIterator it(tvItems); *it; ++it)
        ItemNodes << *it;
    if (!ItemNodes.isEmpty())
        ItemNodes.first()->setText(0, LoadText(FCompanyInfo, 1002));
    cbItemList->setCurrentIndex(cbItemList->count() > 0 ? 0 : -1);
    if (FCompanyInfo)
        imgLogo->setPixmap(QPixmap::fromImage(QImage::fromData(FCompanyInfo->BitmapData(QStringLiteral("COMPANYLOGO")))));

    RebuildStatusPanels();

    const TMenuUnits units = mnuMetricUnits->isChecked() ? muMetric : muEnglish;
    FCutterItems = std::make_unique<TMenuParameters>();
    SetMenuUnits(units);
    CreateBarcodeServer();

    // Later starts hand their command line over from now on.
    FInstance->OnMessage = [this] { HandOffArrived(); };
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
        // A window manager may keep a new window from becoming active (focus-stealing
        // prevention, or no window manager at all). Without a fallback the splash would stay on
        // top and the window busy for good, holding back every handed-off file.
        QTimer::singleShot(ActivationGraceMs, this, [this] { FirstActivation(); });
    }
}

void TMainForm::FormShow()
{
    if (FSettingsKey != TProgramSettings::BuiltInKey())
        RestoreStoredProperties(FSettingsKey);
    mnuViewStyle[qBound(0, FSettings.MenuView, 3)]->setChecked(true);

    LoadPortSettings();
    ShowLinkDescription();

    TSettingsStore store(FSettingsKey);
    FSettings.LoadFolders(store);
    PrepareQueueFolder();
    SetupQueue(false);
    mnuTabStyle[FToolPageStyle]->setChecked(true);
    mnuViewStyleClick(qBound(0, FSettings.MenuView, 3));
    FCutterItems->SetShowThousandSep(FSettings.ShowThousandsDelimiter);
    MenuParameterList()->SetShowThousandSep(FSettings.ShowThousandsDelimiter);
    if (!FSettings.LineLogFile.isEmpty())
        OpenLineLog();

    SelectLanguage(FSettings.EffectiveLanguage());
    FPanels[0]->setText(Text(3011));

    if (FParams.size() > 1)
        SelectNode(0);
    else if (FSettings.RetainLastAction)
        SelectNode(FSettings.LastAction);
    else if (FSettings.GotoAction)
        SelectNode(FSettings.WhatAction + 1);
    mnuItemList->setChecked(!pnlItems->isHidden());
    if (!pnlItems->isHidden())
        tvItems->setFocus();
    EnableCalibrate();
    StatusBarTimer->start();

    // The own command line goes through the same hand-off file as a later start's.
    FInstance->WriteParams(FParams);
    ProcessParam();
}

bool TMainForm::event(QEvent* e)
{
    const bool result = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate)
        FirstActivation();
    return result;
}

void TMainForm::FirstActivation()
{
    if (FActivated)
        return;
    FActivated = true;
    FormActivate();
}

void TMainForm::FormActivate()
{
    if (FSplash) {
        // Freed from the event loop: the activation that brought us here may still be
        // telling the splash window about it.
        FSplash->close();
        FSplash->deleteLater();
    }
    FBusy = false;
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    SaveStoredProperties();
    e->accept();
}

void TMainForm::CloseOnSignal(int attempt)
{
    // An exchange in progress is stopped and unwinds first; a link a view left open is closed.
    constexpr int Attempts = 50;
    if (attempt == 0 && FBarcodeServer && (FBarcodeServer->Running() || FBarcodeServer->Busy()))
        FBarcodeServer->StopServer();
    if (VarnoCutter1->State() != lsIdle || VarnoCutter1->Connected()) {
        if (VarnoCutter1->State() == lsIdle)
            IdleTimerTimer();
        else
            VarnoCutter1->Abort();
        if (attempt < Attempts && (VarnoCutter1->State() != lsIdle || VarnoCutter1->Connected())) {
            QTimer::singleShot(100, this, [this, attempt] { CloseOnSignal(attempt + 1); });
            return;
        }
    }
    if (!close()) {
        // Still held after the wait: store what a close stores and end all the same.
        FormClose();
        SaveStoredProperties();
    }
    QApplication::quit();
}

bool TMainForm::FormCloseQuery()
{
    // Never while the cutter link is open, an operation runs on it (a file going out opens the
    // port alone) or a view's exchange is under way (it may be between two openings); the
    // request is ignored without a word.
    return !VarnoCutter1->GetConnected() && VarnoCutter1->State() == lsIdle && !FWorking;
}

void TMainForm::FormClose()
{
    FClosed = true;
    TSettingsStore store(FSettingsKey);
    FSettings.SaveMenuPath(store);
    StorePortSettings();
}

void TMainForm::FormDestroy()
{
    VarnoCutter1->OnOpen = nullptr;
    VarnoCutter1->OnClose = nullptr;
    VarnoCutter1->OnError = nullptr;
    if (FInstance)
        FInstance->OnMessage = nullptr;
    FreeResourceLibrary(FCompanyInfo);
    FCompanyInfo = nullptr;

    SaveToolbarLayout();
    StoreBarcodeOptions();
    if (FLanguageIndex >= 0)
        FSettings.Language = FLanguageIndex;
    FSettings.LastAction = FSelectedIndex;
    {
        TSettingsStore store(FSettingsKey);
        FSettings.SaveOptions(store);
        store.Flush();
    }
    if (!FPropertiesSaved)
        SaveStoredProperties();
    FCutterItems.reset();

    FreeResourceLibrary(FLanguageLibrary);
    FLanguageLibrary = nullptr;
    // The view lets go of the server before it goes.
    FBarcodeView->SetServer(nullptr);
    delete FBarcodeServer;
    FBarcodeServer = nullptr;
    LineTraffic::WriteToFile(QString());
}

TMenuParamForm* TMainForm::MenuParamForm() const
{
    return FMenuParamForm;
}

void TMainForm::SetDialogs(std::unique_ptr<TUserDialogs> dialogs)
{
    if (dialogs)
        FDialogs = std::move(dialogs);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ToolTip && !FShowHints)
        return true;
    return QMainWindow::eventFilter(watched, e);
}

void TMainForm::LoadPortSettings()
{
    TSettingsStore store(FSettingsKey);
    ComPort1->LoadSettings(store, kPortSection);
    // With no port stored, the environment may name one (the run command's virtual cutter).
    FDefaultPort.clear();
    const bool serialStored = !store.ReadString(kPortSection, QStringLiteral("Port"), QString()).trimmed().isEmpty();
    if (!serialStored) {
        const QString port = qEnvironmentVariable("ORVANTA_DEFAULT_PORT").trimmed();
        if (!port.isEmpty()) {
            ComPort1->SetPort(port);
            FDefaultPort = port;
        }
    }
    // Nobody chose a link yet but a serial port is named (stored or by the environment): the
    // cutter hangs on that line, not on USB.
    if ((serialStored || !FDefaultPort.isEmpty())
        && !store.ValueExists(QStringLiteral("Main"), QStringLiteral("VarnoCutter1.Port")))
        VarnoCutter1->SetPort(prtSerial);
    // Where the USB driver looks for the cutter.
    USB1->LoadSettings(store, QStringLiteral("USB"));
}

void TMainForm::StorePortSettings()
{
    TSettingsStore store(FSettingsKey);
    ComPort1->StoreSettings(store, kPortSection);
    // A port that only came from the environment is not the user's choice: keep none stored,
    // so the next start asks the environment again.
    if (!FDefaultPort.isEmpty() && ComPort1->Port() == FDefaultPort)
        store.DeleteValue(kPortSection, QStringLiteral("Port"));
    store.Flush(); // a failure to store is ignored
}

QString TMainForm::Text(int number) const
{
    const QString text = LoadText(FLanguageLibrary, number);
    if (!text.isEmpty())
        return text;
    // Without a usable language library the built-in English texts stand in.
    static const QHash<int, QString> builtIn = [] {
        QFile file(QStringLiteral(":/orvanta/strings.txt"));
        return file.open(QIODevice::ReadOnly) ? TResourceLibrary::ParseStringTable(file.readAll()) : QHash<int, QString>();
    }();
    return builtIn.value(number).left(255);
}

void TMainForm::HandOffArrived()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    ProcessParam();
}

void TMainForm::ShowError(const QString& text)
{
    if (OnShowError)
        OnShowError(text);
}

// A command word is matched anywhere in its line, as the callers that start us expect; a file
// that exists is a file to send, whatever its path holds ("/jobs/Flash sale/sign.plt").
static bool IsCommandWord(const QString& line, const QString& word)
{
    return line.contains(word) && !QFileInfo(line).isFile();
}

void TMainForm::ProcessParam()
{
    const QStringList lines = FInstance->ReadParams();
    if (lines.isEmpty())
        return;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!IsCommandWord(lines.at(i), QStringLiteral("Flash")))
            continue;
        FInstance->ClearParams();
        if (i + 1 >= lines.size()) {
            ShowError(QStringLiteral("List index out of bounds (%1)").arg(i + 1));
            return;
        }
        FFlashFile = lines.at(i + 1);
        tmrFlash->start();
        return;
    }
    for (const QString& line : lines) {
        if (IsCommandWord(line, QStringLiteral("Barcode"))) {
            tmrBarcodeServer->start();
            FInstance->ClearParams();
            return;
        }
    }
    // Files: nothing else may start until they have been taken care of.
    LinkOpened();
    FDroppedFiles += lines;
    tmrDropDelay->start();
    FInstance->ClearParams();
}

void TMainForm::tmrFlashTimer()
{
    tmrFlash->stop();
    FlashFromCommandLine();
}

void TMainForm::tmrBarcodeServerTimer()
{
    tmrBarcodeServer->stop();
    StartBarcodeServer();
}

void TMainForm::tmrDropDelayTimer()
{
    tmrDropDelay->stop();
    LinkClosed();
    ProcessDroppedFiles();
}

void TMainForm::FlashFromCommandLine()
{
    alFlashExecute(true);
}

void TMainForm::StartBarcodeServer()
{
    // As a click on the start button: the start waits for the cutter, after this event.
    QMetaObject::invokeMethod(FBarcodeView, [view = FBarcodeView] { view->btnBarcodeStartServerClick(); }, Qt::QueuedConnection);
}
