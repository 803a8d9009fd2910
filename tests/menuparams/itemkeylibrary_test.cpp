/*
 * Checks the generated item key library and the menu language libraries against the tab-separated
 * source table they are built from. ItemTable reads that table into key, record name, record type,
 * test pattern and option count. The tests compare LoadItemKeys with the table's keys, the icon
 * strips with the key count, each language's records with the table, and the test pattern records
 * with the rules of a relative cut. One test also feeds the virtual cutter's machine profiles
 * through TMenuParameters to check that each item has a key and that its options show either their
 * English texts or the cutter's words.
 */
#include "menuparameter.h"
#include "menuparameters.h"
#include "menurecord.h"
#include "resourcelibrary.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace {

struct LibDeleter {
    // FreeResourceLibrary runs when the unique_ptr goes away, including on an early return from a
    // failed ASSERT.
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using Lib = std::unique_ptr<TResourceLibrary, LibDeleter>;

struct TableRow {
    QString Key;
    QString Record;
    // Record type: 100 for enumtext, 101 for numeric, 102 for string and 103 for any other mode.
    int Type;
    int Pattern;
    // Count of comma-separated entries in column 9; an empty column still counts as one.
    int Options;
};

// The source table the libraries are generated from.
QList<TableRow> ItemTable()
{
    QList<TableRow> rows;
    QFile f(QStringLiteral(ORVANTA_ITEM_TABLE));
    // A missing table gives an empty list, and the key test stops on that.
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> c = line.split('\t');
        const QByteArray mode = c.value(2);
        // Maps the mode column to the type number the libraries store records under; a "numeric"
        // row, for example, is looked up under type 101.
        const int type = mode == "enumtext" ? 100 : mode == "numeric" ? 101 : mode == "string" ? 102 : 103;
        rows.append({QString::fromLatin1(c.value(0)), QString::fromLatin1(c.value(1)), type,
                     c.value(5).toInt(), int(c.value(9).split(',').size())});
    }
    return rows;
}

} // namespace

TEST(ItemKeyLibrary, KeysInTableOrderWithUnknownAndTheNamedItems)
{
    const QStringList keys = TMenuParameters::LoadItemKeys();
    QStringList expected;
    // A key that appears on several rows is listed once, at its first row.
    for (const TableRow& r : ItemTable()) {
        if (!expected.contains(r.Key))
            expected.append(r.Key);
    }
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(keys, expected);
    // UNKNOWN comes first, so its index 0 is the image of any key not in the list.
    EXPECT_EQ(keys.first(), QString("UNKNOWN"));
    for (const char* key : {"TOOL", "VELOCITY", "KNIFE_PRESSURE", "DRAG_OFFSET", "RTS/DTR", "CONFIGUSER",
                            "40G_PRESSURE", "HIGH_PRESS", "RECUT_OFFSET", "FRONT_SENSOR_LEVEL", "SERIAL_NUMBER",
                            "MARKER_X_N", "X_CALIBRATION", "EMULATION", "SPECIAL_LOAD", "USER01NAME"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key;

    TMenuParameters items;
    EXPECT_EQ(items.ItemKeys(), keys);
    items.Add(QStringLiteral("VELOCITY : numeric{50..800} = 400\nNEW_THING : numeric{0..1} = 0"));
    EXPECT_EQ(items.Item(0)->ImageIndex(), keys.indexOf("VELOCITY"));
    // NEW_THING is not a known key, so its item takes UNKNOWN's image.
    EXPECT_EQ(items.Item(1)->ImageIndex(), keys.indexOf("UNKNOWN"));
}

// English texts of the cutter's option words, from the source table.
QHash<QString, QString> EnglishOptionTexts()
{
    QHash<QString, QString> texts;
    QFile f(QStringLiteral(ORVANTA_ENGLISH_TABLE));
    if (!f.open(QIODevice::ReadOnly))
        return texts;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> c = line.split('\t');
        // Only three-field rows marked "O" are option texts: column 1 holds the cutter's word and
        // column 2 the English text.
        if (c.size() == 3 && c[0] == "O")
            texts.insert(QString::fromUtf8(c[1]), QString::fromUtf8(c[2]));
    }
    return texts;
}

// The virtual cutter's machine profiles name the items it offers: each needs its key here, and
// no option may show the text of another option. (An option list that fits no record shows
// the cutter's own words, which is safe.)
TEST(ItemKeyLibrary, CoversTheVirtualCuttersItems)
{
    const QDir profiles(QStringLiteral(ORVANTA_SIM_PROFILES));
    const QStringList files = profiles.entryList({QStringLiteral("*.json")}, QDir::Files);
    // The test is skipped rather than failed when the profile folder holds no JSON files.
    if (files.isEmpty())
        GTEST_SKIP() << "no machine profiles";
    const QHash<QString, QString> english = EnglishOptionTexts();
    ASSERT_FALSE(english.isEmpty());
    const QStringList keys = TMenuParameters::LoadItemKeys();
    TMenuParameters items;
    for (const QString& name : files) {
        QFile f(profiles.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject profile = QJsonDocument::fromJson(f.readAll()).object();
        for (const char* menu : {"userMenu", "systemMenu"}) {
            for (const QJsonValue& v : profile.value(QLatin1String(menu)).toArray()) {
                const QJsonObject item = v.toObject();
                const QString key = item.value(QLatin1String("key")).toString();
                EXPECT_TRUE(keys.contains(key)) << name.toStdString() << ": " << key.toStdString();
                if (item.value(QLatin1String("type")).toString() != QLatin1String("enumtext"))
                    continue;
                QStringList options;
                QStringList translated;
                for (const QJsonValue& o : item.value(QLatin1String("options")).toArray()) {
                    options.append(o.toString());
                    // An option word without an English text is expected to show as itself.
                    translated.append(english.value(o.toString(), o.toString()));
                }
                items.Clear();
                // Each enumtext item is parsed alone, with its first option as the current value,
                // so its options are localized without the other items' records.
                items.AddParameter(key + QLatin1String(" : enumtext{") + options.join(',') + QLatin1String("} = ") + options.value(0));
                items.Localize(mlEnglish);
                ASSERT_EQ(items.Count(), 1);
                const QStringList shown = items.Item(0)->Options();
                // Either every option shows its English text or every option shows the cutter's
                // word; any mix or other text fails.
                EXPECT_TRUE(shown == translated || shown == options)
                    << name.toStdString() << ": " << key.toStdString() << " shows " << shown.join(',').toStdString();
            }
        }
    }
}

TEST(ItemKeyLibrary, IconStripsHoldOneIconPerKeyOnOlive)
{
    Lib lib(LoadResourceLibrary(kMenuItemKeysLibrary));
    ASSERT_TRUE(lib);
    const int keys = int(TMenuParameters::LoadItemKeys().size());
    // Small icons are 16 pixels square and large ones 32, laid side by side in key order.
    for (const auto& [name, size] : {std::pair{"SMENUITEMS", 16}, std::pair{"LMENUITEMS", 32}}) {
        const QImage strip = QImage::fromData(lib->BitmapData(QString::fromLatin1(name)));
        ASSERT_FALSE(strip.isNull()) << name;
        EXPECT_EQ(strip.height(), size);
        EXPECT_EQ(strip.width(), size * keys);
        // Each icon has its corner transparent and something drawn inside.
        for (int i = 0; i < keys; ++i) {
            // The top-left pixel of each icon must be olive, the colour the strip uses for
            // transparent.
            EXPECT_EQ(strip.pixelColor(i * size, 0), QColor(128, 128, 0)) << name << " " << i;
            int drawn = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    drawn += strip.pixelColor(i * size + x, y) != QColor(128, 128, 0);
            // More than a tenth of each icon must differ from olive: over 25 of 256 pixels for
            // small icons, over 102 of 1024 for large ones.
            EXPECT_GT(drawn, size * size / 10) << name << " " << i;
        }
    }
}

TEST(ItemKeyLibrary, EveryRecordDecodesInEveryLanguage)
{
    const QList<TableRow> table = ItemTable();
    for (int language = mlEnglish; language <= mlPolish; ++language) {
        Lib lib(LoadResourceLibrary(MenuLanguageLibraryName(TMenuLanguage(language))));
        ASSERT_TRUE(lib) << language;
        // Text 1010 of each language library is read as the code page its records are encoded in.
        const int codePage = LoadText(lib.get(), 1010).toInt();
        for (const TableRow& r : table) {
            // Rows with "-" as the record name have no record to check.
            if (r.Record == QLatin1String("-"))
                continue;
            bool found = false;
            // Records are looked up by type number, as a string, and by record name; found tells a
            // missing record apart from one that fails to decode.
            const auto rec = TMenuRecord::Decode(r.Type, lib->Raw(QString::number(r.Type), r.Record, &found), codePage);
            ASSERT_TRUE(found && rec) << language << " " << r.Record.toStdString();
            EXPECT_GE(rec->Name.size(), 2) << r.Record.toStdString();
            EXPECT_GE(rec->Hint.size(), 2) << r.Record.toStdString();
            EXPECT_EQ(rec->TestPattern, r.Pattern) << r.Record.toStdString();
            if (r.Type == 100) {
                // Only enumtext records carry an option list to count against the table.
                EXPECT_EQ(rec->Options.split(',').size(), r.Options) << language << " " << r.Record.toStdString();
            }
        }
    }
}

TEST(ItemKeyLibrary, TestPatternsAreSmallRelativeCutsThatEndPastThemselves)
{
    static const QRegularExpression point(QStringLiteral("^(-?\\d+),(-?\\d+)$"));
    QSet<int> used;
    for (const TableRow& r : ItemTable()) {
        // Each pattern from 1 to 19 must be named by some table row.
        if (r.Pattern >= 1 && r.Pattern <= 19)
            used.insert(r.Pattern);
    }
    EXPECT_EQ(used.size(), 19);
    for (int n = 1; n <= 19; ++n) {
        SCOPED_TRACE(n);
        Lib lib(LoadResourceLibrary(kMenuItemKeysLibrary));
        ASSERT_TRUE(lib);
        // Record 200/n holds pattern n as text that ends in a NUL byte.
        const QByteArray raw = lib->Raw(200, n);
        ASSERT_TRUE(raw.endsWith('\0'));
        const QString text = QString::fromLatin1(raw.left(raw.size() - 1)).trimmed();
        const QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(tokens.size(), 4);
        EXPECT_EQ(tokens.first(), QString("R"));
        EXPECT_EQ(tokens.last(), QString("A"));
        long x = 0, y = 0, maxY = 0, minX = 0, minY = 0;
        bool down = false;
        int cuts = 0;
        // Only the tokens between "R" and "A" are walked: U and D raise and lower the tool, and
        // every other token is a relative x,y move added to the position.
        for (const QString& t : tokens.mid(1, tokens.size() - 2)) {
            if (t == QLatin1String("U") || t == QLatin1String("D")) {
                down = t == QLatin1String("D");
                continue;
            }
            const auto m = point.match(t);
            ASSERT_TRUE(m.hasMatch()) << t.toStdString();
            x += m.captured(1).toLong();
            y += m.captured(2).toLong();
            cuts += down;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            // maxY keeps the highest y reached while cutting; moves with the tool raised do not
            // count.
            maxY = std::max(maxY, down ? y : maxY);
        }
        EXPECT_GT(cuts, 0);
        EXPECT_FALSE(down);
        // minX and minY start at 0, so a result of 0 means the path never went left of or below
        // its start.
        EXPECT_EQ(minX, 0);
        EXPECT_EQ(minY, 0);
        // The tool ends raised on the start line, beyond everything it cut.
        EXPECT_EQ(x, 0);
        // Example: "R D 0,10 U 0,5 A" cuts up to y 10 and ends raised at 0,15, so it passes every
        // check; ending at 0,10 would fail here.
        EXPECT_GT(y, maxY);
    }
}

TEST(ItemKeyLibrary, TestPatternOfAnItemComesFromItsLocalisedNumber)
{
    TMenuParameters items;
    items.Add(QStringLiteral("KNIFE_PRESSURE : numeric{0..999} = 100\nUNLISTED : numeric{0..9} = 1"));
    // Before Localize the item has no pattern; the number comes from the localized record.
    EXPECT_TRUE(items.Item(0)->GetTestPattern().isEmpty());
    items.Localize(mlEnglish);
    ASSERT_EQ(items.Item(0)->TestPattern(), 1);
    const QString pattern = items.Item(0)->GetTestPattern();
    EXPECT_TRUE(pattern.startsWith(QLatin1String("R U ")));
    // The record's closing NUL is not part of the pattern text.
    EXPECT_FALSE(pattern.contains(QChar(0)));
    EXPECT_TRUE(items.Item(1)->GetTestPattern().isEmpty());
}
