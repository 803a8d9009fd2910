/*
 * Checks that menu items survive two text formats: the full description file written and reread by
 * TMenuParameters, and the settings file of NAME=value lines plus calibration factors handled by
 * TMenuSettingsFile. Each test builds items from a reply, changes values or language, saves, then
 * loads into a fresh collection, sometimes localised differently, and compares names, modes,
 * ranges, options and values. Other cases cover an empty collection, missing files, bad
 * calibration lines, mixed line breaks and bytes above 127.
 */
#include "menuparameters.h"
#include "menusettingsfile.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// VELOCITY reports 900 above its 50..800 range, so it shows 800 while its stored value keeps 900.
// MODE has a quoted option with a blank and one with doubled quotes, which reads back as SAY "HI".
const QString kReply = QStringLiteral(
    "TOOL : enumtext{DRAG_KNIFE,POUNCER,TANGENTIAL_KNIFE} = POUNCER\r\n"
    "VELOCITY : numeric{50..800} = 900\r\n"
    "CONFIGUSER : numeric{1..8} = 2\r\n"
    "MODE : enumtext{\"TWO WORDS\",\"SAY \"\"HI\"\"\",PLAIN} = PLAIN\r\n"
    "USER01NAME : string{64} = SHOP FLOOR\r\n"
    "TABLE : array{0..99} = 1,\"2 3\",4\r\n");

// A file that cannot be opened gives an empty array, which then fails the byte comparisons.
QByteArray ReadAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ItemDescriptionFile, RoundTripKeepsEveryItemWithItsCurrentValueAsStored)
{
    TMenuParameters items;
    items.Add(kReply);
    // TOOL moves to option 2 and MODE to option 1; the German localisation afterwards must not
    // change the words written.
    items.Item(0)->SetValue(2);
    items.Item(3)->SetValue(1);
    items.Localize(mlGerman);

    QTemporaryDir dir;
    const QString file = dir.filePath("items.txt");
    ASSERT_TRUE(items.SaveToFile(file));
    const QByteArray bytes = ReadAll(file);
    // The item count comes first, then current values in native words: TOOL as TANGENTIAL_KNIFE,
    // VELOCITY as its clamped 800 rather than the stored 900.
    EXPECT_TRUE(bytes.startsWith("6 ITEMS-\r\nTOOL : enumtext{DRAG_KNIFE,POUNCER,TANGENTIAL_KNIFE} = TANGENTIAL_KNIFE\r\n"
                                 "VELOCITY : numeric{50..800} = 800\r\n"))
        << bytes.constData();
    EXPECT_TRUE(bytes.contains("MODE : enumtext{\"TWO WORDS\",\"SAY \"\"HI\"\"\",PLAIN} = SAY \"HI\"\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    TMenuParameters loaded;
    // The OLD item shows that loading replaces the collection instead of appending to it.
    loaded.AddParameter(QStringLiteral("OLD : numeric{0..1} = 1"));
    ASSERT_TRUE(loaded.LoadFromFile(file));
    ASSERT_EQ(loaded.Count(), items.Count());
    EXPECT_EQ(loaded.IndexOf("OLD"), -1);
    for (int i = 0; i < items.Count(); ++i) {
        const TMenuParameter* a = items.Item(i);
        const TMenuParameter* b = loaded.Item(i);
        SCOPED_TRACE(a->NativeParam().toStdString());
        EXPECT_EQ(b->NativeParam(), a->NativeParam());
        EXPECT_EQ(b->Mode(), a->Mode());
        EXPECT_EQ(b->Value(), a->Value());
        // The saved current value becomes the stored value, so no loaded item is modified;
        // VELOCITY now stores 800.
        EXPECT_EQ(b->StoredValue(), a->Value());
        EXPECT_EQ(b->Minimum(), a->Minimum());
        EXPECT_EQ(b->Maximum(), a->Maximum());
        EXPECT_EQ(b->NativeOptions(), a->NativeOptions());
        EXPECT_FALSE(b->Modified());
        // Display attributes wait for the next localisation.
        EXPECT_EQ(b->Parameter(), b->NativeParam());
    }

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The prefix shows that SaveToStream writes at the current position and produces the same
    // bytes as the file.
    buffer.write("head:");
    ASSERT_TRUE(items.SaveToStream(&buffer));
    EXPECT_EQ(buffer.data(), "head:" + bytes);
}

TEST(ItemDescriptionFile, EmptyCollectionWritesNothing)
{
    TMenuParameters items;
    QTemporaryDir dir;
    const QString file = dir.filePath("empty.txt");
    EXPECT_TRUE(items.SaveToFile(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_TRUE(items.SaveToStream(&buffer));
    EXPECT_TRUE(buffer.data().isEmpty());
    EXPECT_FALSE(items.LoadFromFile(dir.filePath("missing.txt")));
}

TEST(MenuSettingsFile, SavedInOneLanguageLoadsUnchangedInAnother)
{
    TMenuParameters german;
    german.Add(kReply);
    german.Localize(mlGerman);
    german.Item(0)->SetValue(0);
    german.Item(1)->SetValue(250);
    ASSERT_EQ(german.Item(0)->OptionAtValue(), QString("Schleppmesser"));

    QTemporaryDir dir;
    const QString file = dir.filePath("Shop.mne");
    ASSERT_TRUE(TMenuSettingsFile::Save(file, german, -12, 34));
    // Native option words are written despite the German texts; CONFIGUSER and TABLE are left out,
    // and the string item is followed by its length and an empty line.
    EXPECT_EQ(ReadAll(file),
              QByteArray("TOOL=DRAG_KNIFE\r\n"
                         "VELOCITY=250\r\n"
                         "MODE=PLAIN\r\n"
                         "USER01NAME=SHOP FLOOR\r\n64\r\n\r\n"
                         "XCalib=-12\r\n"
                         "YCalib=34\r\n"));

    // A fresh reading of the same cutter, shown in French.
    TMenuParameters french;
    french.Add(kReply);
    french.Localize(mlFrench);
    // The French items still store POUNCER and 900 from the reply, so the loaded DRAG_KNIFE and
    // 250 leave both items modified.
    const TMenuSettingsFile::TLoadResult result = TMenuSettingsFile::Load(file, french);
    EXPECT_TRUE(result.Read);
    EXPECT_EQ(result.XCalib, -12);
    EXPECT_EQ(result.YCalib, 34);
    EXPECT_TRUE(result.CalibrationValid);
    EXPECT_EQ(french.Item(0)->Value(), 0);
    EXPECT_EQ(french.Item(0)->OptionAtValue(), QString::fromUtf8("Couteau traîné"));
    EXPECT_EQ(french.Item(1)->Value(), 250);
    EXPECT_TRUE(french.Item(1)->Modified());
    EXPECT_EQ(french.GetModifiedItems(false), (QStringList{"TOOL=DRAG_KNIFE", "VELOCITY=250"}));
}

TEST(MenuSettingsFile, CalibrationLinesOptionalAndChecked)
{
    TMenuParameters items;
    items.Add(kReply);
    auto noCalibration = TMenuSettingsFile::Apply({"VELOCITY=300"}, items);
    EXPECT_EQ(noCalibration.XCalib, TMenuSettingsFile::NoCalibration);
    EXPECT_EQ(noCalibration.YCalib, TMenuSettingsFile::NoCalibration);
    EXPECT_TRUE(noCalibration.CalibrationValid);
    EXPECT_EQ(items.Item(1)->Value(), 300);

    // A bad factor is reported after the item values took effect.
    auto bad = TMenuSettingsFile::Apply({"VELOCITY=310", "XCalib=abc", "YCalib=5"}, items);
    // A non-numeric X factor makes the calibration invalid and leaves XCalib at NoCalibration,
    // while the Y factor is still read.
    EXPECT_FALSE(bad.CalibrationValid);
    EXPECT_EQ(bad.XCalib, TMenuSettingsFile::NoCalibration);
    EXPECT_EQ(bad.YCalib, 5);
    EXPECT_EQ(items.Item(1)->Value(), 310);

    EXPECT_FALSE(TMenuSettingsFile::Load(QStringLiteral("/nonexistent/x.mne"), items).Read);
}

TEST(MenuSettingsFile, LinesOfAnyBreakStyle)
{
    // A lone CR, an LF and a CRLF each end a line, so the CR before CRLF leaves an empty line;
    // trailing text without a break is still a line.
    EXPECT_EQ(TMenuSettingsFile::SplitLines("A=1\r\nB=2\nC=3\r\r\nD"), (QStringList{"A=1", "B=2", "C=3", "", "D"}));
    // Bytes above 127 come back as they were written.
    TMenuParameters items;
    items.Add(QString::fromLatin1("USER01NAME : string{64} = Caf\xe9"));
    // The string item yields one entry holding the name line and its length line, each ended by
    // CRLF.
    const QStringList lines = TMenuSettingsFile::Lines(items, 0, 0);
    EXPECT_EQ(lines.first(), QString::fromLatin1("USER01NAME=Caf\xe9\r\n" "64\r\n"));
}
