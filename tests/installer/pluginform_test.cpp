/*
 * Exercises the plug-in installer window and its about box with GoogleTest under Qt. The
 * PluginForm fixture gathers registry entries and files in a TPrefixBuilder and a TCorvelFolder.
 * Only the first Form() call writes them out, loads a TWinePrefix, wraps it in TVarnoTools and
 * shows a TPluginForm, so every Prefix or AddIllustrator call must come before Form(). Message
 * boxes are recorded in Messages, and Run clicks a button and waits for runFinished. The AboutDlg
 * tests read a version block and use /proc/self/maps to check that the library is unloaded
 * afterwards; the last test starts the built program twice to check the single-instance socket.
 */
#include "about.h"
#include "prefixbuilder.h"
#include "qtprint.h"
#include "varnocuttertoolsmain.h"
#include "varnotoolscommon.h"
#include "wineprefix.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Events until cond holds or a generous deadline passes.
bool WaitUntil(const std::function<bool()>& cond, int ms = 20000)
{
    // The deadline starts counting here, so ms bounds the whole wait, not each loop pass.
    const QDeadlineTimer deadline(ms);
    while (!cond() && !deadline.hasExpired())
        QTest::qWait(10);
    // The condition is checked once more after the loop, so a condition that turns true right at
    // the deadline still counts as success.
    return cond();
}

bool VerlixMapped()
{
    // A library still loaded appears by file name in the process's memory map, so false means it
    // was never loaded or has been unloaded.
    return ReadFile("/proc/self/maps").contains("libVerlix.so");
}

// Handles only the three widget kinds the caption table uses; any other widget gives an empty
// string, which fails the comparison instead of crashing.
QString Text(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return QString();
}

} // namespace

class PluginForm : public ::testing::Test {
protected:
    // Makes a host findable both in the registry and on disk. For example, ("12", "CS2") writes a
    // server key ending in ".12" whose value points under C:\...\CS2, and creates the matching
    // program folder and a plug-in file under drive_c.
    void AddIllustrator(const QString& version, const QString& name)
    {
        Prefix.Machine("Software\\Classes\\Adobe.Illustrator." + version + "\\protocol\\StdFileEditing\\server", "",
            "C:\\Adobe\\" + name + "\\Support Files\\Contents\\Windows\\Illustrator.exe");
        Prefix.MakeDir("drive_c/Adobe/" + name + "/Support Files/Contents/Windows");
        Prefix.MakeFile("drive_c/Adobe/" + name + "/Plug-ins/3D.aip");
    }

    TPluginForm& Form()
    {
        // The form is built lazily, so a test can shape the prefix first and then call Form().
        if (!FForm) {
            // The registry files must exist before Load reads the folder, and they are written
            // only here, so entries added after the first Form() are never seen.
            Prefix.Write();
            FPrefix = std::make_unique<TWinePrefix>(Prefix.Folder());
            FPrefix->Load();
            FTools = std::make_unique<TVarnoTools>(*FPrefix, Corvel.Folder());
            // The form is built on the tools, which are built on the prefix and the Corvel folder.
            // Members are destroyed in reverse declaration order, so FForm goes before FTools and
            // FPrefix.
            FForm = std::make_unique<TPluginForm>(*FTools);
            // Replaces the real message box with a recorder. Each message is stored as "<icon as
            // integer>:<text>", so tests can compare the icon and the text at once.
            FForm->ShowMessage = [this](QMessageBox::Icon icon, const QString& text) {
                Messages << QString::number(int(icon)) + ":" + text;
            };
            FForm->show();
        }
        return *FForm;
    }

    // Clicks a button and waits for the run it starts to end.
    void Run(QPushButton* button)
    {
        // The spy is attached before the click, so it is listening when the run ends.
        QSignalSpy finished(&Form(), &TPluginForm::runFinished);
        button->click();
        // ASSERT inside a helper leaves only this function; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(finished.wait(20000));
    }

    QString ReportText() { return Form().memReport->toPlainText(); }

    // Registry values and files collected here reach the form only through the first Form() call.
    TPrefixBuilder Prefix;
    // Source folder handed to TVarnoTools; tests add setup scripts to it with WriteProgram.
    TCorvelFolder Corvel;
    // Messages in the order the form showed them, each in the "icon:text" format set in Form().
    QStringList Messages;

private:
    std::unique_ptr<TWinePrefix> FPrefix;
    std::unique_ptr<TVarnoTools> FTools;
    std::unique_ptr<TPluginForm> FForm;
};

// Checks the fixed layout: the minimum and maximum sizes are equal, there are no minimize or
// maximize buttons, and the tab captions, widget captions and control placement match. It also
// checks that Details switches to the plug-in tab.
TEST_F(PluginForm, HasTheDesignedControlsAndSize)
{
    TPluginForm& f = Form();
    EXPECT_EQ(f.windowTitle(), "Corvel");
    EXPECT_EQ(f.minimumSize(), QSize(424, 567));
    EXPECT_EQ(f.maximumSize(), QSize(424, 567));
    EXPECT_FALSE(f.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    ASSERT_EQ(f.nbMain->count(), 3);
    EXPECT_EQ(QStringList({f.nbMain->tabText(0), f.nbMain->tabText(1), f.nbMain->tabText(2)}),
        QStringList({"Install", "Lumora Plug-in", "Installation Report"}));
    const std::pair<QWidget*, const char*> captions[] = {
        {f.gbPlugin, "Lumora Plug-in"}, {f.btnPluginDetails, "Details..."}, {f.btnPluginInstall, "Install"},
        {f.gbOrvanta, "Orvanta"}, {f.btnOrvantaInstall, "Install"}, {f.gbInformation, "Information "},
        {f.lblVBA, "Visual Basic for Applications is installed with your CorelDRAW!"},
        {f.lblNote, "Will be installed with Lumora."}, {f.gbIllustrator, "Adobe Illustrator"},
        {f.cbAICS, "Adobe Illustrator CS"}, {f.cbAICS2, "Adobe Illustrator CS2"}, {f.cbAICS3, "Adobe Illustrator CS3"},
        {f.gbCorel, "CorelDRAW"}, {f.cbCorel10, "CorelDRAW 10"}, {f.cbCorel11, "CorelDRAW 11"},
        {f.cbCorel12, "CorelDRAW 12"}, {f.cbCorelX3, "CorelDRAW X3"}, {f.btnFullInstall, "&Full Installation"},
    };
    // The object name in the failure message identifies which widget's caption differs.
    for (const auto& [widget, caption] : captions)
        EXPECT_EQ(Text(widget), caption) << qPrintable(widget->objectName());
    EXPECT_EQ(f.lblVBA->cursor().shape(), Qt::WhatsThisCursor);
    EXPECT_TRUE(f.lblNote->wordWrap());
    EXPECT_EQ(f.memReport->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(f.tsInstall->isAncestorOf(f.lblLumoraState));
    EXPECT_TRUE(f.tsPlugin->isAncestorOf(f.cbCorelX3));
    // The full-install button lies outside the tab widget, so it stays reachable from every tab.
    EXPECT_FALSE(f.nbMain->isAncestorOf(f.btnFullInstall));
    EXPECT_EQ(f.actAbout->text(), "&About");
    EXPECT_EQ(f.contextMenuPolicy(), Qt::ActionsContextMenu);

    f.btnPluginDetails->click();
    EXPECT_EQ(f.nbMain->currentWidget(), f.tsPlugin);
}

TEST_F(PluginForm, ShowsTheHostsFoundAndWhyACorelDrawIsLeftOut)
{
    AddIllustrator("12", "CS2");
    Prefix.Machine("Software\\Corel\\CorelDRAW\\11.0\\Setup", "Installed", "Yes");
    Prefix.Machine("Software\\Corel\\CorelDRAW\\12.0\\Setup", "Installed", "Yes");
    Prefix.Machine("Software\\Corel\\CorelDRAW\\13.0\\Setup", "Installed", "No");
    Prefix.User("Software\\Classes\\CLSID\\{8F0D99C5-14DB-48B0-8674-12996627496E}", "", "VBA");
    TPluginForm& f = Form();
    const std::pair<QCheckBox*, bool> boxes[] = {{f.cbAICS, false}, {f.cbAICS2, true}, {f.cbAICS3, false},
        {f.cbCorel10, false}, {f.cbCorel11, true}, {f.cbCorel12, true}, {f.cbCorelX3, false}};
    // For each box, checked and enabled must both match whether its host was found, so a found
    // host is never left disabled.
    for (const auto& [box, found] : boxes) {
        EXPECT_EQ(box->isChecked(), found) << qPrintable(box->objectName());
        EXPECT_EQ(box->isEnabled(), found) << qPrintable(box->objectName());
    }
    EXPECT_FALSE(f.lblVBA->isEnabled());
    // No settings key for Lumora exists in this prefix, so the state label reports it as missing
    // in red.
    EXPECT_EQ(f.lblLumoraState->text(), "Lumora is NOT installed!");
    EXPECT_EQ(f.lblLumoraState->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(PluginForm, ACorelDrawWithoutScriptingIsClearedAndTheLabelExplains)
{
    Prefix.Machine("Software\\Corel\\CorelDRAW\\11.0\\Setup", "Installed", "Yes");
    // Any value under this key makes Lumora count as installed; the name and value themselves are
    // arbitrary.
    Prefix.Machine("Software\\Kavex\\VarnoLumora\\Application-Settings", "x", "y");
    TPluginForm& f = Form();
    EXPECT_FALSE(f.cbCorel11->isChecked());
    EXPECT_FALSE(f.cbCorel11->isEnabled());
    EXPECT_TRUE(f.lblVBA->isEnabled());
    EXPECT_EQ(f.lblVBA->text(), "Please, make sure Visual Basic for Applications is installed with your CorelDRAW!");
    EXPECT_EQ(f.lblVBA->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(f.lblLumoraState->text(), "Lumora is installed.");
    EXPECT_NE(f.lblLumoraState->palette().color(QPalette::WindowText), QColor(Qt::red));

    // The warning may be shown after the click returns, so the test waits for Messages to fill
    // instead of checking at once.
    QTest::mouseClick(f.lblVBA, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !Messages.isEmpty(); }));
    EXPECT_EQ(Messages, QStringList({QString::number(int(QMessageBox::Warning)) + ":"
        "CorelDRAW must be installed with \"Visual Basic for Applications\".\n"
        "\n"
        "This option can be installed as follows :\n"
        "- Insert the Corel CD in the CD drive.\n"
        "- Start setup. Select \"Add New Components\".\n"
        "- Expand \"Main Applications\".\n"
        "- Expand \"Productivity Tools\".\n"
        "- Select \"Visual Basic for Applications\".\n"
        "- Remove the Corel CD.\n"
        "- Restart the PC.\n"
        "- Insert the Varno CD."}));
}

// Hosts are registered in the order 13, 11, 12, yet the report lists them in ascending order. The
// preset report text shows that each run clears the report first.
TEST_F(PluginForm, InstallsTheCheckedIllustratorsInVersionOrder)
{
    AddIllustrator("13", "CS3");
    AddIllustrator("11", "CS");
    AddIllustrator("12", "CS2");
    TPluginForm& f = Form();
    f.memReport->setPlainText("an earlier run");
    Run(f.btnPluginInstall);
    EXPECT_EQ(f.nbMain->currentWidget(), f.tsReport);
    EXPECT_EQ(ReportText(), "Installing Lumora Plug-in for Adobe Illustrator...\n"
                            "\tAdobe Illustrator 11 -> OK\n"
                            "\tAdobe Illustrator 12 -> OK\n"
                            "\tAdobe Illustrator 13 -> OK\n");

    // Unchecking one box drops only version 12 from the next run's report.
    f.cbAICS2->setChecked(false);
    Run(f.btnPluginInstall);
    EXPECT_EQ(ReportText(), "Installing Lumora Plug-in for Adobe Illustrator...\n"
                            "\tAdobe Illustrator 11 -> OK\n"
                            "\tAdobe Illustrator 13 -> OK\n");
}

// With no host found, the plug-in run writes nothing but still switches to the report tab. The
// full install still tries the Orvanta setup, fails because no script exists, and reports the
// error verbatim.
TEST_F(PluginForm, ButtonsRunOnlyTheirPart)
{
    TPluginForm& f = Form(); // no host at all
    f.memReport->setPlainText("an earlier run");
    Run(f.btnPluginInstall);
    EXPECT_EQ(ReportText(), "");
    EXPECT_EQ(f.nbMain->currentWidget(), f.tsReport);
    const QString orvantaMissing = "Installing Orvanta...\n\t-> FAILED\n\tERROR: Could not start Orvanta/SetupOrvanta (2)\n";
    Run(f.btnFullInstall);
    EXPECT_EQ(ReportText(), orvantaMissing);
}

// With only a setup script that exits 0, the Orvanta button adds just its header line and copies
// no plug-in, even though a host is checked. The full install then runs the plug-in part, a blank
// line and the Orvanta part, in that order.
TEST_F(PluginForm, TheOrvantaButtonNeverTouchesTheHosts)
{
    AddIllustrator("11", "CS");
    Corvel.WriteProgram("Orvanta/SetupOrvanta", "exit 0\n");
    TPluginForm& f = Form();
    ASSERT_TRUE(f.cbAICS->isChecked());
    Run(f.btnOrvantaInstall);
    EXPECT_EQ(ReportText(), "Installing Orvanta...\n");
    EXPECT_FALSE(QFileInfo::exists(Prefix.Folder() + "/drive_c/Adobe/CS/Plug-ins/Tessaro.aip"));

    Run(f.btnFullInstall);
    EXPECT_EQ(ReportText(), "Installing Lumora Plug-in for Adobe Illustrator...\n"
                            "\tAdobe Illustrator 11 -> OK\n"
                            "\n"
                            "Installing Orvanta...\n");
}

TEST_F(PluginForm, TheWindowIsDisabledButAliveWhileTheSetupRuns)
{
    // The script polls for a file named go one level above its own folder, that is, at the top of
    // the Corvel folder, so it runs until the probe creates that file.
    Corvel.WriteProgram("Orvanta/SetupOrvanta", "while [ ! -e \"$(dirname \"$0\")/../go\" ]; do sleep 0.02; done\n");
    TPluginForm& f = Form();
    QSignalSpy finished(&f, &TPluginForm::runFinished);
    // The run waits inside the event loop, so the test looks on from a timer: once the window is
    // disabled it tries to start a second run and to close the window, then lets the setup end.
    bool sawDisabled = false;
    bool closed = true;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Acts only once, and only after the form has disabled itself for the run.
        if (sawDisabled || f.isEnabled())
            return;
        sawDisabled = true;
        f.btnFullInstall->click();
        // close() returns false when the form refuses to close, which is what the test expects
        // during a run.
        closed = f.close();
        // Creating the file lets the polling script exit, which ends the run.
        Corvel.Write("go", "");
    });
    probe.start();
    f.btnOrvantaInstall->click();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(sawDisabled);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(ReportText(), "Installing Orvanta...\n");
    // A second wait that sees no signal shows that the click made while disabled started nothing.
    EXPECT_FALSE(finished.wait(100)); // no second run was started
}

TEST_F(PluginForm, TheAboutEntryOpensANewBoxEachTime)
{
    TPluginForm& f = Form();
    QStringList titles;
    // Each call builds a fresh dialog. Checking the memory map inside it shows the library was
    // already unloaded by the time construction ended.
    f.ShowAbout = [&] {
        TAboutDlg about(&f);
        EXPECT_FALSE(VerlixMapped()); // loaded, read and released while the box was made
        titles << about.windowTitle();
    };
    f.actAbout->trigger();
    ASSERT_TRUE(WaitUntil([&] { return titles.size() == 1; }));
    // F1 is a second route to the same about action, and it gives a second new dialog.
    QTest::keyClick(&f, Qt::Key_F1);
    ASSERT_TRUE(WaitUntil([&] { return titles.size() == 2; }));
    EXPECT_EQ(titles, QStringList({"About Corvel tests", "About Corvel tests"}));
}

TEST(AboutDlg, ShowsCorvelsOwnVersionBlockReadThroughVerlix)
{
    TAboutDlg about;
    ASSERT_TRUE(about.Ready()) << qPrintable(about.ErrorText());
    EXPECT_EQ(about.windowTitle(), "About Corvel tests");
    EXPECT_EQ(about.lblVersion->text(), "7.6.5.4");
    EXPECT_EQ(about.lblDescription->text(), "Corvel window tests");
    EXPECT_EQ(about.lblCopyright->text(), "Copyright (C) 2026 Varno");
    EXPECT_FALSE(about.imgProgram->pixmap().isNull());
    EXPECT_EQ(about.font().family(), "Tahoma");
    EXPECT_EQ(about.font().pointSize(), 8);
    EXPECT_FALSE(VerlixMapped());

    // Shown modally; OK closes it.
    QTimer::singleShot(0, [&] {
        WaitUntil([] { return QApplication::activeModalWidget() != nullptr; });
        about.OKButton->click();
    });
    EXPECT_EQ(about.ShowModal(), int(QDialog::Accepted));
}

// Covers three failures: a library that is absent, a library without the expected factory export,
// and an icon that is absent. Each must report its error, return 0 from ShowModal through
// ShowError without becoming visible, and leave the library unloaded.
TEST(AboutDlg, ReportsAMissingLibraryExportOrIconInsteadOfShowing)
{
    const struct {
        const char* library;
        const char* icon;
        const char* error;
    } cases[] = {
        {"NoSuchLibrary.dll", ":/corvel/corvel.png", "Could not load Verlix.dll!"},
        {"VerlixNoExport.dll", ":/corvel/corvel.png", "Could not load Verlix.dll!"},
        {"Verlix.dll", ":/corvel/no-such-icon.png", "Could not load Application Icon!"},
    };
    for (const auto& c : cases) {
        TAboutDlg about(nullptr, c.library, c.icon);
        EXPECT_FALSE(about.Ready()) << c.library;
        EXPECT_EQ(about.ErrorText(), c.error) << c.library;
        // Only the library-load failures are checked for empty labels; with the real library, the
        // labels may already be filled before the icon fails.
        if (QByteArray(c.library) != "Verlix.dll") {
            // Nothing half-filled from a library that is not there.
            EXPECT_TRUE(about.lblVersion->text().isEmpty());
            EXPECT_TRUE(about.lblCopyright->text().isEmpty());
            EXPECT_TRUE(about.lblDescription->text().isEmpty());
        }
        QStringList shown;
        // The error is caught here instead of in a real message box, so the test can check that it
        // is shown exactly once.
        about.ShowError = [&](QWidget*, const QString& text) { shown << text; };
        EXPECT_EQ(about.ShowModal(), 0) << c.library;
        EXPECT_EQ(shown, QStringList({c.error})) << c.library;
        EXPECT_FALSE(about.isVisible());
    }
    EXPECT_FALSE(VerlixMapped());
}

TEST(Corvel, ASecondStartBringsTheFirstToTheFrontAndEnds)
{
    QTemporaryDir runtime;
    TPrefixBuilder prefix;
    prefix.Write();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORVANTA_RUNTIME_DIR", runtime.path());
    // Turns on the info log category, so the first instance's message reaches its stderr.
    env.insert("QT_LOGGING_RULES", "corvel.info=true");
    const QString program = QCoreApplication::applicationDirPath() + "/corvel";
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {"--prefix", prefix.Folder()});
    ASSERT_TRUE(first.waitForStarted());
    // The socket file appearing under the runtime folder marks the first instance as ready to
    // notice a second start.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(runtime.path() + "/orvanta/corvel/Corvel.sock"); }, 60000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {"--prefix", prefix.Folder()});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    QByteArray firstLog;
    EXPECT_TRUE(WaitUntil([&] {
        // readAllStandardError drains what it reads, so output is accumulated across polls.
        firstLog += first.readAllStandardError();
        return firstLog.contains("A second start: to the front");
    }, 60000)) << firstLog.constData();
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(60000);
}
