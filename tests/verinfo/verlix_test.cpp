/*
 * Tests the version reader as its users load it. The VerlixLoaded fixture loads TVerlixLibrary and
 * takes the reader from it, while TempFiles writes PE images that MakePe builds from blocks made
 * by TVersionInfo::Build. The cases check values, error texts and how damaged blocks are refused.
 * NodeOf and Put16 patch single 16-bit fields of a built block to make it malformed. The last test
 * swaps the global TVersionApi to start a read from inside another read and watches VerlixModule's
 * busy flag.
 */
#include "peimage.h"
#include "verlix.h"
#include "verlixlibrary.h"
#include "verlixmodule.h"
#include "versionapi.h"
#include "versioninfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

TVersionInfo::TFields Fields(QList<QPair<QString, QString>> strings)
{
    TVersionInfo::TFields f;
    // This language and code page form the string table key "040704e4" that one hostile case
    // patches.
    f.Language = 0x0407;
    f.CodePage = 0x04e4;
    f.Strings = std::move(strings);
    return f;
}

QByteArray SampleBlock()
{
    return TVersionInfo::Build(Fields({{"ProductName", "Lumen"}, {"FileVersion", "3.1.0.7"},
        {"LegalCopyright", QString::fromUtf8("© 2026 Varno")}, {"FileDescription", "Sample program"}}));
}

// The offset of the node whose key is key (its length field), or -1.
qsizetype NodeOf(const QByteArray& block, const QString& key)
{
    // The key is encoded as little-endian UTF-16 without a terminator; for example, 'P' becomes
    // 0x50 0x00.
    QByteArray utf16;
    for (QChar c : key) {
        utf16.append(char(c.unicode() & 0xff));
        utf16.append(char(c.unicode() >> 8));
    }
    // The first occurrence wins, so a key whose text also appears earlier in the block would be
    // located there.
    const qsizetype at = block.indexOf(utf16);
    // Three 16-bit fields come before the key; the tests patch offset 0 as the node's length and
    // offset 2 as its value length.
    return at < 0 ? -1 : at - 6;
}

void Put16(QByteArray& d, qsizetype off, quint16 v)
{
    d[off] = char(v & 0xff);
    d[off + 1] = char(v >> 8);
}

class TempFiles {
public:
    QString Write(const QString& name, const QByteArray& data)
    {
        // EXPECT rather than ASSERT lets the test go on; the file is flushed and closed when f is
        // destroyed, after fileName has been taken.
        QFile f(FDir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    }

private:
    // Removed with all its files when the test's TempFiles is destroyed.
    QTemporaryDir FDir;
};

std::string Text(const char* p)
{
    // Maps null to "(none)" so EXPECT_EQ compares and prints strings; a stored value of "(none)"
    // would look the same.
    return p ? std::string(p) : std::string("(none)");
}

} // namespace

// The library as its users get it: loaded by its designed name, the reader made by the export.
class VerlixLoaded : public ::testing::Test {
protected:
    void SetUp() override
    {
        Library = std::make_unique<TVerlixLibrary>();
        // An ASSERT failure in SetUp skips the test body, so Reader is never used while null.
        ASSERT_TRUE(Library->IsLoaded()) << qPrintable(Library->ErrorString());
        Reader = Library->Reader();
    }

    TempFiles Files;
    std::unique_ptr<TVerlixLibrary> Library;
    VerlixInterface* Reader = nullptr;
};

TEST_F(VerlixLoaded, LoadsBesideTheProgramUnderThePlatformName)
{
    // A Windows-style name resolves to the platform library name in the program's own directory.
    EXPECT_EQ(QFileInfo(TVerlixLibrary::Locate("Verlix.dll")).fileName(), QString("libVerlix.so"));
    EXPECT_EQ(QFileInfo(TVerlixLibrary::Locate("Verlix.dll")).absolutePath(), QCoreApplication::applicationDirPath());
}

TEST_F(VerlixLoaded, ReadsFourKeysInARowFromAPeFile)
{
    const QByteArray pe = MakePe(SampleBlock());
    const std::string file = Files.Write("sample.exe", pe).toStdString();
    const std::pair<const char*, const char*> expected[] = {
        {"ProductName", "Lumen"}, {"FileVersion", "3.1.0.7"},
        {"LegalCopyright", "\xc2\xa9 2026 Varno"}, {"FileDescription", "Sample program"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(Text(Reader->GetValue(file.c_str(), key)), value) << key;
    // After successful reads the error text is "No error!".
    EXPECT_STREQ(Reader->GetErrorText(), "No error!");
}

TEST_F(VerlixLoaded, FindsOurOwnProgramByItsBareName)
{
    const std::string self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    // Reads the test program's own file by its bare name, with no directory.
    EXPECT_EQ(Text(Reader->GetValue(self.c_str(), "FileDescription")), "Verlix tests");
    EXPECT_EQ(Text(Reader->GetValue(self.c_str(), "ProductName")), "Orvanta");
    EXPECT_EQ(Text(Reader->GetValue(self.c_str(), "FileVersion")), "4.3.2.1");
    // The library's own block, by its designed name.
    EXPECT_EQ(Text(Reader->GetValue("Verlix.dll", "ProductName")), "Verlix");
}

TEST_F(VerlixLoaded, ErrorsAreReportedOnceAndThenReset)
{
    const std::string plain = Files.Write("plain.txt", "no version block here").toStdString();
    const std::string pe = Files.Write("sample.exe", MakePe(SampleBlock())).toStdString();
    struct {
        std::string file;
        const char* key;
        const char* error;
    } const cases[] = {
        {plain, "FileVersion", "Size of Version Info is zero!"},
        {"no_such_program", "FileVersion", "Size of Version Info is zero!"},
        {pe, "Comments", "Query Version Info failed!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Reader->GetValue(c.file.c_str(), c.key), nullptr) << c.file;
        // Each failure text is reported once; the very next call gives "No error!".
        EXPECT_STREQ(Reader->GetErrorText(), c.error) << c.file;
        EXPECT_STREQ(Reader->GetErrorText(), "No error!") << c.file;
    }
    // A failed read leaves the reader ready for the next.
    EXPECT_EQ(Text(Reader->GetValue(pe.c_str(), "ProductName")), "Lumen");
    EXPECT_STREQ(VerlixClass::ErrorText(veReadFailed), "Reading version information failed!");
    // A code with no text of its own gives "Undefined error!".
    EXPECT_STREQ(VerlixClass::ErrorText(7), "Undefined error!");
}

TEST_F(VerlixLoaded, HostileBlocksAreRefusedWithoutReadingPastThem)
{
    const QByteArray good = SampleBlock();
    auto patched = [&](const QString& key, qsizetype field, quint16 value) {
        // Each case patches a fresh copy of the good block, so the cases do not affect each other.
        QByteArray b = good;
        Put16(b, NodeOf(b, key) + field, value);
        return b;
    };
    // A text whose value ends without its terminator.
    QByteArray unterminated = TVersionInfo::Build(Fields({{"FileVersion", "1.0"}, {"Comments", "abcd"}}));
    // The value length is set to 4, which leaves out the terminator; the final check expects
    // "abcd" to be read anyway.
    Put16(unterminated, NodeOf(unterminated, "Comments") + 2, 4);
    QByteArray pastEnd = MakePe(good);
    // 0x200 is the resource section's file offset in MakePe and 0x4c is the size field of its data
    // entry, so this makes the resource claim 0xfff0 bytes.
    Put16(pastEnd, 0x200 + 0x4c, 0xfff0); // the resource's size reaches past the file

    struct {
        const char* what;
        QByteArray file;
        const char* key;
        const char* error;
    } const cases[] = {
        {"root longer than the block", MakePe(patched("VS_VERSION_INFO", 0, 0x7ff0)), "ProductName",
            "Reading Translation List failed!"},
        {"text value past its node", MakePe(patched("ProductName", 2, 0x4000)), "ProductName",
            "Query Version Info failed!"},
        {"table node past its parent", MakePe(patched("040704e4", 0, 0x7000)), "ProductName",
            "Query Version Info failed!"},
        {"translation too short", MakePe(patched("Translation", 2, 2)), "ProductName",
            "Reading Translation List failed!"},
        {"resource past the file's end", pastEnd, "ProductName", "Size of Version Info is zero!"},
    };
    for (const auto& c : cases) {
        // The same name is overwritten for each case.
        const std::string file = Files.Write("hostile.exe", c.file).toStdString();
        EXPECT_EQ(Reader->GetValue(file.c_str(), c.key), nullptr) << c.what;
        EXPECT_STREQ(Reader->GetErrorText(), c.error) << c.what;
    }
    const std::string file = Files.Write("unterminated.exe", MakePe(unterminated)).toStdString();
    EXPECT_EQ(Text(Reader->GetValue(file.c_str(), "Comments")), "abcd");
}

TEST_F(VerlixLoaded, AKeyTooLongForThePathIsNotLookedUpCutShort)
{
    // A 74-character key is found when given exactly; one extra character must not match a lookup
    // cut to the stored key.
    const QString stored(74, QLatin1Char('k'));
    const std::string file =
        Files.Write("long.exe", MakePe(TVersionInfo::Build(Fields({{stored, "stored"}})))).toStdString();
    EXPECT_EQ(Text(Reader->GetValue(file.c_str(), stored.toLatin1().constData())), "stored");
    const QByteArray longer = stored.toLatin1() + "x";
    EXPECT_EQ(Reader->GetValue(file.c_str(), longer.constData()), nullptr);
    EXPECT_STREQ(Reader->GetErrorText(), "Query Version Info failed!");
}

namespace {

// Reads through the real API, and while the first block is being read starts a second read on
// another reader of the same module.
class TNestingApi : public TVersionApi {
public:
    bool ReadInfo(const QString& fileName, std::uint32_t size, char* buffer) override
    {
        // FNested is set before the inner read, so a ReadInfo reached from inside it does not nest
        // again.
        if (!FNested) {
            FNested = true;
            // Records the flag while the outer read is in progress; the test expects it set.
            BusyDuringRead = VerlixModule::IsBusy();
            VerlixClass inner;
            // A separate reader of the same module; while the outer read runs, it is expected to
            // return null.
            NestedResult = inner.GetValue(fileName.toUtf8().constData(), "ProductName");
        }
        return TVersionApi::ReadInfo(fileName, size, buffer);
    }

    bool BusyDuringRead = false;
    const char* NestedResult = "(not called)";

private:
    bool FNested = false;
};

} // namespace

TEST(Verlix, TheBusyFlagRefusesANestedReadAndIsClearedAfterwards)
{
    TempFiles files;
    const std::string file = files.Write("sample.exe", MakePe(SampleBlock())).toStdString();
    TNestingApi api;
    // The previous API is put back right after the read, so later reads in the process use it
    // again.
    TVersionApi* previous = TVersionApi::Replace(&api);
    VerlixClass outer;
    const std::string value = Text(outer.GetValue(file.c_str(), "FileVersion"));
    TVersionApi::Replace(previous);

    EXPECT_TRUE(api.BusyDuringRead);
    EXPECT_EQ(api.NestedResult, nullptr);
    EXPECT_EQ(value, "3.1.0.7");
    // The flag must be cleared after a successful read and, below, after a failed one.
    EXPECT_FALSE(VerlixModule::IsBusy());
    // After a failed read too.
    EXPECT_EQ(outer.GetValue(file.c_str(), "Comments"), nullptr);
    EXPECT_FALSE(VerlixModule::IsBusy());
    EXPECT_EQ(Text(outer.GetValue(file.c_str(), "ProductName")), "Lumen");
}
