/*
 * Parses items.tsv into TMenuItemRow records for build-time generators. ReadTsv turns the file
 * into numbered, non-comment lines of tab-separated cells. ReadItemTable needs exactly ten cells
 * per line, converts the numeric cells with TableInt and checks keys and record names. Every error
 * goes to TableFail, which prints the message and ends the process with status 1. DistinctKeys
 * then keeps the first row of each key, which fixes the numbering and icon order of the outputs.
 * EscapeStringTableText escapes text for the string table.
 */
#pragma once

// Reader of items.tsv, shared by the generators of the item key library and of the item
// localisation libraries. Build-time code: errors end the build with a message.

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <vector>

// The defaults equal the ones TableInt uses for a "-" or empty cell. Line is the 1-based line in
// the source file, used in error messages.
struct TMenuItemRow {
    int Line = 0;
    QString Key;
    QString Record;     // empty: no record
    QString Mode;       // numeric, enumtext, string, array
    QString Icon;
    int Visible = 1;
    int Pattern = 0;
    int Decimals = 0;
    int Increment = 1;
    int Multiplier = 1;
    QStringList Options;
};

[[noreturn]] inline void TableFail(const QString& message)
{
    std::fprintf(stderr, "error: %s\n", qPrintable(message));
    std::exit(1);
}

// Lines of a UTF-8 tab-separated file, comments and blank lines left out.
inline std::vector<std::pair<int, QStringList>> ReadTsv(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        TableFail(QStringLiteral("cannot read %1").arg(fileName));
    std::vector<std::pair<int, QStringList>> rows;
    // Lines are split on '\n' only; the '\r' of CRLF files is removed below.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // i + 1 counts skipped comment and blank lines too, so it is the real line number in the
        // file.
        rows.emplace_back(i + 1, line.split(QLatin1Char('\t')));
    }
    return rows;
}

inline int TableInt(const QString& s, int def, const QString& where)
{
    // A "-" or empty cell takes def. Any other text must be an integer from -128 to 127, so "200"
    // or "1.5" stops the build.
    if (s == QLatin1String("-") || s.isEmpty())
        return def;
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok || v < -128 || v > 127)
        TableFail(QStringLiteral("%1: '%2' is not a number from -128 to 127").arg(where, s));
    return v;
}

inline std::vector<TMenuItemRow> ReadItemTable(const QString& fileName)
{
    std::vector<TMenuItemRow> rows;
    QStringList records;
    for (const auto& [line, cols] : ReadTsv(fileName)) {
        const QString where = QStringLiteral("%1:%2").arg(fileName).arg(line);
        if (cols.size() != 10)
            TableFail(QStringLiteral("%1: expected 10 columns, found %2").arg(where).arg(cols.size()));
        TMenuItemRow r;
        r.Line = line;
        r.Key = cols[0];
        // "-" in the record column means the row has no record.
        r.Record = cols[1] == QLatin1String("-") ? QString() : cols[1];
        r.Mode = cols[2];
        r.Icon = cols[3];
        r.Visible = TableInt(cols[4], 1, where);
        r.Pattern = TableInt(cols[5], 0, where);
        r.Decimals = TableInt(cols[6], 0, where);
        r.Increment = TableInt(cols[7], 1, where);
        r.Multiplier = TableInt(cols[8], 1, where);
        // "a,b" gives two options. An empty cell gives one empty option, not none.
        if (cols[9] != QLatin1String("-"))
            r.Options = cols[9].split(QLatin1Char(','));
        if (r.Key.isEmpty() || r.Key.contains(QLatin1Char(' ')))
            TableFail(QStringLiteral("%1: bad key").arg(where));
        // The mode, uniqueness, name and option checks apply only to rows with a record. Records
        // must be unique across the table, while keys may repeat.
        if (!r.Record.isEmpty()) {
            static const QStringList modes = {"numeric", "enumtext", "string", "array"};
            if (!modes.contains(r.Mode))
                TableFail(QStringLiteral("%1: unknown mode '%2'").arg(where, r.Mode));
            if (records.contains(r.Record))
                TableFail(QStringLiteral("%1: record %2 listed twice").arg(where, r.Record));
            if (r.Record.contains(QLatin1Char('/')) || r.Record != r.Record.toUpper())
                TableFail(QStringLiteral("%1: record names are upper case without '/'").arg(where));
            if (r.Mode == QLatin1String("enumtext") && r.Options.isEmpty())
                TableFail(QStringLiteral("%1: enumtext record without options").arg(where));
            records.append(r.Record);
        }
        rows.push_back(r);
    }
    return rows;
}

// Keys in the order of their first line: the string table and the icon strips follow it.
inline std::vector<const TMenuItemRow*> DistinctKeys(const std::vector<TMenuItemRow>& rows)
{
    // Each pointer points into rows and is valid only while that vector lives unchanged.
    std::vector<const TMenuItemRow*> keys;
    QStringList seen;
    for (const TMenuItemRow& r : rows) {
        if (seen.contains(r.Key))
            continue;
        seen.append(r.Key);
        keys.push_back(&r);
    }
    return keys;
}

inline QString EscapeStringTableText(QString s)
{
    // The backslash is escaped first, so the backslashes added for newlines and tabs are not
    // doubled again.
    s.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    s.replace(QLatin1String("\n"), QLatin1String("\\n"));
    s.replace(QLatin1String("\t"), QLatin1String("\\t"));
    return s;
}
