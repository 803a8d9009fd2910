#include "resourcelibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

namespace {

struct LibDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using Lib = std::unique_ptr<TResourceLibrary, LibDeleter>;

} // namespace

TEST(ResourceLibrary, StringTableSourceFormat)
{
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
    Lib lib(LoadResourceLibrary("testlib.dll"));
    ASSERT_TRUE(lib);
    EXPECT_EQ(QFileInfo(lib->FileName()).dir(), QDir(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(LoadText(lib.get(), 1), QString("Hello"));
    EXPECT_FALSE(LoadResourceLibrary("no_such_library.dll"));
}

TEST(ResourceLibrary, LoadTextLimitsAndMissingNumbers)
{
    Lib lib(LoadResourceLibrary("testlib.dll"));
    ASSERT_TRUE(lib);
    EXPECT_EQ(LoadText(lib.get(), 9999), QString());
    EXPECT_EQ(LoadText(nullptr, 1), QString());
    const QString longText = LoadText(lib.get(), 2);
    EXPECT_EQ(longText.size(), 255);
    EXPECT_EQ(lib->Text(2).size(), 300);
}

TEST(ResourceLibrary, BitmapsByNameAndRawByTypeAndNameOrNumber)
{
    Lib lib(LoadResourceLibrary("testlib.dll"));
    ASSERT_TRUE(lib);
    const QByteArray png = lib->BitmapData("logo");
    ASSERT_FALSE(png.isEmpty());
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_TRUE(lib->BitmapData("NOPE").isEmpty());

    bool found = false;
    const QByteArray rec = lib->Raw(100, 1, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(rec, QByteArray("AB\0\x01\xff", 5));
    EXPECT_EQ(lib->Raw("din", "sample"), QByteArray("TEXT;"));
    lib->Raw(100, 2, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(lib->RawNames("100"), QStringList{"1"});
}

TEST(ResourceLibrary, TwoLibrariesSideBySideAndReleasedIndependently)
{
    Lib a(LoadResourceLibrary("testlib.dll"));
    Lib b(LoadResourceLibrary("testlib2.dll"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(LoadText(b.get(), 1), QString("Second"));
    b.reset();
    EXPECT_EQ(LoadText(a.get(), 1), QString("Hello"));
    EXPECT_FALSE(a->BitmapData("LOGO").isEmpty());
}
