// The main window's frame: options at first start, the status bar, the link state, the port
// set-up, errors, the frame commands, the stored state, the interface language and the About
// box. Every dialog and message box is answered by the test; none is ever shown.
#include "comport.h"
#include "mainunit.h"
#include "menuparameterlist.h" // before the floating editor's header, which needs it
#include "menuparameters.h"
#include "menuparamform.h"
#include "messagepump.h"
#include "resourcelibrary.h"
#include "settingsstore.h"
#include "toolpropertiesview.h"
#include "varnocutter.h"
#include "virtualcutter.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>

#include <functional>

namespace {

// Settings section that holds the frame's options.
const QString Main = QStringLiteral("Main");

void Click(QDialog* dialog, const char* button)
{
    // When no button of that name is found, nothing is clicked.
    if (auto* b = Child<QPushButton>(dialog, button))
        b->click();
}

QString LanguageText(const char* library, int number)
{
    // Loads a library of its own by file name and frees it again, so expected texts don't depend
    // on the library the form has loaded.
    TResourceLibrary* lib = LoadResourceLibrary(QString::fromLatin1(library));
    const QString text = LoadText(lib, number);
    FreeResourceLibrary(lib);
    return text;
}

class MainForm : public TWindowFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first. TearDown undoes the steps in reverse order, clearing the
        // search path before the base tears down.
        TWindowFixture::SetUp();
        // This program lives apart from the libraries, so that a test can leave one out.
        TResourceLibrary::SetExtraSearchPath({QStringLiteral(ORVANTA_BIN_DIR)});
    }
    void TearDown() override
    {
        TResourceLibrary::SetExtraSearchPath({});
        TWindowFixture::TearDown();
    }

    std::unique_ptr<TMainForm> Show(const QStringList& params = {})
    {
        // Make passes params through; showing makes the visibility checks meaningful.
        auto form = Make(params);
        form->show();
        return form;
    }
};

} // namespace

TEST_F(MainForm, FirstStartWithEmptySettings)
{
    auto form = Show();
    // Style 3 is the details view, matching the checked menu item below.
    EXPECT_EQ(form->MenuViewStyle(), 3);
    EXPECT_TRUE(Child<QAction>(form.get(), "mnuViewDetails")->isChecked());
    EXPECT_EQ(form->StatusPanels().size(), 4) << "no NUM, CAPS or time panel";
    EXPECT_EQ(form->Settings().SpoolerFileExtension, QString("sdc"));
    EXPECT_TRUE(form->QueueFilter().isEmpty());
    EXPECT_EQ(form->QueueFolder(), TProgramSettings::ProgramFolder() + "Queue");
    EXPECT_TRUE(QDir(form->QueueFolder()).exists());
    EXPECT_TRUE(Child<QAction>(form.get(), "mnuMetricUnits")->isChecked());
    EXPECT_EQ(form->CutterItems()->MenuUnits(), muMetric);
    EXPECT_EQ(form->RecentFilesMaximum(), 5);
    EXPECT_FALSE(form->Cutter()->AutoDetectBaudrate());

    // The first start takes its language from the system locale. items is in LanguageIndex order,
    // so the checked item can be picked by index.
    const int language = TProgramSettings::LanguageIndex(QLocale::system());
    EXPECT_EQ(form->LanguageIndex(), language) << "the system's language";
    const char* const items[] = {"mnuEnglish", "mnuGerman", "mnuFrench", "mnuDutch", "mnuSpanish", "mnuItalian", "mnuPolish"};
    EXPECT_TRUE(Child<QAction>(form.get(), items[language])->isChecked());
    // Panel 0 shows text 3011 when idle; the busy test shows 3010 while the link is open.
    EXPECT_EQ(form->StatusText(0), form->Text(3011));
    EXPECT_EQ(form->StatusText(3), form->LinkDescription());
    EXPECT_TRUE(form->ProgressBar()->isVisible()) << "visible until the link first closes";
    // Commands whose work comes later stay disabled, also after the captions were set.
    EXPECT_FALSE(Child<QAction>(form.get(), "tbbHelp")->isEnabled());
    EXPECT_FALSE(Child<QAction>(form.get(), "alOpen")->isEnabled());
    EXPECT_TRUE(Child<QAction>(form.get(), "mnuPort")->isEnabled());

    // The root of the item tree is named by the branding; without Shift held at start the
    // service node is gone.
    const auto* tree = Child<QTreeWidget>(form.get(), "tvItems");
    // The root plus the six action nodes that also fill the item combo. Without Shift held at
    // start, the root keeps four children.
    ASSERT_EQ(form->ItemNodes.size(), 7);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), LoadText(form->CompanyInfo(), 1002));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 4);
    // The first start asks nothing.
    EXPECT_TRUE(dialogs->Boxes.isEmpty());

    // Closing writes the options with their defaults and the language in use.
    form->close();
    // The options are written on close, so the form is destroyed before the store is read back.
    form.reset();
    TSettingsStore store(TProgramSettings::BuiltInKey());
    EXPECT_EQ(store.ReadInteger(Main, "Language", -1), language);
    EXPECT_EQ(store.ReadString(Main, "Spooler File Extension", {}), QString("sdc"));
    EXPECT_EQ(store.ReadInteger(Main, "Menu View", -1), 3);
    EXPECT_TRUE(store.ValueExists(Main, "MenuPath"));
    // Path stays unwritten even after a close.
    EXPECT_FALSE(store.ValueExists(Main, "Path")) << "the data folder is never written";
}

TEST_F(MainForm, QueueFolderUnderTheDataFolderLosesItsCutLog)
{
    const QString queue = QDir(data.path()).filePath("Queue");
    QDir().mkpath(queue);
    QFile log(QDir(queue).filePath("CutLog.txt"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.close();
    QFile job(QDir(queue).filePath("job.sdc"));
    ASSERT_TRUE(job.open(QIODevice::WriteOnly));
    job.close();
    // Stored with a trailing slash; the queue is found under it as "Queue".
    Store(Main, "Path", data.path() + "/");
    // With filtering on, the filter is built from the default extension, "sdc".
    Store(Main, "Use File Extension", true);

    auto form = Show();
    // Compared as QDir, so separators and a trailing slash don't matter.
    EXPECT_EQ(QDir(form->QueueFolder()), QDir(queue));
    EXPECT_FALSE(QFile::exists(log.fileName()));
    EXPECT_TRUE(QFile::exists(job.fileName())) << "only the cut log goes";
    EXPECT_EQ(form->QueueFilter(), QString("*.sdc"));
}

TEST_F(MainForm, LinkDescriptionInPanel3)
{
    // The stored port fields in storage form, and the panel text built from them: a leading space,
    // then port:baud,parity,data,stop,flow.
    const struct {
        const char* port;
        const char* baud;
        const char* parity;
        const char* data;
        const char* stop;
        const char* flow;
        const char* text;
    } cases[] = {
        {"COM2", "38400", "Even", "7", "2", "None", " COM2:38400,Even,7,2,None"},
        {"COM1", "9600", "None", "8", "1", "Hardware", " COM1:9600,None,8,1,Hardware"},
        {"/dev/ttyUSB0", "57600", "Odd", "8", "1", "Software", " /dev/ttyUSB0:57600,Odd,8,1,Software"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Store("ComPort1", "Port", c.port);
        Store("ComPort1", "BaudRate", c.baud);
        Store("ComPort1", "Parity", c.parity);
        Store("ComPort1", "DataBits", c.data);
        Store("ComPort1", "StopBits", c.stop);
        Store("ComPort1", "FlowControl", c.flow);
        // A new form per case reads the fields just stored.
        auto form = Show();
        EXPECT_EQ(form->StatusText(3), QString(c.text));
        // The panel keeps the description whole.
        const QLabel* panel = form->StatusPanels().at(3);
        EXPECT_GE(panel->width(), 200);
        // The text must fit inside the panel's contents, not just its outer width.
        EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()));
    }
}

TEST_F(MainForm, OptionalStatusPanels)
{
    const struct {
        bool num, caps, time;
        QList<int> widths; // of the optional panels, in order
    } cases[] = {
        {true, false, false, {65}},
        {false, true, false, {65}},
        {true, true, false, {45, 65}},
        {true, true, true, {45, 45, 95}},
        {true, false, true, {45, 95}},
        {false, false, true, {95}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << c.caps << c.time);
        Store(Main, "Show Num", c.num);
        Store(Main, "Show Caps", c.caps);
        Store(Main, "Show Time", c.time);
        auto form = Show();
        const QList<QLabel*> panels = form->StatusPanels();
        // Four fixed panels always come before the optional ones.
        ASSERT_EQ(panels.size(), 4 + c.widths.size());
        for (int i = 0; i < c.widths.size(); ++i)
            EXPECT_EQ(panels.at(4 + i)->width(), c.widths.at(i));
        // Panel 0 is fixed at 75.
        EXPECT_EQ(panels.at(0)->width(), 75);
        // Panels 1 and 2 share the rest of the bar equally.
        EXPECT_LE(std::abs(panels.at(1)->width() - panels.at(2)->width()), 1);
        if (c.time) {
            // The time text begins with a space.
            EXPECT_TRUE(panels.last()->text().startsWith(' '));
        }
    }
}

TEST_F(MainForm, ErrorMessagesByNumber)
{
    auto form = Show();
    const struct {
        int error;
        // Zero means the number maps to no designed text.
        int text; // 0: the unspecified error
        const char* unspecified;
    } cases[] = {
        {TVarnoCutter::errPortOpen, 3012, nullptr},
        {TVarnoCutter::errNoCTS, 3036, nullptr},
        {TVarnoCutter::errNoBaudrate, 3049, nullptr},
        {TVarnoCutter::errUSBOpen, 3014, nullptr},
        {TVarnoCutter::errFileOpen, 0, "Unspecified error : 131080"},
        {TVarnoCutter::errWrite, 0, "Unspecified error : 131076"},
        {7, 0, "Unspecified error : 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        dialogs->Boxes.clear();
        form->VarnoCutter1Error(c.error);
        // The handler only schedules the box, so it is still empty right after the call.
        EXPECT_TRUE(dialogs->Boxes.isEmpty()) << "shown once the failing operation has ended, not inside it";
        // Pumps events for up to 5 s until the deferred box appears.
        ASSERT_TRUE(MessagePump::PumpUntil([&] { return !dialogs->Boxes.isEmpty(); }, 5000));
        ASSERT_EQ(dialogs->Boxes.size(), 1);
        const auto& m = dialogs->Boxes.first();
        EXPECT_EQ(m.Icon, QMessageBox::Critical);
        EXPECT_EQ(m.Caption, QGuiApplication::applicationDisplayName());
        if (c.text) {
            EXPECT_FALSE(form->Text(c.text).isEmpty());
            EXPECT_EQ(m.Text, form->Text(c.text));
            EXPECT_EQ(m.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        } else {
            EXPECT_EQ(m.Text, QString(c.unspecified));
            EXPECT_EQ(m.Buttons, QMessageBox::StandardButtons(QMessageBox::Abort)) << "only Abort";
        }
    }
    // The connection raises it itself: a port that cannot be opened.
    dialogs->Boxes.clear();
    // A path in the test's data folder that does not exist, so opening fails inside the
    // connection.
    form->ComPort()->SetPort(QDir(data.path()).filePath("no-such-port"));
    form->Cutter()->Open();
    EXPECT_FALSE(form->Cutter()->Connected());
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !dialogs->Boxes.isEmpty(); }, 5000));
    ASSERT_EQ(dialogs->Boxes.size(), 1);
    // The designed text, then the link's own account of the cause.
    const QString text = dialogs->Boxes.first().Text;
    // The designed text, a blank line, then the connection's own reason.
    EXPECT_TRUE(text.startsWith(form->Text(3012) + "\n\ncannot open the serial port (")) << text.toStdString();
}

TEST_F(MainForm, BusyAndIdleFollowTheLink)
{
    // The virtual cutter offers a slave serial path. Storing it with its speed points the form at
    // it.
    TVirtualCutter cutter;
    ASSERT_TRUE(cutter.Start()) << cutter.ErrorString().toStdString();
    Store("ComPort1", "Port", cutter.SlavePath());
    Store("ComPort1", "BaudRate", QString::number(cutter.Speed()));
    auto form = Show();

    // Commands of the frame, and commands whose work comes later: those never get enabled.
    // Open and Save wait for a menu list view.
    const char* const frame[] = {"tbbPortSetup", "mnuPort", "mnuAutodetectbaudrate", "alExit", "mnuInfo",
        "mnuUserConfigurations", "mnuChangeOrigin", "mnuToolProperties", "alRefresh", "tbbRecut", "mnuConfidenceCut",
        "mnuDINCut", "mnuFrontSensor", "mnuRearSensor", "mnuCalibrate", "tbbTransmit", "alFlash"};
    const char* const pending[] = {"alOpen", "alSave", "alPrint"};
    const auto enabled = [&](const char* name) { return Child<QAction>(form.get(), name)->isEnabled(); };
    auto* items = Child<QWidget>(form.get(), "pnlItems");
    auto* combo = Child<QComboBox>(form.get(), "cbItemList");
    auto* language = Child<QMenu>(form.get(), "mnuDisplayLanguage");
    auto* units = Child<QMenu>(form.get(), "mnuMeasurementUnits");

    form->Cutter()->SetLanguage(lngEncapsulated);
    form->Cutter()->Open();
    ASSERT_TRUE(form->Cutter()->Connected());
    // While the link is open every frame command is off; the pending ones never turn on; Stop is
    // on.
    for (const char* name : frame)
        EXPECT_FALSE(enabled(name)) << name << " while busy";
    for (const char* name : pending)
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("tbbStop"));
    EXPECT_FALSE(items->isEnabled());
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(language->menuAction()->isEnabled());
    EXPECT_FALSE(units->menuAction()->isEnabled());
    EXPECT_FALSE(form->MenuParamForm()->isEnabled());
    EXPECT_TRUE(form->ProgressBar()->isVisible());
    EXPECT_EQ(form->StatusText(0), form->Text(3010));
    EXPECT_EQ(form->StatusText(3), QString(" %1:%2,None,8,1,Hardware").arg(cutter.SlavePath()).arg(cutter.Speed()));
    // close returns false, so the window stays.
    EXPECT_FALSE(form->close()) << "not while the link is open";

    // A window sequence pausing between its exchanges keeps the link from the idle timer.
    ASSERT_TRUE(form->BeginWork());
    form->IdleTimer->start(10);
    int ticks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { ++ticks; });
    watch.start(10);
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return ticks >= 5; }, 5000));
    EXPECT_TRUE(form->Cutter()->Connected()) << "closed while the window's sequence paused";
    // Releases the hold, so the idle timer may close the link again.
    form->EndWork();

    // A view leaves the link open with the idle timer running: it ends the exchange with END.
    // and closes the link.
    const qint64 before = cutter.BytesReceived();
    form->IdleTimer->start(10);
    // With no hold, the idle timer closes the link. Its interval is then set back to 3000.
    EXPECT_TRUE(MessagePump::PumpUntil([&] { return !form->Cutter()->Connected(); }, 5000));
    EXPECT_EQ(form->IdleTimer->interval(), 3000);
    // Four bytes, the length of "END.", must arrive after the count taken before.
    EXPECT_TRUE(cutter.WaitForBytesReceived(before + 4, 5000));
    QByteArray sent;
    // Collects only the bytes sent to the cutter, in order.
    for (const TTranscriptEntry& e : cutter.Transcript())
        if (e.Direction == TTranscriptEntry::ToCutter)
            sent += e.Bytes;
    EXPECT_TRUE(sent.endsWith("END.")) << sent.right(40).toStdString();

    for (const char* name : frame)
        EXPECT_TRUE(enabled(name)) << name << " when idle";
    for (const char* name : pending)
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_FALSE(enabled("tbbStop"));
    EXPECT_TRUE(items->isEnabled());
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(language->menuAction()->isEnabled());
    EXPECT_TRUE(units->menuAction()->isEnabled());
    EXPECT_TRUE(form->MenuParamForm()->isEnabled());
    EXPECT_FALSE(form->ProgressBar()->isVisible());
    EXPECT_EQ(form->StatusText(0), form->Text(3011));
    // Panel 1 is empty when idle.
    EXPECT_TRUE(form->StatusText(1).isEmpty());

    // Stop closes a link left open at once, without waiting for the timer, and still ends the
    // cutter's command mode with END.
    form->Cutter()->Open();
    ASSERT_TRUE(form->Cutter()->Connected());
    EXPECT_TRUE(enabled("tbbStop"));
    // Puts the virtual cutter in command mode, as the next check confirms, so Stop must end it.
    ASSERT_TRUE(form->Cutter()->SendPromptedData(QByteArray("\x1b;@:\n")));
    ASSERT_TRUE(cutter.InCommandMode());
    const qint64 beforeStop = cutter.BytesReceived();
    // Started so the test can see that Stop also stops the timer.
    form->IdleTimer->start();
    Child<QAction>(form.get(), "tbbStop")->trigger();
    EXPECT_FALSE(form->Cutter()->Connected());
    // Stop sends the same four-byte END. and the cutter leaves command mode.
    EXPECT_TRUE(cutter.WaitForBytesReceived(beforeStop + 4, 5000));
    EXPECT_TRUE(cutter.WaitUntil([](const TCutterEngine& e) { return !e.InCommandMode(); }, 5000));
    EXPECT_FALSE(form->IdleTimer->isActive());
    EXPECT_TRUE(form->AbortRequested());
    EXPECT_FALSE(enabled("tbbStop"));
    // The next opening clears the stop; Escape in the window is Stop too.
    form->Cutter()->Open();
    ASSERT_TRUE(form->Cutter()->Connected());
    // Opening again clears the abort flag that Stop set.
    EXPECT_FALSE(form->AbortRequested());
    form->IdleTimer->start();
    // A key release of Escape, sent straight to the form, acts as Stop.
    QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &escape);
    EXPECT_FALSE(form->Cutter()->Connected());
    EXPECT_TRUE(form->AbortRequested());
    EXPECT_TRUE(enabled("mnuPort"));
    EXPECT_TRUE(form->close());
}

TEST_F(MainForm, PortSetupWritesThePortAndTheDescription)
{
    auto form = Show();
    // Runs inside the dialog's exec. By the panel text below, these indexes give 38400, Even, 7
    // data bits, 2 stop bits and no flow control.
    dialogs->Play = [](QDialog* d) {
        // No USB driver: the USB box is off and cannot be checked.
        auto* usb = Child<QCheckBox>(d, "cbUSB");
        // Without a USB driver, the box is off and disabled.
        EXPECT_FALSE(usb->isEnabled());
        EXPECT_FALSE(usb->isChecked());
        Child<QComboBox>(d, "cbComPort")->setEditText("COM2");
        Child<QComboBox>(d, "cbBaudrate")->setCurrentIndex(4);
        Child<QComboBox>(d, "cbParity")->setCurrentIndex(2);
        Child<QComboBox>(d, "cbDatabits")->setCurrentIndex(0);
        Child<QComboBox>(d, "cbStopbits")->setCurrentIndex(1);
        Child<QComboBox>(d, "cbFlowControl")->setCurrentIndex(2);
        Click(d, "OKBtn");
    };
    Child<QAction>(form.get(), "mnuPort")->trigger();
    // Exactly one dialog ran, the port set-up.
    EXPECT_EQ(dialogs->Executed, QStringList{"ComSetupForm"});
    EXPECT_EQ(form->ComPort()->Port(), QString("COM2"));
    EXPECT_EQ(form->StatusText(3), QString(" COM2:38400,Even,7,2,None"));
    // USB is off, so the connection uses the serial port.
    EXPECT_EQ(form->Cutter()->Port(), prtSerial);
    EXPECT_TRUE(Child<QAction>(form.get(), "mnuAutodetectbaudrate")->isEnabled());

    // Cancel changes nothing.
    dialogs->Play = [](QDialog* d) {
        // A change made before Cancel must not stick; the rate stays 38400.
        Child<QComboBox>(d, "cbBaudrate")->setCurrentIndex(0);
        d->reject();
    };
    Child<QAction>(form.get(), "tbbPortSetup")->trigger();
    EXPECT_EQ(form->ComPort()->BaudRate(), 38400);

    // The autodetection choice goes to the connection.
    auto* detect = Child<QAction>(form.get(), "mnuAutodetectbaudrate");
    // A checkable action: one trigger checks it and passes the choice to the connection.
    detect->trigger();
    EXPECT_TRUE(detect->isChecked());
    EXPECT_TRUE(form->Cutter()->AutoDetectBaudrate());

    // Both survive a restart: the port settings and the menu check.
    form->close();
    // Closing writes the state; a new form then reads it back.
    form.reset();
    auto again = Show();
    EXPECT_EQ(again->StatusText(3), QString(" COM2:38400,Even,7,2,None"));
    EXPECT_TRUE(Child<QAction>(again.get(), "mnuAutodetectbaudrate")->isChecked());
    EXPECT_TRUE(again->Cutter()->AutoDetectBaudrate());
}

TEST_F(MainForm, OptionsDialogAppliesItsValues)
{
    const QString queue = QDir(data.path()).filePath("spool");
    auto form = Show();
    dialogs->Play = [&](QDialog* d) {
        // NUM and time on with CAPS off gives six panels: NUM at 45 and the time at 95.
        Child<QCheckBox>(d, "cbShowNUM")->setChecked(true);
        Child<QCheckBox>(d, "cbShowTime")->setChecked(true);
        Child<QCheckBox>(d, "cbFilterExtension")->setChecked(true);
        Child<QLineEdit>(d, "edExtension")->setText("plt");
        Child<QLineEdit>(d, "deQueue")->setText(queue);
        Child<QCheckBox>(d, "cbEnableQueue")->setChecked(true);
        Child<QCheckBox>(d, "cbLinkCalib")->setChecked(true);
        Child<QCheckBox>(d, "cbAutoUSB")->setChecked(true);
        Click(d, "OKBtn");
    };
    Child<QAction>(form.get(), "alConfigOptions")->trigger();
    EXPECT_EQ(dialogs->Executed, QStringList{"OptionsDlg"});
    const QList<QLabel*> panels = form->StatusPanels();
    ASSERT_EQ(panels.size(), 6);
    EXPECT_EQ(panels.at(4)->width(), 45);
    EXPECT_EQ(panels.at(5)->width(), 95);
    // The time panel needs the clock timer running.
    EXPECT_TRUE(form->StatusBarTimer->isActive());
    EXPECT_EQ(form->QueueFilter(), QString("*.plt"));
    EXPECT_TRUE(form->QueueEnabled());
    EXPECT_EQ(form->QueueFolder(), queue);
    // OK creates a queue folder that did not exist.
    EXPECT_TRUE(QDir(queue).exists()) << "created on OK";
    EXPECT_TRUE(form->Cutter()->AutoUSB());
    EXPECT_TRUE(form->Settings().LinkCalibration);

    // Cancel keeps everything; taking the time panel away stops its clock.
    dialogs->Play = [](QDialog* d) {
        // After Cancel the NUM panel stays; the count remains 6.
        Child<QCheckBox>(d, "cbShowNUM")->setChecked(false);
        d->reject();
    };
    Child<QAction>(form.get(), "alConfigOptions")->trigger();
    EXPECT_EQ(form->StatusPanels().size(), 6);
    dialogs->Play = [](QDialog* d) {
        // Without the time, NUM alone takes 65 and the clock timer stops.
        Child<QCheckBox>(d, "cbShowTime")->setChecked(false);
        Click(d, "OKBtn");
    };
    Child<QAction>(form.get(), "alConfigOptions")->trigger();
    ASSERT_EQ(form->StatusPanels().size(), 5);
    EXPECT_EQ(form->StatusPanels().at(4)->width(), 65) << "NUM alone is wider";
    EXPECT_FALSE(form->StatusBarTimer->isActive());

    // A queue folder that is gone switches the queue off before the dialog shows.
    ASSERT_TRUE(QDir(queue).removeRecursively());
    dialogs->Play = [](QDialog* d) { EXPECT_FALSE(Child<QCheckBox>(d, "cbEnableQueue")->isChecked()); };
    Child<QAction>(form.get(), "alConfigOptions")->trigger();
    EXPECT_FALSE(form->QueueEnabled());
}

TEST_F(MainForm, FrameCommands)
{
    auto form = Show();
    QMainWindow* window = form.get();
    auto* items = Child<QWidget>(window, "pnlItems");
    auto* itemList = Child<QAction>(window, "mnuItemList");
    auto* standard = Child<QToolBar>(window, "tbStandard");
    auto* communication = Child<QToolBar>(window, "tbCommunication");

    // Each trigger toggles the status bar.
    Child<QAction>(window, "mnuStatusBar")->trigger();
    EXPECT_FALSE(form->statusBar()->isVisible());
    Child<QAction>(window, "mnuStatusBar")->trigger();
    EXPECT_TRUE(form->statusBar()->isVisible());

    itemList->trigger();
    EXPECT_FALSE(items->isVisible());
    itemList->trigger();
    EXPECT_TRUE(items->isVisible());
    // The panel's own close button hides it and unchecks its menu item. The trigger after it
    // brings the panel back for the steps below.
    Child<QAbstractButton>(window, "cmdCloseItems")->click();
    EXPECT_FALSE(items->isVisible());
    EXPECT_FALSE(itemList->isChecked());
    itemList->trigger();

    // The toolbars follow their commands, and closing a toolbar unchecks its command.
    Child<QAction>(window, "mnuStandard")->trigger();
    EXPECT_FALSE(standard->isVisible());
    Child<QAction>(window, "mnuStandard")->trigger();
    EXPECT_TRUE(standard->isVisible());
    // Hiding a toolbar directly unchecks its command, and showing it checks it again.
    communication->hide();
    EXPECT_FALSE(Child<QAction>(window, "mnuCommunication")->isChecked());
    communication->show();
    EXPECT_TRUE(Child<QAction>(window, "mnuCommunication")->isChecked());

    // Rearranging puts both on the top row, Standard first.
    form->addToolBar(Qt::LeftToolBarArea, standard);
    form->addToolBar(Qt::BottomToolBarArea, communication);
    standard->show();
    communication->show();
    Child<QAction>(window, "mnuRearrangeTB")->trigger();
    EXPECT_EQ(form->toolBarArea(standard), Qt::TopToolBarArea);
    EXPECT_EQ(form->toolBarArea(communication), Qt::TopToolBarArea);
    // No break before Communication, so both share one row.
    EXPECT_FALSE(form->toolBarBreak(communication));
    // Lets the layout settle before positions are compared.
    MessagePump::ProcessMessages();
    EXPECT_EQ(standard->y(), communication->y());
    EXPECT_LT(standard->x(), communication->x());

    // The hint switch holds for the whole application.
    const auto tipOf = [](QWidget* w) {
        // Sends a tooltip help event at the widget and returns what QToolTip then shows.
        QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(w, &tip);
        return QToolTip::text();
    };
    auto* button = Child<QWidget>(window, "cmdCloseItems");
    auto* tree = Child<QWidget>(window, "tvItems");
    ASSERT_FALSE(button->toolTip().isEmpty());
    // The two tips must differ so the checks below can tell which one is showing.
    ASSERT_NE(button->toolTip(), tree->toolTip());
    EXPECT_EQ(tipOf(button), button->toolTip());
    Child<QAction>(window, "mnuShowHints")->trigger();
    // With hints off the tree's event shows nothing new, so the button's earlier tip is still the
    // text.
    EXPECT_EQ(tipOf(tree), button->toolTip()) << "no new tip while hints are off";
    Child<QAction>(window, "mnuShowHints")->trigger();
    EXPECT_EQ(tipOf(tree), tree->toolTip());

    // Units go to the collection; page styles and header colours are kept for the views.
    Child<QAction>(window, "mnuEnglishUnits")->trigger();
    EXPECT_EQ(form->CutterItems()->MenuUnits(), muEnglish);
    EXPECT_FALSE(Child<QAction>(window, "mnuMetricUnits")->isChecked());
    Child<QAction>(window, "mnuFlatButtons")->trigger();
    // Flat buttons is page style 2, and the list view is menu view style 2.
    EXPECT_EQ(form->ToolPageStyle(), 2);
    Child<QAction>(window, "mnuViewList")->trigger();
    EXPECT_EQ(form->MenuViewStyle(), 2);

    const QColor begin = form->GradientBegin();
    dialogs->Chosen = QColor(10, 20, 30);
    // The colour dialog records its starting colour per call in Presets and returns Chosen.
    Child<QAction>(window, "mnuColorFrom")->trigger();
    EXPECT_EQ(dialogs->Presets.value(0), begin) << "the dialog starts at the current colour";
    EXPECT_EQ(form->GradientBegin(), QColor(10, 20, 30));
    // An invalid colour stands for Cancel, so the end colour keeps its default.
    dialogs->Chosen = QColor(); // cancelled
    Child<QAction>(window, "mnuColorTo")->trigger();
    EXPECT_EQ(dialogs->Presets.value(1), QColor(206, 255, 255));
    EXPECT_EQ(form->GradientEnd(), QColor(206, 255, 255));
}

// A command that cannot be used must look so on the toolbars: black line art (preview, help)
// stays black when merely greyed.
TEST_F(MainForm, DisabledToolbarButtonsLookDisabled)
{
    auto form = Show();
    const auto ink = [](const QPixmap& pixmap) {
        // Sums darkness weighted by alpha, so white or transparent pixels add nothing.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                sum += qAlpha(p) * (255 - qGray(p)) / 255.0;
            }
        return sum;
    };
    for (const char* name : {"tbStandard", "tbCommunication"}) {
        for (QAction* action : Child<QToolBar>(form.get(), name)->actions()) {
            // Actions without an icon, such as separators, are skipped.
            if (action->icon().isNull())
                continue;
            SCOPED_TRACE(action->objectName().toStdString());
            const double normal = ink(action->icon().pixmap(16, QIcon::Normal));
            const double disabled = ink(action->icon().pixmap(16, QIcon::Disabled));
            ASSERT_GT(normal, 0);
            // A disabled icon must carry under 60% of the normal ink; merely greyed black art
            // keeps too much.
            EXPECT_LT(disabled, 0.6 * normal);
        }
    }
}

TEST_F(MainForm, StoredStateSurvivesARestart)
{
    {
        // The inner scope destroys the first form. close writes the state first.
        auto form = Show();
        form->resize(700, 450);
        Child<QAction>(form.get(), "mnuStatusBar")->trigger();
        Child<QAction>(form.get(), "mnuShowHints")->trigger();
        Child<QAction>(form.get(), "mnuEnglishUnits")->trigger();
        Child<QAction>(form.get(), "mnuButtons")->trigger();
        Child<QAction>(form.get(), "mnuViewSmallIcons")->trigger();
        Child<QAction>(form.get(), "mnuCommunication")->trigger();
        // The splitter's first size becomes the item panel's width after restart.
        Child<QSplitter>(form.get(), "Splitter1")->setSizes({230, 470});
        EXPECT_TRUE(form->close());
    }
    auto form = Show();
    EXPECT_EQ(form->size(), QSize(700, 450));
    EXPECT_FALSE(form->statusBar()->isVisible());
    EXPECT_FALSE(Child<QAction>(form.get(), "mnuStatusBar")->isChecked());
    EXPECT_FALSE(Child<QAction>(form.get(), "mnuShowHints")->isChecked());
    EXPECT_TRUE(Child<QAction>(form.get(), "mnuEnglishUnits")->isChecked());
    EXPECT_EQ(form->CutterItems()->MenuUnits(), muEnglish);
    // The buttons style is page style 1, and small icons is menu view style 1.
    EXPECT_EQ(form->ToolPageStyle(), 1);
    EXPECT_TRUE(Child<QAction>(form.get(), "mnuButtons")->isChecked());
    EXPECT_EQ(form->MenuViewStyle(), 1);
    EXPECT_FALSE(Child<QToolBar>(form.get(), "tbCommunication")->isVisible());
    EXPECT_FALSE(Child<QAction>(form.get(), "mnuCommunication")->isChecked());
    EXPECT_TRUE(Child<QToolBar>(form.get(), "tbStandard")->isVisible());
    EXPECT_EQ(Child<QWidget>(form.get(), "pnlItems")->width(), 230);

    // The window never gets smaller than its minimum.
    form->resize(100, 100);
    // Resizing below the minimum is clamped to at least 520 × 305.
    EXPECT_GE(form->width(), 520);
    EXPECT_GE(form->height(), 305);
}

TEST_F(MainForm, SwitchingLanguageRecaptions)
{
    // Starts in English, so the switch to German is a real change.
    Store(Main, "Language", 0);
    auto form = Show();
    auto* tree = Child<QTreeWidget>(form.get(), "tvItems");
    QTreeWidgetItem* root = tree->topLevelItem(0);
    const TResourceLibrary* english = form->LanguageLibrary();

    Child<QAction>(form.get(), "mnuGerman")->trigger();
    ASSERT_EQ(form->LanguageIndex(), 1);
    // A new library object means German was loaded rather than kept.
    EXPECT_NE(form->LanguageLibrary(), english);
    EXPECT_TRUE(Child<QAction>(form.get(), "mnuGerman")->isChecked());
    EXPECT_TRUE(form->isEnabled());
    const struct {
        const char* name;
        int number;
    } menus[] = {{"mnuFile", 1000}, {"mnuView", 1020}, {"mnuConfiguration", 1050}, {"mnuSettings", 1080},
        {"mnuTests", 1100}, {"mnuHelp", 1120}, {"mnuDisplayLanguage", 1055}};
    for (const auto& m : menus) {
        const QString german = LanguageText("menu_g.dll", m.number);
        ASSERT_FALSE(german.isEmpty());
        EXPECT_EQ(Child<QMenu>(form.get(), m.name)->title(), german) << m.name;
    }
    // The German and English texts differ, so the comparisons above can't pass on English.
    EXPECT_NE(LanguageText("menu_g.dll", 1000), LanguageText("menu_e.dll", 1000));
    const auto* metric = Child<QAction>(form.get(), "mnuMetricUnits");
    EXPECT_EQ(metric->text(), LanguageText("menu_g.dll", 1071));
    EXPECT_EQ(metric->toolTip(), LanguageText("menu_g.dll", 1072));
    EXPECT_EQ(Child<QAction>(form.get(), "tbbStop")->toolTip(), LanguageText("menu_g.dll", 2143));
    // The Polish item's caption comes from no library.
    EXPECT_EQ(Child<QAction>(form.get(), "mnuPolish")->text(), QString("&Polish")) << "keeps its own caption";
    EXPECT_EQ(Child<QLabel>(form.get(), "lblItemList")->text(), LanguageText("menu_g.dll", 2110));
    EXPECT_EQ(tree->toolTip(), LanguageText("menu_g.dll", 2111));
    EXPECT_EQ(form->MenuParamForm()->windowTitle(), LanguageText("menu_g.dll", 2400));
    EXPECT_EQ(form->StatusText(0), LanguageText("menu_g.dll", 3011));

    // The tree's nodes and the action list built from them.
    const int numbers[] = {2120, 2121, 2122, 2123, 2125, 2126};
    auto* combo = Child<QComboBox>(form.get(), "cbItemList");
    ASSERT_EQ(combo->count(), 6);
    for (int i = 0; i < 6; ++i) {
        // ItemNodes index 0 is the root, so node i+1 pairs with combo entry i. Combo entries carry
        // a leading space.
        EXPECT_EQ(form->ItemNodes.at(i + 1)->text(0), LanguageText("menu_g.dll", numbers[i]));
        EXPECT_EQ(combo->itemText(i), " " + LanguageText("menu_g.dll", numbers[i]));
    }
    EXPECT_EQ(root->text(0), LoadText(form->CompanyInfo(), 1002)) << "the root keeps the branding's name";
    QTabWidget* pages = form->ToolPropertiesView()->Pages();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pages->tabText(i), LanguageText("menu_g.dll", 2115 + i)) << i;
    EXPECT_EQ(pages->tabText(3), QString("Calibration")) << "the service page keeps its own caption";
    EXPECT_EQ(form->QueuePreviewDock()->windowTitle(), QString("Nächster Auftrag"));

    // The question before a job wider than the loaded media, in the new words.
    form->Cutter()->MediaLoaded = true;
    // The media is narrower than the job file written next.
    form->Cutter()->MediaWidth = 20;
    QFile wide(data.filePath("wide.plt"));
    ASSERT_TRUE(wide.open(QIODevice::WriteOnly));
    wide.write("IN;SP1;PU0,0;PD4000,0,4000,2000;");
    wide.close();
    dialogs->OpenAnswer = wide.fileName();
    // No, so the job is not sent.
    dialogs->QuestionAnswer = QMessageBox::No;
    // The transmit command runs only after the form is no longer busy with its start-up work.
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !form->Busy(); }, 10000)) << "the start-up work ends";
    form->mnuTransmitFileClick();
    // Exactly one question, in the new language, with both widths in millimetres.
    ASSERT_EQ(dialogs->Messages.size(), 1) << dialogs->AskedText().toStdString();
    EXPECT_EQ(dialogs->Messages.first(), QString("wide.plt reicht 50.0 mm weit über das Material, das eingelegte "
                                                 "Material ist aber nur 20.0 mm breit.\n\nTrotzdem senden?"));
    form->Cutter()->MediaLoaded = false;

    // Choosing the language in use does nothing.
    const TResourceLibrary* german = form->LanguageLibrary();
    Child<QAction>(form.get(), "mnuGerman")->trigger();
    // The same library pointer means nothing was reloaded.
    EXPECT_EQ(form->LanguageLibrary(), german);
    EXPECT_TRUE(Child<QAction>(form.get(), "mnuGerman")->isChecked());

    form->close();
    form.reset();
    TSettingsStore store(TProgramSettings::BuiltInKey());
    // The language in use is written on close.
    EXPECT_EQ(store.ReadInteger(Main, "Language", -1), 1);
}

TEST_F(MainForm, MissingLanguageLibraryKeepsThePreviousOne)
{
    // Only the branding and English are to be found.
    QTemporaryDir libs;
    // Copies only the branding and English libraries into a folder of their own, then points the
    // search path there alone.
    for (const char* file : {"CompanyInfo.rcc", "menu_e.rcc"})
        ASSERT_TRUE(QFile::copy(QDir(ORVANTA_BIN_DIR).filePath(file), QDir(libs.path()).filePath(file)));
    TResourceLibrary::SetExtraSearchPath({libs.path()});
    Store(Main, "Language", 0);
    // Stored so the message can be checked for not naming it.
    Store(Main, "Path", data.path());

    auto form = Show();
    ASSERT_EQ(form->LanguageIndex(), 0);
    const TResourceLibrary* english = form->LanguageLibrary();
    const QString file = Child<QMenu>(form.get(), "mnuFile")->title();
    auto* german = Child<QAction>(form.get(), "mnuGerman");
    german->trigger();

    // One information box, naming the missing file and the folders searched.
    ASSERT_EQ(dialogs->Boxes.size(), 1);
    const auto& m = dialogs->Boxes.first();
    EXPECT_EQ(m.Icon, QMessageBox::Information);
    EXPECT_EQ(m.Caption, QGuiApplication::applicationDisplayName());
    // It names the folders the library was looked for in, not the data folder.
    EXPECT_TRUE(m.Text.contains("menu_g.rcc (looked for in ")) << m.Text.toStdString();
    EXPECT_TRUE(m.Text.contains(libs.path())) << m.Text.toStdString();
    EXPECT_FALSE(m.Text.contains(data.path())) << m.Text.toStdString();
    EXPECT_TRUE(m.Text.contains('\n'));
    EXPECT_EQ(form->LanguageIndex(), 0);
    EXPECT_EQ(form->LanguageLibrary(), english);
    // The previous language stays in place, captions included.
    EXPECT_EQ(Child<QMenu>(form.get(), "mnuFile")->title(), file);
    EXPECT_TRUE(Child<QAction>(form.get(), "mnuEnglish")->isChecked());
    EXPECT_FALSE(german->isChecked());
    // The failed item stays disabled for the rest of the run; untried languages stay enabled.
    EXPECT_FALSE(german->isEnabled()) << "for the rest of the run";
    EXPECT_TRUE(Child<QAction>(form.get(), "mnuFrench")->isEnabled());
}

// A stored language whose library is missing at start-up: the item is disabled and the
// built-in English texts stand in for the empty ones.
TEST_F(MainForm, LanguageMissingAtStartUpFallsBackToBuiltInTexts)
{
    QTemporaryDir libs;
    // Only the branding is present, so the stored German library is missing when the form starts.
    ASSERT_TRUE(QFile::copy(QDir(ORVANTA_BIN_DIR).filePath("CompanyInfo.rcc"), QDir(libs.path()).filePath("CompanyInfo.rcc")));
    TResourceLibrary::SetExtraSearchPath({libs.path()});
    Store(Main, "Language", 1);

    auto form = Show();
    ASSERT_EQ(dialogs->Boxes.size(), 1);
    EXPECT_TRUE(dialogs->Boxes.first().Text.contains("menu_g.rcc")) << dialogs->Boxes.first().Text.toStdString();
    // No language library at all, so built-in English texts fill in, such as "Ready" in panel 0.
    EXPECT_EQ(form->LanguageLibrary(), nullptr);
    EXPECT_FALSE(Child<QAction>(form.get(), "mnuGerman")->isEnabled());
    EXPECT_EQ(form->StatusText(0), "Ready");
}

TEST_F(MainForm, AboutBoxShowsTheVersions)
{
    // Index 2 is French, whose library name the About box shows.
    Store(Main, "Language", 2);
    auto form = Show();
    ASSERT_EQ(form->LanguageIndex(), 2);
    QStringList texts;
    dialogs->Play = [&](QDialog* d) {
        // The labels are read inside exec, before OK closes the dialog.
        for (const char* name : {"lblVersion", "lblCopyright", "lblLanguage", "lblLanguageVersion"})
            texts << Child<QLabel>(d, name)->text();
        Click(d, "OKButton");
    };
    Child<QAction>(form.get(), "mnuAbout")->trigger();
    EXPECT_EQ(dialogs->Executed, QStringList{"AboutForm"});
    EXPECT_EQ(texts, QStringList({"3.1.4.2", ORVANTA_COPYRIGHT_TEXT, "Orvanta French language library",
        ORVANTA_LIBRARY_VERSION}));
    // The About box raises no message box.
    EXPECT_TRUE(dialogs->Boxes.isEmpty());
}
