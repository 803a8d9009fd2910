#pragma once

#include <QString>
#include <QStringList>

class TMenuParameters;

// The menu settings file (".mne"): one name=value line per item in the cutter's own names and
// option words, then the two calibration lines. Plain single-byte text, lines ended by CR LF.
class TMenuSettingsFile {
public:
    // Marks a calibration factor that the file does not hold.
    static constexpr int NoCalibration = 7777;

    struct TLoadResult {
        bool Read = false;                 // the file could be read
        int XCalib = NoCalibration;
        int YCalib = NoCalibration;
        bool CalibrationValid = true;      // false: a calibration value was not an integer
    };

    // The lines the file holds for a collection and two calibration factors.
    static QStringList Lines(TMenuParameters& items, qint16 xCalib, qint16 yCalib);
    // Writes the file, replacing it as a whole; false when it could not be written.
    static bool Save(const QString& fileName, TMenuParameters& items, qint16 xCalib, qint16 yCalib);
    // Applies the file's values to the collection (clamped, marked modified) and reads the
    // calibration factors.
    static TLoadResult Load(const QString& fileName, TMenuParameters& items);
    static TLoadResult Apply(const QStringList& lines, TMenuParameters& items);
    // Lines of a text in the file's form.
    // Splits at CR, LF or CR LF; a final line break adds no empty line.
    static QStringList SplitLines(const QString& text);
};
