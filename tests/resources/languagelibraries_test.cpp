/*
 * Loads the shipped language libraries and the branding library as resource libraries. Each
 * language file must hold every text number in the English menu's numbers.txt, none longer than
 * 255 characters. Each must also carry a version block with a description and a version. The
 * branding library must supply its texts and a logo of about the expected size.
 */
#include "resourcelibrary.h"
#include "versioninfo.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <memory>

namespace {

struct LibDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using Lib = std::unique_ptr<TResourceLibrary, LibDeleter>;

QList<int> ProgramTextNumbers()
{
    // The resources folder is fixed at build time.
    QFile f(QStringLiteral(ORVANTA_RESOURCES_DIR "/menu_e/numbers.txt"));
    QList<int> numbers;
    // A missing list gives no numbers, and the size check in the test then fails.
    if (!f.open(QIODevice::ReadOnly))
        return numbers;
    for (const QByteArray& line : f.readAll().split('\n')) {
        bool ok = false;
        // Lines that are not an integer after trimming, such as blank ones, are skipped.
        const int n = line.trimmed().toInt(&ok);
        if (ok)
            numbers << n;
    }
    return numbers;
}

const char* const LanguageFiles[] = {"menu_e.dll", "menu_g.dll", "menu_f.dll", "menu_d.dll",
                                     "menu_s.dll", "menu_i.dll", "menu_pl.dll"};

} // namespace

class LanguageLibrary : public ::testing::TestWithParam<const char*> {};

TEST_P(LanguageLibrary, HoldsEveryTextTheProgramUses)
{
    const QString file = QString::fromLatin1(GetParam());
    Lib lib(LoadResourceLibrary(file));
    ASSERT_TRUE(lib) << GetParam();
    const QList<int> numbers = ProgramTextNumbers();
    // Guards against a short or empty list passing trivially.
    ASSERT_GT(numbers.size(), 150);
    for (int n : numbers) {
        EXPECT_FALSE(LoadText(lib.get(), n).isEmpty()) << GetParam() << " lacks text " << n;
        // Text returns the stored length that LoadText would cut to 255.
        EXPECT_LE(lib->Text(n).size(), 255) << GetParam() << " text " << n;
    }
    TVersionInfo v;
    ASSERT_TRUE(v.Parse(TVersionInfo::ReadBlock(file)));
    EXPECT_FALSE(v.Value("FileDescription").isEmpty());
    EXPECT_FALSE(v.Value("FileVersion").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, LanguageLibrary, ::testing::ValuesIn(LanguageFiles));

TEST(BrandingLibrary, LogoAndTexts)
{
    Lib lib(LoadResourceLibrary("CompanyInfo.dll"));
    ASSERT_TRUE(lib);
    EXPECT_EQ(LoadText(lib.get(), 1001), QString("Orvanta"));
    EXPECT_FALSE(LoadText(lib.get(), 1002).isEmpty());
    // Text 1003 holds a key path in the backslash form TSettingsStore takes.
    EXPECT_EQ(LoadText(lib.get(), 1003), QString("\\Software\\Varno\\Orvanta\\"));
    QImage logo;
    ASSERT_TRUE(logo.loadFromData(lib->BitmapData("COMPANYLOGO")));
    // Allows 10 pixels either way.
    EXPECT_NEAR(logo.width(), 319, 10);
    EXPECT_NEAR(logo.height(), 111, 10);
}
