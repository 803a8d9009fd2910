// Writes the records and the string table of one item localisation library from items.tsv and
// the language's table:
//   varnomenu_gen <items.tsv> <language.tsv> <english.tsv> <output folder>
// Output: strings.txt and <type>_<RECORD>.bin for every record of items.tsv.

#include "../MenuItemKeys/menuitemtable.h"

#include "codepage.h"
#include "menurecord.h"
#include "menutypes.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>

namespace {

// Builds one language's menu records from the item table and two language tables. ReadLanguage
// turns a tab-separated file into a code page, numbered strings, three texts per item key and one
// text per option word, and reports any line whose kind or column count it does not know through
// TableFail. main reads the item rows, the chosen language and English. It writes strings.txt with
// the language's numbered strings plus the code page under stRecordCodePage, then one binary
// record for each row that has a record name. Item texts fall back from the language to English to
// the bare key, and each option word falls back the same way.
struct TLanguageTable {
    int CodePage = 1252;
    QMap<int, QString> Strings;
    QHash<QString, QStringList> Items;   // key -> name, hint, units
    QHash<QString, QString> Options;     // option word -> text
};

// A repeated number, key or option word replaces the earlier one, since QMap and QHash insert
// overwrite; with no CODEPAGE line the field's default code page stays.
TLanguageTable ReadLanguage(const QString& fileName)
{
    TLanguageTable t;
    for (const auto& [line, cols] : ReadTsv(fileName)) {
        const QString where = QStringLiteral("%1:%2").arg(fileName).arg(line);
        const QString& kind = cols[0];
        if (kind == QLatin1String("CODEPAGE") && cols.size() == 2) {
            t.CodePage = cols[1].toInt();
            if (!TCodePage::IsSupported(t.CodePage))
                TableFail(QStringLiteral("%1: unsupported code page").arg(where));
        } else if (kind == QLatin1String("T") && cols.size() == 3) {
            // A non-numeric number column becomes key 0, because toInt returns 0 when it fails.
            t.Strings.insert(cols[1].toInt(), cols[2]);
        } else if (kind == QLatin1String("I") && (cols.size() == 4 || cols.size() == 5)) {
            // A four-column line has no units, so its third entry is an empty string; every stored
            // entry thus holds exactly three texts, which main reads by index 0 to 2.
            t.Items.insert(cols[1], QStringList{cols[2], cols[3], cols.size() == 5 ? cols[4] : QString()});
        } else if (kind == QLatin1String("O") && cols.size() == 3) {
            // Option lists are split at every comma when read.
            if (cols[2].contains(QLatin1Char(',')) || cols[2].isEmpty())
                TableFail(QStringLiteral("%1: an option text may not be empty or hold a comma").arg(where));
            t.Options.insert(cols[1], cols[2]);
        } else {
            TableFail(QStringLiteral("%1: malformed line").arg(where));
        }
    }
    return t;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves any earlier file in place.
void WriteFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        TableFail(QStringLiteral("cannot write %1").arg(fileName));
}

// Any other mode, including an empty or misspelled one, becomes an array record.
int RecordType(const QString& mode)
{
    if (mode == QLatin1String("numeric"))
        return rtNumeric;
    if (mode == QLatin1String("enumtext"))
        return rtEnumText;
    if (mode == QLatin1String("string"))
        return rtString;
    return rtArray;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        TableFail(QStringLiteral("usage: varnomenu_gen <items.tsv> <language.tsv> <english.tsv> <folder>"));
    const std::vector<TMenuItemRow> rows = ReadItemTable(QString::fromLocal8Bit(argv[1]));
    const QString languageFile = QString::fromLocal8Bit(argv[2]);
    const TLanguageTable lang = ReadLanguage(languageFile);
    const TLanguageTable english = ReadLanguage(QString::fromLocal8Bit(argv[3]));
    const QDir out(QString::fromLocal8Bit(argv[4]));
    if (!QDir().mkpath(out.path()))
        TableFail(QStringLiteral("cannot create %1").arg(out.path()));

    QByteArray strings = "# generated from " + languageFile.toUtf8() + "\n";
    QMap<int, QString> table = lang.Strings;
    // The code page goes in under stRecordCodePage after the language's strings, so it replaces
    // any string the language gave that number.
    table.insert(stRecordCodePage, QString::number(lang.CodePage));
    // QMap iterates in ascending key order, so strings.txt lists the strings sorted by number.
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        strings += QByteArray::number(it.key()) + '\t' + EscapeStringTableText(it.value()).toUtf8() + '\n';
    WriteFile(out.filePath(QStringLiteral("strings.txt")), strings);

    for (const TMenuItemRow& r : rows) {
        // Rows without a record name produce no file.
        if (r.Record.isEmpty())
            continue;
        QStringList texts = lang.Items.value(r.Key);
        // An empty list means the language lacks the key, since every stored entry holds three
        // texts.
        if (texts.isEmpty()) {
            std::fprintf(stderr, "warning: %s: no text for %s, English used\n", qPrintable(languageFile), qPrintable(r.Key));
            // If English lacks the key too, the key itself becomes the name, with no hint or
            // units.
            texts = english.Items.value(r.Key, QStringList{r.Key, QString(), QString()});
        }
        TMenuRecord rec;
        rec.Name = texts.at(0);
        rec.Hint = texts.at(1);
        rec.Units = texts.at(2);
        rec.Visible = r.Visible;
        rec.TestPattern = r.Pattern;
        rec.Decimals = r.Decimals;
        rec.Increment = r.Increment;
        rec.Multiplier = r.Multiplier;
        QStringList options;
        for (const QString& word : r.Options)
            options.append(lang.Options.value(word, english.Options.value(word, word)));
        rec.Options = options.join(QLatin1Char(','));

        const int type = RecordType(r.Mode);
        bool ok = false;
        // ok reports whether the texts fit the language's code page; a failure names the record
        // and the code page.
        const QByteArray bytes = TMenuRecord::Encode(type, rec, lang.CodePage, &ok);
        if (!ok)
            TableFail(QStringLiteral("%1: record %2 does not fit code page %3")
                          .arg(languageFile, r.Record).arg(lang.CodePage));
        // The file name begins with the numeric record type, not the mode word.
        WriteFile(out.filePath(QStringLiteral("%1_%2.bin").arg(type).arg(r.Record)), bytes);
    }
    return 0;
}
