#pragma once

#include "hostdetection.h"
#include "utils.h"

#include <QString>
#include <QStringList>

#include <functional>

class TReport;
class TWinePrefix;

// The installation steps: the Lumora plug-in into Illustrator, the macros, toolbars and
// workspace into CorelDRAW, and Orvanta's setup. Every step adds its lines to the report; a
// failed step is reported and the run goes on.
class TVarnoTools {
public:
    // corvelFolder: the folder of the running installer, which holds the shipped files.
    TVarnoTools(TWinePrefix& prefix, const QString& corvelFolder);

    THostDetection& Hosts() { return FHosts; }
    TUtils& Utils() { return FUtils; }

    void InstallIllustratorPlugin(const QString& version, TReport& report);
    void InstallCorelPlugin(const QString& version, TReport& report, bool noStart);
    void InstallOrvanta(TReport& report);

    // The plug-in part of a run: the checked Illustrator versions, then the checked CorelDRAW
    // versions, each group with its heading and an empty line after it.
    void InstallPlugins(const QStringList& illustratorVersions, const QStringList& corelVersions, TReport& report);

    // A shipped file or folder (relative, "/"-separated), its names matched without regard to
    // case as the Windows-made names need.
    QString Shipped(const QString& relative) const;
    QString CorvelFolder() const { return FCorvelFolder; }

    // CorelDRAW 10 on Windows 95, 98 and Me first needs CorelDRAW started once by its launcher
    // and closed again. No other system takes that step (this one never does); Windows9x and
    // the three calls let it run where it applies.
    struct TLauncher {
        std::function<int(const QString& program)> OpenMinimized; // 0 or the error number
        std::function<bool(const QString& title)> WindowExists;
        std::function<void(const QString& title)> PostQuit;
    };
    bool Windows9x = false;
    TLauncher Launcher;
    // How long the launcher's window may take to appear and to go.
    int LauncherWaitMs = 60000;

private:
    void InstallCorel10(TReport& report);
    bool RunCorelLauncher(TReport& report);
    void InstallCorel11(TReport& report, bool noStart);
    void InstallCorel12(const QString& version, TReport& report, bool noStart);
    void StartCorel(const QString& version, TReport& report, bool noStart);
    // The toolbar file of a version named by LumoraToolbar.dat; empty when none is named.
    QString ToolbarFile(const QString& version) const;

    TWinePrefix& FPrefix;
    QString FCorvelFolder;
    THostDetection FHosts;
    TUtils FUtils;
    QString FCorelArguments;
};
