#pragma once

#include <QString>

class TWinePrefix;

// What a status or warning label of the window shows.
struct TLabelState {
    QString Caption;
    bool Red = false;
    bool Enabled = true;
};

// Which design programs are installed, where they are and whether the Lumora cutting program
// is there, from the registry of the prefix. Reads only; a missing key or value reads as
// empty and nothing here fails loudly. Versions are the texts "10" to "13".
class THostDetection {
public:
    explicit THostDetection(const TWinePrefix& prefix);

    // The texts a folder lookup answers when it finds nothing.
    static QString NotFound() { return QStringLiteral("0"); }

    bool IllustratorInstalled(const QString& version) const;
    // With checkScripting, a CorelDRAW without the scripting component counts as absent and
    // warning turns into the red explanation.
    bool CorelInstalled(const QString& version, bool checkScripting, TLabelState* warning) const;
    void ShowLumoraState(TLabelState* label) const;

    // The Illustrator folder three levels above its program file, or "0".
    QString IllustratorRoot(const QString& version) const;
    // The folder above CorelDRAW's configuration folder, or "0".
    QString CorelRoot(const QString& version) const;
    // CorelDRAW's program file as the registry names it (a Windows path); empty when absent.
    QString CorelProgram(const QString& version) const;
    // The workspace CorelDRAW 11 used last (a Windows path) and the key that holds it.
    QString LastWorkspaceUsed(const QString& version) const;
    static QString WorkspaceKey(const QString& version);
    // The CorelDRAW launcher of Windows 95/98/Me.
    QString CorelLauncher() const;

private:
    // The folder of a Windows file path made current, then levels folders up (never above its
    // drive); "0" when a step cannot be taken.
    QString FolderUp(const QString& windowsFolder, int levels) const;

    const TWinePrefix& FPrefix;
};
