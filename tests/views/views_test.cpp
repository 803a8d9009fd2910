// The views' pieces that need no cutter: the header band, the cutter pictures, the texts
// made from replies and names.
#include "cutterpicture.h"
#include "cutterprofile.h"
#include "gradientpanel.h"
#include "infoview.h"
#include "testsupport.h"
#include "usersview.h"
#include "viewqueries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

// BandColor seems to move each channel by (end - begin) * index / 256, truncated toward zero. For
// band 128 the red is 0 + 206 * 128 / 256 = 103 and the blue is 255 - 155 * 128 / 256 = 255 - 77 =
// 178. For band 255 the red is 205 and the blue is 255 - 154 = 101, so the last band stops one
// step short of the end colour.
TEST(GradientPanel, PaintsTwoHundredFiftySixBandsBetweenItsColours)
{
    const QColor begin(0, 255, 255);
    const QColor end(206, 255, 100);
    EXPECT_EQ(TGradientPanel::BandColor(begin, end, 0), begin);
    EXPECT_EQ(TGradientPanel::BandColor(begin, end, 128), QColor(103, 255, 178)) << "each channel truncated";
    EXPECT_EQ(TGradientPanel::BandColor(begin, end, 255), QColor(205, 255, 101));

    TGradientPanel panel;
    // The defaults of a new panel: 65 by 65, white to yellow.
    EXPECT_EQ(panel.size(), QSize(65, 65));
    EXPECT_EQ(panel.ColorBegin(), QColor(Qt::white));
    EXPECT_EQ(panel.ColorEnd(), QColor(255, 255, 0));
    panel.SetColorBegin(begin);
    panel.SetColorEnd(end);
    for (const TGradientOrientation orientation : {goHorizontal, goVertical}) {
        SCOPED_TRACE(orientation);
        panel.SetOrientation(orientation);
        // Narrower than 256: most bands have no pixel and are skipped.
        panel.resize(orientation == goHorizontal ? QSize(100, 10) : QSize(10, 100));
        // Reading the grab checks the painted pixels, not only the colour arithmetic.
        const QImage image = panel.grab().toImage();
        // Bands 0 and 1 have no pixel at this length; band 2 covers pixel 0, band 255 pixel 99.
        const QPoint last = orientation == goHorizontal ? QPoint(99, 5) : QPoint(5, 99);
        EXPECT_EQ(image.pixelColor(0, 0), TGradientPanel::BandColor(begin, end, 2));
        EXPECT_EQ(image.pixelColor(last), TGradientPanel::BandColor(begin, end, 255));
        // Across the bands the colour only moves toward the end colour.
        const QPoint middle = orientation == goHorizontal ? QPoint(50, 5) : QPoint(5, 50);
        // Band 0 has a red of 0, so a positive red shows the middle pixel lies past the first
        // bands. The upper bound shows it lies short of the last band.
        EXPECT_GT(image.pixelColor(middle).red(), 0);
        EXPECT_LT(image.pixelColor(middle).red(), image.pixelColor(last).red());
    }
}

namespace {

// A 40 by 20 image of one solid colour. The ASSERT inside this void helper only leaves the helper,
// so the calling test carries on after a failed save.
void WriteImage(const QString& file, const QColor& color, const char* format)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(file, format)) << file.toStdString();
}

} // namespace

// Load is given the data folder and looks in its "Cutters" folder. When both files exist, the red
// pixel proves the bitmap was chosen over the blue JPEG.
TEST(CutterPictures, BitmapFirstThenJpegAndNeverOutsideTheFolder)
{
    QTemporaryDir data;
    const QDir cutters(QDir(data.path()).filePath("Cutters"));
    ASSERT_TRUE(QDir().mkpath(cutters.path()));
    WriteImage(cutters.filePath("Varno_T_100.bmp"), Qt::red, "BMP");
    WriteImage(cutters.filePath("Varno_T_100.jpg"), Qt::blue, "JPG");

    QImage picture = CutterPicture::Load(data.path(), "Varno_T_100");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::red));

    // Without the bitmap the JPEG is decoded (lossy: near blue).
    ASSERT_TRUE(QFile::remove(cutters.filePath("Varno_T_100.bmp")));
    picture = CutterPicture::Load(data.path(), "Varno_T_100");
    // The decoded JPEG keeps the 40 by 20 size it was written with.
    ASSERT_EQ(picture.size(), QSize(40, 20));
    const QColor c = picture.pixelColor(20, 10);
    // The loose bounds leave room for JPEG loss around pure blue.
    EXPECT_LT(c.red(), 20);
    EXPECT_GT(c.blue(), 235);

    // A damaged JPEG, a missing model and names that would leave the folder give nothing.
    QFile jpeg(cutters.filePath("Varno_T_100.jpg"));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadWrite));
    const QByteArray whole = jpeg.readAll();
    // Only the first third of the file is kept, which cuts off the picture data. Load must then
    // return a null image rather than a partial picture.
    jpeg.resize(0);
    jpeg.write(whole.left(whole.size() / 3));
    jpeg.close();
    EXPECT_TRUE(CutterPicture::Load(data.path(), "Varno_T_100").isNull());
    EXPECT_TRUE(CutterPicture::DecodeJpeg(QByteArray("not a picture")).isNull());
    EXPECT_TRUE(CutterPicture::Load(data.path(), "Varno_T_200").isNull());
    WriteImage(QDir(data.path()).filePath("Outside.bmp"), Qt::green, "BMP");
    // Each name is empty or holds "..", and each must give a null image, even though Outside.bmp
    // exists.
    for (const char* name : {"../Outside", "..", "", "x/../../Outside"})
        EXPECT_TRUE(CutterPicture::Load(cutters.filePath("sub"), name).isNull()) << name;

    // A model the user's folder lacks: the picture shipped with the program.
    EXPECT_FALSE(CutterPicture::Load(data.path(), "Varno_CX_1300").isNull());
}

// Every model a profile answers to, whether from QueryAll or Model, must have a picture in the
// program's folder. The shipped set must also hold at least one bitmap and one JPEG, so that both
// ways of loading are exercised.
TEST(CutterPictures, EveryVirtualCutterModelHasOne)
{
    // The build puts the pictures in the program's folder, the data folder of a build.
    QStringList formats;
    for (const QString& name : TCutterProfile::AvailableNames()) {
        TCutterProfile profile;
        QString error;
        ASSERT_TRUE(profile.Load(name, &error)) << error.toStdString();
        QList<QByteArray> models = profile.QueryAll;
        models << profile.Model;
        for (const QByteArray& model : models) {
            EXPECT_FALSE(CutterPicture::Load(BinDir(), QString::fromLatin1(model)).isNull()) << model.toStdString();
            const QDir cutters(QDir(BinDir()).filePath("Cutters"));
            // The format counts as "bmp" only when the bitmap exists, since Load takes the bitmap
            // first.
            formats << (cutters.exists(QString::fromLatin1(model) + ".bmp") ? "bmp" : "jpg");
        }
    }
    EXPECT_TRUE(formats.contains("bmp"));
    EXPECT_TRUE(formats.contains("jpg"));
}

// The cases show how the reply is read. Text before a '>' prompt, such as READY. or an error, is
// dropped. The model is the next line with its blanks trimmed, and the revision is the line after
// it. A reply with no line end gives neither.
TEST(ViewQueries, ModelAndFirmwareFromTheQueryReply)
{
    const struct {
        const char* reply;
        const char* model;
        const char* revision;
    } cases[] = {
        {"Varno_CX_1300\r\n9987-CX13 231\r\n>", "Varno_CX_1300", "9987-CX13 231"},
        // An acknowledgement left over from the request before.
        {"READY.\r\n>Varno_SX_600\r\nSX 1.2\r\n>", "Varno_SX_600", "SX 1.2"},
        {"ERROR : BAD COMMAND.\r\n>  Varno_PX_500 \r\nPX\r\n>", "Varno_PX_500", "PX"},
        // No line end: no model.
        {"Varno_CX_1300", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const ViewQueries::TModelReply reply = ViewQueries::ParseModelReply(c.reply);
        EXPECT_EQ(reply.Model, QString(c.model));
        EXPECT_EQ(reply.Revision, QString(c.revision));
    }
    // The configuration number is padded to two digits, so 3 becomes USER03NAME.
    EXPECT_EQ(ViewQueries::UserNameKey(3), QString("USER03NAME"));
    EXPECT_EQ(ViewQueries::UserNameKey(12), QString("USER12NAME"));
}

// CleanName cuts to the maximum length, shows commas as blanks in the caption, and turns the
// blanks into underscores in the value. For example, "Vinyl,flock, sand" becomes the caption
// "Vinyl flock  sand", with two blanks, and the value "Vinyl_flock__sand". "Cut, here" with a
// maximum of 4 keeps "Cut ", which is sent as "Cut_".
TEST(UsersView, RenameCleaningAndCutting)
{
    const struct {
        const char* text;
        int maximum;
        const char* caption;
        const char* value;
    } cases[] = {
        {"Night shift", 16, "Night shift", "Night_shift"},
        {"Vinyl,flock, sand", 64, "Vinyl flock  sand", "Vinyl_flock__sand"},
        {"A very long configuration name", 16, "A very long conf", "A_very_long_conf"},
        {"Cut, here", 4, "Cut ", "Cut_"},
        {"", 16, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TUsersView::TCleanName name = TUsersView::CleanName(c.text, c.maximum);
        EXPECT_EQ(name.Caption, QString(c.caption));
        EXPECT_EQ(name.Value, QString(c.value));
    }
}

TEST(InfoView, SerialNumberAndMediaTexts)
{
    // Memory words 0..2: bits 4-7 of word 0 above word 1, bits 2-3 above word 2.
    const TInfoView::TSerial fromMemory = TInfoView::SerialFromMemoryReply("(01A4 96D9 0367 0000)");
    // Word 0 is 0x01A4. Its bits 4-7 are 0xA, giving High = 0xA * 65536 + 0x96D9 = 693977, and its
    // bits 2-3 are 1, giving Low = 65536 + 0x0367 = 66407.
    EXPECT_EQ(fromMemory.High, 0xA * 65536 + 0x96D9);
    EXPECT_EQ(fromMemory.Low, 0x1 * 65536 + 0x0367);
    // Without blanks the words still split by four digits. Word 0 is 0x00A0, so bits 2-3 are 0 and
    // Low is 871. The text shows High in six digits and Low in five zero-padded digits.
    EXPECT_EQ(TInfoView::SerialText(TInfoView::SerialFromMemoryReply("(00A096D90367)")), QString("693977-00871"));
    EXPECT_EQ(TInfoView::SerialText(TInfoView::SerialFromText("104233-00871")), QString("104233-00871"));
    // Text that does not parse gives a zero serial.
    EXPECT_EQ(TInfoView::SerialText(TInfoView::SerialFromText("unknown")), QString("000000-00000"));

    const struct {
        // Sizes are in tenths of a millimetre. 12200 is 1220 mm, and 1220 / 25.4 = 48.03 shows as
        // "48.0 inch". 3175 is 317.5 mm, which is 12.5 inch.
        int tenths;
        bool metric;
        bool thousands;
        const char* text;
    } sizes[] = {
        {12200, true, false, "1220 mm"},
        {250000, true, true, "25,000 mm"},
        {12200, false, false, "48.0 inch"},
        {3175, false, false, "12.5 inch"},
    };
    const QLocale locale = QLocale::system();
    // The C locale fixes the thousands separator as ",", and the old default is put back once the
    // loop is done.
    QLocale::setDefault(QLocale::c());
    for (const auto& s : sizes)
        EXPECT_EQ(TInfoView::MediaSizeText(s.tenths, s.metric, s.thousands), QString(s.text)) << s.tenths;
    QLocale::setDefault(locale);
}
