// The machine settings report: its texts, its pages as a PDF shows them, and its reading
// against the virtual cutter.
#include "menuparameters.h"
#include "pdftext.h"
#include "reportdata.h"
#include "reportform.h"
#include "simcutter.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <numeric>

namespace {

// Gives the words 1, 2, ... count: Words(3) is {1, 2, 3}. Every dump value is then distinct and
// nonzero.
QVector<quint16> Words(int count)
{
    QVector<quint16> words(count);
    std::iota(words.begin(), words.end(), quint16(1));
    return words;
}

// Each line is "Item i = value i" with i counted from 1. The lines are distinct, so a test can
// find where each one landed on the page. A count of 0 gives an empty list.
QStringList MenuLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Item %1 = value %1").arg(i);
    return lines;
}

// Fixes the identification texts and the date, so the header, title and system lines the tests
// compare are known. Only the number of menu lines and NVRAM words varies.
TReportContent Content(int menuLines, int words)
{
    TReportContent c;
    c.AppName = QStringLiteral("Orvanta");
    c.Model = QStringLiteral("Varno CX 1300");
    c.SerialNumber = QStringLiteral("104233-00871");
    c.Firmware = QStringLiteral("9987-CX13 231");
    c.Brand = QStringLiteral("Varno");
    c.Date = QDate(2026, 3, 14);
    c.MenuLines = MenuLines(menuLines);
    c.Nvram = Words(words);
    return c;
}

// Writes the report and returns its pages' lines.
class ReportPdf : public ::testing::Test {
protected:
    // Switches to the C locale so dates and numbers in the PDF come out the same on every machine.
    // TearDown puts the remembered locale back.
    void SetUp() override
    {
        FLocale = QLocale();
        QLocale::setDefault(QLocale::c());
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { QLocale::setDefault(FLocale); }

    // Exports the form to report.pdf in the temporary directory and reads it back through
    // pdftotext. Each page becomes its non-empty lines with runs of blanks collapsed, which is why
    // tests compare expected lines after simplified(). A failed export is recorded with its error
    // text but does not stop the test here.
    QList<QStringList> Write(const TPrintForm& form, const QPageSize& size = QPageSize(QPageSize::A4))
    {
        QString error;
        EXPECT_TRUE(form.ExportPdf(File(), size, &error)) << error.toStdString();
        QList<QStringList> pages;
        for (const QString& page : PdfText::Pages(File()))
            pages << PdfText::Lines(page);
        return pages;
    }
    QString File() const { return dir.filePath(QStringLiteral("report.pdf")); }

    QTemporaryDir dir;
    QLocale FLocale;
};

} // namespace

TEST(ReportForm, DumpLinesCarryTenWordsBehindAnOffset)
{
    // The 65535 and 300 show that each value is right-aligned in its field, whatever its width.
    const quint16 words[25] = {0, 1, 65535, 300, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const struct {
        int Count;
        QStringList Lines;
    } cases[] = {
        {0, {"  0 :"}},
        {3, {"  0 :     0      1  65535 "}},
        {25, {"  0 :     0      1  65535    300      4      5      6      7      8      9 ",
                 " 10 :    10     11     12     13     14     15     16     17     18     19 ",
                 " 20 :    20     21     22     23     24 "}},
        // A full last ten still gets the line after it, without values.
        {20, {"  0 :     0      1  65535    300      4      5      6      7      8      9 ",
                 " 10 :    10     11     12     13     14     15     16     17     18     19 ", " 20 :"}},
    };
    // Each dump line is the offset of its first word, right-aligned in three characters, then "
    // :". Up to ten values follow, each right-aligned in six characters and followed by a blank.
    // With 25 words the lines start at 0, 10 and 20, and the last holds five values. A count of 0
    // gives the bare "  0 :" line.
    for (const auto& c : cases)
        EXPECT_EQ(TPrintForm::DumpLines(words, c.Count), c.Lines) << c.Count;

    // The whole image: 81 lines, the offsets cut to three characters.
    const QVector<quint16> image(800, 7);
    // 800 words make 80 full lines plus the valueless line after the last full ten, 81 in all. The
    // offsets 790 and 800 already fill three characters, so nothing pads them.
    const QStringList lines = TPrintForm::DumpLines(image.constData(), int(image.size()));
    ASSERT_EQ(lines.size(), 81);
    EXPECT_EQ(lines.at(79).left(5), QString("790 :"));
    EXPECT_EQ(lines.last(), QString("800 :"));
}

TEST(ReportForm, MenuLinesSplitWithTheLargerHalfLeft)
{
    // The left column takes (count + 1) / 2 lines. 7 lines split 4 and 3, 8 split 4 and 4, 1 goes
    // left alone, and 0 leaves both columns empty.
    for (const auto& [count, left] : {std::pair {0, 0}, {1, 1}, {7, 4}, {8, 4}}) {
        const auto [l, r] = TPrintForm::SplitColumns(MenuLines(count));
        EXPECT_EQ(l, MenuLines(count).mid(0, left)) << count;
        EXPECT_EQ(r, MenuLines(count).mid(left)) << count;
    }
}

TEST(ReportForm, TextsNameTheCutterAndTheMenu)
{
    TReportContent c = Content(1, 1);
    QLocale previous;
    // The C locale fixes the short date format that the last system line is compared with.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(TPrintForm(c).Header(), QString("Machine Settings : Varno CX 1300"));
    EXPECT_EQ(TPrintForm(c).Title(), QString("Orvanta - Varno CX 1300"));
    EXPECT_EQ(TPrintForm(c).MenuCaption(), QString("User menu settings"));
    EXPECT_EQ(TPrintForm(c).SystemLines(),
        QStringList({"Machine type : Varno CX 1300", "Serial Number : 104233-00871", "Firmware : 9987-CX13 231",
            "Brand : Varno", "Date : " + QLocale::c().toString(c.Date, QLocale::ShortFormat)}));
    c.SystemMenu = true;
    EXPECT_EQ(TPrintForm(c).MenuCaption(), QString("System menu settings"));

    // Letter where the locale measures in US units.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // DefaultPageSize follows the default locale's measurement system, so only the locale changes
    // between these two checks.
    EXPECT_EQ(TPrintForm::DefaultPageSize().id(), QPageSize::Letter);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(TPrintForm::DefaultPageSize().id(), QPageSize::A4);
    // Restores the default locale this test changed, since this plain test has no fixture to do
    // it.
    QLocale::setDefault(previous);
}

TEST_F(ReportPdf, OnePageHoldsEverySectionAndTheFooter)
{
    const TPrintForm form(Content(7, 25));
    const QList<QStringList> pages = Write(form);
    ASSERT_EQ(pages.size(), 1) << PdfText::Pages(File()).join("\f").toStdString();
    const QStringList& page = pages.first();
    const QString text = page.join('\n');
    EXPECT_EQ(page.first(), form.Header());
    for (const QString& line : form.SystemLines() + QStringList {"System settings", "User menu settings", "NVRAM dump"})
        EXPECT_TRUE(page.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    // Row by row: 1 beside 5, ..., 4 alone.
    const QStringList menu = MenuLines(7);
    // With 7 lines the left column holds items 1 to 4 and the right holds 5 to 7. pdftotext keeps
    // each printed row as one line, so rows 1 to 3 read "left right" and item 4 stands alone.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(page.contains(menu.at(i) + ' ' + menu.at(i + 4))) << i << "\n" << text.toStdString();
    EXPECT_TRUE(page.contains(menu.at(3))) << text.toStdString();
    // Dump lines are simplified because the page lines lost their runs of blanks.
    for (const QString& line : form.DumpLines())
        EXPECT_TRUE(page.contains(line.simplified())) << line.toStdString() << "\n" << text.toStdString();
    // The footer is the page's last line: the app name, the date text and the page number.
    EXPECT_EQ(page.last(), QString("Orvanta %1 Page 1").arg(form.DateText())) << text.toStdString();
    // The first system line comes right under its heading, and the menu section comes before the
    // dump.
    EXPECT_EQ(page.indexOf("System settings") + 1, page.indexOf(form.SystemLines().first()));
    EXPECT_LT(page.indexOf("User menu settings"), page.indexOf("NVRAM dump"));
}

TEST_F(ReportPdf, PaperSizeIsTheOneAsked)
{
    const struct {
        QPageSize::PageSizeId Size;
        const char* Info;
    } cases[] = {{QPageSize::A4, "(A4)"}, {QPageSize::Letter, "(letter)"}};
    for (const auto& c : cases) {
        Write(TPrintForm(Content(7, 25)), QPageSize(c.Size));
        const QString info = PdfText::Info(File());
        EXPECT_TRUE(info.contains(QLatin1String(c.Info))) << info.toStdString();
        EXPECT_TRUE(info.contains(QLatin1String("Title:           Orvanta - Varno CX 1300"))) << info.toStdString();
    }
}

TEST_F(ReportPdf, ALongReportBreaksBetweenLines)
{
    // 150 menu lines and 800 words cannot fit on one Letter page, so at least three pages must
    // come out.
    const TPrintForm form(Content(150, 800));
    const QList<QStringList> pages = Write(form, QPageSize(QPageSize::Letter));
    ASSERT_GE(pages.size(), 3);
    // Expected holds the simplified dump lines first, then each menu row as its left and right
    // items joined by a blank. With 150 lines both columns hold 75, so every row pairs.
    QStringList expected = form.DumpLines();
    for (QString& line : expected)
        line = line.simplified();
    const auto [left, right] = TPrintForm::SplitColumns(MenuLines(150));
    for (qsizetype i = 0; i < left.size(); ++i)
        expected << left.at(i) + ' ' + right.at(i);

    QStringList seen;
    for (int p = 0; p < pages.size(); ++p) {
        const QStringList& page = pages.at(p);
        // Every page repeats the header as its first line and ends with its own page number.
        EXPECT_EQ(page.first(), form.Header()) << "page " << p + 1;
        EXPECT_TRUE(page.last().endsWith(QStringLiteral("Page %1").arg(p + 1))) << page.last().toStdString();
        for (const QString& line : page) {
            // Only lines matching an expected line whole are counted, so a line split over two
            // pages would match nothing and come up missing.
            if (expected.contains(line))
                seen << line;
        }
    }
    // Every line whole, once, in order: none was cut across a page break.
    EXPECT_EQ(seen.size(), expected.size());
    // The pages print the menu rows before the dump, the reverse of the expected list's order, so
    // the two halves are compared crosswise.
    EXPECT_EQ(seen.mid(0, left.size()), expected.mid(form.DumpLines().size()));
    EXPECT_EQ(seen.mid(left.size()), expected.mid(0, form.DumpLines().size()));
}

TEST_F(ReportPdf, AnUnwritableFileIsReportedAndLeavesNothing)
{
    // The missing subdirectory is never created, so the export cannot open its file. It must
    // return false, give an error text and leave no file behind.
    const QString file = dir.filePath(QStringLiteral("missing/report.pdf"));
    QString error;
    EXPECT_FALSE(TPrintForm(Content(1, 1)).ExportPdf(file, QPageSize(QPageSize::A4), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(file));
}

// --- the reading, against the virtual cutter

namespace {

// Reads the report data from the simulated cutter into items and words. Each progress step is
// logged as its percent followed by its status, and the percent is also passed to OnStep when a
// test has set one.
class ReportOnSim : public CutterOnSim {
protected:
    bool Read(int* count)
    {
        return ReadReportData(cutter, &items, words.data(), count, [this](int percent, const QString& status) {
            // Percent and status are joined with nothing between, so the blank in "20
            // Initialising..." belongs to the status. The bare "0" is a step with an empty status.
            steps << QStringLiteral("%1%2").arg(percent).arg(status);
            if (OnStep)
                OnStep(percent);
        });
    }

    TMenuParameters items;
    // words has room for the whole NVRAM. The count passed in says how many words to read and
    // comes back with the number read, which is 0 after a failure, as the tests check.
    QVector<quint16> words = QVector<quint16>(TVarnoCutter::NvramWords, 0);
    QStringList steps;
    std::function<void(int)> OnStep;
};

} // namespace

TEST_F(ReportOnSim, ReadsIdentificationMenuAndMemoryThenCloses)
{
    Start();
    int count = TVarnoCutter::NvramWords;
    ASSERT_TRUE(Read(&count)) << cutter.LastFailure().Text().toStdString() << Dump();
    EXPECT_EQ(cutter.ModelName, QString("Varno CX 1300"));
    EXPECT_EQ(cutter.SerialNumber, QString("104233-00871"));
    EXPECT_GT(count, 20);
    EXPECT_LE(count, TVarnoCutter::NvramWords);
    EXPECT_GT(items.Count(), 5);
    EXPECT_GE(items.IndexOf(QStringLiteral("VELOCITY")), 0);
    // The reading reports these five steps in this order and closes the link once it is done.
    EXPECT_EQ(steps, QStringList({"0", "20 Initialising...", "60 Reading menu-settings...", "95 Reading NVRAM...",
                         "100 Printing..."}));
    EXPECT_FALSE(cutter.Connected());
    EXPECT_TRUE(sim.Commands().contains("MENU"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ReportOnSim, ASecondReadingWhileOneRunsIsRefused)
{
    Start();
    int second = -1;
    bool secondResult = true;
    // Arrives while the first reading waits for the cutter.
    OnStep = [&](int percent) {
        // At the 20 percent step the first reading is waiting for the cutter. A zero-delay timer
        // starts the second reading from the event loop during that wait.
        if (percent == 20)
            QTimer::singleShot(0, [&] {
                // second starts at the full size, so the 0 checked afterwards shows the refused
                // reading cleared it.
                second = TVarnoCutter::NvramWords;
                TMenuParameters other;
                secondResult = ReadReportData(cutter, &other, words.data(), &second);
            });
    };
    int count = TVarnoCutter::NvramWords;
    ASSERT_TRUE(Read(&count)) << Dump();
    // The second reading is refused with errBusy alone, while the first still completes.
    EXPECT_FALSE(secondResult);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(errors, QList<int>({TVarnoCutter::errBusy}));
    EXPECT_GT(count, 20) << "the first reading is not disturbed";
}

TEST_F(ReportOnSim, AFailedMemoryReadEndsWithTheLinkClosed)
{
    Start();
    cutter.SetServiceCode(QByteArray("\x5a\x5a\x5a\x5a", 4));
    // The cutter does not answer a foreign code; a local line needs no long wait to tell.
    cutter.SetMaxTimeOut(1000);
    int count = TVarnoCutter::NvramWords;
    EXPECT_FALSE(Read(&count));
    // A failed reading leaves count at 0, never reaches the printing step, and still closes the
    // link.
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(cutter.LastFailure().Failed());
    EXPECT_FALSE(steps.contains("100 Printing..."));
    EXPECT_FALSE(cutter.Connected());
}
