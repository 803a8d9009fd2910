#pragma once

#include <QString>

#include <array>

class TSettingsStore;

// Values of the test-station pages of the Options dialog. They live under their own key, apart
// from the program's settings; everything defaults to the empty text or 0.
class TTestStationSettings {
public:
    static constexpr int ClassCount = 6;  // one firmware file per cutter class A..F
    enum TFlashMode { fmNormal = 0, fmTurbo = 1 };

    QString ParallelPortFile;
    QString ZiloTestFile;
    std::array<QString, ClassCount> FlashFile;
    std::array<int, ClassCount> UsbFlashMode{};
    bool SaveTestInfo = false;
    bool UseToolDepth = false;
    bool UseToolTracking = false;
    bool UseToolUser1 = false;
    bool UseToolUser2 = false;
    QString MachineSettingsFile;  // section "Validation"
    QString TestInfoFile;         // section "TestInfo"
    // Page style of the Options dialog: "tsTabs", "tsButtons" or "tsFlatButtons"; read only.
    QString PageStyle = QStringLiteral("tsTabs");

    void Load(const TSettingsStore& store);
    void Save(TSettingsStore& store) const;

    // The per-class values, written at once when the user picks them.
    static QString ReadFlashFile(const TSettingsStore& store, int cutterClass);
    static int ReadFlashMode(const TSettingsStore& store, int cutterClass);
    static void WriteFlashFile(TSettingsStore& store, int cutterClass, const QString& file);
    static void WriteFlashMode(TSettingsStore& store, int cutterClass, int mode);

    static QString Key() { return QStringLiteral("\\Software\\Varno\\Pelgrade\\"); }
};
