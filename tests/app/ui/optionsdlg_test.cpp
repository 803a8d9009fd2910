/*
 * Drives TOptionsDlg through its widgets, found by object name, to check the round trip of
 * TProgramSettings and TOptionsState into the controls with Fill and back out with Apply. Other
 * tests cover rules the dialog keeps on its own: the queue switch turning off for a missing
 * folder, retain-last-action and go-to-action excluding each other, the extension length and the
 * recent-files range. They also cover captions taken from a resource library and the hidden
 * test-station pages that write to their own settings store. Each test gets a fresh dialog,
 * created only after its TempConfig.
 */
#include "optionsdlg.h"
#include "resourcelibrary.h"
#include "settingsstore.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Lets a loaded resource library be held by std::unique_ptr, so FreeResourceLibrary runs when the
// test leaves scope, including after a failed ASSERT returns early.
struct LibDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using Lib = std::unique_ptr<TResourceLibrary, LibDeleter>;

class OptionsDlgTest : public ::testing::Test {
protected:
    // Looks a child up by object name and type. A miss is recorded as a non-fatal failure naming
    // the widget but still returns null, so callers that dereference the result need their own
    // ASSERT.
    template <typename T>
    T* Find(const char* name)
    {
        T* w = dlg->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QCheckBox* Box(const char* name) { return Find<QCheckBox>(name); }

    // The user picks an entry of a list with the keyboard.
    static void ChooseNext(QComboBox* box) { QTest::keyClick(box, Qt::Key_Down); }

    // Members are built in declaration order, so moving this below dlg would let the dialog open
    // its store before this exists.
    TempConfig config;  // before the dialog: it opens its test-station store
    // Has no parent widget. Tests that must reread a store they have just written replace it in
    // place.
    std::unique_ptr<TOptionsDlg> dlg = std::make_unique<TOptionsDlg>(nullptr);
};

} // namespace

TEST_F(OptionsDlgTest, FillThenApplyGivesBackEveryValue)
{
    // Fill checks the queue folder on disk, so a real existing directory is needed for
    // QueueEnabled to stay true.
    QTemporaryDir queue;
    TProgramSettings in;
    in.RetainLastAction = false;
    in.GotoAction = true;
    in.WhatAction = 2;
    in.MenuPath = "/home/u/menus";
    in.SyncCutterMenu = false;
    in.SyncDiskWithCutter = true;
    in.LinkCalibration = true;
    in.ShowThousandsDelimiter = true;
    in.DeleteSpooledFiles = false;
    in.UseFileExtension = true;
    in.SpoolerFileExtension = "plt";
    in.ShowNum = true;
    in.ShowCaps = false;
    in.ShowTime = true;
    // Queue on, queue folder, AutoUSB on, recent-files maximum 7: the same fields checked on back
    // at the end of the test.
    TOptionsState state{true, queue.path(), true, 7};

    // The list needs entries before Fill, so that WhatAction 2 has a third entry to select.
    dlg->SetActions({" User Configurations", " Change Origin", " Tool Properties", " Info"});
    // Fill takes the state by reference and may clear QueueEnabled; with an existing folder the
    // flag stays set.
    dlg->Fill(in, state);
    EXPECT_TRUE(state.QueueEnabled);
    EXPECT_EQ(Find<QComboBox>("cbActions")->currentIndex(), 2);
    EXPECT_EQ(Find<QLineEdit>("deQueue")->text(), queue.path());

    TProgramSettings out;
    out.MenuView = 1;  // not the dialog's: left alone
    // A default-built state, so every value checked below has to come from the controls.
    TOptionsState back;
    dlg->Apply(out, back);
    EXPECT_EQ(out.RetainLastAction, in.RetainLastAction);
    EXPECT_EQ(out.GotoAction, in.GotoAction);
    EXPECT_EQ(out.WhatAction, in.WhatAction);
    EXPECT_EQ(out.MenuPath, in.MenuPath);
    EXPECT_EQ(out.SyncCutterMenu, in.SyncCutterMenu);
    EXPECT_EQ(out.SyncDiskWithCutter, in.SyncDiskWithCutter);
    EXPECT_EQ(out.LinkCalibration, in.LinkCalibration);
    EXPECT_EQ(out.ShowThousandsDelimiter, in.ShowThousandsDelimiter);
    EXPECT_EQ(out.DeleteSpooledFiles, in.DeleteSpooledFiles);
    EXPECT_EQ(out.UseFileExtension, in.UseFileExtension);
    EXPECT_EQ(out.SpoolerFileExtension, in.SpoolerFileExtension);
    EXPECT_EQ(out.ShowNum, in.ShowNum);
    EXPECT_EQ(out.ShowCaps, in.ShowCaps);
    EXPECT_EQ(out.ShowTime, in.ShowTime);
    EXPECT_EQ(out.MenuView, 1);
    EXPECT_TRUE(back.QueueEnabled);
    EXPECT_EQ(back.QueueFolder, queue.path());
    EXPECT_TRUE(back.AutoUSB);
    EXPECT_EQ(back.RecentFilesMaximum, 7);
}

TEST_F(OptionsDlgTest, DisplayOptionsFollowTheirBoxes)
{
    const struct {
        const char* box;
        // Pointer to member: each entry pairs a checkbox with the bool it drives, so one loop
        // covers all nine.
        bool TProgramSettings::*field;
    } boxes[] = {
        {"cbShowNUM", &TProgramSettings::ShowNum},
        {"cbShowCAPS", &TProgramSettings::ShowCaps},
        {"cbShowTime", &TProgramSettings::ShowTime},
        {"cbSyncCutterMenu", &TProgramSettings::SyncCutterMenu},
        {"cbSyncDiskMenu", &TProgramSettings::SyncDiskWithCutter},
        {"cbLinkCalib", &TProgramSettings::LinkCalibration},
        {"cbThousand", &TProgramSettings::ShowThousandsDelimiter},
        {"cbDeleteQueue", &TProgramSettings::DeleteSpooledFiles},
        {"cbFilterExtension", &TProgramSettings::UseFileExtension},
    };
    TOptionsState state;
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box);
        TProgramSettings s;
        // Starting from false, one click must make Apply write true and a second click false. out
        // is reused, so the second Apply has to overwrite the earlier true.
        s.*b.field = false;
        dlg->Fill(s, state);
        Box(b.box)->click();
        TProgramSettings out;
        out.*b.field = false;
        dlg->Apply(out, state);
        EXPECT_TRUE(out.*b.field);
        Box(b.box)->click();
        dlg->Apply(out, state);
        EXPECT_FALSE(out.*b.field);
    }
}

TEST_F(OptionsDlgTest, AMissingQueueFolderSwitchesTheWatcherOff)
{
    QTemporaryDir base;
    // A folder path inside an existing temporary directory that is never created; queue requested
    // on, AutoUSB off, maximum 4.
    TOptionsState state{true, base.filePath("Queue"), false, 4};
    dlg->Fill(TProgramSettings(), state);
    // Fill clears the caller's flag as well as the checkbox, while Apply still returns the folder
    // text unchanged.
    EXPECT_FALSE(state.QueueEnabled);
    EXPECT_FALSE(Box("cbEnableQueue")->isChecked());
    TProgramSettings out;
    TOptionsState back;
    dlg->Apply(out, back);
    EXPECT_FALSE(back.QueueEnabled);
    EXPECT_EQ(back.QueueFolder, base.filePath("Queue"));
}

TEST_F(OptionsDlgTest, RetainAndGotoAreNeverBothOn)
{
    dlg->SetActions({"a", "b", "c"});
    QCheckBox* retain = Box("cbRetainLastAction");
    QCheckBox* go = Box("cbGotoAction");
    QComboBox* actions = Find<QComboBox>("cbActions");
    TOptionsState state;

    // Stored with both on (an edited store): the dialog still shows only one.
    TProgramSettings both;
    both.RetainLastAction = true;
    both.GotoAction = true;
    // Only the exclusion is checked here, not which of the two stored flags wins.
    dlg->Fill(both, state);
    EXPECT_FALSE(retain->isChecked() && go->isChecked());

    TProgramSettings none;
    // Refilling with neither flag set must leave the action list enabled.
    dlg->Fill(none, state);
    EXPECT_TRUE(actions->isEnabled());

    // Turning retain on disables the action list.
    retain->click();
    EXPECT_TRUE(retain->isChecked());
    EXPECT_FALSE(actions->isEnabled());

    // Checking either box unchecks the other; with go-to on, the list is enabled again.
    go->click();
    EXPECT_TRUE(go->isChecked());
    EXPECT_FALSE(retain->isChecked());
    EXPECT_TRUE(actions->isEnabled());

    retain->click();
    EXPECT_TRUE(retain->isChecked());
    EXPECT_FALSE(go->isChecked());

    retain->click();  // off again: the list comes back
    EXPECT_FALSE(retain->isChecked());
    EXPECT_TRUE(actions->isEnabled());

    ChooseNext(actions);  // choosing an action turns "go to" on
    EXPECT_TRUE(go->isChecked());
    EXPECT_FALSE(retain->isChecked());

    TProgramSettings out;
    dlg->Apply(out, state);
    EXPECT_TRUE(out.GotoAction);
    EXPECT_FALSE(out.RetainLastAction);
    // WhatAction is the list index, here whichever entry the Down key reached.
    EXPECT_EQ(out.WhatAction, actions->currentIndex());
}

TEST_F(OptionsDlgTest, ExtensionTakesAtMostFiveCharacters)
{
    QLineEdit* ext = Find<QLineEdit>("edExtension");
    ext->clear();
    // Seven characters are typed but only the first five are accepted, so the limit applies to
    // input, not just to Apply.
    QTest::keyClicks(ext, "dmplxyz");
    EXPECT_EQ(ext->text(), QString("dmplx"));
    TProgramSettings out;
    TOptionsState state;
    dlg->Apply(out, state);
    EXPECT_EQ(out.SpoolerFileExtension, QString("dmplx"));

    // The box is sized for what it can hold, not stretched like a folder field.
    dlg->show();
    // The extension field is on the queue page, and it only gets its laid-out width once that page
    // is current and pending events have run.
    Find<QTabWidget>("pcOptions")->setCurrentWidget(Find<QWidget>("tsQueue"));
    QApplication::processEvents();
    // Ten wide W glyphs is a bound well above five characters, so a field stretched across the
    // page fails while a fitted one passes.
    EXPECT_LT(ext->width(), ext->fontMetrics().horizontalAdvance(QString(10, QLatin1Char('W'))));
}

TEST_F(OptionsDlgTest, RecentFilesCountStaysBetweenFourAndTen)
{
    QSpinBox* recent = Find<QSpinBox>("seRecentFiles");
    TOptionsState state;
    // Values out of range are clamped to the nearest end: 25 is shown as 10 and 1 as 4.
    state.RecentFilesMaximum = 25;
    dlg->Fill(TProgramSettings(), state);
    EXPECT_EQ(recent->value(), 10);
    state.RecentFilesMaximum = 1;
    dlg->Fill(TProgramSettings(), state);
    EXPECT_EQ(recent->value(), 4);
}

TEST_F(OptionsDlgTest, CaptionsComeFromTheLanguageLibrary)
{
    Lib lib(LoadResourceLibrary("menu_e.dll"));
    // Every later check reads texts from this library, so the test stops if it cannot be loaded.
    ASSERT_TRUE(lib);
    dlg->SetCaptions(lib.get());
    EXPECT_EQ(dlg->windowTitle(), LoadText(lib.get(), 4100));
    QTabWidget* pages = Find<QTabWidget>("pcOptions");
    ASSERT_EQ(pages->count(), 4);  // the test-station pages are never shown
    // Expected captions are read with LoadText rather than written as strings, so the checks hold
    // for whatever the library contains.
    const int pageTexts[] = {4101, 4104, 4108, 4112};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pages->tabText(i), LoadText(lib.get(), pageTexts[i]));

    const struct {
        const char* name;
        int number;
    } texts[] = {
        {"cbRetainLastAction", 4102}, {"cbGotoAction", 4135}, {"cbAutoUSB", 4103}, {"cbSyncCutterMenu", 4105},
        {"cbSyncDiskMenu", 4106}, {"cbLinkCalib", 4107}, {"cbThousand", 4134}, {"cbEnableQueue", 4110},
        {"cbDeleteQueue", 4111}, {"cbFilterExtension", 4137}, {"cbShowNUM", 4113}, {"cbShowCAPS", 4114},
        {"cbShowTime", 4115}, {"CancelBtn", 2300}, {"lblCommonTitle", 4125}, {"lblRecentTitle", 4129},
        {"lblMenuTitle", 4126}, {"lblQueueTitle", 4127}, {"lblDisplayTitle", 4128}, {"lblRecentFiles", 4130},
        {"lblRecentEntries", 4131}, {"lblMenuLocation", 4109}, {"lblQueueLocation", 4109},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        QWidget* w = Find<QWidget>(t.name);
        ASSERT_TRUE(w);
        const QString expected = LoadText(lib.get(), t.number);
        // Guards against a trivial pass when both the widget and the library give an empty string.
        EXPECT_FALSE(expected.isEmpty());
        // QLabel and QAbstractButton each have text() but no shared base that declares it, so each
        // widget is cast to the kind it is.
        if (auto* label = qobject_cast<QLabel*>(w))
            EXPECT_EQ(label->text(), expected);
        else
            EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->text(), expected);
    }
    // The folder fields take no caption; only their presence is checked.
    for (const char* name : {"deMenuLocation", "deQueue"})
        EXPECT_TRUE(Find<QLineEdit>(name));

    dlg->SetCaptions(nullptr);  // no library: empty captions, nothing else
    EXPECT_TRUE(dlg->windowTitle().isEmpty());
    EXPECT_TRUE(Box("cbShowTime")->text().isEmpty());
}

TEST_F(OptionsDlgTest, SectionLineStartsEightPixelsRightOfItsTitle)
{
    Lib lib(LoadResourceLibrary("menu_e.dll"));
    dlg->SetCaptions(lib.get());
    // A fixed size keeps the layout stable for the pixel arithmetic below.
    dlg->resize(500, 360);
    dlg->show();
    QTabWidget* pages = Find<QTabWidget>("pcOptions");
    // Making each page current once lets its layout run, so titles on tabs not yet shown get real
    // geometry.
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QApplication::processEvents();  // posted layout requests only
    }
    for (const char* name : {"lblCommonTitle", "lblRecentTitle", "lblMenuTitle", "lblQueueTitle", "lblDisplayTitle"}) {
        SCOPED_TRACE(name);
        QLabel* title = Find<QLabel>(name);
        // Each section title has a matching line widget whose name is the title's name with Line
        // appended.
        QFrame* line = Find<QFrame>((QByteArray(name) + "Line").constData());
        ASSERT_TRUE(title && line);
        EXPECT_EQ(line->frameShape(), QFrame::HLine);
        // QRect::right() is left + width - 1, so adding 1 gives the first pixel past the title.
        // For example, a title at x 10 and width 60 ends at 69, so the line must start at 78.
        EXPECT_EQ(line->geometry().left() - (title->geometry().right() + 1), 8);
        EXPECT_GT(line->width(), 0);
    }
    dlg->close();
}

TEST_F(OptionsDlgTest, TestStationPagesStoreTheirValues)
{
    QTemporaryDir files;
    {
        // The store object is destroyed at the end of this block, before the new dialog reads the
        // same key.
        TSettingsStore pre(TTestStationSettings::Key());
        pre.WriteString("Main", "Flash File 2", "/fw/MD3.001");
        pre.WriteInteger("Main", "USB Flash Mode 2", 1);
        pre.WriteInteger("Main", "Save Test Info", 1);
    }
    dlg = std::make_unique<TOptionsDlg>(nullptr);  // reads the store when created
    QComboBox* cls = Find<QComboBox>("cbCutterClass");
    QLineEdit* flash = Find<QLineEdit>("edFlashFile");
    QComboBox* mode = Find<QComboBox>("cbFlashMode");
    EXPECT_TRUE(Find<QLineEdit>("edTestInfoFile")->isEnabled());
    EXPECT_TRUE(flash->text().isEmpty());  // class A has none

    // Index 2 is the class stored under Flash File 2 and USB Flash Mode 2, so selecting it fills
    // the file field and the mode from those keys.
    ChooseNext(cls);
    ChooseNext(cls);  // class C
    EXPECT_EQ(cls->currentIndex(), 2);
    EXPECT_EQ(flash->text(), QString("/fw/MD3.001"));
    EXPECT_EQ(mode->currentIndex(), 1);

    // The firmware file and the flash mode are stored as soon as they are chosen.
    dlg->SelectFlashFile("/fw/MD3.002");
    // Written at once, without WriteTestStation, and only under class 2's key.
    EXPECT_EQ(dlg->TestStationStore().ReadString("Main", "Flash File 2", ""), QString("/fw/MD3.002"));
    // Up moves the mode from 1 to 0, which is stored immediately.
    QTest::keyClick(mode, Qt::Key_Up);
    EXPECT_EQ(dlg->TestStationStore().ReadInteger("Main", "USB Flash Mode 2", -1), 0);
    // The default coming back shows that no other class's key was written.
    EXPECT_EQ(dlg->TestStationStore().ReadString("Main", "Flash File 0", "unset"), QString("unset"));

    // Clearing Save Test Info disables its file field. The second click turns it on again, so that
    // file is written below.
    Box("cbSaveTestInfo")->click();
    EXPECT_FALSE(Find<QLineEdit>("edTestInfoFile")->isEnabled());
    Box("cbSaveTestInfo")->click();

    // On OK: the values are written and missing named files are created empty; an existing
    // file keeps its contents.
    QFile existing(files.filePath("machines.txt"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    Find<QLineEdit>("edMachineSettingsFile")->setText(files.filePath("machines.txt"));
    Find<QLineEdit>("edTestInfoFile")->setText(files.filePath("testinfo.txt"));
    Find<QLineEdit>("edZiloTestFile")->setText("/tmp/zilo.plt");
    // Use Tool Depth starts off, so one click turns it on and it is stored as 1.
    Box("cbUseToolDepth")->click();
    EXPECT_TRUE(dlg->WriteTestStation());
    EXPECT_TRUE(QFile::exists(files.filePath("testinfo.txt")));
    // A newly created file is empty; the existing file's contents are checked next.
    EXPECT_EQ(QFileInfo(files.filePath("testinfo.txt")).size(), 0);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep"));

    TSettingsStore& store = dlg->TestStationStore();
    EXPECT_EQ(store.ReadString("Validation", "Machine Settings File", ""), files.filePath("machines.txt"));
    EXPECT_EQ(store.ReadString("TestInfo", "Test Info File", ""), files.filePath("testinfo.txt"));
    EXPECT_EQ(store.ReadString("Main", "ZILO Test File", ""), QString("/tmp/zilo.plt"));
    EXPECT_EQ(store.ReadInteger("Main", "Use Tool Depth", 0), 1);
    // The flash file chosen earlier is still in the store after the full write.
    EXPECT_EQ(store.ReadString("Main", "Flash File 2", ""), QString("/fw/MD3.002"));

    // A file that cannot be created is reported.
    Find<QLineEdit>("edTestInfoFile")->setText(files.filePath("no/such/folder/testinfo.txt"));
    // A missing parent folder is not created, so WriteTestStation returns false.
    EXPECT_FALSE(dlg->WriteTestStation());
}

TEST_F(OptionsDlgTest, OkWritesTheTestStationPagesAndAccepts)
{
    QTemporaryDir files;
    Find<QLineEdit>("edMachineSettingsFile")->setText(files.filePath("ms.txt"));
    dlg->show();
    Find<QWidget>("tsFiles");
    // The test-station pages exist as children of the dialog but are not shown with it.
    EXPECT_FALSE(Find<QWidget>("tsFiles")->isVisible());
    EXPECT_FALSE(Find<QWidget>("tsTest")->isVisible());
    // OK writes the test-station values and creates the named file before the dialog closes as
    // accepted.
    Find<QPushButton>("OKBtn")->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(QFile::exists(files.filePath("ms.txt")));
    EXPECT_TRUE(dlg->TestStationStore().ValueExists("Validation", "Machine Settings File"));
}
