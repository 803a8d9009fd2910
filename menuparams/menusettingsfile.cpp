/*
 * Builds, writes and reads the menu settings file. Lines takes the items' native name=value lines
 * from the collection and appends the two calibration lines; Save joins them with CR LF and writes
 * Latin-1 bytes through QSaveFile. Load reads the bytes as Latin-1, splits them with SplitLines
 * and hands the lines to Apply, which passes all of them to the collection and then picks out the
 * calibration values.
 */
#include "menusettingsfile.h"

#include "menuparameters.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Value of the first line "name=value"; nothing when absent.
bool FindValue(const QStringList& lines, const QString& name, QString& value)
{
    const QString head = name + QLatin1Char('=');
    for (const QString& line : lines) {
        // A case-insensitive prefix match; the first matching line wins, so "xcalib=12" answers
        // "XCalib".
        if (line.startsWith(head, Qt::CaseInsensitive)) {
            value = line.mid(head.size());
            return true;
        }
    }
    return false;
}

} // namespace

QStringList TMenuSettingsFile::Lines(TMenuParameters& items, qint16 xCalib, qint16 yCalib)
{
    QStringList lines = items.GetAllItems(mlNone);
    lines.append(QStringLiteral("XCalib=%1").arg(xCalib));
    lines.append(QStringLiteral("YCalib=%1").arg(yCalib));
    return lines;
}

bool TMenuSettingsFile::Save(const QString& fileName, TMenuParameters& items, qint16 xCalib, qint16 yCalib)
{
    // Texts are the cutter's own bytes (read as Latin-1), so Latin-1 writes them back unchanged.
    const QByteArray bytes = (Lines(items, xCalib, yCalib).join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toLatin1();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write discards the temporary file, leaving any existing file as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QStringList TMenuSettingsFile::SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF counts as one break: "a\r\n\r\nb" gives "a", "", "b".
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes a final line; a trailing break adds nothing.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

TMenuSettingsFile::TLoadResult TMenuSettingsFile::Apply(const QStringList& lines, TMenuParameters& items)
{
    TLoadResult result;
    result.Read = true;
    items.SetAllItems(lines);
    QString value;
    bool ok = true;
    if (FindValue(lines, QStringLiteral("XCalib"), value)) {
        // A value that is not an integer gives NoCalibration and clears CalibrationValid; a
        // missing line leaves NoCalibration with CalibrationValid still true.
        result.XCalib = value.toInt(&ok);
        if (!ok) {
            result.XCalib = NoCalibration;
            result.CalibrationValid = false;
        }
    }
    if (FindValue(lines, QStringLiteral("YCalib"), value)) {
        result.YCalib = value.toInt(&ok);
        if (!ok) {
            result.YCalib = NoCalibration;
            result.CalibrationValid = false;
        }
    }
    return result;
}

TMenuSettingsFile::TLoadResult TMenuSettingsFile::Load(const QString& fileName, TMenuParameters& items)
{
    QFile file(fileName);
    // An unreadable file leaves the collection untouched and returns Read false.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Apply(SplitLines(QString::fromLatin1(file.readAll())), items);
}
