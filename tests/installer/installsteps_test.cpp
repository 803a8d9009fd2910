/*
 * Runs the install steps of TVarnoTools against a prefix written by TPrefixBuilder and a
 * TCorvelFolder of files to install, reading the outcome from the lines left in a TReport. Windows
 * programs are launched through the program named by the WINE variable, which SetUp points at a
 * shell script that logs WINEPREFIX and each argument to a file. Tools() writes the prefix and
 * builds the tools only on its first call, so every registry key a test needs must be added before
 * that call. WineCalls then reads the launches back from the log.
 */
#include "messagepump.h"
#include "prefixbuilder.h"
#include "qtprint.h"
#include "report.h"
#include "varnotoolscommon.h"
#include "wineprefix.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <ostream>

namespace {

const QString Adobe = QStringLiteral("C:\\Program Files\\Adobe\\Illustrator %1");
const QString CorelFolder = QStringLiteral("C:\\Program Files\\Corel\\Graphics %1");

} // namespace

// Steps run against a prefix and a Corvel folder written by the test; Windows programs go to a
// stand-in for Wine that notes how it was started.
class InstallSteps : public ::testing::Test {
public:
    // The script appends one line per launch to "<script>.log": the prefix, then "|" and each
    // argument, so an empty argument list leaves no "|" after the program.
    void SetUp() override
    {
        FWine = Corvel.WriteProgram("fakewine",
            "{ printf '%s' \"$WINEPREFIX\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; printf '\\n'; } >> \"$0.log\"\n");
        qputenv("WINE", FWine.toLocal8Bit());
    }

    // Unset so later tests do not start programs through this fixture's script.
    void TearDown() override { qunsetenv("WINE"); }

    // An Illustrator whose tree holds its own 3D plug-in; returns its root folder.
    QString AddIllustrator(const QString& version, const QString& name)
    {
        // The registry names the program three folders below the root, as IllustratorRoot expects.
        // The folders are created but no plug-in file is, so each test adds its own 3D.aip.
        const QString root = Adobe.arg(name);
        Prefix.Machine("Software\\Classes\\Adobe.Illustrator." + version + "\\protocol\\StdFileEditing\\server", "",
            root + "\\Support Files\\Contents\\Windows\\Illustrator.exe");
        const QString unixRoot = Prefix.Folder() + "/drive_c/Program Files/Adobe/Illustrator " + name;
        Prefix.MakeDir(unixRoot.mid(Prefix.Folder().size() + 1) + "/Support Files/Contents/Windows");
        return unixRoot;
    }

    // A CorelDRAW with its configuration folder, GMS folder and program; returns its root.
    QString AddCorel(const QString& version, bool program = true)
    {
        const QString root = CorelFolder.arg(version);
        Prefix.Machine("Software\\Wow6432Node\\Corel\\CorelDRAW\\" + version + ".0", "ConfigDir", root + "\\Config");
        Prefix.Machine("Software\\Classes\\CorelDRAW.Graphic." + version + "\\protocol\\StdFileEditing\\server", "",
            root + "\\Programs\\CorelDrw.exe");
        const QString relative = "drive_c/Program Files/Corel/Graphics " + version;
        Prefix.MakeDir(relative + "/Config");
        Prefix.MakeDir(relative + "/draw/gms"); // the case of the disk, not of the steps
        // program=false leaves the registered program missing, so its start fails.
        if (program)
            Prefix.MakeFile(relative + "/Programs/CorelDrw.exe", "MZ CorelDRAW");
        return Prefix.Folder() + "/" + relative;
    }

    TVarnoTools& Tools()
    {
        // Built once per test. Keys added through Prefix after this call are never written or
        // read, since the prefix was already loaded.
        if (!FTools) {
            Prefix.Write();
            FWinePrefix = std::make_unique<TWinePrefix>(Prefix.Folder());
            FWinePrefix->Load();
            FTools = std::make_unique<TVarnoTools>(*FWinePrefix, Corvel.Folder());
        }
        return *FTools;
    }

    QString ReportText() const { return Report.Lines().join('\n'); }

    // The calls of the stand-in for Wine, once count of them have come (a file shows no event:
    // it is looked at again every few milliseconds until a generous deadline).
    QStringList WineCalls(int count) const
    {
        QStringList calls;
        // WineCalls(0) returns at once with whatever the log holds, which lets a test check that
        // nothing was launched.
        const QDeadlineTimer deadline(20000);
        for (;;) {
            calls = QString::fromUtf8(ReadFile(FWine + ".log")).split('\n', Qt::SkipEmptyParts);
            if (calls.size() >= count || deadline.hasExpired())
                return calls;
            // Events keep being processed between reads of the log.
            MessagePump::PumpDelay(10);
        }
    }

    static QString Windows(const QString& unixPath)
    {
        // canonicalFilePath resolves links and is empty for a path that does not exist, so the
        // file must be present.
        return "Z:" + QFileInfo(unixPath).canonicalFilePath().replace('/', '\\');
    }

    // Public so the failure cases' Arrange functions can reach them.
    TPrefixBuilder Prefix;
    TCorvelFolder Corvel;
    TReport Report;

protected:
    QString FWine;
    std::unique_ptr<TWinePrefix> FWinePrefix;
    std::unique_ptr<TVarnoTools> FTools;
};

TEST_F(InstallSteps, PluginGoesBesideIllustratorsOwnAndReplacesAReadOnlyCopy)
{
    const QString cs = AddIllustrator("11", "CS");
    const QString cs3 = AddIllustrator("13", "CS3");
    Prefix.MakeFile("drive_c/Program Files/Adobe/Illustrator CS/Plug-ins/Extensions/3D.aip");
    Prefix.MakeFile("drive_c/Program Files/Adobe/Illustrator CS3/Plug-ins/3D/3D.aip");
    const QString old = Prefix.MakeFile("drive_c/Program Files/Adobe/Illustrator CS3/Plug-ins/3D/Tessaro.aip", "old");
    // The old copy is read-only, yet the step must still overwrite it.
    QFile::setPermissions(old, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    Tools().InstallPlugins({"11", "13"}, {}, Report);
    EXPECT_EQ(ReportText(), "Installing Lumora Plug-in for Adobe Illustrator...\n"
                            "\tAdobe Illustrator 11 -> OK\n"
                            "\tAdobe Illustrator 13 -> OK\n");
    // For CS the plug-in lands in the folder where its 3D.aip was found, Extensions.
    EXPECT_EQ(ReadFile(cs + "/Plug-ins/Extensions/Tessaro.aip"), QByteArray("MZ the plug-in"));
    EXPECT_EQ(ReadFile(old), QByteArray("MZ the plug-in"));
}

TEST_F(InstallSteps, IllustratorFailuresNameTheirReason)
{
    const QString cs = AddIllustrator("11", "CS");
    // A lower-case "3d.aip" is not found, so version 11 fails with a search error.
    Prefix.MakeFile("drive_c/Program Files/Adobe/Illustrator CS/Plug-ins/3d.aip"); // the case counts
    AddIllustrator("12", "CS2");
    Prefix.MakeFile("drive_c/Program Files/Adobe/Illustrator CS2/Plug-ins/3D.aip");
    Prefix.Machine("Software\\Classes\\Adobe.Illustrator.13\\protocol\\StdFileEditing\\server", "",
        "C:\\Program Files\\Adobe\\Removed\\Support Files\\Contents\\Windows\\Illustrator.exe");
    // The plug-in was not built: the file in its place says so.
    Corvel.Write("Adobe/Tessaro.aip", "CORVEL PLACEHOLDER\nTessaro.aip was not built.\n");

    // A failing version reports FAILED plus one ERROR line, and the run goes on to the next
    // version. The version with a missing root fails with the root message.
    Tools().InstallPlugins({"11", "12", "13"}, {}, Report);
    EXPECT_EQ(ReportText(), "Installing Lumora Plug-in for Adobe Illustrator...\n"
                            "\tAdobe Illustrator 11 -> FAILED\n"
                            "\tERROR: Could not find 3D.aip in " + cs + "\n"
                            "\tAdobe Illustrator 12 -> FAILED\n"
                            "\tERROR: Could not copy " + Corvel.Folder() + "/Adobe/Tessaro.aip (2)\n"
                            "\tAdobe Illustrator 13 -> FAILED\n"
                            "\tERROR: Could not find/acces root\n");
    // The failed copy leaves no partial plug-in behind.
    EXPECT_FALSE(QFile::exists(Prefix.Folder() + "/drive_c/Program Files/Adobe/Illustrator CS2/Plug-ins/Tessaro.aip"));
}

TEST_F(InstallSteps, CorelDrawTwelveGetsItsMacrosAndStartsWithItsToolbar)
{
    const QString root = AddCorel("12");
    Tools().InstallPlugins({}, {"12"}, Report);
    EXPECT_EQ(ReportText(), "Installing Lumora Plug-in for CorelDRAW...\n"
                            "\tCorelDRAW 12 -> OK\n");
    EXPECT_EQ(ReadFile(root + "/draw/gms/Lumora.gms"), ReadFile(Corvel.Folder() + "/Corel/Data/Lumora.gms"));
    EXPECT_EQ(ReadFile(root + "/draw/gms/VarnoScripts.gms"), ReadFile(Corvel.Folder() + "/Corel/Data/VarnoScripts.gms"));
    // The program is started with the toolbar file as one argument, given as a Z: path with a
    // trailing comma.
    EXPECT_EQ(WineCalls(1), QStringList({Prefix.Folder() + "|C:\\Program Files\\Corel\\Graphics 12\\Programs\\CorelDrw.exe|"
        + Windows(Corvel.Folder() + "/Corel/Data/Toolbars/Lumora12.tbr") + ","}));
}

struct TCorelFailure {
    // Named case, the setup it applies to the fixture before Tools(), the version to install and
    // the expected report lines.
    const char* What;
    std::function<void(InstallSteps&)> Arrange;
    QString Version;
    QString Lines; // %1: the Corvel folder
};

// Gives gtest a readable name for each parameter instead of its bytes.
void PrintTo(const TCorelFailure& c, std::ostream* os)
{
    *os << c.What;
}

class CorelFailures : public InstallSteps, public ::testing::WithParamInterface<TCorelFailure> {};

TEST_P(CorelFailures, EndTheirVersionOnlyAndTheRunGoesOn)
{
    // Arrange runs before Tools(), so its registry keys are written with the prefix.
    GetParam().Arrange(*this);
    Tools().InstallPlugins({}, {GetParam().Version}, Report);
    // The Orvanta step runs after a failed version, and the expected text shows it is reported
    // too, with its own failure because the folder holds no setup program.
    Tools().InstallOrvanta(Report);
    EXPECT_EQ(ReportText(), "Installing Lumora Plug-in for CorelDRAW...\n" + QString(GetParam().Lines).replace("%1", Corvel.Folder())
            + "\n\nInstalling Orvanta...\n\t-> FAILED\n\tERROR: Could not start Orvanta/SetupOrvanta (2)\n");
}

INSTANTIATE_TEST_SUITE_P(Corvel, CorelFailures, ::testing::Values(
    TCorelFailure{"no root", [](InstallSteps&) {}, "12",
        "\tCorelDRAW 12 -> FAILED\n\tERROR: Could not find/acces root"},
    TCorelFailure{"X3 with a toolbar list naming only 12", [](InstallSteps& t) {
        t.AddCorel("13");
        t.Corvel.Write("Corel/LumoraToolbar.dat", "12\r\nToolbars\\Lumora12.tbr\r\n");
    }, "13", "CorelDRAW 13 -> FAILED\n\tERROR: Could not find valid LumoraToolbar.dat"},
    TCorelFailure{"no toolbar list", [](InstallSteps& t) {
        t.AddCorel("13");
        QFile::remove(t.Corvel.Folder() + "/Corel/LumoraToolbar.dat");
    }, "13", "CorelDRAW 13 -> FAILED\n\tERROR: Could not find valid LumoraToolbar.dat"},
    TCorelFailure{"file lines are never taken for versions", [](InstallSteps& t) {
        t.AddCorel("12");
        t.Corvel.Write("Corel/LumoraToolbar.dat", "13\n12\n");
    }, "12", "CorelDRAW 12 -> FAILED\n\tERROR: Could not find valid LumoraToolbar.dat"},
    TCorelFailure{"the toolbar file missing", [](InstallSteps& t) {
        t.AddCorel("12");
        QFile::remove(t.Corvel.Folder() + "/Corel/Data/Toolbars/Lumora12.tbr");
    }, "12", "CorelDRAW 12 -> FAILED\n\tERROR: Could not find %1/Corel/Data/Toolbars/Lumora12.tbr"},
    TCorelFailure{"no GMS folder", [](InstallSteps& t) { QDir(t.AddCorel("12") + "/draw").removeRecursively(); }, "12",
        "CorelDRAW 12 -> FAILED\n\tERROR: Could not copy %1/Corel/Data/Lumora.gms (2)"},
    TCorelFailure{"the program gone", [](InstallSteps& t) { t.AddCorel("12", false); }, "12",
        "CorelDRAW 12 -> FAILED\n\tERROR: Could not start C:\\Program Files\\Corel\\Graphics 12\\Programs\\CorelDrw.exe (2)"}));

TEST_F(InstallSteps, CorelDrawElevenSwitchesToTheVarnoWorkspace)
{
    AddCorel("11");
    const QString workspace = "C:\\users\\me\\Application Data\\Corel\\Graphics11\\User Workspace\\";
    // The workspace is named in the user hive with a path whose case differs from the folder made
    // on disk.
    Prefix.User("Software\\Corel\\CorelDRAW\\11.0\\CorelDRAW", "LastWorkspaceUsed", workspace + "Default.cw_");
    const QString target = Prefix.MakeDir("drive_c/users/me/application data/corel/Graphics11/user workspace");
    // EXTRA.CFG is copied despite its upper-case extension, while notes.txt is not, as the listed
    // result shows.
    Corvel.Write("Corel/Data/Workspace_11/Varno/EXTRA.CFG", "upper-case extension");
    Corvel.Write("Corel/Data/Workspace_11/Varno/notes.txt", "not a settings file");

    Tools().InstallPlugins({}, {"11"}, Report);
    EXPECT_EQ(ReportText(), "Installing Lumora Plug-in for CorelDRAW...\n"
                            "\tCorelDRAW 11 -> OK\n");
    TWinePrefix reread(Prefix.Folder());
    reread.Load();
    // The registry value is switched to Varno.CW_ in the same folder.
    EXPECT_EQ(reread.ReadString(TWinePrefix::HKCU, "\\Software\\Corel\\CorelDRAW\\11.0\\CorelDRAW", "LastWorkspaceUsed"),
        workspace + "Varno.CW_");
    EXPECT_EQ(ReadFile(target + "/Varno.CW_"), ReadFile(Corvel.Folder() + "/Corel/Data/Workspace_11/Varno.CW_"));
    EXPECT_EQ(QDir(target + "/Varno").entryList(QDir::Files, QDir::Name),
        QStringList({"EXTRA.CFG", "Shortcuts.cfg", "Toolbars.cfg"}));
    // Started with an empty argument list.
    EXPECT_EQ(WineCalls(1), QStringList({Prefix.Folder() + "|C:\\Program Files\\Corel\\Graphics 11\\Programs\\CorelDrw.exe"}));
}

TEST_F(InstallSteps, CorelDrawElevenWithoutAWorkspaceFailsInsteadOfCopyingAnywhere)
{
    AddCorel("11");
    Prefix.User("Software\\Corel\\CorelDRAW\\11.0\\CorelDRAW", "Other", "x");
    Tools().InstallCorelPlugin("11", Report, false);
    EXPECT_EQ(ReportText(), "CorelDRAW 11 -> FAILED\n"
                            "\tERROR: Could not find LastWorkspaceUsed in \\Software\\Corel\\CorelDRAW\\11.0\\CorelDRAW");
    // A missing workspace value ends the version before anything is started.
    EXPECT_TRUE(WineCalls(0).isEmpty());
}

TEST_F(InstallSteps, CorelDrawTenRunsItsToolbarInstallerAndWaits)
{
    AddCorel("10");
    std::vector<bool> waiting;
    // Called with true when the wait starts and false when it ends; the check inside proves the
    // installer had already been launched by then.
    Tools().Utils().OnWaiting = [&](bool w) {
        waiting.push_back(w);
        // While waiting the installer has already been started.
        if (w) {
            EXPECT_EQ(WineCalls(1).size(), 1);
        }
    };
    Tools().InstallCorelPlugin("10", Report, false);
    EXPECT_EQ(ReportText(), "\tCorelDRAW 10 -> OK");
    EXPECT_EQ(waiting, std::vector<bool>({true, false}));
    EXPECT_EQ(WineCalls(1), QStringList({Prefix.Folder() + "|" + Corvel.Folder() + "/Corel/LumoraCdr10.exe"}));

    // The file shipped when the installer is not available.
    Report.Clear();
    // With this content in the installer's place, starting it is expected to fail with (2).
    Corvel.Write("Corel/LumoraCdr10.exe", "CORVEL PLACEHOLDER\n");
    Tools().InstallCorelPlugin("10", Report, false);
    EXPECT_EQ(ReportText(), "\tCorelDRAW 10 -> FAILED\n\tERROR: Could not start LumoraCdr10.exe (2)");

}

TEST_F(InstallSteps, TheLauncherWindowWaitOfOldSystemsIsBounded)
{
    AddCorel("10");
    Prefix.Machine("Software\\Wow6432Node\\Corel\\AppLauncher", "CorelDRAW", "C:\\Corel\\AppLauncher.exe");
    TVarnoTools& tools = Tools();
    // The launcher path is taken only with Windows9x set; LauncherWaitMs bounds the wait for its
    // window.
    tools.Windows9x = true;
    tools.LauncherWaitMs = 200;
    bool open = false;
    QStringList calls;
    // Opening never sets open, so the window never appears; the step gives up after 200 ms with
    // error (1460) and posts no quit.
    tools.Launcher.OpenMinimized = [&](const QString& program) {
        calls << "open " + program;
        return 0;
    };
    tools.Launcher.WindowExists = [&](const QString& title) { return open && title == "CorelDRAW 10"; };
    tools.Launcher.PostQuit = [&](const QString& title) {
        calls << "quit " + title;
        open = false;
    };
    tools.InstallCorelPlugin("10", Report, false);
    EXPECT_EQ(ReportText(), "\tCorelDRAW 10 -> FAILED\n\tERROR: Could not start C:\\Corel\\AppLauncher.exe (1460)");
    EXPECT_EQ(calls, QStringList({"open C:\\Corel\\AppLauncher.exe"}));

    // A launcher whose window comes is closed again, then the toolbar installer runs.
    Report.Clear();
    calls.clear();
    // Now the window appears on opening, so the step posts quit to it and goes on to the toolbar
    // installer.
    tools.Launcher.OpenMinimized = [&](const QString& program) {
        calls << "open " + program;
        open = true;
        return 0;
    };
    tools.InstallCorelPlugin("10", Report, false);
    EXPECT_EQ(ReportText(), "\tCorelDRAW 10 -> OK");
    EXPECT_EQ(calls, QStringList({"open C:\\Corel\\AppLauncher.exe", "quit CorelDRAW 10"}));
}

TEST_F(InstallSteps, OrvantaSetupRunsToItsEndAndAFailedOneIsReported)
{
    const QString marker = Corvel.Folder() + "/setup-ran";
    // The script sleeps before writing its marker, so finding the marker proves the step waited
    // for it to end.
    Corvel.WriteProgram("Orvanta/SetupOrvanta", "sleep 0.2; echo done > \"$(dirname \"$0\")/../setup-ran\"\n");
    std::vector<bool> waiting;
    Tools().Utils().OnWaiting = [&](bool w) { waiting.push_back(w); };
    Tools().InstallOrvanta(Report);
    EXPECT_EQ(ReportText(), "Installing Orvanta...\n");
    EXPECT_EQ(ReadFile(marker), QByteArray("done\n"));
    EXPECT_EQ(waiting, std::vector<bool>({true, false}));

    Report.Clear();
    Corvel.WriteProgram("Orvanta/SetupOrvanta", "exit 3\n");
    Tools().InstallOrvanta(Report);
    // A non-zero exit code is reported with its value.
    EXPECT_EQ(ReportText(), "Installing Orvanta...\n\t-> FAILED\n\tERROR: Orvanta/SetupOrvanta ended with exit code 3\n");
}

TEST_F(InstallSteps, FindFileSearchesDepthFirstInNameOrderAndCopyFilesByMask)
{
    const QString root = Prefix.MakeDir("drive_c/tree");
    Prefix.MakeFile("drive_c/tree/b/3D.aip");
    Prefix.MakeFile("drive_c/tree/a/deep/er/3D.aip");
    Prefix.MakeFile("drive_c/tree/3D.aip.bak");
    // A link inside a/deep points back at b.
    QFile::link(root + "/b", root + "/a/deep/link"); // linked folders are not followed
    TUtils& utils = Tools().Utils();
    QString found;
    // Folders are searched depth first in name order, so a/deep/er wins over b. 3D.aip.bak does
    // not match, and found receives the folder, not the file.
    ASSERT_TRUE(utils.FindFile(root, "3D.aip", &found));
    EXPECT_EQ(found, root + "/a/deep/er");
    EXPECT_FALSE(utils.FindFile(root, "missing.aip", &found));
    EXPECT_EQ(utils.LastErrorText(), "Could not find missing.aip in " + root);
    EXPECT_FALSE(utils.FindFile(root + "/none", "3D.aip", &found));
    EXPECT_EQ(utils.LastErrorText(), "Could not acces " + root + "/none");

    const QString target = root + "/new/folder";
    // An empty source still creates the missing target path.
    EXPECT_TRUE(utils.CopyFiles(Prefix.MakeDir("drive_c/empty"), target, "*.cfg"));
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_FALSE(utils.CopyFiles(root + "/gone", target, "*.cfg"));
    EXPECT_EQ(utils.LastErrorText(), "Could not acces " + root + "/gone");
    Prefix.MakeFile("drive_c/tree/a/x.txt");
    // The target cannot be created under a file, and the error text starts with the path followed
    // by a code.
    EXPECT_FALSE(utils.CopyFiles(root, root + "/a/x.txt/sub", "*"));
    EXPECT_TRUE(utils.LastErrorText().startsWith("Could not create " + root + "/a/x.txt/sub ("));
}
