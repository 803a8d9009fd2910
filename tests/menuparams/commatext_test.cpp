/*
 * Pins down the comma-separated text the cutter uses for option lists, and the Windows code pages
 * of its menu texts. TCommaText::Split must read each listed case, Join must quote whatever Split
 * would otherwise break, and the two must round-trip. TCodePage must map letters to single bytes
 * and back, and must report letters a code page lacks.
 */
#include "codepage.h"
#include "commatext.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

struct SplitCase {
    const char* Text;
    QStringList Expected;
};

class CommaTextSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommaTextSplit, ReadsLikeTheCutterWritesIt)
{
    EXPECT_EQ(TCommaText::Split(QString::fromLatin1(GetParam().Text)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommaTextSplit, ::testing::Values(
    SplitCase{"DRAG_KNIFE,POUNCER,TANGENTIAL_KNIFE", {"DRAG_KNIFE", "POUNCER", "TANGENTIAL_KNIFE"}},
    SplitCase{"", {}},
    SplitCase{"\"\"", {""}},
    SplitCase{"a,,b", {"a", "", "b"}},
    SplitCase{"a,", {"a", ""}},
    SplitCase{"  a , b  ", {"a", "b"}},
    SplitCase{"a b,c", {"a", "b", "c"}},
    SplitCase{"\"two words\",x", {"two words", "x"}},
    SplitCase{"\"say \"\"hi\"\"\",\"a,b\"", {"say \"hi\"", "a,b"}},
    SplitCase{"\"unclosed", {"unclosed"}}));

TEST(CommaText, JoinQuotesWhatSplitWouldBreakAndRoundTrips)
{
    const QStringList lists[] = {
        {"A", "B"},
        {"two words", "tab\there", "quote\"d", "com,ma", ""},
        {""},
        {},
    };
    EXPECT_EQ(TCommaText::Join({"two words", "x"}), QString("\"two words\",x"));
    EXPECT_EQ(TCommaText::Join({""}), QString("\"\""));
    EXPECT_EQ(TCommaText::Join({"say \"hi\""}), QString("\"say \"\"hi\"\"\""));
    for (const QStringList& list : lists)
        EXPECT_EQ(TCommaText::Split(TCommaText::Join(list)), list) << TCommaText::Join(list).toStdString();
}

TEST(CodePage, PolishAndWesternLettersRoundTripThroughTheirCodePages)
{
    const QString polish = QString::fromUtf8("Zażółć gęślą jaźń ŁÓDŹ");
    bool ok = false;
    const QByteArray cp1250 = TCodePage::Encode(polish, 1250, &ok);
    EXPECT_TRUE(ok);
    // Equal sizes show that each letter of the Polish sample became exactly one byte.
    EXPECT_EQ(cp1250.size(), polish.size());
    EXPECT_EQ(TCodePage::Decode(cp1250, 1250), polish);
    EXPECT_EQ(static_cast<unsigned char>(TCodePage::Encode(QString::fromUtf8("ł"), 1250).at(0)), 0xB3);

    const QString western = QString::fromUtf8("Größe Paramètre œuvre €");
    EXPECT_EQ(TCodePage::Decode(TCodePage::Encode(western, 1252, &ok), 1252), western);
    EXPECT_TRUE(ok);

    // "ł" has no byte in code page 1252, so Encode reports failure through ok.
    TCodePage::Encode(QString::fromUtf8("ł"), 1252, &ok);
    EXPECT_FALSE(ok);
    // An undefined byte still decodes to something that encodes back to it.
    EXPECT_EQ(TCodePage::Encode(TCodePage::Decode(QByteArray("\x81", 1), 1250), 1250), QByteArray("\x81", 1));
}
