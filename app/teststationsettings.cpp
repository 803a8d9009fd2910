/*
 * Reads and writes the test-station values through the settings store. Most go in section "Main",
 * the machine-settings file in "Validation" and the test-info file in "TestInfo". The per-class
 * flash file and mode names are built from the class number. Load and Save go through the same
 * per-class helpers that are public for writing a single value at once.
 */
#include "teststationsettings.h"

#include "settingsstore.h"

namespace {

const QString Main = QStringLiteral("Main");

QString FlashFileName(int cutterClass)
{
    // Class index 0 gives "Flash File 0", so the stored names are numbered 0 to 5, not lettered.
    return QStringLiteral("Flash File %1").arg(cutterClass);
}

QString FlashModeName(int cutterClass)
{
    return QStringLiteral("USB Flash Mode %1").arg(cutterClass);
}

} // namespace

void TTestStationSettings::Load(const TSettingsStore& store)
{
    ParallelPortFile = store.ReadString(Main, "Parallel Port File", QString());
    ZiloTestFile = store.ReadString(Main, "ZILO Test File", QString());
    // Each class slot is read separately; a missing entry gives an empty file and fmNormal.
    for (int c = 0; c < ClassCount; ++c) {
        FlashFile[c] = ReadFlashFile(store, c);
        UsbFlashMode[c] = ReadFlashMode(store, c);
    }
    SaveTestInfo = store.ReadBool(Main, "Save Test Info", false);
    UseToolDepth = store.ReadBool(Main, "Use Tool Depth", false);
    UseToolTracking = store.ReadBool(Main, "Use Tool Tracking", false);
    UseToolUser1 = store.ReadBool(Main, "Use Tool User1", false);
    UseToolUser2 = store.ReadBool(Main, "Use Tool User2", false);
    MachineSettingsFile = store.ReadString("Validation", "Machine Settings File", QString());
    TestInfoFile = store.ReadString("TestInfo", "Test Info File", QString());
    // PageStyle is only read here; Save never writes it, so the stored style stays as it is.
    PageStyle = store.ReadString(Main, "pcToolProperties_Style", QStringLiteral("tsTabs"));
}

void TTestStationSettings::Save(TSettingsStore& store) const
{
    store.WriteString(Main, "Parallel Port File", ParallelPortFile);
    store.WriteString(Main, "ZILO Test File", ZiloTestFile);
    for (int c = 0; c < ClassCount; ++c) {
        WriteFlashFile(store, c, FlashFile[c]);
        WriteFlashMode(store, c, UsbFlashMode[c]);
    }
    store.WriteBool(Main, "Save Test Info", SaveTestInfo);
    store.WriteBool(Main, "Use Tool Depth", UseToolDepth);
    store.WriteBool(Main, "Use Tool Tracking", UseToolTracking);
    store.WriteBool(Main, "Use Tool User1", UseToolUser1);
    store.WriteBool(Main, "Use Tool User2", UseToolUser2);
    store.WriteString("Validation", "Machine Settings File", MachineSettingsFile);
    store.WriteString("TestInfo", "Test Info File", TestInfoFile);
}

QString TTestStationSettings::ReadFlashFile(const TSettingsStore& store, int cutterClass)
{
    return store.ReadString(Main, FlashFileName(cutterClass), QString());
}

int TTestStationSettings::ReadFlashMode(const TSettingsStore& store, int cutterClass)
{
    // Any stored integer is returned as it is, not only fmNormal or fmTurbo.
    return store.ReadInteger(Main, FlashModeName(cutterClass), fmNormal);
}

void TTestStationSettings::WriteFlashFile(TSettingsStore& store, int cutterClass, const QString& file)
{
    store.WriteString(Main, FlashFileName(cutterClass), file);
}

void TTestStationSettings::WriteFlashMode(TSettingsStore& store, int cutterClass, int mode)
{
    store.WriteInteger(Main, FlashModeName(cutterClass), mode);
}
