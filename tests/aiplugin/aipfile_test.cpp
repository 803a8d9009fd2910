// Tessaro.aip as the host sees it: a 32-bit Windows library that exports PluginMain, carries its
// property list, string table and dialogs, and needs nothing but the system's own libraries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <optional>
#include <variant>

using ::testing::ElementsAre;

namespace {

// Runs the objdump named by TESSARO_OBJDUMP on TESSARO_AIP with the given options; a timeout after
// 60 seconds or a nonzero exit gives an empty string, which Load treats as failure and the tests
// as output lacking what they look for.
QString Objdump(const QStringList& args)
{
    QProcess p;
    p.start(TESSARO_OBJDUMP, args + QStringList{TESSARO_AIP});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromLatin1(p.readAllStandardOutput());
}

// Little-endian: bytes 01 02 03 04 give 0x04030201. The top byte is widened to quint32 before its
// shift, since a quint8 promotes to int and shifting a value of 0x80 or more left by 24 overflows
// int.
quint32 Le32(const QByteArray& d, int at)
{
    return quint8(d[at]) | quint8(d[at + 1]) << 8 | quint8(d[at + 2]) << 16 | quint32(quint8(d[at + 3])) << 24;
}

quint16 Le16(const QByteArray& d, int at)
{
    return quint16(quint8(d[at]) | quint8(d[at + 1]) << 8);
}

// Reads chars little-endian 16-bit units starting at byte at, one QChar each.
QString Utf16(const QByteArray& d, int at, int chars)
{
    QString s;
    for (int i = 0; i < chars; ++i)
        s += QChar(Le16(d, at + 2 * i));
    return s;
}

// The resource section and where it sits, from objdump's listings.
class ResourceSection {
public:
    // Takes ImageBase from the -p header listing, then the hex dump of .rsrc. Each row gives a
    // virtual address and groups of hex digits; the groups, with spaces removed, are joined into
    // FBytes. The first row's address minus the image base becomes FRva, the section's relative
    // address, which Find subtracts from data addresses to get offsets into FBytes.
    bool Load()
    {
        const QString headers = Objdump({"-p"});
        const auto base = QRegularExpression("ImageBase\\s+([0-9a-fA-F]+)").match(headers);
        const QString dump = Objdump({"-s", "-j", ".rsrc"});
        if (!base.hasMatch() || dump.isEmpty())
            return false;
        const quint64 imageBase = base.captured(1).toULongLong(nullptr, 16);
        const QRegularExpression row("^ ([0-9a-f]{8}) ((?:[0-9a-f]{2,8} ?)+) ", QRegularExpression::MultilineOption);
        for (auto it = row.globalMatch(dump); it.hasNext();) {
            const auto m = it.next();
            const quint64 address = m.captured(1).toULongLong(nullptr, 16);
            if (FBytes.isEmpty())
                FRva = quint32(address - imageBase);
            FBytes += QByteArray::fromHex(m.captured(2).remove(' ').toLatin1());
        }
        return !FBytes.isEmpty();
    }

    using TKey = std::variant<QString, int>;

    // The data of the first language of resource type/name.
    std::optional<QByteArray> Find(const TKey& type, const TKey& name) const
    {
        // Three levels are walked: the type in the root directory at offset 0, then the name in
        // that type's directory; the language level is read in the next steps.
        std::optional<int> dir = Entry(0, type);
        if (dir)
            dir = Entry(*dir, name);
        if (!dir)
            return std::nullopt;
        // The language directory's first entry lies 16 bytes in, after the directory header. Its
        // second dword, with the high bit cleared, is the offset of a data entry whose first two
        // dwords are the data's address and size.
        const int leaf = int(Le32(FBytes, *dir + 16 + 4) & 0x7fffffff);
        const quint32 rva = Le32(FBytes, leaf), size = Le32(FBytes, leaf + 4);
        return FBytes.mid(int(rva - FRva), int(size));
    }

private:
    // The offset that the directory at `dir` gives for `key`: a sub-directory's offset.
    std::optional<int> Entry(int dir, const TKey& key) const
    {
        // The directory header counts named entries at +12 and numbered ones at +14; the 8-byte
        // entries follow from +16. An entry whose first dword has its high bit set is named: the
        // remaining bits give the offset of a UTF-16 string whose 16-bit length comes first.
        const int count = Le16(FBytes, dir + 12) + Le16(FBytes, dir + 14);
        for (int i = 0; i < count; ++i) {
            const int e = dir + 16 + 8 * i;
            const quint32 id = Le32(FBytes, e);
            const bool named = id & 0x80000000u;
            TKey k;
            if (named) {
                const int at = int(id & 0x7fffffff);
                k = Utf16(FBytes, at + 2, Le16(FBytes, at));
            } else {
                k = int(id);
            }
            // Variants holding different alternatives compare unequal, so a string key never
            // matches a numbered entry, nor an int a named one.
            if (k == key)
                return int(Le32(FBytes, e + 4) & 0x7fffffff);
        }
        return std::nullopt;
    }

    QByteArray FBytes;
    quint32 FRva = 0;
};

QByteArray Long(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// The first character goes into the high byte, and Long writes it out little-endian, so "ADBE"
// appears in the file as the bytes E, B, D, A.
QByteArray Code(const char (&c)[5])
{
    return Long(quint32(quint8(c[0])) << 24 | quint8(c[1]) << 16 | quint8(c[2]) << 8 | quint8(c[3]));
}

TEST(AipFile, IsA32BitWindowsLibraryExportingOnlyPluginMain)
{
    EXPECT_THAT(Objdump({"-f"}).toStdString(), ::testing::HasSubstr("file format pei-i386"));
    const QString headers = Objdump({"-p"});
    // Export names are taken only from the Ordinal/Name Pointer table, up to its first blank line,
    // one "[ n] name" row each.
    const int table = headers.indexOf("[Ordinal/Name Pointer] Table");
    ASSERT_GE(table, 0) << "no export table";
    QStringList exports;
    const QRegularExpression name("^\\s*\\[\\s*\\d+\\] (\\S+)$", QRegularExpression::MultilineOption);
    for (auto it = name.globalMatch(headers.mid(table, headers.indexOf("\n\n", table) - table)); it.hasNext();)
        exports << it.next().captured(1);
    EXPECT_EQ(exports, QStringList{"PluginMain"});
}

TEST(AipFile, NeedsOnlySystemLibrariesAndCallsTheDesktopThroughThem)
{
    const QString headers = Objdump({"-p"});
    QSet<QString> libraries;
    const QRegularExpression dll("DLL Name: (\\S+)");
    for (auto it = dll.globalMatch(headers); it.hasNext();)
        libraries << it.next().captured(1).toLower();
    const QSet<QString> system{"kernel32.dll", "user32.dll", "advapi32.dll", "shell32.dll", "msvcrt.dll"};
    // Removing the allowed libraries must leave nothing; whatever is left is printed on failure.
    EXPECT_TRUE(libraries.subtract(system).isEmpty()) << libraries.values().join(' ').toStdString();
    for (const char* call : {"RegQueryValueExA", "EnumWindows", "SendMessageA", "ShowWindow", "ShellExecuteA",
                             "MessageBoxA", "LoadStringA", "_mkdir"})
        EXPECT_TRUE(headers.contains(QRegularExpression(QString("\\s%1\\n").arg(call)))) << call;
}

TEST(AipFile, CarriesThePropertyList)
{
    ResourceSection rsrc;
    ASSERT_TRUE(rsrc.Load());
    const std::optional<QByteArray> pipl = rsrc.Find(QString("PIPL"), 16000);
    ASSERT_TRUE(pipl);
    // Expected: a 16-bit 1, a zero long, the count 3, then three properties, each a vendor code,
    // key, zero long, data length and data: kind SPEA, ivrs 2, and wx86 with the entry name padded
    // to 12 bytes.
    QByteArray expected = QByteArray("\x01\x00", 2) + Long(0) + Long(3);
    expected += Code("ADBE") + Code("kind") + Long(0) + Long(4) + Code("SPEA");
    expected += Code("ADBE") + Code("ivrs") + Long(0) + Long(4) + Long(2);
    expected += Code("ADBE") + Code("wx86") + Long(0) + Long(12) + QByteArray("PluginMain\0\0", 12);
    // Comparing the bytes as hex strings shows both sequences in full when they differ.
    EXPECT_EQ(pipl->toHex().toStdString(), expected.toHex().toStdString());
}

TEST(AipFile, CarriesTheMenuTextsAndDialogs)
{
    ResourceSection rsrc;
    ASSERT_TRUE(rsrc.Load());
    // A block of the string table holds 16 strings: block n those from (n - 1) * 16 on.
    const std::optional<QByteArray> block = rsrc.Find(6, 17000 / 16 + 1);
    ASSERT_TRUE(block);
    std::vector<std::string> texts;
    // Each table entry is a 16-bit length and that many UTF-16 units; an unused string has length
    // 0.
    for (int at = 0, i = 0; i < 16; ++i) {
        const int length = Le16(*block, at);
        texts.push_back(Utf16(*block, at + 2, length).toStdString());
        at += 2 + 2 * length;
    }
    // String 17000 is at index 17000 % 16 = 8 of block 1063 (17000 / 16 + 1), so entries 8 to 12
    // are ids 17000 to 17004.
    const int first = 17000 % 16;
    EXPECT_THAT(std::vector(texts.begin() + first, texts.begin() + first + 5),
                ElementsAre("", "Varno", "Send to Lumora", "Send To Color Control", ""));

    const auto dialogText = [&](int id) {
        const std::optional<QByteArray> d = rsrc.Find(5, id);
        // A dialog (type 5) is read whole as UTF-16, so its strings appear intact for contains; a
        // missing dialog gives an empty string and every check on it fails.
        return d ? Utf16(*d, 0, int(d->size() / 2)) : QString();
    };
    const QString about = dialogText(16050);
    for (const char* text : {"About Varno plug-in", "Varno Plug-in", "Version 1.1", "OK"})
        EXPECT_TRUE(about.contains(text)) << text;
    EXPECT_TRUE(dialogText(16051).contains("Plug-in Error"));
}

} // namespace
