/*
 * Tests TVersionInfo directly. Build makes a version block from fields, Parse reads one, and
 * Translation, Value, Query and FixedFileVersion answer from it. BlockFromPe, BlockFromElf and
 * ReadBlock find blocks in PE images, in this test's own ELF file and in a library named bare.
 * ElfSections reads and patches a copy's ELF section header table to point sections outside the
 * file.
 */
#include "peimage.h"
#include "versioninfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryFile>

namespace {

TVersionInfo::TFields SampleFields()
{
    TVersionInfo::TFields f;
    // No language or code page is set; the first test expects 0x0409 and 1200 from the built
    // block.
    f.Version[0] = 1;
    f.Version[1] = 2;
    f.Version[2] = 30;
    f.Version[3] = 400;
    f.Strings = {{"CompanyName", "Varno"}, {"FileDescription", "Orvanta"}, {"FileVersion", "1.2.30.400"},
                 {"LegalCopyright", QString::fromUtf8("© 2026 Varno")}};
    return f;
}

// Section header fields of a 64-bit ELF image.
struct ElfSections {
    explicit ElfSections(const QByteArray& image) : Image(image)
    {
        // ELF header fields: the section header table offset at 0x28, the entry size at 0x3A, the
        // entry count at 0x3C, and the index of the section name table at 0x3E.
        Offset = Get<quint64>(0x28);
        EntrySize = Get<quint16>(0x3A);
        Count = Get<quint16>(0x3C);
        Names = Get<quint16>(0x3E);
    }
    template <typename T> T Get(qint64 at) const
    {
        T v = 0;
        // memcpy avoids unaligned reads and uses host byte order, so the image's byte order must
        // match the machine's.
        std::memcpy(&v, Image.constData() + at, sizeof(T));
        return v;
    }
    template <typename T> void Put(qint64 at, T v) { std::memcpy(Image.data() + at, &v, sizeof(T)); }
    // Example: with Offset 0x1000 and EntrySize 64, header 2 starts at 0x1080.
    qint64 Header(int i) const { return qint64(Offset + quint64(i) * EntrySize); }
    int Find(const char* name) const
    {
        // A 64-bit section header stores the section's file offset at 24; this one is the name
        // table's offset.
        const quint64 names = Get<quint64>(Header(Names) + 24);
        for (int i = 0; i < Count; ++i) {
            // Each header begins with its name's offset into the name table.
            if (qstrcmp(Image.constData() + names + Get<quint32>(Header(i)), name) == 0)
                return i;
        }
        return -1;
    }
    // Offset and size of a section, as its header gives them.
    void Place(int i, quint64 offset, quint64 size)
    {
        // File offset at 24 and size at 32 of the section header.
        Put<quint64>(Header(i) + 24, offset);
        Put<quint64>(Header(i) + 32, size);
    }
    QByteArray Image;
    quint64 Offset = 0;
    int EntrySize = 0, Count = 0, Names = 0;
};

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
    // Query reports through found; a missing key clears it.
    v.Query("\\StringFileInfo\\040904b0\\NoSuchKey", &found);
    EXPECT_FALSE(found);
    // A path with a language that is not in the block is not found either.
    v.Query("\\StringFileInfo\\040704b0\\CompanyName", &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(v.Value("NoSuchKey").isEmpty());
}

// A section whose offset and size add up past 2^64 lands, wrapped, inside the file: such a
// section lies outside the file and is never read.
TEST(VersionInfo, ElfSectionsBeyondTheFileAreNotRead)
{
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const ElfSections sound(self.readAll());
    ASSERT_FALSE(TVersionInfo::BlockFromElf(sound.Image).isEmpty());
    const int version = sound.Find(".orvanta_version");
    ASSERT_GE(version, 0);
    // 2^64 - 0x10000; adding the size 0x10010 wraps to 16, which is inside the file.
    const quint64 wrapping = ~quint64(0) - 0xFFFF;
    // Breaks the name table in one copy and the version section in another.
    for (const int section : {sound.Names, version}) {
        ElfSections broken = sound;
        broken.Place(section, wrapping, 0x10000 + 16);
        EXPECT_TRUE(TVersionInfo::BlockFromElf(broken.Image).isEmpty()) << section;
    }
    ElfSections farTable = sound;
    // Puts the section header table itself just below 2^64.
    farTable.Put<quint64>(0x28, ~quint64(0) - 8);
    EXPECT_TRUE(TVersionInfo::BlockFromElf(farTable.Image).isEmpty());
}

TEST(VersionInfo, MalformedBlocksAreRejectedWithoutReadingPastTheirEnd)
{
    const QByteArray good = TVersionInfo::Build(SampleFields());
    TVersionInfo v;
    for (const QByteArray& bad : {QByteArray(), good.left(5), good.left(40), QByteArray(64, '\xff')}) {
        // Some truncated inputs may still parse; if they do, they must yield no value.
        if (v.Parse(bad)) {
            EXPECT_TRUE(v.Value("FileVersion").isEmpty());
        }
    }
    QByteArray lying = good;
    // Length field 0x7fff, larger than the block.
    lying[0] = char(0xff);
    lying[1] = char(0x7f); // longer than the data
    EXPECT_FALSE(v.Parse(lying));
}

TEST(VersionInfo, FoundInPeImagesOurProgramsAndResourceLibraries)
{
    const QByteArray block = TVersionInfo::Build(SampleFields());
    // The block comes back from the PE image byte for byte.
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
    // Found by its bare name.
    ASSERT_TRUE(lib.Parse(TVersionInfo::ReadBlock("verlib.dll")));
    EXPECT_EQ(lib.Value("FileDescription"), QString("Test library"));
    quint16 lang = 0, cp = 0;
    ASSERT_TRUE(lib.Translation(&lang, &cp));
    EXPECT_EQ(lang, 0x0407);
    EXPECT_EQ(cp, 0x04e4);

    EXPECT_TRUE(TVersionInfo::ReadBlock("no_such_file.dll").isEmpty());
}
