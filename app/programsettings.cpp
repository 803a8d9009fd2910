/*
 * Loads and saves the program's options in the store's "Main" section, taking every default from a
 * default-built TProgramSettings and range-checking values that index something. Also works out
 * folders: the program folder with a trailing separator, a data folder chosen between it and the
 * per-user application data folder, and the queue folder inside the data folder. Maps system
 * locales to language indexes and indexes to library file names. Numbered user names and the
 * barcode server flag live in the same section.
 */
#include "programsettings.h"

#include "installlayout.h"
#include "resourcelibrary.h"
#include "settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString Main = QStringLiteral("Main");

// A number that indexes something: outside its range (a damaged or hand-edited store) the
// default holds.
int ReadIndex(const TSettingsStore& store, const char* name, int def, int low, int high)
{
    // Example: a stored Menu View of 7 with range 0 to 3 yields the default.
    const int v = store.ReadInteger(Main, QLatin1String(name), def);
    return v >= low && v <= high ? v : def;
}

bool EndsWithSeparator(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

} // namespace

void TProgramSettings::LoadOptions(const TSettingsStore& store)
{
    // The default-built object gives each key its default in one place, for a fresh store and for
    // missing keys alike.
    const TProgramSettings d;
    MenuView = ReadIndex(store, "Menu View", d.MenuView, 0, 3);
    RetainLastAction = store.ReadBool(Main, "Retain Last Action", d.RetainLastAction);
    LastAction = ReadIndex(store, "Last Action", d.LastAction, 0, LastNodeIndex);
    GotoAction = store.ReadBool(Main, "Goto Action", d.GotoAction);
    // The action list leaves out the root: entry n is node n + 1.
    WhatAction = ReadIndex(store, "What Action", d.WhatAction, 0, LastNodeIndex - 1);
    SyncCutterMenu = store.ReadBool(Main, "Sync Cutter Menu", d.SyncCutterMenu);
    SyncDiskWithCutter = store.ReadBool(Main, "Sync Disk with Cutter", d.SyncDiskWithCutter);
    LinkCalibration = store.ReadBool(Main, "Link Calibration", d.LinkCalibration);
    ShowThousandsDelimiter = store.ReadBool(Main, "Show Thousands Delimiter", d.ShowThousandsDelimiter);
    DeleteSpooledFiles = store.ReadBool(Main, "Delete Spooled Files", d.DeleteSpooledFiles);
    UseFileExtension = store.ReadBool(Main, "Use File Extension", d.UseFileExtension);
    SpoolerFileExtension = store.ReadString(Main, "Spooler File Extension", d.SpoolerFileExtension);
    ShowTime = store.ReadBool(Main, "Show Time", d.ShowTime);
    ShowNum = store.ReadBool(Main, "Show Num", d.ShowNum);
    ShowCaps = store.ReadBool(Main, "Show Caps", d.ShowCaps);
    BarcodeRootDrive = store.ReadString(Main, "Barcode Root Drive", d.BarcodeRootDrive);
    BarcodeRootFolder = store.ReadString(Main, "Barcode Root Folder", d.BarcodeRootFolder);
    BarcodeFileExtension = ReadIndex(store, "Barcode File Extension", d.BarcodeFileExtension, 0, BarcodeExtensionCount - 1);
    // -1 is accepted; EffectiveLanguage then falls back to the system locale.
    Language = ReadIndex(store, "Language", d.Language, -1, LanguageCount - 1);
    LineLogFile = store.ReadString(Main, "Line Log File", d.LineLogFile);
}

void TProgramSettings::LoadFolders(const TSettingsStore& store)
{
    // Both folders default to DataFolder(), worked out when they are loaded rather than stored
    // beforehand.
    MenuPath = store.ReadString(Main, "MenuPath", DataFolder());
    Path = store.ReadString(Main, "Path", DataFolder());
}

void TProgramSettings::Load(const TSettingsStore& store)
{
    LoadOptions(store);
    LoadFolders(store);
}

// Writes every option LoadOptions reads, but not the folders; MenuPath has its own SaveMenuPath,
// and Path is not written here.
void TProgramSettings::SaveOptions(TSettingsStore& store) const
{
    store.WriteInteger(Main, "Language", Language);
    store.WriteInteger(Main, "Menu View", MenuView);
    store.WriteBool(Main, "Retain Last Action", RetainLastAction);
    store.WriteInteger(Main, "Last Action", LastAction);
    store.WriteBool(Main, "Goto Action", GotoAction);
    store.WriteInteger(Main, "What Action", WhatAction);
    store.WriteBool(Main, "Sync Cutter Menu", SyncCutterMenu);
    store.WriteBool(Main, "Sync Disk with Cutter", SyncDiskWithCutter);
    store.WriteBool(Main, "Link Calibration", LinkCalibration);
    store.WriteBool(Main, "Show Thousands Delimiter", ShowThousandsDelimiter);
    store.WriteBool(Main, "Delete Spooled Files", DeleteSpooledFiles);
    store.WriteBool(Main, "Use File Extension", UseFileExtension);
    store.WriteString(Main, "Spooler File Extension", SpoolerFileExtension);
    store.WriteBool(Main, "Show Time", ShowTime);
    store.WriteBool(Main, "Show Num", ShowNum);
    store.WriteBool(Main, "Show Caps", ShowCaps);
    store.WriteString(Main, "Barcode Root Drive", BarcodeRootDrive);
    store.WriteString(Main, "Barcode Root Folder", BarcodeRootFolder);
    store.WriteInteger(Main, "Barcode File Extension", BarcodeFileExtension);
    store.WriteString(Main, "Line Log File", LineLogFile);
}

void TProgramSettings::SaveMenuPath(TSettingsStore& store) const
{
    store.WriteString(Main, "MenuPath", MenuPath);
}

QString TProgramSettings::DefaultQueueFolder() const
{
    // A data folder typed without its trailing separator still gets a folder inside it.
    return EndsWithSeparator(Path) ? Path + QStringLiteral("Queue") : Path + QStringLiteral("/Queue");
}

QString TProgramSettings::QueueFilter() const
{
    // Example: with the extension filter on and "plt" stored, this gives "*.plt"; with it off, an
    // empty string.
    return UseFileExtension ? QStringLiteral("*.") + SpoolerFileExtension : QString();
}

int TProgramSettings::EffectiveLanguage(const QLocale& system) const
{
    // Anything outside the known indexes (a hand-edited store) counts as "not chosen yet".
    if (Language >= 0 && Language < LanguageCount)
        return Language;
    return LanguageIndex(system);
}

QString TProgramSettings::SettingsKey(const TResourceLibrary* branding)
{
    // Text 1003 of the branding library names the key; when it is empty, the built-in key is used.
    const QString key = LoadText(branding, 1003);
    return key.isEmpty() ? BuiltInKey() : key;
}

QString TProgramSettings::ProgramFolder()
{
    QString dir = QCoreApplication::applicationDirPath();
    // The separator lets callers append file names directly.
    if (!EndsWithSeparator(dir))
        dir += QLatin1Char('/');
    return dir;
}

QString TProgramSettings::DataFolder()
{
    const QString program = ProgramFolder();
    // An installed program's folder is shared (and the per-user one holds other programs too):
    // its queue and menu files go to the user's data folder even when it could be written.
    return DataFolder(program, QFileInfo(program).isWritable() && !InstallLayout::Installed(program),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString TProgramSettings::DataFolder(const QString& programFolder, bool programFolderWritable, const QString& userFolder)
{
    // The queue folder is created inside it and menu files are saved there: a folder nobody
    // may write to would leave both failing without a word.
    if (programFolderWritable || userFolder.isEmpty())
        return programFolder;
    // The user folder is returned with a trailing separator, like ProgramFolder.
    return EndsWithSeparator(userFolder) ? userFolder : userFolder + QLatin1Char('/');
}

QString TProgramSettings::DefaultBarcodeRoot()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\");
#else
    return QDir::rootPath();
#endif
}

int TProgramSettings::LanguageIndex(const QLocale& locale)
{
    // The returned indexes pick entries of the LanguageLibraryName table by position; any unlisted
    // language gives 0.
    switch (locale.language()) {
    case QLocale::German: return 1;
    case QLocale::French: return 2;
    case QLocale::Dutch: return 3;
    case QLocale::Spanish: return 4;
    case QLocale::Italian: return 5;
    case QLocale::Polish: return 6;
    default: return 0;
    }
}

QString TProgramSettings::LanguageLibraryName(int index)
{
    static const char* const names[LanguageCount] = {
        "menu_e.dll", "menu_g.dll", "menu_f.dll", "menu_d.dll", "menu_s.dll", "menu_i.dll", "menu_pl.dll"};
    // Out-of-range indexes, -1 included, give an empty name.
    if (index < 0 || index >= LanguageCount)
        return QString();
    return QString::fromLatin1(names[index]);
}

QString TProgramSettings::UserName(const TSettingsStore& store, int number, const QString& def)
{
    // Example: number 3 reads key "User3".
    return store.ReadString(Main, QStringLiteral("User%1").arg(number), def);
}

void TProgramSettings::SetUserName(TSettingsStore& store, int number, const QString& name)
{
    store.WriteString(Main, QStringLiteral("User%1").arg(number), name);
}

void TProgramSettings::SetBarcodeServerRunning(TSettingsStore& store, bool running)
{
    // Stored as the integer 1 or 0 rather than through WriteBool.
    store.WriteInteger(Main, "Barcode Server Running", running ? 1 : 0);
}
