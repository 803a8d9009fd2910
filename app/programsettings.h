#pragma once

#include <QLocale>
#include <QString>

class TResourceLibrary;
class TSettingsStore;

// The main window's named options, kept in section "Main" of the settings key. Every value
// has its default here, so a first start with an empty store reads the defaults; booleans
// are stored as 0/1 by the store.
class TProgramSettings {
public:
    static constexpr int LanguageCount = 7;
    // The item tree's last node (the service view's node counts); actions index the tree.
    static constexpr int LastNodeIndex = 7;
    // Extensions the barcode server's filter offers.
    static constexpr int BarcodeExtensionCount = 6;

    int MenuView = 3;  // 0 large icons, 1 small icons, 2 list, 3 details
    bool RetainLastAction = false;
    int LastAction = 0;
    bool GotoAction = false;
    int WhatAction = 0;
    bool SyncCutterMenu = true;
    bool SyncDiskWithCutter = false;
    bool LinkCalibration = false;
    bool ShowThousandsDelimiter = false;
    bool DeleteSpooledFiles = true;
    bool UseFileExtension = false;
    QString SpoolerFileExtension = QStringLiteral("sdc");
    bool ShowTime = false;
    bool ShowNum = false;
    bool ShowCaps = false;
    QString BarcodeRootDrive = DefaultBarcodeRoot();
    QString BarcodeRootFolder = DefaultBarcodeRoot();
    int BarcodeFileExtension = 0;
    int Language = -1;  // -1: derive from the system language
    QString LineLogFile; // where the line traffic is written for a support case; empty: nowhere
    QString MenuPath = DataFolder();
    QString Path = DataFolder();

    // The options read at window creation ("Menu View" ... "Show Caps", the barcode browser)
    // and "Language".
    void LoadOptions(const TSettingsStore& store);
    // "MenuPath" and "Path", read when the window is shown.
    void LoadFolders(const TSettingsStore& store);
    void Load(const TSettingsStore& store);

    // Everything written at destruction: "Language", "Menu View" ... "Barcode File Extension".
    void SaveOptions(TSettingsStore& store) const;
    // "MenuPath", written when the window closes. "Path" is never written.
    void SaveMenuPath(TSettingsStore& store) const;

    // The default queue folder: "Queue" inside the data folder.
    QString DefaultQueueFolder() const;
    // The queue watcher's file filter: "*." + extension while filtering, else empty.
    QString QueueFilter() const;

    // The language to load: the stored index when valid, else the one of the system language.
    int EffectiveLanguage(const QLocale& system = QLocale::system()) const;

    // The settings key: text 1003 of the branding library, the built-in key without it.
    static QString SettingsKey(const TResourceLibrary* branding);
    static QString BuiltInKey() { return QStringLiteral("\\Software\\Varno\\Orvanta\\"); }
    static QString MainSection() { return QStringLiteral("Main"); }

    // The program's folder with a trailing separator.
    static QString ProgramFolder();
    // The default of "MenuPath" and "Path": the program's folder, unless it cannot be written
    // or the program is installed: then the user's data folder. Both with a trailing separator.
    static QString DataFolder();
    static QString DataFolder(const QString& programFolder, bool programFolderWritable, const QString& userFolder);
    static QString DefaultBarcodeRoot();

    // Language index 0..6 (English, German, French, Dutch, Spanish, Italian, Polish) of a
    // locale; English for any other language.
    static int LanguageIndex(const QLocale& locale);
    // The language library of an index ("menu_e.dll" ...); empty for an invalid index.
    static QString LanguageLibraryName(int index);

    // "User1" ... "User4": names of the user configurations of cutters without name items.
    static QString UserName(const TSettingsStore& store, int number, const QString& def);
    static void SetUserName(TSettingsStore& store, int number, const QString& name);
    // "Barcode Server Running": written while the barcode server starts and stops.
    static void SetBarcodeServerRunning(TSettingsStore& store, bool running);
};
