/*
 * Tests the Wine registry reader and writer against files captured from a real prefix and against
 * small texts. Values are compared as raw bytes, with Utf16 and Bytes building the expected text
 * and terminators. The escape test unescapes every key and value text of the captured files and
 * escapes it again, expecting Wine's own bytes. The write tests set one string through TWinePrefix
 * or TWineRegFile and check that only the changed key's lines differ, with the key line's seconds
 * and the "#time=" ticks both naming the moment of writing.
 */
#include "prefixbuilder.h"
#include "qtprint.h"
#include "winereg.h"
#include "wineprefix.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    // An unreadable file gives an empty array, which the later comparisons then report.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Captured(const QString& name)
{
    // Captured files live in the "wineprefix" folder below the test data folder.
    return QDir(TPrefixBuilder::DataFolder()).filePath(QStringLiteral("wineprefix/") + name);
}

// Each int is cut to a char, so values 0 to 255 give one byte each.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray d;
    for (int v : values)
        d.append(char(v));
    return d;
}

// Each QChar becomes two bytes, low byte first, with no terminator; callers append Bytes({0, 0})
// where they expect one.
QByteArray Utf16(const QString& s)
{
    QByteArray d;
    for (QChar c : s) {
        d.append(char(c.unicode() & 0xff));
        d.append(char(c.unicode() >> 8));
    }
    return d;
}

} // namespace

// The captured file of a real prefix holds one value of every kind Wine writes.
TEST(WineRegFile, ReadsEveryValueKindOfACapturedPrefix)
{
    TWineRegFile reg;
    ASSERT_TRUE(reg.Load(Captured("system.reg")));
    const QString key = QStringLiteral("\\SOFTWARE\\varno\\ValueKinds");
    QByteArray binary;
    for (int i = 0; i < 64; ++i)
        binary.append(char(i));
    // The empty name is the key's default value; every text kind carries its two-byte terminator
    // in the expected data, while DWORD and QWORD data are plain little-endian bytes.
    struct {
        const char* name;
        quint32 type;
        QByteArray data;
    } const cases[] = {
        {"", TWineRegFile::RegSz, Utf16("default text") + Bytes({0, 0})},
        {"Plain", TWineRegFile::RegSz, Utf16("C:\\Program Files\\Varno") + Bytes({0, 0})},
        {"Quoted", TWineRegFile::RegSz, Utf16("say \"hi\" \\ back\\slash [x] \\xaudio") + Bytes({0, 0})},
        {"Unicode", TWineRegFile::RegSz, Utf16(QString::fromUtf8("café € ✓ Ω")) + Bytes({0, 0})},
        {"Control", TWineRegFile::RegSz,
            Utf16(QString::fromUtf8("tab\there\nnew\x01line\x01" "7 é1 éz")) + Bytes({0, 0})},
        {"Name \"with\" quotes\\ and [brackets]", TWineRegFile::RegSz, Utf16("n") + Bytes({0, 0})},
        {"Empty", TWineRegFile::RegSz, Bytes({0, 0})},
        {"Expand", TWineRegFile::RegExpandSz, Utf16("%ProgramFiles%\\Varno") + Bytes({0, 0})},
        {"Multi", TWineRegFile::RegMultiSz, Utf16(QString::fromLatin1("first\0second\0third\0", 19)) + Bytes({0, 0})},
        {"dword", TWineRegFile::RegDword, Bytes({0x78, 0x56, 0x34, 0x12})},
        {"Qword", TWineRegFile::RegQword, Bytes({0xf0, 0xde, 0xbc, 0x9a, 0x78, 0x56, 0x34, 0x12})},
        {"Binary", TWineRegFile::RegBinary, binary},
        {"None", TWineRegFile::RegNone, Bytes({0, 0})},
    };
    for (const auto& c : cases) {
        TWineRegFile::TValue v;
        ASSERT_TRUE(reg.Value(key, QString::fromUtf8(c.name), &v)) << c.name;
        EXPECT_EQ(v.Type, c.type) << c.name;
        EXPECT_EQ(v.Data.toHex(' '), c.data.toHex(' ')) << c.name;
    }
    // String returns the expand string unexpanded and gives empty results for the DWORD and the
    // multi-string.
    EXPECT_EQ(reg.String(key, "Expand"), QString("%ProgramFiles%\\Varno"));
    EXPECT_TRUE(reg.String(key, "Dword").isEmpty());
    EXPECT_TRUE(reg.String(key, "Multi").isEmpty());
    EXPECT_FALSE(reg.Value(key, "Missing", nullptr));

    // Key paths match regardless of case, and a "]" inside a key name is part of that name.
    EXPECT_EQ(reg.String("software\\VARNO\\valuekinds\\mixed case]KEY", "inner"), QString("inside"));
    EXPECT_TRUE(reg.KeyExists("Software\\Varno"));       // listed only through its sub-keys
    // Leading and trailing backslashes around a key path are ignored.
    EXPECT_TRUE(reg.KeyExists("\\Software\\Wow6432Node\\"));
    // A partial key name does not count as a key, and neither does a path below ValueKinds that
    // has no key line of its own.
    EXPECT_FALSE(reg.KeyExists("Software\\Varn"));
    EXPECT_FALSE(reg.KeyExists("Software\\Varno\\ValueKinds\\Inner"));
    TWineRegFile::TValue link;
    ASSERT_TRUE(reg.Value("Software\\Wow6432Node\\Classes", "SymbolicLinkValue", &link));
    // Type 6 is the link kind; its data is stored without a terminator, so two zero bytes are
    // appended before DecodeString.
    EXPECT_EQ(link.Type, 6u);
    EXPECT_EQ(TWineRegFile::DecodeString(link.Data + Bytes({0, 0})),
        QString("\\Registry\\Machine\\Software\\Classes\\Wow6432Node"));
}

// Every text of the captured files written back with our escapes gives Wine's own bytes.
TEST(WineRegFile, EscapesTextsExactlyAsWineDoes)
{
    // Matches a value line whose name is "@" or a quoted escaped name, with an optional str(N):
    // prefix before the quoted data; capture 1 is the name, capture 2 the data.
    const QRegularExpression valueLine(QStringLiteral("^(?:@|\"((?:[^\"\\\\]|\\\\.)*)\")=(?:str\\([0-9a-f]+\\):)?\"(.*)\"$"));
    int checked = 0;
    for (const QString& file : {QStringLiteral("system.reg"), QStringLiteral("user.reg")}) {
        for (const QByteArray& raw : ReadAll(Captured(file)).split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1Char('['))) {
                // The key text runs from after "[" to the last "]", so a "]" inside the name stays
                // in it; a closing "]" is added back for Unescape to stop at.
                const QString escaped = line.mid(1, line.lastIndexOf(QLatin1Char(']')) - 1);
                qsizetype pos = 0;
                QString name;
                ASSERT_TRUE(TWineRegFile::Unescape(escaped + QLatin1Char(']'), &pos, QLatin1Char(']'), &name));
                EXPECT_EQ(TWineRegFile::Escape(name, QLatin1Char('['), QLatin1Char(']')), escaped);
                ++checked;
                continue;
            }
            const auto m = valueLine.match(line);
            if (!m.hasMatch())
                continue;
            // For an "@" line capture 1 is empty, and that empty text is checked too.
            for (const QString& escaped : {m.captured(1), m.captured(2)}) {
                qsizetype pos = 0;
                QString text;
                ASSERT_TRUE(TWineRegFile::Unescape(escaped + QLatin1Char('"'), &pos, QLatin1Char('"'), &text)) << qPrintable(line);
                EXPECT_EQ(TWineRegFile::Escape(text, QLatin1Char('"'), QLatin1Char('"')), escaped) << qPrintable(line);
                ++checked;
            }
        }
    }
    // More than 40 checks show that the captured files were really read and matched.
    EXPECT_GT(checked, 40);
}

TEST(WineRegFile, WritesAValueAsWineDoesAndLeavesTheRestAlone)
{
    TPrefixBuilder prefix;
    prefix.UseCapturedRegistry();
    const QString userReg = QDir(prefix.Folder()).filePath("user.reg");
    const QByteArray before = ReadAll(userReg);
    TWinePrefix wine(prefix.Folder());
    wine.Load();
    const QString key = "\\Software\\Corel\\CorelDRAW\\11.0\\CorelDRAW";
    const QString value = "C:\\users\\root\\AppData\\Roaming\\Corel\\Graphics11\\User Workspace\\Varno.CW_";
    // Taken before the write, so the key line's time stamp can be bounded from both sides.
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(wine.WriteUserString(key, "LastWorkspaceUsed", value));
    // Reading back with a lower-case value name shows that value names are looked up regardless of
    // case.
    EXPECT_EQ(wine.ReadString(TWinePrefix::HKCU, key, "lastworkspaceused"), value);

    // What `wine reg add` wrote for the same value, time stamps aside.
    const QList<QByteArray> wineLines = ReadAll(Captured("user-after-reg-add.reg")).split('\n');
    QList<QByteArray> after = ReadAll(userReg).split('\n');
    QList<QByteArray> original = before.split('\n');
    // Equal line counts let line i of the new file be compared with line i of the old one.
    ASSERT_EQ(after.size(), original.size());
    // Wine's key line is cut after "]", which drops its own time stamp, so the same key can be
    // found in our file whatever time it was written.
    const QByteArray keyLine = wineLines[0].left(wineLines[0].indexOf(']') + 1);
    qsizetype at = -1;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i].startsWith(keyLine + ' '))
            at = i;
    }
    ASSERT_GE(at, 0);
    // Two lines below the key line is the value line, and it must equal Wine's byte for byte.
    EXPECT_EQ(after[at + 2], wineLines[2]);
    // Seconds since 1970 on the key line, 100 ns since 1601 in "#time=", both of now.
    const qint64 seconds = after[at].mid(after[at].indexOf("] ") + 2).toLongLong();
    EXPECT_GE(seconds, start);
    EXPECT_LE(seconds, QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(after[at + 1].startsWith("#time="));
    bool ok = false;
    const quint64 ticks = after[at + 1].mid(6).toULongLong(&ok, 16);
    ASSERT_TRUE(ok);
    // Dividing the ticks by 10 000 000 gives seconds since 1601; subtracting 11644473600, the
    // seconds from 1601 to 1970, must give the key line's seconds.
    EXPECT_EQ(qint64(ticks / 10000000u) - 11644473600LL, seconds);
    for (qsizetype i = 0; i < after.size(); ++i) {
        // Every line other than the key line, its "#time=" line and the value line must be left as
        // it was.
        if (i < at || i > at + 2) {
            EXPECT_EQ(after[i], original[i]) << i;
        }
    }

    // Read back as a new prefix would.
    TWinePrefix reread(prefix.Folder());
    reread.Load();
    EXPECT_EQ(reread.ReadString(TWinePrefix::HKCU, key, "LastWorkspaceUsed"), value);
}

TEST(WineRegFile, NewAndReplacedValuesKeepTheKeyInWinesOrder)
{
    TWineRegFile reg;
    ASSERT_TRUE(reg.Parse("WINE REGISTRY Version 2\n"
                          ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
                          "\n"
                          "[Software\\\\Test] 1700000000\n"
                          "#time=1da1234567890ab\n"
                          "@=\"default\"\n"
                          "\"Alpha\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
                          "  16,17\n"
                          "\"Zulu\"=dword:00000001\n"
                          "\n"
                          "[Software\\\\Test\\\\Sub] 1700000000\n"
                          "\"x\"=\"y\"\n"));
    // The last argument is in milliseconds: 1700000123000 appears as 1700000123 on the key line
    // below, and "#time=" is rewritten for the same moment. "Mike" is a new value and is placed
    // between Alpha and Zulu.
    ASSERT_TRUE(reg.SetString("software\\test", "Mike", QString::fromLatin1("a\"b\\c\x01" "7\xe9"), 1700000123000));
    // Setting "ALPHA" replaces the hex value "Alpha" in place, keeps its stored spelling and turns
    // it into a one-line string.
    ASSERT_TRUE(reg.SetString("software\\test", "ALPHA", "short", 1700000123000));
    // A key that does not exist is not created; the call fails and the text is unchanged.
    EXPECT_FALSE(reg.SetString("software\\none", "x", "y", 1700000123000));
    // In the escaped text the control character is written as \001 followed by the 7, é as \xe9,
    // and quotes and backslashes get a leading backslash.
    const QByteArray expected = "WINE REGISTRY Version 2\n"
                                ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
                                "\n"
                                "[Software\\\\Test] 1700000123\n"
                                "#time=1da17480fbd4f80\n"
                                "@=\"default\"\n"
                                "\"Alpha\"=\"short\"\n"
                                "\"Mike\"=\"a\\\"b\\\\c\\0017\\xe9\"\n"
                                "\"Zulu\"=dword:00000001\n"
                                "\n"
                                "[Software\\\\Test\\\\Sub] 1700000000\n"
                                "\"x\"=\"y\"\n";
    EXPECT_EQ(reg.Text(), expected);
    EXPECT_EQ(reg.String("Software\\Test", "Mike"), QString::fromLatin1("a\"b\\c\x01" "7\xe9"));
    EXPECT_EQ(reg.String("Software\\Test\\Sub", "x"), QString("y"));
    TWineRegFile again;
    ASSERT_TRUE(again.Parse(reg.Text()));
    // Parsing the written text again gives the value names in file order, with the default value
    // first.
    EXPECT_EQ(again.ValueNames("Software\\Test"), QStringList({"", "Alpha", "Mike", "Zulu"}));
}

TEST(WineRegFile, OddInputIsSkippedNotMisread)
{
    TWineRegFile reg;
    // A text without the "WINE REGISTRY Version 2" header is refused, and nothing is loaded from
    // it.
    EXPECT_FALSE(reg.Parse("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"a\"=\"b\"\n"));
    EXPECT_FALSE(reg.KeyExists("Software"));
    // Lines here end in CR LF; each bad value line is skipped on its own, and later good lines of
    // the same key still load.
    ASSERT_TRUE(reg.Parse("WINE REGISTRY Version 2\r\n"
                          ";; comment\r\n"
                          "[Software\\\\Odd] 1700000000\r\n"
                          "#class=\"something\"\r\n"
                          "\"unterminated\"=\"no end\r\n"
                          "\"badhex\"=hex:01,zz\r\n"
                          "\"baddword\"=dword:123456789\r\n"
                          "garbage line\r\n"
                          "\"good\"=\"yes\"\r\n"
                          "[Software\\\\Broken\r\n"
                          "\"lost\"=\"value\"\r\n"));
    // Only "good" survives: the unterminated string, the bad hex, the nine-digit DWORD and the
    // garbage line give no values.
    EXPECT_EQ(reg.ValueNames("Software\\Odd"), QStringList({"good"}));
    EXPECT_EQ(reg.String("Software\\Odd", "good"), QString("yes"));
    // A key line without its closing "]" makes no key, and the value after it is dropped.
    EXPECT_FALSE(reg.KeyExists("Software\\Broken"));
}
