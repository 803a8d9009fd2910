#include "mainunit.h"

#include "comport.h"
#include "cuttercommands.h"
#include "messagepump.h"
#include "programsettings.h"
#include "progressbarlink.h"
#include "resourcelibrary.h"
#include "settingsstore.h"
#include "singleinstance.h"
#include "splashsource.h"
#include "varnocutter.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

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
    OnShowError = [this](const QString& text) {
        QMessageBox::critical(this, QStringLiteral("Orvanta"), text);
    };

    FBusy = true;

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

    ProgressBar1 = new QProgressBar(statusBar());
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    statusBar()->addPermanentWidget(ProgressBar1);
    FProgressLink = new TProgressBarLink(ProgressBar1, this);
    VarnoCutter1->SetProgressBar(FProgressLink);
    VarnoCutter1->SetShowProgress(true);

    tmrFlash = MakeTimer(this, "tmrFlash", 500);
    connect(tmrFlash, &QTimer::timeout, this, [this] { tmrFlashTimer(); });
    tmrBarcodeServer = MakeTimer(this, "tmrBarcodeServer", 500);
    connect(tmrBarcodeServer, &QTimer::timeout, this, [this] { tmrBarcodeServerTimer(); });
    tmrDropDelay = MakeTimer(this, "tmrDropDelay", 1000);
    connect(tmrDropDelay, &QTimer::timeout, this, [this] { tmrDropDelayTimer(); });

    FormCreate();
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

    FShiftAtStart = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);

    // Later starts hand their command line over from now on.
    FInstance->OnMessage = [this] { HandOffArrived(); };
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    LoadPortSettings();

    TSettingsStore store(FSettingsKey);
    TProgramSettings settings;
    settings.LoadOptions(store);
    ApplyLanguage(settings.EffectiveLanguage());

    // The own command line goes through the same hand-off file as a later start's.
    FInstance->WriteParams(FParams);
    ProcessParam();
}

bool TMainForm::event(QEvent* e)
{
    const bool result = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate && !FActivated) {
        FActivated = true;
        FormActivate();
    }
    return result;
}

void TMainForm::FormActivate()
{
    MessagePump::PumpUntil([this] { return isVisible(); }, 5000);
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
    e->accept();
}

bool TMainForm::FormCloseQuery()
{
    // Never while the cutter link is open; the request is ignored without a word.
    return !VarnoCutter1->GetConnected();
}

void TMainForm::FormClose()
{
    FClosed = true;
    StorePortSettings();
}

void TMainForm::FormDestroy()
{
    VarnoCutter1->OnOpen = nullptr;
    VarnoCutter1->OnClose = nullptr;
    if (FInstance)
        FInstance->OnMessage = nullptr;
    FreeResourceLibrary(FCompanyInfo);
    FCompanyInfo = nullptr;
    FreeResourceLibrary(FLanguageLibrary);
    FLanguageLibrary = nullptr;
}

void TMainForm::LoadPortSettings()
{
    TSettingsStore store(FSettingsKey);
    ComPort1->LoadSettings(store, kPortSection);
    // With no port stored, the environment may name one (the run command's virtual cutter).
    FDefaultPort.clear();
    if (store.ReadString(kPortSection, QStringLiteral("Port"), QString()).trimmed().isEmpty()) {
        const QString port = qEnvironmentVariable("ORVANTA_DEFAULT_PORT").trimmed();
        if (!port.isEmpty()) {
            ComPort1->SetPort(port);
            FDefaultPort = port;
        }
    }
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

bool TMainForm::ApplyLanguage(int index)
{
    const QString name = TProgramSettings::LanguageLibraryName(index);
    if (name.isEmpty())
        return false;
    TResourceLibrary* library = LoadResourceLibrary(name);
    if (!library)
        return false;
    TResourceLibrary* previous = FLanguageLibrary;
    FLanguageLibrary = library;
    FLanguageIndex = index;
    FreeResourceLibrary(previous);
    return true;
}

QString TMainForm::Text(int number) const
{
    return LoadText(FLanguageLibrary, number);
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

void TMainForm::ProcessParam()
{
    const QStringList lines = FInstance->ReadParams();
    if (lines.isEmpty())
        return;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).contains(QLatin1String("Flash")))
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
        if (line.contains(QLatin1String("Barcode"))) {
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

// The firmware flash, the barcode server and the sending of dropped files come with their
// own parts of the window; until then their timers end here.
void TMainForm::FlashFromCommandLine() { }
void TMainForm::StartBarcodeServer() { }
void TMainForm::ProcessDroppedFiles() { }

void TMainForm::LinkOpened()
{
    ProgressBar1->setVisible(true);
    MessagePump::ProcessMessages();
}

void TMainForm::LinkClosed()
{
    ProgressBar1->setVisible(false);
    MessagePump::ProcessMessages();
}
