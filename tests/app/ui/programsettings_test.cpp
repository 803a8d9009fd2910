/*
 * Tests TProgramSettings and TTestStationSettings against TSettingsStore. It covers the defaults
 * taken from an empty store, save-and-reload round trips with booleans kept as 0 or 1, and the
 * rejection of stored indexes outside their range. It also covers the helpers that derive the data
 * and queue folders, the queue filter, the language index and library name, and the settings key.
 * Tests that touch a store create a TempConfig first; the pure helpers run without one.
 */
#include "programsettings.h"
#include "resourcelibrary.h"
#include "settingsstore.h"
#include "teststationsettings.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

TEST(ProgramSettings, FirstStartWithAnEmptyStoreTakesTheDefaults)
{
    TempConfig config;
    TSettingsStore store(TProgramSettings::BuiltInKey());
    TProgramSettings s;
    // Values differ from the defaults on purpose, to show that Load overwrites them rather than
    // leaving them.
    s.MenuView = 0;
    s.SpoolerFileExtension = "xyz";
    s.ShowNum = true;
    s.Load(store);

    EXPECT_EQ(s.MenuView, 3);  // details
    EXPECT_FALSE(s.ShowNum);
    EXPECT_FALSE(s.ShowCaps);
    EXPECT_FALSE(s.ShowTime);
    EXPECT_EQ(s.SpoolerFileExtension, QString("sdc"));
    EXPECT_FALSE(s.UseFileExtension);
    EXPECT_TRUE(s.SyncCutterMenu);
    EXPECT_TRUE(s.DeleteSpooledFiles);
    EXPECT_FALSE(s.RetainLastAction);
    EXPECT_FALSE(s.GotoAction);
    EXPECT_EQ(s.Language, -1);
    // With nothing stored, both the menu folder and Path fall back to the program's folder with a
    // trailing separator.
    const QString programFolder = QCoreApplication::applicationDirPath() + "/";
    EXPECT_EQ(s.MenuPath, programFolder);
    EXPECT_EQ(s.Path, programFolder);
    // DefaultQueueFolder appends Queue to Path.
    EXPECT_EQ(s.DefaultQueueFolder(), programFolder + "Queue");
    EXPECT_EQ(s.BarcodeRootDrive, QDir::rootPath());
    EXPECT_EQ(s.BarcodeFileExtension, 0);
}

TEST(ProgramSettings, OptionsSurviveASaveAndReloadWithBooleansAsZeroOrOne)
{
    TempConfig config;
    TProgramSettings s;
    s.MenuView = 1;
    s.RetainLastAction = true;
    s.LastAction = 4;
    s.WhatAction = 2;
    s.SyncCutterMenu = false;
    s.SyncDiskWithCutter = true;
    s.LinkCalibration = true;
    s.ShowThousandsDelimiter = true;
    s.DeleteSpooledFiles = false;
    s.UseFileExtension = true;
    s.SpoolerFileExtension = "plt";
    s.ShowTime = true;
    s.ShowNum = true;
    s.ShowCaps = true;
    s.BarcodeRootDrive = "/media";
    s.BarcodeRootFolder = "/media/jobs";
    s.BarcodeFileExtension = 3;
    s.Language = 5;
    s.MenuPath = "/home/u/menus/";
    // Path differs from the program folder on purpose, to show it is not saved and comes back
    // derived.
    s.Path = "/somewhere/else/";
    {
        TSettingsStore store(TProgramSettings::BuiltInKey());
        s.SaveOptions(store);
        s.SaveMenuPath(store);
        // Booleans are written as the text 0 or 1, so false reads back as the string "0" and true
        // as "1".
        EXPECT_EQ(store.ReadString("Main", "Sync Cutter Menu", "?"), QString("0"));
        EXPECT_EQ(store.ReadString("Main", "Show Num", "?"), QString("1"));
        EXPECT_FALSE(store.ValueExists("Main", "Path"));  // the data folder is never written
    }
    TSettingsStore store(TProgramSettings::BuiltInKey());
    TProgramSettings r;
    r.Load(store);
    EXPECT_EQ(r.MenuView, 1);
    EXPECT_TRUE(r.RetainLastAction);
    EXPECT_EQ(r.LastAction, 4);
    // GotoAction was left false while RetainLastAction was true, and both come back as written.
    EXPECT_FALSE(r.GotoAction);
    EXPECT_EQ(r.WhatAction, 2);
    EXPECT_FALSE(r.SyncCutterMenu);
    EXPECT_TRUE(r.SyncDiskWithCutter);
    EXPECT_TRUE(r.LinkCalibration);
    EXPECT_TRUE(r.ShowThousandsDelimiter);
    EXPECT_FALSE(r.DeleteSpooledFiles);
    EXPECT_TRUE(r.UseFileExtension);
    EXPECT_EQ(r.SpoolerFileExtension, QString("plt"));
    EXPECT_TRUE(r.ShowTime);
    EXPECT_TRUE(r.ShowNum);
    EXPECT_TRUE(r.ShowCaps);
    EXPECT_EQ(r.BarcodeRootDrive, QString("/media"));
    EXPECT_EQ(r.BarcodeRootFolder, QString("/media/jobs"));
    EXPECT_EQ(r.BarcodeFileExtension, 3);
    EXPECT_EQ(r.Language, 5);
    EXPECT_EQ(r.MenuPath, QString("/home/u/menus/"));
    // Path is not taken from the store, so the reloaded value is ProgramFolder() whatever s held.
    EXPECT_EQ(r.Path, TProgramSettings::ProgramFolder());
}

// An installed program's folder cannot be written: the queue and the menu files go to the
// user's data folder instead.
TEST(ProgramSettings, DataFolderIsTheProgramFolderOnlyWhileItCanBeWritten)
{
    // A writable program folder is used as is. A read-only one is replaced by the user folder with
    // a separator added, and an empty user folder leaves the program folder.
    EXPECT_EQ(TProgramSettings::DataFolder("/opt/orvanta/", true, "/home/u/.local/share/Orvanta"), QString("/opt/orvanta/"));
    EXPECT_EQ(TProgramSettings::DataFolder("/usr/bin/", false, "/home/u/.local/share/Orvanta"),
        QString("/home/u/.local/share/Orvanta/"));
    EXPECT_EQ(TProgramSettings::DataFolder("/usr/bin/", false, ""), QString("/usr/bin/")) << "nowhere better to go";

    TProgramSettings s;
    s.Path = TProgramSettings::DataFolder("/usr/bin/", false, "/home/u/.local/share/Orvanta");
    // The queue folder follows whichever folder DataFolder chose.
    EXPECT_EQ(s.DefaultQueueFolder(), QString("/home/u/.local/share/Orvanta/Queue"));
}

TEST(ProgramSettings, AnyNonZeroNumberReadsAsTrue)
{
    TempConfig config;
    TSettingsStore store(TProgramSettings::BuiltInKey());
    // 7 is neither 0 nor 1 but must still read as true.
    store.WriteInteger("Main", "Show Caps", 7);
    store.WriteInteger("Main", "Delete Spooled Files", 0);
    TProgramSettings s;
    s.LoadOptions(store);
    EXPECT_TRUE(s.ShowCaps);
    EXPECT_FALSE(s.DeleteSpooledFiles);
}

TEST(ProgramSettings, QueueFolderAndFilterFollowTheOptions)
{
    TProgramSettings s;
    s.Path = "/data/orvanta/";
    EXPECT_EQ(s.DefaultQueueFolder(), QString("/data/orvanta/Queue"));
    s.Path = "/data/orvanta";  // typed without the separator
    EXPECT_EQ(s.DefaultQueueFolder(), QString("/data/orvanta/Queue"));

    s.SpoolerFileExtension = "dmpl";
    // Without UseFileExtension the filter is an empty string; with it, the pattern is *. followed
    // by the extension.
    EXPECT_EQ(s.QueueFilter(), QString());
    s.UseFileExtension = true;
    EXPECT_EQ(s.QueueFilter(), QString("*.dmpl"));
}

TEST(ProgramSettings, LanguageFromTheSystemLocaleWhenNoneIsStored)
{
    // Seven languages map to indexes 0 to 6 whatever the territory; Japanese and Portuguese fall
    // back to 0.
    const struct {
        QLocale::Language language;
        QLocale::Territory territory;
        int index;
    } cases[] = {
        {QLocale::English, QLocale::UnitedStates, 0}, {QLocale::German, QLocale::Austria, 1},
        {QLocale::French, QLocale::Canada, 2},        {QLocale::Dutch, QLocale::Belgium, 3},
        {QLocale::Spanish, QLocale::Mexico, 4},       {QLocale::Italian, QLocale::Switzerland, 5},
        {QLocale::Polish, QLocale::Poland, 6},        {QLocale::Japanese, QLocale::Japan, 0},
        {QLocale::Portuguese, QLocale::Brazil, 0},
    };
    for (const auto& c : cases) {
        const QLocale locale(c.language, c.territory);
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_EQ(TProgramSettings::LanguageIndex(locale), c.index);
        TProgramSettings s;  // Language -1
        EXPECT_EQ(s.EffectiveLanguage(locale), c.index);
    }

    TProgramSettings s;
    s.Language = 2;
    EXPECT_EQ(s.EffectiveLanguage(QLocale(QLocale::Italian)), 2);
    s.Language = 9;  // not a language: treated as not chosen
    EXPECT_EQ(s.EffectiveLanguage(QLocale(QLocale::Italian)), 5);
    // A negative value also counts as not chosen, so the locale decides.
    s.Language = -7;
    EXPECT_EQ(s.EffectiveLanguage(QLocale(QLocale::Polish)), 6);

    // Names exist for indexes 0 to 6; 7 and -1 fall outside and give an empty string.
    EXPECT_EQ(TProgramSettings::LanguageLibraryName(0), QString("menu_e.dll"));
    EXPECT_EQ(TProgramSettings::LanguageLibraryName(6), QString("menu_pl.dll"));
    EXPECT_EQ(TProgramSettings::LanguageLibraryName(7), QString());
    EXPECT_EQ(TProgramSettings::LanguageLibraryName(-1), QString());
}

TEST(ProgramSettings, SettingsKeyComesFromTheBrandingLibrary)
{
    TResourceLibrary* branding = LoadResourceLibrary("CompanyInfo.dll");
    ASSERT_TRUE(branding);
    // The key is text 1003 of the branding library when that text exists.
    EXPECT_EQ(TProgramSettings::SettingsKey(branding), LoadText(branding, 1003));
    EXPECT_FALSE(LoadText(branding, 1003).isEmpty());
    FreeResourceLibrary(branding);
    TResourceLibrary* other = LoadResourceLibrary("testlib.dll");  // holds no key text
    ASSERT_TRUE(other);
    // A library without that text and a null library both give the built-in key.
    EXPECT_EQ(TProgramSettings::SettingsKey(other), QString("\\Software\\Varno\\Orvanta\\"));
    FreeResourceLibrary(other);
    EXPECT_EQ(TProgramSettings::SettingsKey(nullptr), QString("\\Software\\Varno\\Orvanta\\"));
}

TEST(ProgramSettings, UserNamesAndBarcodeServerStateLiveInSectionMain)
{
    TempConfig config;
    TSettingsStore store(TProgramSettings::BuiltInKey());
    // With no stored name, the given fallback is returned.
    EXPECT_EQ(TProgramSettings::UserName(store, 3, "User 3"), QString("User 3"));
    TProgramSettings::SetUserName(store, 3, "Night_shift");
    TProgramSettings::SetBarcodeServerRunning(store, true);
    // Names are stored in Main under User followed by the number, with no space.
    EXPECT_EQ(store.ReadString("Main", "User3", ""), QString("Night_shift"));
    EXPECT_EQ(TProgramSettings::UserName(store, 3, "User 3"), QString("Night_shift"));
    EXPECT_EQ(store.ReadInteger("Main", "Barcode Server Running", -1), 1);
    TProgramSettings::SetBarcodeServerRunning(store, false);
    EXPECT_EQ(store.ReadInteger("Main", "Barcode Server Running", -1), 0);
}

TEST(TestStationSettings, DefaultsAreEmptyOrZeroAndValuesLiveInTheirSections)
{
    TempConfig config;
    {
        TSettingsStore store(TTestStationSettings::Key());
        TTestStationSettings t;
        t.Load(store);
        // Every class slot starts with an empty flash file and mode 0; PageStyle is the one
        // non-empty default checked.
        for (int c = 0; c < TTestStationSettings::ClassCount; ++c) {
            EXPECT_TRUE(t.FlashFile[c].isEmpty());
            EXPECT_EQ(t.UsbFlashMode[c], 0);
        }
        EXPECT_TRUE(t.ParallelPortFile.isEmpty());
        EXPECT_FALSE(t.SaveTestInfo);
        EXPECT_EQ(t.PageStyle, QString("tsTabs"));

        t.ParallelPortFile = "/tmp/lpt.prn";
        t.ZiloTestFile = "/tmp/zilo.plt";
        t.FlashFile[3] = "/fw/MD4.012";
        // fmTurbo is stored as the number 1.
        t.UsbFlashMode[3] = TTestStationSettings::fmTurbo;
        t.SaveTestInfo = true;
        t.UseToolTracking = true;
        t.UseToolUser2 = true;
        t.MachineSettingsFile = "/tmp/machines.txt";
        t.TestInfoFile = "/tmp/tests.txt";
        t.Save(store);
    }
    TSettingsStore store(TTestStationSettings::Key());
    EXPECT_EQ(store.ReadString("Main", "Flash File 3", ""), QString("/fw/MD4.012"));
    EXPECT_EQ(store.ReadInteger("Main", "USB Flash Mode 3", -1), 1);
    EXPECT_EQ(store.ReadString("Main", "ZILO Test File", ""), QString("/tmp/zilo.plt"));
    EXPECT_EQ(store.ReadString("Validation", "Machine Settings File", ""), QString("/tmp/machines.txt"));
    EXPECT_EQ(store.ReadString("TestInfo", "Test Info File", ""), QString("/tmp/tests.txt"));
    // Booleans here are written as 0/1 text too.
    EXPECT_EQ(store.ReadString("Main", "Use Tool User2", ""), QString("1"));
    // The test-station key maps to a different file from the program settings key, so the two sets
    // of values stay apart.
    EXPECT_NE(store.FileName(), TSettingsStore(TProgramSettings::BuiltInKey()).FileName());

    TTestStationSettings r;
    r.Load(store);
    EXPECT_EQ(r.ParallelPortFile, QString("/tmp/lpt.prn"));
    EXPECT_EQ(r.FlashFile[3], QString("/fw/MD4.012"));
    // A class that was never set stays empty after reload.
    EXPECT_TRUE(r.FlashFile[2].isEmpty());
    EXPECT_EQ(r.UsbFlashMode[3], 1);
    EXPECT_TRUE(r.SaveTestInfo);
    EXPECT_FALSE(r.UseToolDepth);
    EXPECT_TRUE(r.UseToolTracking);
    EXPECT_FALSE(r.UseToolUser1);
    EXPECT_TRUE(r.UseToolUser2);
}

// Numbers that index something and lie outside their range (a damaged or hand-edited store)
// give way to their defaults; "Goto Action=1" with "What Action=2147483647" once overflowed.
TEST(ProgramSettings, IndexesOutsideTheirRangeTakeTheDefaults)
{
    TempConfig config;
    TSettingsStore store(TProgramSettings::BuiltInKey());
    const QString main = QStringLiteral("Main");
    const struct {
        const char* Name;
        int Value;
    } stored[] = {{"Menu View", 4}, {"Last Action", -1}, {"What Action", 2147483647}, {"Language", 7},
        {"Barcode File Extension", -2147483647 - 1}};
    for (const auto& v : stored)
        store.WriteInteger(main, QLatin1String(v.Name), v.Value);
    store.WriteBool(main, QStringLiteral("Goto Action"), true);
    TProgramSettings s;
    s.LoadOptions(store);
    // A default-built object supplies the expected defaults, so the test does not hard-code them.
    const TProgramSettings d;
    EXPECT_EQ(s.MenuView, d.MenuView);
    EXPECT_EQ(s.LastAction, d.LastAction);
    EXPECT_EQ(s.WhatAction, d.WhatAction);
    EXPECT_EQ(s.Language, d.Language);
    EXPECT_EQ(s.BarcodeFileExtension, d.BarcodeFileExtension);
    // GotoAction is kept even though the WhatAction it goes with was rejected.
    EXPECT_TRUE(s.GotoAction);

    // The edges of the ranges are kept.
    store.WriteInteger(main, QStringLiteral("What Action"), TProgramSettings::LastNodeIndex - 1);
    store.WriteInteger(main, QStringLiteral("Language"), TProgramSettings::LanguageCount - 1);
    s.LoadOptions(store);
    EXPECT_EQ(s.WhatAction, TProgramSettings::LastNodeIndex - 1);
    EXPECT_EQ(s.Language, TProgramSettings::LanguageCount - 1);
}
