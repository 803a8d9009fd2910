/*
 * Carries out the installation steps against a Wine prefix and writes each outcome to a TReport.
 * Each Install* method first asks THostDetection for the host's root folder. It then finds the
 * shipped source files through Shipped and copies or starts them through TUtils. InstallPlugins
 * walks the checked versions group by group. InstallCorelPlugin copies the two macros and then
 * hands off by version to InstallCorel10, InstallCorel11 or InstallCorel12; the last two end in
 * StartCorel, which reads FCorelArguments as InstallCorel12 left it. A failing step reports itself
 * and returns early, and the remaining versions still run.
 */
#include "varnotoolscommon.h"

#include "messagepump.h"
#include "report.h"
#include "wineprefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Detail lines of a block are indented with this tab; headings and the blank separator lines are
// not.
const QString Tab = QStringLiteral("\t");
const QString RootError = QStringLiteral("Could not find/acces root");
const QString SetupProgram = QStringLiteral("Orvanta/SetupOrvanta");
// Windows' numbers for a missing file and for a wait that ran out of time.
constexpr int ErrorFileNotFound = 2;
constexpr int ErrorTimeout = 1460;

// The host name used in report lines: a fixed prefix followed by the version string exactly as
// given.
QString Illustrator(const QString& version)
{
    return QStringLiteral("Adobe Illustrator ") + version;
}

QString Corel(const QString& version)
{
    return QStringLiteral("CorelDRAW ") + version;
}

// A success is a single indented line: the host name followed by " -> OK".
void Succeeded(TReport& report, const QString& host)
{
    report.Add(Tab + host + QStringLiteral(" -> OK"));
}

// The failure lines; some steps write their first line without the leading tab.
void Failed(TReport& report, const QString& host, const QString& reason, bool tab = true)
{
    report.Add((tab ? Tab : QString()) + host + QStringLiteral(" -> FAILED"));
    // The reason line is indented whatever tab says, so it always sits under the FAILED line.
    report.Add(Tab + QStringLiteral("ERROR: ") + reason);
}

} // namespace

// The folder is normalised once with cleanPath, so every later join starts from the same base.
// FHosts and FUtils share the prefix reference, so the prefix must outlive this object.
TVarnoTools::TVarnoTools(TWinePrefix& prefix, const QString& corvelFolder)
    : FPrefix(prefix)
    , FCorvelFolder(QDir::cleanPath(corvelFolder))
    , FHosts(prefix)
    , FUtils(prefix)
{
}

QString TVarnoTools::Shipped(const QString& relative) const
{
    // Empty parts are dropped, so "Corel//data/" resolves like "Corel/data". Each name is matched
    // ignoring case under the installer folder, and a name that matches nothing is kept as
    // written.
    return TWinePrefix::ResolveCase(FCorvelFolder, relative.split(QLatin1Char('/'), Qt::SkipEmptyParts));
}

void TVarnoTools::InstallIllustratorPlugin(const QString& version, TReport& report)
{
    const QString root = FHosts.IllustratorRoot(version);
    // NotFound() is a sentinel compared by value; a missing root ends this version with RootError
    // before anything is copied.
    if (root == THostDetection::NotFound()) {
        Failed(report, Illustrator(version), RootError);
        return;
    }
    // The folder that holds Illustrator's own 3D plug-in receives ours.
    if (FUtils.FindAndCopy(root, QStringLiteral("3D.aip"), Shipped(QStringLiteral("Adobe/Tessaro.aip")),
            QStringLiteral("Tessaro.aip")))
        Succeeded(report, Illustrator(version));
    else
        Failed(report, Illustrator(version), FUtils.LastErrorText());
}

void TVarnoTools::InstallCorelPlugin(const QString& version, TReport& report, bool noStart)
{
    const QString root = FHosts.CorelRoot(version);
    if (root == THostDetection::NotFound()) {
        Failed(report, Corel(version), RootError);
        return;
    }
    // Draw/GMS is resolved ignoring case, so the macros go into the folder as it is spelled on
    // disk.
    const QString gms = TWinePrefix::ResolveCase(root, {QStringLiteral("Draw"), QStringLiteral("GMS")});
    for (const QString& macro : {QStringLiteral("Lumora.gms"), QStringLiteral("VarnoScripts.gms")}) {
        // The first macro that fails to copy ends this version, so the version-specific step never
        // runs with only part of the macros in place.
        if (!FUtils.CopyFileOver(Shipped(QStringLiteral("Corel/data/") + macro), TWinePrefix::ResolveCase(gms, {macro}))) {
            Failed(report, Corel(version), FUtils.LastErrorText(), false);
            return;
        }
    }
    // Arguments left by an earlier version must not reach this version's start; only
    // InstallCorel12 appends to them.
    FCorelArguments.clear();
    // Only "10" and "11" have steps of their own; every other version string goes through
    // InstallCorel12.
    if (version == QLatin1String("10"))
        InstallCorel10(report);
    else if (version == QLatin1String("11"))
        InstallCorel11(report, noStart);
    else
        InstallCorel12(version, report, noStart);
}

bool TVarnoTools::RunCorelLauncher(TReport& report)
{
    const QString title = QStringLiteral("CorelDRAW 10");
    const QString launcher = FHosts.CorelLauncher();
    // An unset OpenMinimized hook counts as a missing file, so a run without hooks reports a
    // failure instead of calling an empty function.
    int error = Launcher.OpenMinimized ? Launcher.OpenMinimized(launcher) : ErrorFileNotFound;
    // Without a limit a launcher that never opens its window would hold the run for ever.
    if (!error && !MessagePump::PumpUntil([&] { return Launcher.WindowExists(title); }, LauncherWaitMs))
        error = ErrorTimeout;
    if (error) {
        // A timed-out wait, for example, ends up as "Could not start <launcher> (1460)".
        Failed(report, Corel(QStringLiteral("10")),
            QStringLiteral("Could not start ") + launcher + QStringLiteral(" (") + QString::number(error) + QLatin1Char(')'));
        return false;
    }
    Launcher.PostQuit(title);
    // The result of this wait is not checked: once the quit has been posted, the step counts as
    // done even if the window is still open after LauncherWaitMs.
    MessagePump::PumpUntil([&] { return !Launcher.WindowExists(title); }, LauncherWaitMs);
    return true;
}

void TVarnoTools::InstallCorel10(TReport& report)
{
    const QString version = QStringLiteral("10");
    // Windows9x starts out false, so unless a caller sets it this skips the launcher and only
    // LumoraCdr10.exe runs.
    if (Windows9x && !RunCorelLauncher(report))
        return;
    const QString folder = Shipped(QStringLiteral("Corel"));
    // An unreachable shipped folder gets its own message before any start is tried.
    if (!TUtils::Enterable(folder)) {
        Failed(report, Corel(version), QStringLiteral("Could not acces LumoraCdr10.exe"));
        return;
    }
    // Waits for the program to end, but unlike InstallOrvanta it does not look at the exit code.
    if (FUtils.StartProgramAndWait(folder, QStringLiteral("LumoraCdr10.exe"), QString()))
        Succeeded(report, Corel(version));
    else
        Failed(report, Corel(version), FUtils.LastErrorText());
}

void TVarnoTools::InstallCorel11(TReport& report, bool noStart)
{
    const QString version = QStringLiteral("11");
    // The registry value LastWorkspaceUsed names the current workspace file; its folder, mapped
    // into the prefix, is where the shipped workspace goes.
    const QString workspace = FHosts.LastWorkspaceUsed(version);
    const QString folder = TUtils::ExtractFilePath(workspace);
    const QString target = FPrefix.ToUnixPath(folder);
    // Without a workspace of its own CorelDRAW would be pointed at a bare file name and the files
    // copied to wherever the process happens to be.
    if (workspace.isEmpty() || target.isEmpty()) {
        Failed(report, Corel(version), QStringLiteral("Could not find LastWorkspaceUsed in ")
                + THostDetection::WorkspaceKey(version), false);
        return;
    }
    // Points the registry at Varno.CW_ in the same folder. This saves user.reg at once, so a copy
    // that fails afterwards leaves the registry already changed.
    if (!FPrefix.WriteUserString(THostDetection::WorkspaceKey(version), QStringLiteral("LastWorkspaceUsed"),
            folder + QStringLiteral("Varno.CW_"))) {
        Failed(report, Corel(version),
            QStringLiteral("Could not acces ") + QDir(FPrefix.Folder()).filePath(QStringLiteral("user.reg")), false);
        return;
    }
    const QString source = Shipped(QStringLiteral("Corel/Data/Workspace_11"));
    // The workspace file is copied first, then every *.cfg from the shipped Varno folder into a
    // Varno folder beside it. Because || short-circuits, CopyFiles runs only after the first copy
    // succeeded; either failure reports LastErrorText.
    if (!FUtils.CopyFileOver(TWinePrefix::ResolveCase(source, {QStringLiteral("Varno.CW_")}),
            TWinePrefix::ResolveCase(target, {QStringLiteral("Varno.CW_")}))
        || !FUtils.CopyFiles(TWinePrefix::ResolveCase(source, {QStringLiteral("Varno")}),
            TWinePrefix::ResolveCase(target, {QStringLiteral("Varno")}), QStringLiteral("*.cfg"))) {
        Failed(report, Corel(version), FUtils.LastErrorText(), false);
        return;
    }
    // With noStart set, StartCorel reports success without running anything.
    StartCorel(version, report, noStart);
}

QString TVarnoTools::ToolbarFile(const QString& version) const
{
    QFile list(Shipped(QStringLiteral("Corel/LumoraToolbar.dat")));
    if (!list.open(QIODevice::ReadOnly))
        return QString();
    // The whole list is read in the local 8-bit encoding; both LF and CRLF line ends are accepted.
    QStringList lines = QString::fromLocal8Bit(list.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // Pairs of a version line and a file line; only version lines are compared.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        // Example: for lines "12", "Tb\x.cfg", "13", "y.cfg" and version "12", the result is
        // Shipped("Corel/Data/Tb/x.cfg"). Backslashes become '/' so Shipped can split the path. A
        // last line without a partner is never compared.
        if (lines[i] == version)
            return Shipped(QStringLiteral("Corel/Data/") + QString(lines[i + 1]).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    return QString();
}

void TVarnoTools::InstallCorel12(const QString& version, TReport& report, bool noStart)
{
    if (FHosts.CorelRoot(version) == THostDetection::NotFound()) {
        Failed(report, Corel(version), RootError, false);
        return;
    }
    // A missing or unsuitable list is this version's failure; the run goes on.
    const QString toolbar = ToolbarFile(version);
    if (toolbar.isEmpty()) {
        Failed(report, Corel(version), QStringLiteral("Could not find valid LumoraToolbar.dat"), false);
        return;
    }
    // A folder, a missing file, or a file that TUtils::IsPlaceholder flags all count as not found.
    if (!QFileInfo(toolbar).isFile() || TUtils::IsPlaceholder(toolbar)) {
        Failed(report, Corel(version), QStringLiteral("Could not find ") + toolbar, false);
        return;
    }
    // The program runs inside the prefix, so it gets the toolbar as a Windows path followed by a
    // comma, for example "Z:\opt\t.cfg,".
    FCorelArguments += FPrefix.ToWindowsPath(toolbar) + QLatin1Char(',');
    StartCorel(version, report, noStart);
}

void TVarnoTools::StartCorel(const QString& version, TReport& report, bool noStart)
{
    // StartProgram does not wait for the host to exit. For version 11, FCorelArguments is still
    // empty at this point, because only InstallCorel12 fills it.
    if (noStart || FUtils.StartProgram(QString(), FHosts.CorelProgram(version), FCorelArguments))
        Succeeded(report, Corel(version));
    else
        Failed(report, Corel(version), FUtils.LastErrorText(), false);
}

void TVarnoTools::InstallOrvanta(TReport& report)
{
    // Unlike the host steps, success writes no OK line: the block is the heading, then FAILED and
    // ERROR lines only when a reason was set, then a blank line.
    report.Add(QStringLiteral("Installing Orvanta..."));
    QString reason;
    // The checks run in order; the first one that fails sets reason, and the else chain skips the
    // rest.
    if (!TUtils::Enterable(FCorvelFolder))
        reason = QStringLiteral("Could not acces ") + FCorvelFolder;
    else if (!FUtils.StartProgramAndWait(FCorvelFolder, SetupProgram, QString()))
        reason = FUtils.LastErrorText();
    else if (FUtils.LastExitCode() != 0)
        // Our setup asks nothing and shows nothing itself: a failed one must not pass for done.
        reason = SetupProgram + QStringLiteral(" ended with exit code ") + QString::number(FUtils.LastExitCode());
    if (!reason.isEmpty()) {
        report.Add(Tab + QStringLiteral("-> FAILED"));
        report.Add(Tab + QStringLiteral("ERROR: ") + reason);
    }
    report.Add(QString());
}

void TVarnoTools::InstallPlugins(const QStringList& illustratorVersions, const QStringList& corelVersions, TReport& report)
{
    // An empty list writes nothing, not even its heading. noStart is passed as false, so each
    // version other than 10 is started once its files are in place.
    if (!illustratorVersions.isEmpty()) {
        report.Add(QStringLiteral("Installing Lumora Plug-in for Adobe Illustrator..."));
        for (const QString& version : illustratorVersions)
            InstallIllustratorPlugin(version, report);
        report.Add(QString());
    }
    if (!corelVersions.isEmpty()) {
        report.Add(QStringLiteral("Installing Lumora Plug-in for CorelDRAW..."));
        for (const QString& version : corelVersions)
            InstallCorelPlugin(version, report, false);
        report.Add(QString());
    }
}
