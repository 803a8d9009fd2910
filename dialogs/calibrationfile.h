#pragma once

#include <QString>
#include <QStringList>

// The calibration data file (".scd"): the lines "XCalib=" X and "YCalib=" Y, each ended by
// CR LF. Readers find the two names wherever they stand and ignore other lines.
class TCalibrationFile {
public:
    // Marks a factor the file does not hold.
    static constexpr qint16 NoCalibration = 7777;

    struct TContents {
        qint16 X = NoCalibration;
        qint16 Y = NoCalibration;
        // Empty, or why a value could not be read (not a 16-bit integer); nothing may then be
        // written to the cutter.
        QString Error;
        // Both factors are there and readable.
        bool Complete() const { return Error.isEmpty() && X != NoCalibration && Y != NoCalibration; }
    };

    static QByteArray Text(qint16 x, qint16 y);
    static TContents Parse(const QStringList& lines);
    // The file's bytes; lines may end in CR LF, CR or LF.
    static TContents ParseText(const QByteArray& text);
    // False with the reason in error when the file cannot be read or written.
    static bool Read(const QString& fileName, TContents* contents, QString* error);
    static bool Write(const QString& fileName, qint16 x, qint16 y, QString* error);
};
