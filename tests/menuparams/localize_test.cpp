/*
 * Tests how TMenuParameters turns the cutter's item lines into localized items using records from
 * menu libraries. LocalizationKey is checked against a table of keys and option lists, and
 * TMenuRecord's byte layouts are checked directly. The Localize fixture loads two test libraries
 * and fixes the number format to US English for each test. The cases cover units, decimals,
 * thousands separators, record fields, bounded and short records, switching languages, the absence
 * of a library, a German number format and the shipped language libraries.
 */
#include "menuparameters.h"
#include "menurecord.h"
#include "resourcelibrary.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <memory>

namespace {

struct LibDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using Lib = std::unique_ptr<TResourceLibrary, LibDeleter>;

// Fixed number format for the texts below.
class LocaleScope {
public:
    // QLocale::setDefault is process wide, so the previous default is saved here and put back by
    // the destructor; nested scopes must end in reverse order of creation.
    explicit LocaleScope(const QLocale& locale) : FSaved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(FSaved); }

private:
    QLocale FSaved;
};

} // namespace

struct KeyCase {
    const char* Key;
    QStringList Options;
    const char* Expected;
};

// Lets GoogleTest name each case by its expected key instead of printing the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.Expected; }

class LocalizationKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(LocalizationKey, SuffixesFollowTheOfferedOptions)
{
    EXPECT_EQ(TMenuParameters::LocalizationKey(QString::fromLatin1(GetParam().Key), GetParam().Options),
              QString::fromLatin1(GetParam().Expected));
}

// The table fixes the key that records are looked up under. Options add suffixes, the order of
// options matters (see the two EMULATION cases), "/" becomes "_", the LANGUAGE keys map to
// USERLANGUAGE, a lower-case "tool" gets no suffix, and an item without options keeps its key.
INSTANTIATE_TEST_SUITE_P(Cases, LocalizationKey, ::testing::Values(
    KeyCase{"TOOL", {"DRAG_KNIFE", "POUNCER", "TANGENTIAL_KNIFE"}, "TOOL_P_T"},
    KeyCase{"TOOL", {"DRAG_KNIFE", "pouncer"}, "TOOL_P"},
    KeyCase{"TOOL", {"POUNCER", "PEN"}, "TOOL"},
    KeyCase{"TOOL", {"PEN", "EXTRA_PEN", "TANGENTIAL_KNIFE", "POUNCER"}, "TOOL_P_T_E"},
    KeyCase{"RTS/DTR", {"A", "B"}, "RTS_DTR"},
    KeyCase{"LANGUAGE", {"ENGLISH", "POLISH"}, "USERLANGUAGE_P"},
    KeyCase{"MENU_LANGUAGE", {"POLISH", "ENGLISH"}, "USERLANGUAGE"},
    KeyCase{"DOT_OVERLAP", {"OFF", "HALF", "FULL", "ADVANCED"}, "DOT_OVERLAP_HALF_ADV"},
    KeyCase{"SPECIAL_LOAD", {"ZILO", "XY_ADJUST"}, "SPECIAL_LOAD_ZILO"},
    KeyCase{"SPECIAL_LOAD", {"OFF", "ZILO", "ZILO_SPROCKET"}, "SPECIAL_LOAD_ZILO_SPROCKET"},
    KeyCase{"SPECIAL_LOAD", {"OFF", "ZILO_SPROCKET"}, "SPECIAL_LOAD_SPROCKET"},
    KeyCase{"PICK_UP_ROLL", {"PRINT_ONLY_JOB"}, "PICK_UP_ROLL_PRINT_CUT"},
    KeyCase{"EMULATION", {"DMPL", "AUTO"}, "EMULATION_A"},
    KeyCase{"EMULATION", {"AUTO", "DMPL"}, "EMULATION"},
    KeyCase{"MURVELIN", {"OFF", "WHITE_BACKGROUND"}, "MURVELIN_WB"},
    KeyCase{"tool", {"PEN", "POUNCER"}, "tool"},
    KeyCase{"VELOCITY", {}, "VELOCITY"}));

TEST(MenuRecord, ByteLayoutsAreKeptExactly)
{
    TMenuRecord rec;
    rec.Name = QStringLiteral("Vel");
    rec.Hint = QStringLiteral("H");
    rec.Units = QStringLiteral("mm");
    rec.Visible = 1;
    rec.TestPattern = 92;
    rec.Decimals = 2;
    rec.Increment = 5;
    rec.Multiplier = -1;
    // Type 101 writes name, hint and units, each NUL-terminated, then five two-byte words with the
    // low byte first: Visible, TestPattern, Decimals, Increment and Multiplier. Here 92 is 0x5c
    // and -1 is ff ff.
    EXPECT_EQ(TMenuRecord::Encode(101, rec, 1252),
              QByteArray("Vel\0H\0mm\0\x01\0\x5c\0\x02\0\x05\0\xff\xff", 19));
    rec.Options = QStringLiteral("a,b");
    // Type 100 puts the options after the name and keeps only Visible and TestPattern; type 102
    // keeps the name, the hint and Visible.
    EXPECT_EQ(TMenuRecord::Encode(100, rec, 1252), QByteArray("Vel\0a,b\0H\0\x01\0\x5c\0", 14));
    EXPECT_EQ(TMenuRecord::Encode(102, rec, 1252), QByteArray("Vel\0H\0\x01\0", 8));

    // Only the low byte of a word counts, as a signed number.
    const auto decoded = TMenuRecord::Decode(101, QByteArray("N\0\0\0\x01\x7f\x5c\x33\xf7\0\0\0\x80\x12", 14), 1252);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Visible, 1);
    EXPECT_EQ(decoded->TestPattern, 92);
    EXPECT_EQ(decoded->Decimals, -9);
    EXPECT_EQ(decoded->Increment, 0);
    EXPECT_EQ(decoded->Multiplier, -128);

    // A numeric record with only one word, a text with no NUL, and type 104 all give no record.
    EXPECT_FALSE(TMenuRecord::Decode(101, QByteArray("N\0H\0U\0\x01\0", 9), 1252));
    EXPECT_FALSE(TMenuRecord::Decode(100, QByteArray("no terminator"), 1252));
    EXPECT_FALSE(TMenuRecord::Decode(104, QByteArray("N\0H\0\x01\0", 6), 1252));
}

class Localize : public ::testing::Test {
protected:
    void SetUp() override
    {
        FLib1.reset(LoadResourceLibrary(QStringLiteral("MenuTest1.dll")));
        FLib2.reset(LoadResourceLibrary(QStringLiteral("MenuTest2.dll")));
        ASSERT_TRUE(FLib1);
        ASSERT_TRUE(FLib2);
    }

    TMenuParameter* Parse(TMenuParameters& items, const QString& line)
    {
        items.Clear();
        items.AddParameter(line);
        return items.Item(0);
    }

    // As a member it sets the US English format before SetUp and restores the default after the
    // test.
    LocaleScope FLocale{QLocale(QLocale::English, QLocale::UnitedStates)};
    Lib FLib1;
    Lib FLib2;
};

struct TextCase {
    const char* Line;
    TMenuUnits Units;
    bool Thousands;
    const char* Text;
};

// Names each case by its line and its unit system.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.Line << (c.Units == muEnglish ? " english" : " metric"); }

class LocalizedText : public Localize, public ::testing::WithParamInterface<TextCase> {};

TEST_P(LocalizedText, FollowsUnitsDecimalsAndSeparators)
{
    TMenuParameters items;
    items.SetMenuUnits(GetParam().Units);
    items.SetShowThousandSep(GetParam().Thousands);
    Parse(items, QString::fromLatin1(GetParam().Line));
    items.Localize(FLib1.get());
    EXPECT_EQ(items.Item(0)->Text(), QString::fromLatin1(GetParam().Text));
}

// Traced: T_DEC2 has two decimals, so 115 shows as 1.15; T_MULT10 shows 25 as 250 g; T_AREA 100 is
// 1.00 m2, about 10.76 sqft in English units; English speeds come out in whole inches per second,
// so 412 mm/s, about 16.2, shows as 16.0. T_PLAIN keeps mm even in English units, and an item with
// no record shows its option word with underscores as spaces.
INSTANTIATE_TEST_SUITE_P(Cases, LocalizedText, ::testing::Values(
    TextCase{"T_PLAIN : numeric{0..9999999} = 1234567", muMetric, false, "1234567 mm"},
    TextCase{"T_PLAIN : numeric{0..9999999} = 1234567", muMetric, true, "1,234,567 mm"},
    TextCase{"T_PLAIN : numeric{-9999..0} = -1234", muEnglish, true, "-1,234 mm"},
    TextCase{"T_DEC2 : numeric{0..99999} = 115", muMetric, false, "1.15 mm"},
    TextCase{"T_DEC2 : numeric{0..9999999} = 123456", muMetric, true, "1,234.56 mm"},
    TextCase{"T_DEC2 : numeric{0..99999} = 115", muEnglish, false, "1.15 mm"},
    TextCase{"T_MULT10 : numeric{0..999} = 25", muMetric, false, "250 g"},
    TextCase{"T_AREA : numeric{0..999999} = 100000", muMetric, true, "1,000.00 m2"},
    TextCase{"T_AREA : numeric{0..999999} = 100", muEnglish, false, "10.76 sqft"},
    TextCase{"T_SPEED : numeric{0..9999} = 400", muMetric, false, "400.0 mm/s"},
    TextCase{"T_SPEED : numeric{0..9999} = 412", muEnglish, false, "16.0 ips"},
    TextCase{"T_SPEED : numeric{-9999..0} = -60", muEnglish, false, "-2.0 ips"},
    TextCase{"T_GRAV : numeric{0..9999} = 45", muEnglish, false, "4.5 G"},
    TextCase{"T_SPEEDLIST : enumtext{AUTO,100,400} = 400", muMetric, false, "400 mm/s"},
    TextCase{"T_SPEEDLIST : enumtext{AUTO,100,400} = 400", muEnglish, false, "16 ips"},
    TextCase{"T_SPEEDLIST : enumtext{AUTO,100,400} = AUTO", muEnglish, false, "Auto-1"},
    TextCase{"T_ENUM : enumtext{ONE_WORD,TWO_WORDS} = TWO_WORDS", muMetric, false, "Second-1"},
    TextCase{"UNLISTED : enumtext{ONE_WORD,TWO_WORDS} = TWO_WORDS", muMetric, false, "TWO WORDS"}));

TEST_F(Localize, RecordsDressTheItem)
{
    TMenuParameters items;
    TMenuParameter* item = Parse(items, QStringLiteral("T_DEC2 : numeric{0..999} = 5"));
    items.Localize(FLib1.get());
    // The name, hint, units, decimals and visibility come from the item's record, while
    // NativeParam keeps the cutter's key.
    EXPECT_EQ(item->Parameter(), QString("Two decimals"));
    EXPECT_EQ(item->NativeParam(), QString("T_DEC2"));
    EXPECT_EQ(item->Hint(), QString("Hint"));
    EXPECT_EQ(item->Units(), QString("mm"));
    EXPECT_EQ(item->Decimals(), 2);
    EXPECT_TRUE(item->Visible());

    item = Parse(items, QStringLiteral("T_ENUM : enumtext{ONE_WORD,TWO_WORDS} = ONE_WORD"));
    items.Localize(FLib1.get());
    EXPECT_EQ(item->Options(), (QStringList{"First-1", "Second-1"}));
    // Option texts are replaced, but NativeOptions keeps the cutter's words.
    EXPECT_EQ(item->NativeOptions(), (QStringList{"ONE_WORD", "TWO_WORDS"}));
    // The hint is taken as stored, trailing "|" included.
    EXPECT_EQ(item->Hint(), QString("Choose one|"));
    EXPECT_FALSE(item->Visible());
    EXPECT_EQ(item->TestPattern(), 3);

    item = Parse(items, QStringLiteral("T_STRING : string{10} = abc"));
    items.Localize(FLib1.get());
    EXPECT_EQ(item->Parameter(), QString("Text one"));
    EXPECT_EQ(item->Hint(), QString("String hint"));
    EXPECT_FALSE(item->Visible());

    item = Parse(items, QStringLiteral("T_ARRAY : array{0..9} = 1,2"));
    items.Localize(FLib1.get());
    EXPECT_EQ(item->Parameter(), QString("Array one"));
}

TEST_F(Localize, OutOfRangeRecordValuesAreBounded)
{
    TMenuParameters items;
    TMenuParameter* item = Parse(items, QStringLiteral("T_CLAMP : numeric{0..999} = 5"));
    items.Localize(FLib1.get());
    // The record's out-of-range values end up as 6 decimals, increment 1 and multiplier 0.
    EXPECT_EQ(item->Decimals(), 6);
    EXPECT_EQ(item->Increment(), 1);
    EXPECT_EQ(item->Multiplier(), 0);
    // One-character texts leave the name and hint alone.
    EXPECT_EQ(item->Parameter(), QString("T_CLAMP"));
    EXPECT_EQ(item->Hint(), QString());
    // A one-character unit text is still used, unlike one-character names and hints.
    EXPECT_EQ(item->Units(), QString("x"));
}

TEST_F(Localize, WrongOptionCountFallsBackAndShortRecordsAreIgnored)
{
    TMenuParameters items;
    TMenuParameter* item = Parse(items, QStringLiteral("T_SHORT : enumtext{A_1,B_2} = B_2"));
    items.Localize(FLib1.get());
    EXPECT_EQ(item->Parameter(), QString("Short"));
    // The record offers a different number of options, so the cutter's words stay and the value
    // shows with underscores as spaces; the record's name is still used.
    EXPECT_EQ(item->Options(), (QStringList{"A_1", "B_2"}));
    EXPECT_EQ(item->Text(), QString("B 2"));

    item = Parse(items, QStringLiteral("T_TRUNC : numeric{0..99} = 5"));
    items.Localize(FLib1.get());
    // A record too short to decode is ignored as a whole: the key, 0 decimals and multiplier 1
    // stay as they were before localizing.
    EXPECT_EQ(item->Parameter(), QString("T_TRUNC"));
    EXPECT_EQ(item->Decimals(), 0);
    EXPECT_EQ(item->Multiplier(), 1);
}

TEST_F(Localize, SecondLanguageReplacesAndSameLanguageIsStable)
{
    TMenuParameters items;
    items.Add(QStringLiteral("T_ENUM : enumtext{ONE_WORD,TWO_WORDS} = ONE_WORD\n"
                             "T_PLAIN : numeric{0..99} = 5\n"
                             "T_UNITS : numeric{0..99} = 5"));
    items.Localize(FLib1.get());
    // Localizing twice with the same library must give the same names and texts, so a translated
    // text is never looked up again as a key.
    const QStringList once = items.GetAllItems(mlNone) + QStringList{items.Item(0)->Text(), items.Item(1)->Text()};
    items.Localize(FLib1.get());
    EXPECT_EQ((items.GetAllItems(mlNone) + QStringList{items.Item(0)->Text(), items.Item(1)->Text()}), once);
    EXPECT_EQ(items.Item(0)->Text(), QString("First-1"));

    items.Localize(FLib2.get());
    // The second library replaces the texts of the first.
    EXPECT_EQ(items.Item(0)->Parameter(), QString::fromUtf8("Wybór"));
    EXPECT_EQ(items.Item(0)->Text(), QString("Pierwszy"));
    EXPECT_EQ(items.Item(1)->Parameter(), QString("Plain two"));
    // An empty unit text clears the units, a single blank keeps them.
    EXPECT_EQ(items.Item(1)->Units(), QString());
    // The "cm" stays from the first library, since the second library's unit text for this item is
    // a single blank.
    EXPECT_EQ(items.Item(2)->Units(), QString("cm"));
    EXPECT_EQ(items.Item(2)->Parameter(), QString("Units two"));
}

TEST_F(Localize, NothingHappensWithoutALibrary)
{
    TMenuParameters items;
    items.Add(QStringLiteral("TOOL : enumtext{DRAG_KNIFE,POUNCER,TANGENTIAL_KNIFE} = POUNCER"));
    // A null library, mlNone and a number outside the language list must each leave the item
    // untouched.
    items.Localize(static_cast<const TResourceLibrary*>(nullptr));
    items.Localize(mlNone);
    items.Localize(static_cast<TMenuLanguage>(42));
    EXPECT_EQ(items.Item(0)->Parameter(), QString("TOOL"));
    EXPECT_EQ(items.Item(0)->Options(), items.Item(0)->NativeOptions());
    EXPECT_EQ(items.Item(0)->Text(), QString("POUNCER"));
}

TEST_F(Localize, GermanNumberFormat)
{
    // Declared inside the test, it ends before the fixture's scope, which then restores the
    // original default.
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    TMenuParameters items;
    items.SetShowThousandSep(true);
    Parse(items, QStringLiteral("T_DEC2 : numeric{0..9999999} = 123456"));
    items.Localize(FLib1.get());
    // The German locale swaps the separators: "." groups thousands and "," marks the decimals.
    EXPECT_EQ(items.Item(0)->Text(), QString("1.234,56 mm"));
}

struct LanguageCase {
    TMenuLanguage Language;
    const char* Tool;
    const char* Pouncer;
    const char* Column;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.Tool; }

class ShippedLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(ShippedLanguage, TranslatesTheToolItem)
{
    TMenuParameters items;
    items.Add(QStringLiteral("TOOL : enumtext{DRAG_KNIFE,POUNCER,TANGENTIAL_KNIFE} = POUNCER"));
    items.Localize(GetParam().Language);
    EXPECT_EQ(items.Item(0)->Parameter(), QString::fromUtf8(GetParam().Tool));
    EXPECT_EQ(items.Item(0)->Text(), QString::fromUtf8(GetParam().Pouncer));
    Lib lib(LoadResourceLibrary(MenuLanguageLibraryName(GetParam().Language)));
    ASSERT_TRUE(lib);
    // Text 1000 is the column heading; texts 1001 to 1003 must exist in every language.
    EXPECT_EQ(LoadText(lib.get(), 1000), QString::fromUtf8(GetParam().Column));
    for (int n : {1001, 1002, 1003})
        EXPECT_FALSE(LoadText(lib.get(), n).isEmpty()) << n;
}

INSTANTIATE_TEST_SUITE_P(All, ShippedLanguage, ::testing::Values(
    LanguageCase{mlEnglish, "Tool", "Pouncer", "Parameter"},
    LanguageCase{mlGerman, "Werkzeug", "Perforierwerkzeug", "Parameter"},
    LanguageCase{mlFrench, "Outil", "Perforateur", "Paramètre"},
    LanguageCase{mlDutch, "Gereedschap", "Perforeerder", "Parameter"},
    LanguageCase{mlSpanish, "Herramienta", "Perforador", "Parámetro"},
    LanguageCase{mlItalian, "Utensile", "Foratore", "Parametro"},
    LanguageCase{mlPolish, "Narzędzie", "Perforator", "Parametr"}));

TEST(ShippedLanguages, PolishRecordsAreSingleByteCentralEuropean)
{
    Lib lib(LoadResourceLibrary(QStringLiteral("VarnoMenu_Pol.dll")));
    ASSERT_TRUE(lib);
    // The VELOCITY record of type 101 is read raw, before any code page conversion.
    const QByteArray raw = lib->Raw(QStringLiteral("101"), QStringLiteral("VELOCITY"));
    // "Prędkość": ę = 0xEA, ś = 0x9C, ć = 0xE6 in code page 1250.
    EXPECT_TRUE(raw.startsWith(QByteArray("Pr\xea" "dko\x9c\xe6\0", 9)));
    TMenuParameters items;
    items.Add(QStringLiteral("VELOCITY : numeric{50..800} = 400"));
    items.Localize(lib.get());
    // Localize decodes the record with the library's code page, which gives the Polish letters
    // back.
    EXPECT_EQ(items.Item(0)->Parameter(), QString::fromUtf8("Prędkość"));
}
