/*
 * Exercises TResourceLibrary, which serves numbered texts, named bitmaps and raw records from a
 * library name resolved to a bundle file in the program's folder. The first tests use prebuilt
 * test libraries. The DamagedBundle fixture copies the real testlib.rcc into a temporary folder
 * and damages it in chosen or exhaustive ways. It then loads the copy by the matching .dll name
 * and expects either a refusal naming the damage, or a library that reads end to end without
 * fault. Lib owns each loaded library so that FreeResourceLibrary runs at scope end.
 */
#include "resourcelibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <memory>

namespace {

// Lets unique_ptr release a library through FreeResourceLibrary instead of delete.
struct LibDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using Lib = std::unique_ptr<TResourceLibrary, LibDeleter>;

} // namespace

TEST(ResourceLibrary, StringTableSourceFormat)
{
    // Covers the source format's rules. Comments and blank lines are skipped and CRLF endings
    // work. The escapes for newline, tab and backslash are decoded, and an empty text after the
    // tab is kept. Lines with a non-numeric number or no tab are dropped, leaving four entries.
    const auto t = TResourceLibrary::ParseStringTable(
        "# comment\n"
        "\n"
        "1\tFirst\r\n"
        "2\tTwo\\nlines\\tand a \\\\ backslash\n"
        "3\t\n"
        "abc\tignored\n"
        "no tab line\n"
        "4\tZa\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84\n");
    EXPECT_EQ(t.value(1), QString("First"));
    EXPECT_EQ(t.value(2), QString("Two\nlines\tand a \\ backslash"));
    EXPECT_TRUE(t.contains(3));
    EXPECT_TRUE(t.value(3).isEmpty());
    EXPECT_EQ(t.value(4), QString::fromUtf8("Zażółć gęślą jaźń"));
    EXPECT_EQ(t.size(), 4);
}

TEST(ResourceLibrary, FoundByItsLibraryFileNameBesideTheProgram)
{
    // Only a bare file name is given; the library is found in the program's folder.
    Lib lib(LoadResourceLibrary("testlib.dll"));
    ASSERT_TRUE(lib);
    EXPECT_EQ(QFileInfo(lib->FileName()).dir(), QDir(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(LoadText(lib.get(), 1), QString("Hello"));
    // An unknown library yields null.
    EXPECT_FALSE(LoadResourceLibrary("no_such_library.dll"));
}

TEST(ResourceLibrary, LoadTextLimitsAndMissingNumbers)
{
    Lib lib(LoadResourceLibrary("testlib.dll"));
    ASSERT_TRUE(lib);
    EXPECT_EQ(LoadText(lib.get(), 9999), QString());
    // A null library, like a missing number, yields an empty string.
    EXPECT_EQ(LoadText(nullptr, 1), QString());
    const QString longText = LoadText(lib.get(), 2);
    // Text 2 is stored with 300 characters. LoadText cuts it to 255, while Text returns it whole.
    EXPECT_EQ(longText.size(), 255);
    EXPECT_EQ(lib->Text(2).size(), 300);
}

TEST(ResourceLibrary, BitmapsByNameAndRawByTypeAndNameOrNumber)
{
    Lib lib(LoadResourceLibrary("testlib.dll"));
    ASSERT_TRUE(lib);
    // Bitmap names match regardless of case: "logo" here and "LOGO" in other tests find the same
    // PNG, while an unknown name gives empty data.
    const QByteArray png = lib->BitmapData("logo");
    ASSERT_FALSE(png.isEmpty());
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_TRUE(lib->BitmapData("NOPE").isEmpty());

    bool found = false;
    // The record holds a zero byte, so its length of 5 comes from the record, not from a
    // terminator. The found flag tells a missing record from an empty one.
    const QByteArray rec = lib->Raw(100, 1, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(rec, QByteArray("AB\0\x01\xff", 5));
    EXPECT_EQ(lib->Raw("din", "sample"), QByteArray("TEXT;"));
    lib->Raw(100, 2, &found);
    EXPECT_FALSE(found);
    // The numeric type is also reachable by its decimal text, and names are listed as text.
    EXPECT_EQ(lib->RawNames("100"), QStringList{"1"});
}

TEST(ResourceLibrary, TwoLibrariesSideBySideAndReleasedIndependently)
{
    Lib a(LoadResourceLibrary("testlib.dll"));
    Lib b(LoadResourceLibrary("testlib2.dll"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(LoadText(b.get(), 1), QString("Second"));
    // Freeing b must leave a fully usable, so each library keeps its own data.
    b.reset();
    EXPECT_EQ(LoadText(a.get(), 1), QString("Hello"));
    EXPECT_FALSE(a->BitmapData("LOGO").isEmpty());
}

namespace {

void Put32(QByteArray& b, qint64 at, quint32 v)
{
    // Header and node fields are big-endian 32-bit words. at + 4 must not pass the end of b.
    qToBigEndian(v, b.data() + at);
}

quint32 Get32(const QByteArray& b, qint64 at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}

// Damaged copies of a real bundle, loaded from a folder of their own.
class DamagedBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every rejected copy would otherwise print a warning.
        QLoggingCategory::setFilterRules(QStringLiteral("orvanta.resources.warning=false"));
        // Each test starts from this intact copy of the bundle built beside the test program.
        QFile f(QDir(QCoreApplication::applicationDirPath()).filePath("testlib.rcc"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        intact = f.readAll();
        ASSERT_TRUE(intact.startsWith("qres"));
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    QString BundlePath() const { return dir.filePath("testlib.rcc"); }
    // A fresh file unless in place: rewriting one makes some file systems flush it.
    void Write(const QByteArray& bytes, bool inPlace = false) const
    {
        if (!inPlace)
            QFile::remove(BundlePath());
        QFile f(BundlePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    Lib Load(const QByteArray& bytes, QString* error = nullptr)
    {
        Write(bytes);
        // Loads by the .dll name inside the temporary folder, so the damaged testlib.rcc there is
        // read, not the one beside the program.
        return Lib(TResourceLibrary::Load(dir.filePath("testlib.dll"), error));
    }
    // Everything a loaded library offers, read back; a bundle that passed the check must
    // never make this fault.
    static void ReadEverything(const TResourceLibrary& lib)
    {
        for (int n : lib.TextNumbers())
            (void)lib.Text(n);
        (void)lib.BitmapData("LOGO");
        // Lists both the numeric and the named raw type and reads each record, so every lookup
        // path touches the damaged data.
        for (const QString& type : {QStringLiteral("100"), QStringLiteral("DIN")}) {
            for (const QString& name : lib.RawNames(type))
                (void)lib.Raw(type, name);
        }
        (void)lib.Raw(100, 1);
        (void)lib.Raw("DIN", "SAMPLE");
    }

    QTemporaryDir dir;
    QByteArray intact;
};

// The header word at byte 8 is the offset of the node tree.
quint32 TreeAt(const QByteArray& b) { return Get32(b, 8); }
// Each tree node takes 22 bytes; the cases walk the nodes in steps of this size.
constexpr int kNode = 22; // format version 3

struct Damage {
    const char* what;
    std::function<void(QByteArray&)> apply;
};

} // namespace

TEST_F(DamagedBundle, IntactCopyLoadsAndReadsLikeTheOriginal)
{
    QString error;
    Lib lib = Load(intact, &error);
    ASSERT_TRUE(lib) << error.toStdString();
    EXPECT_EQ(LoadText(lib.get(), 1), QString("Hello"));
    EXPECT_TRUE(lib->BitmapData("logo").startsWith("\x89PNG"));
    EXPECT_EQ(lib->Raw("din", "sample"), QByteArray("TEXT;"));
}

TEST_F(DamagedBundle, DamageInTheHeaderOrTheIndexIsALibraryThatCannotBeLoaded)
{
    // Header words are at 4 (version), 8 (tree), 12 (data), 16 (names) and 20 (flags). In a node,
    // byte 5 is the low flag byte, where 0 marks a plain file and 1 compression. Byte 6 holds a
    // directory's child count. Byte 10 holds a directory's first child index, or a file's data
    // offset. Index 0 is the root itself.
    const Damage cases[] = {
        {"empty file", [](QByteArray& b) { b.clear(); }},
        {"wrong magic", [](QByteArray& b) { b[0] = 'Q'; }},
        {"header only", [](QByteArray& b) { b.truncate(24); }},
        {"unknown version", [](QByteArray& b) { Put32(b, 4, 4); }},
        {"version zero", [](QByteArray& b) { Put32(b, 4, 0); }},
        {"zeroed tree offset", [](QByteArray& b) { Put32(b, 8, 0); }},
        {"zeroed data offset", [](QByteArray& b) { Put32(b, 12, 0); }},
        {"zeroed names offset", [](QByteArray& b) { Put32(b, 16, 0); }},
        {"tree offset past the end", [](QByteArray& b) { Put32(b, 8, 0xfffffff0u); }},
        {"compressed entries flagged", [](QByteArray& b) { Put32(b, 20, 1); }},
        {"root is a file", [](QByteArray& b) { b[TreeAt(b) + 5] = 0; }},
        {"root's children past the tree", [](QByteArray& b) { Put32(b, TreeAt(b) + 6, 0x7fffffff); }},
        {"root's child count wraps", [](QByteArray& b) { Put32(b, TreeAt(b) + 6, 0xffffffffu); }},
        {"root lists itself", [](QByteArray& b) { Put32(b, TreeAt(b) + 10, 0); }},
        {"child's name past the end", [](QByteArray& b) { Put32(b, TreeAt(b) + kNode, 0x7ffffff0); }},
        {"name length past the end", [](QByteArray& b) { b[Get32(b, 16)] = char(0xff); }},
        {"data length past the end", [](QByteArray& b) { Put32(b, Get32(b, 12), 0xfffffff0u); }},
        {"compressed file", [](QByteArray& b) {
             // The first file node below the root.
             for (qint64 at = TreeAt(b) + kNode; at + kNode <= b.size(); at += kNode) {
                 // The first node below the root with flag byte 0 is taken as a file. If none
                 // exists, the bytes stay unchanged and the check below fails.
                 if (b[at + 5] == 0) {
                     b[at + 5] = 1;
                     return;
                 }
             }
         }},
        {"file's data past the end", [](QByteArray& b) {
             for (qint64 at = TreeAt(b) + kNode; at + kNode <= b.size(); at += kNode) {
                 if (b[at + 5] == 0) {
                     Put32(b, at + 10, 0x7ffffff0);
                     return;
                 }
             }
         }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = intact;
        c.apply(bytes);
        // A case that leaves the bytes unchanged would test nothing.
        ASSERT_NE(bytes, intact);
        QString error;
        EXPECT_FALSE(Load(bytes, &error));
        EXPECT_TRUE(error.contains("damaged")) << error.toStdString();
    }
}

TEST_F(DamagedBundle, ACopyCutShortAnywhereIsRefused)
{
    // Every prefix, from empty up to one byte short, must be refused; a bundle of n bytes makes n
    // loads.
    for (qsizetype size = 0; size < intact.size(); ++size)
        EXPECT_FALSE(Load(intact.left(size))) << "cut at " << size;
}

TEST_F(DamagedBundle, AFlippedByteAnywhereNeverFaults)
{
    // A flip in a text or a hash can leave a usable bundle; one in an offset must not reach
    // the reader. Either way nothing faults (the sanitizer build sees every stray read).
    int refused = 0;
    for (qsizetype at = 0; at < intact.size(); ++at) {
        QByteArray bytes = intact;
        // XOR with 0xff changes all eight bits, so every position really differs.
        bytes[at] = char(bytes[at] ^ 0xff);
        Lib lib = Load(bytes);
        if (lib) {
            ReadEverything(*lib);
        } else {
            ++refused;
        }
        // The first 24 bytes are the header: magic plus five words. Any change there must be
        // refused.
        if (at < 24) {
            EXPECT_FALSE(lib) << "header byte " << at;
        }
    }
    // More than the 24 header flips must be refused, so some damage in the index past the header
    // is caught too.
    EXPECT_GT(refused, 24);
}

TEST_F(DamagedBundle, ChangingTheFileAfterLoadingChangesNothing)
{
    Lib lib = Load(intact);
    ASSERT_TRUE(lib);
    // Empties the file in place after loading. The reads below must still return the original
    // contents.
    Write(QByteArray(), true);
    EXPECT_EQ(LoadText(lib.get(), 1), QString("Hello"));
    EXPECT_TRUE(lib->BitmapData("LOGO").startsWith("\x89PNG"));
    EXPECT_EQ(lib->Raw(100, 1), QByteArray("AB\0\x01\xff", 5));
}

TEST_F(DamagedBundle, SomethingOtherThanAFileIsRefused)
{
    // A folder stands where the bundle file would be.
    ASSERT_TRUE(QDir(dir.path()).mkdir("testlib.rcc"));
    QString error;
    EXPECT_FALSE(TResourceLibrary::Load(dir.filePath("testlib.dll"), &error));
    EXPECT_TRUE(error.contains("not a regular file")) << error.toStdString();
}
