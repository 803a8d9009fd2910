/*
 * Reads and writes the calibration file as plain text. ParseText splits the bytes on any line end,
 * and Parse looks up each name with FindValue. ReadFactor stores a factor only when it fits 16
 * bits and keeps just the first error, so an absent or bad value leaves NoCalibration. Write goes
 * through QSaveFile, which replaces the file only when commit succeeds.
 */
#include "calibrationfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <limits>

namespace {

// The value of name in "name=value" lines; false when no line holds it.
bool FindValue(const QStringList& lines, const QString& name, QString* value)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first line whose trimmed name matches exactly wins, and a line starting with '='
        // names nothing. " XCalib = -12 " yields "-12".
        if (eq > 0 && line.left(eq).trimmed() == name) {
            *value = line.mid(eq + 1).trimmed();
            return true;
        }
    }
    return false;
}

void ReadFactor(const QStringList& lines, const QString& name, qint16* factor, QString* error)
{
    QString text;
    if (!FindValue(lines, name, &text))
        return;
    bool ok = false;
    // A value that reads as 7777 is stored, but it equals NoCalibration, so Complete reports that
    // factor as missing.
    const int value = text.toInt(&ok, 10);
    // A value beyond 16 bits would reach the cutter as a different factor.
    if (!ok || value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max()) {
        if (error->isEmpty())
            *error = QStringLiteral("\"%1\" is not a valid integer value.").arg(text);
        return;
    }
    *factor = qint16(value);
}

} // namespace

QByteArray TCalibrationFile::Text(qint16 x, qint16 y)
{
    // Example: Text(-12, 34) gives "XCalib=-12\r\nYCalib=34\r\n".
    return "XCalib=" + QByteArray::number(x) + "\r\nYCalib=" + QByteArray::number(y) + "\r\n";
}

TCalibrationFile::TContents TCalibrationFile::Parse(const QStringList& lines)
{
    TContents contents;
    ReadFactor(lines, QStringLiteral("XCalib"), &contents.X, &contents.Error);
    ReadFactor(lines, QStringLiteral("YCalib"), &contents.Y, &contents.Error);
    return contents;
}

bool TCalibrationFile::Read(const QString& fileName, TContents* contents, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    *contents = ParseText(file.readAll());
    return true;
}

TCalibrationFile::TContents TCalibrationFile::ParseText(const QByteArray& text)
{
    // CR LF is tried first, so it counts as a single line end.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return Parse(QString::fromLatin1(text).split(lineEnd));
}

bool TCalibrationFile::Write(const QString& fileName, qint16 x, qint16 y, QString* error)
{
    QSaveFile file(fileName);
    const QByteArray bytes = Text(x, y);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
