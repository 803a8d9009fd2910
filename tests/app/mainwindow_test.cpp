// The main window's start-up, command line, hand-off and shutdown.
#include "comport.h"
#include "mainunit.h"
#include "programsettings.h"
#include "messagepump.h"
#include "ptypair.h"
#include "resourcelibrary.h"
#include "settingsstore.h"
#include "singleinstance.h"
#include "splashsource.h"
#include "testsupport.h"
#include "usb.h"
#include "varnocutter.h"
#include "virtualusbcutter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

namespace {

// Every test gets its own configuration and its own single-instance folder.
class MainWindow : public ::testing::Test {
protected:
    // Points the runtime folder at this test's own temporary folder, so the single-instance lock
    // and hand-off file never meet those of another test or a running program. It also clears
    // ORVANTA_DEFAULT_PORT, so only a test that sets it gets a port from the environment.
    void SetUp() override
    {
        qputenv("ORVANTA_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qunsetenv("ORVANTA_DEFAULT_PORT");
    }
    // Removes the override so it does not reach tests outside this fixture.
    void TearDown() override { qunsetenv("ORVANTA_RUNTIME_DIR"); }

    // Builds the form from the given command-line parameters and optional single-instance owner.
    // Texts the form reports through OnShowError are collected in errors instead of being shown,
    // so a test can count them. The CommandLine test passes no instance and still calls
    // form->Instance().
    std::unique_ptr<TMainForm> Make(const QStringList& params = {}, TSingleInstance* instance = nullptr)
    {
        auto form = std::make_unique<TMainForm>(instance, params);
        form->OnShowError = [this](const QString& text) { errors << text; };
        return form;
    }

    // A shown splash window with the branding logo, as the program entry makes it.
    QPointer<TSplash> ShowSplash()
    {
        // The QPointer turns null once the splash is deleted, which is how the splash tests see
        // that the form has closed it.
        QPointer<TSplash> splash = new TSplash;
        QString error;
        EXPECT_TRUE(splash->LoadLogo(&error)) << error.toStdString();
        splash->show();
        return splash;
    }

    TempConfig config;
    QTemporaryDir runtime;
    // Every error text the form reported, in order; CommandLine expects exactly zero or one.
    QStringList errors;
};

// One command line and the deferred state it should leave. flashFile is the file queued for
// flashing, barcode is whether the barcode server timer runs, files are the names handed to the
// drop handling, and error is whether one error was reported.
struct ParamCase {
    QStringList params;
    QString flashFile; // empty: no flash
    bool barcode;
    QStringList files;
    bool error;
};

class CommandLine : public MainWindow, public ::testing::WithParamInterface<ParamCase> { };

} // namespace

TEST_P(CommandLine, StartsTheRightDeferredAction)
{
    const ParamCase& c = GetParam();
    auto form = Make(c.params);
    form->show();
    // The form only reads its parameters and arms timers here; nothing has run yet.
    EXPECT_EQ(form->FlashFile(), c.flashFile);
    EXPECT_EQ(form->tmrFlash->isActive(), !c.flashFile.isEmpty());
    EXPECT_EQ(form->tmrBarcodeServer->isActive(), c.barcode);
    EXPECT_EQ(form->DroppedFiles(), c.files);
    EXPECT_EQ(form->tmrDropDelay->isActive(), !c.files.isEmpty());
    EXPECT_EQ(errors.size(), c.error ? 1 : 0);
    // The hand-off file is emptied once read.
    EXPECT_TRUE(form->Instance()->ReadParams().isEmpty());
    // The actions run from their timers, never inside the call.
    EXPECT_TRUE(MessagePump::PumpUntil([&] {
        return !form->tmrFlash->isActive() && !form->tmrBarcodeServer->isActive() && !form->tmrDropDelay->isActive();
    }, 5000));
}

// Worked cases: in {"x.plt", "/Flash", "fw.0", "Flash", "other.0", "Barcode"} the slash form also
// counts as the keyword. "fw.0" is flashed, the later "Flash" and "Barcode" are ignored, and
// "x.plt" is not listed as a file. In {"a.plt", "Flash"} the missing file gives one error, and
// "a.plt" is not queued either.
INSTANTIATE_TEST_SUITE_P(Params, CommandLine,
    ::testing::Values(
        ParamCase {{}, {}, false, {}, false},
        ParamCase {{"Flash", "MD1.0a"}, "MD1.0a", false, {}, false},
        // The first "Flash" wins and a flash leaves the barcode server alone.
        ParamCase {{"x.plt", "/Flash", "fw.0", "Flash", "other.0", "Barcode"}, "fw.0", false, {}, false},
        ParamCase {{"/Barcode"}, {}, true, {}, false},
        // Keywords are case-sensitive: anything else is a file.
        ParamCase {{"barcode", "flash.plt"}, {}, false, {"barcode", "flash.plt"}, false},
        ParamCase {{"a.plt", "b.mne"}, {}, false, {"a.plt", "b.mne"}, false},
        // "Flash" without a file: reported, nothing flashed.
        ParamCase {{"a.plt", "Flash"}, {}, false, {}, true}));

// Only a whole parameter is a keyword. Paths whose folders are named "Flash sale" or "Barcode
// jobs" stay files, and the files are created empty so the paths exist.
TEST_F(MainWindow, FilesWhosePathsHoldAKeywordAreSent)
{
    QTemporaryDir jobs;
    QStringList files;
    for (const char* name : {"Flash sale/sign.plt", "Barcode jobs/label.plt"}) {
        const QString path = jobs.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        files << path;
    }
    auto form = Make(files);
    form->show();
    EXPECT_TRUE(form->FlashFile().isEmpty());
    EXPECT_FALSE(form->tmrFlash->isActive());
    EXPECT_FALSE(form->tmrBarcodeServer->isActive());
    EXPECT_EQ(form->DroppedFiles(), files);
}

// This test holds the first-instance lock, then starts the real program as a second process with
// two arguments. The second must exit normally with code 0 within 30 s, and its arguments, space
// in "cut one.plt" included, must arrive as the first form's dropped files.
TEST_F(MainWindow, SecondStartHandsItsParametersToTheFirst)
{
    TSingleInstance instance(QStringLiteral("Orvanta"));
    ASSERT_TRUE(instance.TryBecomeFirst());
    auto form = Make({}, &instance);
    form->show();
    // Minimized so that the check below shows the hand-off brought the window back.
    form->showMinimized();

    QProcess second;
    second.setProgram(QDir(BinDir()).filePath(QStringLiteral("orvanta")));
    second.setArguments({QStringLiteral("cut one.plt"), QStringLiteral("two.mne")});
    second.start();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return second.state() == QProcess::NotRunning; }, 30000))
        << "the second start must end on its own";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !form->DroppedFiles().isEmpty(); }, 5000));
    EXPECT_EQ(form->DroppedFiles(), QStringList({"cut one.plt", "two.mne"}));
    EXPECT_FALSE(form->isMinimized()) << "the first instance comes to the front";
}

TEST_F(MainWindow, SplashGoesOnFirstActivationOnly)
{
    QPointer<TSplash> splash = ShowSplash();
    auto form = Make();
    // From here Busy stays true until the splash is gone.
    form->SetSplash(splash);
    EXPECT_TRUE(form->Busy());
    EXPECT_FALSE(splash.isNull()) << "not before the window is activated";
    form->show();
    form->activateWindow();
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return splash.isNull(); }, 5000));
    EXPECT_FALSE(form->Busy());
}

// With every activation swallowed, the splash must still close once TMainForm::ActivationGraceMs
// has passed. The pump waits that long plus 5000 ms of margin.
TEST_F(MainWindow, AWindowNeverActivatedStopsBeingBusyAfterAGraceTime)
{
    QPointer<TSplash> splash = ShowSplash();
    auto form = Make();
    form->SetSplash(splash);
    // As under a window manager that withholds focus from new windows: no activation arrives.
    struct NoActivation : QObject {
        // Returning true drops each WindowActivate event sent to the form; every other event
        // passes through.
        bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::WindowActivate; }
    } filter;
    form->installEventFilter(&filter);
    form->show();
    // One round of events after show, where an activation would normally arrive, and the splash
    // must still be up.
    MessagePump::ProcessMessages();
    EXPECT_FALSE(splash.isNull()) << "the splash stays while activation may still come";
    EXPECT_TRUE(form->Busy());
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return splash.isNull(); }, TMainForm::ActivationGraceMs + 5000));
    EXPECT_FALSE(form->Busy());
}

TEST_F(MainWindow, ClosingIsRefusedWhileTheLinkIsOpen)
{
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    // The pty's slave path serves as the environment's default port while the settings hold none.
    qputenv("ORVANTA_DEFAULT_PORT", pty.SlavePath().toLocal8Bit());
    auto form = Make();
    form->show();
    EXPECT_EQ(form->ComPort()->Port(), pty.SlavePath()) << "the port from the environment while none is stored";
    EXPECT_EQ(form->Cutter()->Port(), prtSerial) << "no link chosen yet: the environment's device";
    form->Cutter()->Open();
    ASSERT_TRUE(form->Cutter()->Connected());
    // close() returns false while the cutter is connected, and the window stays visible; after
    // Close() the same call succeeds.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    form->Cutter()->Close();
    EXPECT_TRUE(form->close());

    // The port settings are stored, but not a port that only came from the environment.
    TSettingsStore store(form->SettingsKey());
    // A successful close writes the settings under SettingsKey(). The port section gets its baud
    // rate, but the port name taken from the environment is left out.
    EXPECT_TRUE(store.ValueExists(QStringLiteral("ComPort1"), QStringLiteral("BaudRate")));
    EXPECT_FALSE(store.ValueExists(QStringLiteral("ComPort1"), QStringLiteral("Port")));

    // A stored port wins over the environment.
    store.WriteString(QStringLiteral("ComPort1"), QStringLiteral("Port"), QStringLiteral("/dev/ttyUSB7"));
    store.Flush();
    // A new form reads the stored /dev/ttyUSB7 although the pty path is still in the environment.
    auto again = Make();
    again->show();
    EXPECT_EQ(again->ComPort()->Port(), QStringLiteral("/dev/ttyUSB7"));
}

TEST_F(MainWindow, LibrariesAndSettingsKey)
{
    auto form = Make();
    EXPECT_NE(form->CompanyInfo(), nullptr) << "the branding library is held for the window's life";
    // The settings key is string 1003 of the branding library.
    EXPECT_EQ(form->SettingsKey(), LoadText(form->CompanyInfo(), 1003));
    EXPECT_EQ(form->Cutter()->ServiceCode(), CutterCommands::DefaultServiceCode());
    EXPECT_EQ(form->LanguageLibrary(), nullptr) << "no language before the window is shown";
    // The program's icon, for the window and every other window of the application.
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), form->windowIcon().cacheKey());
    form->show();
    ASSERT_NE(form->LanguageLibrary(), nullptr);
    const TResourceLibrary* language = form->LanguageLibrary();
    EXPECT_FALSE(form->Text(3011).isEmpty());
    // A number with no entry in the language table gives an empty text.
    EXPECT_TRUE(form->Text(99999).isEmpty());
    // A library that cannot be loaded leaves the previous one in use.
    EXPECT_FALSE(form->ApplyLanguage(42));
    EXPECT_EQ(form->LanguageLibrary(), language);
    EXPECT_TRUE(form->ApplyLanguage(0));
}

// Ending the session (SIGTERM, SIGINT, SIGHUP) is a close: the run's settings are stored.
TEST_F(MainWindow, TerminationSignalsCloseAndStoreTheSettings)
{
    // For each signal, the config folder is wiped and recreated so any settings found afterwards
    // come from that run alone. The real program is started with ORVANTA_CONFIG_DIR pointing
    // there.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QDir(config.Path()).removeRecursively();
        QDir().mkpath(config.Path());
        QProcess program;
        program.setProgram(QDir(BinDir()).filePath(QStringLiteral("orvanta")));
        // The system environment includes the ORVANTA_RUNTIME_DIR set in SetUp, so the child takes
        // its lock inside this test's runtime folder, where the lock path below looks.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANTA_CONFIG_DIR"), config.Path());
        program.setProcessEnvironment(env);
        program.start();
        ASSERT_TRUE(program.waitForStarted(10000));
        // The handlers are in place before the lock is taken.
        const QString lock = QDir(runtime.path()).filePath(QStringLiteral("orvanta/Orvanta.lock"));
        ASSERT_TRUE(MessagePump::PumpUntil([&] { return QFileInfo::exists(lock); }, 30000)) << signal;
        // Sent only once the lock exists, since the handlers are installed before it is taken. The
        // program must then end with a normal exit and code 0.
        ASSERT_EQ(::kill(pid_t(program.processId()), signal), 0);
        ASSERT_TRUE(program.waitForFinished(30000)) << "signal " << signal;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(program.exitCode(), 0) << signal;
        const TSettingsStore store(TProgramSettings::BuiltInKey());
        // -1 is the fallback when no Language value was stored, so any other value proves the
        // settings were written on the signal.
        EXPECT_NE(store.ReadInteger(QStringLiteral("Main"), QStringLiteral("Language"), -1), -1) << signal;
        EXPECT_TRUE(store.ValueExists(QStringLiteral("ComPort1"), QStringLiteral("BaudRate"))) << signal;
    }
}

TEST_F(MainWindow, AUsbCutterIsTheLinkWhenTheDriverLoadsAndNothingElseWasChosen)
{
    QTemporaryDir devices;
    TVirtualUsbCutter usb;
    // Serves a virtual USB cutter named "current" under devices/cutter, the folder the settings
    // below point the driver at.
    ASSERT_TRUE(usb.Start(QStringLiteral("current"), devices.filePath(QStringLiteral("cutter"))));
    auto form = Make();
    ASSERT_TRUE(form->Usb()->DriverLoaded()) << "VarnoUSB beside the program";
    {
        TSettingsStore store(form->SettingsKey());
        store.WriteString(QStringLiteral("USB"), QStringLiteral("Device Folders"), devices.path());
        store.WriteString(QStringLiteral("USB"), QStringLiteral("Vendor ID"), QStringLiteral("ffff"));
        // Written and flushed before show, so the form finds the folder and vendor ID when it sets
        // up the link. With no other link chosen, it takes USB and status field 3 reads " USB".
        ASSERT_TRUE(store.Flush());
    }
    form->show();
    EXPECT_EQ(form->Cutter()->Port(), prtUSB);
    EXPECT_EQ(form->StatusText(3), QStringLiteral(" USB"));
    EXPECT_EQ(form->Usb()->DeviceFolders(), devices.path());
    // The encapsulated language is set before Open. The prompted command must then bring back a
    // report containing "READY.".
    form->Cutter()->SetLanguage(lngEncapsulated);
    form->Cutter()->Open();
    ASSERT_TRUE(form->Cutter()->Connected()) << form->Cutter()->LastFailure().Text().toStdString();
    // Status field 0 follows the link: text 3010 while connected and 3011 after Close.
    EXPECT_EQ(form->StatusText(0), form->Text(3010)) << "the window follows the USB link";
    EXPECT_TRUE(form->Cutter()->SendPromptedData(QByteArray("\x1b;@:\n")));
    EXPECT_TRUE(form->Cutter()->Report().contains("READY.")) << form->Cutter()->Report().constData();
    form->Cutter()->Close();
    EXPECT_EQ(form->StatusText(0), form->Text(3011));
    EXPECT_TRUE(form->close());
}
