/*
 * Answers whether host programs are installed in a registry prefix and where their folders are,
 * reading each answer fresh from that prefix's registry. The install checks test for keys or value
 * texts. The root lookups turn a registry path into a folder and climb from it through FolderUp.
 * The label methods only fill in captions for the caller. The prefix is the only state, and the
 * methods can be called in any order.
 */
#include "hostdetection.h"

#include "utils.h"
#include "wineprefix.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString VbaClsid10 = QStringLiteral("\\CLSID\\{CB472525-5C11-11D3-A6B5-00105AC594F0}");
const QString VbaClsid = QStringLiteral("\\CLSID\\{8F0D99C5-14DB-48B0-8674-12996627496E}");

} // namespace

THostDetection::THostDetection(const TWinePrefix& prefix)
    : FPrefix(prefix)
{
}

bool THostDetection::IllustratorInstalled(const QString& version) const
{
    return FPrefix.KeyExists(TWinePrefix::HKLM, QStringLiteral("\\SOFTWARE\\Classes\\Adobe.Illustrator.") + version + QStringLiteral("\\protocol"));
}

bool THostDetection::CorelInstalled(const QString& version, bool checkScripting, TLabelState* warning) const
{
    const QString installed = FPrefix.ReadString(TWinePrefix::HKLM,
        QStringLiteral("\\SOFTWARE\\COREL\\CorelDRAW\\") + version + QStringLiteral(".0\\Setup"), QStringLiteral("Installed"));
    // Any Installed value containing Yes counts as installed; a missing or different value means
    // not installed.
    if (!installed.contains(QLatin1String("Yes")))
        return false;
    if (checkScripting) {
        // Version 10 is checked under its own class key, and every other version under the second
        // key.
        const QString clsid = version == QLatin1String("10") ? VbaClsid10 : VbaClsid;
        if (!FPrefix.KeyExists(TWinePrefix::HKCR, clsid)) {
            // warning may be null. It is filled only when the scripting key is missing; otherwise
            // it keeps whatever the caller set.
            if (warning) {
                warning->Enabled = true;
                warning->Caption = QStringLiteral("Please, make sure Visual Basic for Applications is installed with your CorelDRAW!");
                warning->Red = true;
            }
            return false;
        }
    }
    return true;
}

void THostDetection::ShowLumoraState(TLabelState* label) const
{
    const bool installed =
        FPrefix.KeyExists(TWinePrefix::HKLM, QStringLiteral("\\SOFTWARE\\Kavex\\VarnoLumora\\Application-Settings"));
    // Only Caption and Red are set; Enabled is left as it was.
    label->Caption = installed ? QStringLiteral("Lumora is installed.") : QStringLiteral("Lumora is NOT installed!");
    label->Red = !installed;
}

// Climbs levels folders up from the Unix form of windowsFolder, but never above its drive root.
// For example, C:\a\b\c climbs three levels to C:\, and a fourth level stays there. The start and
// every step must be enterable, or NotFound() is returned.
QString THostDetection::FolderUp(const QString& windowsFolder, int levels) const
{
    QString folder = FPrefix.ToUnixPath(windowsFolder);
    if (!TUtils::Enterable(folder))
        return NotFound();
    const QString drive = QDir::cleanPath(FPrefix.DriveRoot(windowsFolder));
    for (int i = 0; i < levels; ++i) {
        if (QDir::cleanPath(folder) != drive)
            folder = QFileInfo(QDir::cleanPath(folder)).path();
        if (!TUtils::Enterable(folder))
            return NotFound();
    }
    return QDir::cleanPath(folder);
}

QString THostDetection::IllustratorRoot(const QString& version) const
{
    const QString program = FPrefix.ReadString(TWinePrefix::HKLM,
        QStringLiteral("\\SOFTWARE\\Classes\\Adobe.Illustrator.") + version + QStringLiteral("\\protocol\\StdFileEditing\\server"),
        QString());
    // The server program's folder climbs three levels to reach the program root.
    return FolderUp(TUtils::ExtractFilePath(program), 3);
}

QString THostDetection::CorelRoot(const QString& version) const
{
    const QString config = FPrefix.ReadString(TWinePrefix::HKLM,
        QStringLiteral("\\SOFTWARE\\COREL\\CorelDRAW\\") + version + QStringLiteral(".0"), QStringLiteral("ConfigDir"));
    return FolderUp(config, 1);
}

QString THostDetection::CorelProgram(const QString& version) const
{
    return FPrefix.ReadString(TWinePrefix::HKLM,
        QStringLiteral("\\SOFTWARE\\Classes\\CorelDRAW.Graphic.") + version + QStringLiteral("\\protocol\\StdFileEditing\\server"),
        QString());
}

QString THostDetection::WorkspaceKey(const QString& version)
{
    return QStringLiteral("\\Software\\Corel\\CorelDRAW\\") + version + QStringLiteral(".0\\CorelDRAW");
}

QString THostDetection::LastWorkspaceUsed(const QString& version) const
{
    return FPrefix.ReadString(TWinePrefix::HKCU, WorkspaceKey(version), QStringLiteral("LastWorkspaceUsed"));
}

QString THostDetection::CorelLauncher() const
{
    return FPrefix.ReadString(TWinePrefix::HKLM, QStringLiteral("\\SOFTWARE\\COREL\\AppLauncher"), QStringLiteral("CorelDRAW"));
}
