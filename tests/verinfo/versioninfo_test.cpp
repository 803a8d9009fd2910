#include "peimage.h"
#include "versioninfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryFile>

namespace {

TVersionInfo::TFields SampleFields()
{
    TVersionInfo::TFields f;
    f.Version[0] = 1;
    f.Version[1] = 2;
    f.Version[2] = 30;
    f.Version[3] = 400;
    f.Strings = {{"CompanyName", "Varno"}, {"FileDescription", "Orvanta"}, {"FileVersion", "1.2.30.400"},
                 {"LegalCopyright", QString::fromUtf8("© 2026 Varno")}};
    return f;
}

} // namespace

TEST(VersionInfo, BuiltBlockAnswersTheQueriesOfTheVersionApi)
{
    TVersionInfo v;
    ASSERT_TRUE(v.Parse(TVersionInfo::Build(SampleFields())));
    quint16 lang = 0, cp = 0;
    ASSERT_TRUE(v.Translation(&lang, &cp));
    EXPECT_EQ(lang, 0x0409);
    EXPECT_EQ(cp, 1200);
    EXPECT_EQ(v.Value("CompanyName"), QString("Varno"));
    EXPECT_EQ(v.Value("FileDescription"), QString("Orvanta"));
    EXPECT_EQ(v.Value("FileVersion"), QString("1.2.30.400"));
    EXPECT_EQ(v.Value("LegalCopyright"), QString::fromUtf8("© 2026 Varno"));
    EXPECT_EQ(v.FixedFileVersion(), QString("1.2.30.400"));
    bool found = true;
    v.Query("\\StringFileInfo\\040904b0\\NoSuchKey", &found);
    EXPECT_FALSE(found);
    v.Query("\\StringFileInfo\\040704b0\\CompanyName", &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(v.Value("NoSuchKey").isEmpty());
}

TEST(VersionInfo, MalformedBlocksAreRejectedWithoutReadingPastTheirEnd)
{
    const QByteArray good = TVersionInfo::Build(SampleFields());
    TVersionInfo v;
    for (const QByteArray& bad : {QByteArray(), good.left(5), good.left(40), QByteArray(64, '\xff')}) {
        if (v.Parse(bad)) {
            EXPECT_TRUE(v.Value("FileVersion").isEmpty());
        }
    }
    QByteArray lying = good;
    lying[0] = char(0xff);
    lying[1] = char(0x7f); // longer than the data
    EXPECT_FALSE(v.Parse(lying));
}

TEST(VersionInfo, FoundInPeImagesOurProgramsAndResourceLibraries)
{
    const QByteArray block = TVersionInfo::Build(SampleFields());
    EXPECT_EQ(TVersionInfo::BlockFromPe(MakePe(block)), block);
    EXPECT_TRUE(TVersionInfo::BlockFromPe(QByteArray(0x200, 'x')).isEmpty());

    QTemporaryFile pe;
    ASSERT_TRUE(pe.open());
    pe.write(MakePe(block));
    pe.close();
    TVersionInfo fromPe;
    ASSERT_TRUE(fromPe.Parse(TVersionInfo::ReadBlock(pe.fileName())));
    EXPECT_EQ(fromPe.Value("CompanyName"), QString("Varno"));

    TVersionInfo self;
    ASSERT_TRUE(self.Parse(TVersionInfo::ReadBlock(QCoreApplication::applicationFilePath())));
    EXPECT_EQ(self.Value("FileDescription"), QString("Version reader tests"));
    EXPECT_EQ(self.FixedFileVersion(), QString("2.3.4.5"));

    TVersionInfo lib;
    ASSERT_TRUE(lib.Parse(TVersionInfo::ReadBlock("verlib.dll")));
    EXPECT_EQ(lib.Value("FileDescription"), QString("Test library"));
    quint16 lang = 0, cp = 0;
    ASSERT_TRUE(lib.Translation(&lang, &cp));
    EXPECT_EQ(lang, 0x0407);
    EXPECT_EQ(cp, 0x04e4);

    EXPECT_TRUE(TVersionInfo::ReadBlock("no_such_file.dll").isEmpty());
}
