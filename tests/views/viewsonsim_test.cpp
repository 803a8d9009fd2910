// The views against the virtual cutter, each with a small host of its own: what they read,
// what they show, and what the cutter receives and holds afterwards.
#include "fakehost.h"
#include "infoview.h"
#include "listview.h"
#include "menuparameterlist.h"
#include "menusettingsview.h"
#include "programsettings.h"
#include "settingsstore.h"
#include "simcutter.h"
#include "testsupport.h"
#include "usersview.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

// Adds to CutterOnSim a FakeHost bound to the cutter and a temporary configuration. It also
// switches to the C locale for the tests' number texts and restores the saved locale in TearDown.
class ViewsOnSim : public CutterOnSim {
protected:
    void SetUp() override
    {
        // The host's data folder is the program's folder, where the cutter pictures are shipped.
        host.Data = BinDir();
        FLocale = QLocale();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(FLocale); }

    // Every byte the program sent.
    QByteArray Sent() const
    {
        // Gathers the bytes from every exchange in the transcript, so a test can check that a
        // request was never sent at all.
        QByteArray bytes;
        for (const TTranscriptEntry& e : sim.Transcript())
            if (e.Direction == TTranscriptEntry::ToCutter)
                bytes += e.Bytes;
        return bytes;
    }
    bool Executed(const QByteArray& command) const { return sim.Commands().contains(command); }
    int DisplayUpdates() const
    {
        int n = 0;
        // The counter is read inside Inspect, on the simulated engine's own state.
        sim.Inspect([&](const TCutterEngine& e) { n = e.DisplayUpdates(); });
        return n;
    }
    bool LeftCommandMode()
    {
        // Waits up to kDeadlineMs for the engine to leave command mode, which the views are
        // expected to do after each exchange.
        return sim.WaitUntil([](const TCutterEngine& e) { return !e.InCommandMode(); }, kDeadlineMs);
    }

    TempConfig config;
    FakeHost host{&cutter};
    QLocale FLocale;
};

QString Text(const TInfoView& view, const char* label)
{
    return view.Label(label)->text();
}

// Loads the named profile and rewrites its CONFIGUSER value, so the virtual cutter starts with the
// given configuration active. A failed load is only reported, and the profile is still returned.
TCutterProfile WithActiveConfiguration(const QString& name, int configuration)
{
    TCutterProfile profile;
    QString error;
    EXPECT_TRUE(profile.Load(name, &error)) << error.toStdString();
    for (TSimItem& item : profile.Items)
        if (item.Key == "CONFIGUSER")
            item.Values = {QByteArray::number(configuration)};
    return profile;
}

TMenuParameter* Find(TMenuParameters* items, const char* key)
{
    return items->Item(items->IndexOf(QLatin1String(key)));
}

} // namespace

TEST_F(ViewsOnSim, InfoShowsTheCutterItsToolAndMedia)
{
    Start();
    host.Service = true;
    TInfoView view;
    // The first LoadInfo runs as the service view, so the serial number is requested and shown.
    ASSERT_TRUE(view.LoadInfo(host)) << Dump();

    EXPECT_EQ(Text(view, "lblCutter"), QString("Varno CX 1300"));
    EXPECT_EQ(host.ShownName, QString("Varno CX 1300"));
    // The message after this check is the assertion's own text.
    EXPECT_FALSE(host.ShownPicture.isNull()) << "the picture of the model, found by its own spelling";
    EXPECT_EQ(Text(view, "lblRom"), QString("9987-CX13 231"));
    EXPECT_EQ(Text(view, "lblCurrentTool"), QString("Tool :")) << "the cutter's item name";
    EXPECT_EQ(Text(view, "lblTool"), QString("Drag knife"));
    EXPECT_FALSE(view.Label("ImageCurrentTool")->pixmap().isNull());
    EXPECT_EQ(Text(view, "lblVel"), QString("400 mm/s"));
    EXPECT_EQ(Text(view, "lblPressure"), QString("Knife pressure :"));
    EXPECT_EQ(Text(view, "lblOffset"), QString("Knife offset :"));
    EXPECT_TRUE(view.Label("lblOff")->isEnabled());
    EXPECT_EQ(Text(view, "lblLanguage"), QString("Automatic"));
    EXPECT_EQ(Text(view, "lblUser"), QString("User configuration 1 (SIGN VINYL)"));
    EXPECT_EQ(Text(view, "lblWidth"), QString("1220 mm"));
    EXPECT_EQ(Text(view, "lblLength"), QString("25000 mm"));
    EXPECT_EQ(view.MediaWidth(), 12200);
    EXPECT_EQ(Text(view, "lblSnl"), QString("104233-00871"));
    EXPECT_FALSE(view.Label("lblSnl")->isHidden()) << "the service view shows the serial number";
    EXPECT_TRUE(view.ModifySettings()->isEnabled());
    EXPECT_EQ(view.ActiveConfiguration(), 1);
    // The first status text and the progress values are what LoadInfo leaves on the host: progress
    // back at 0 and a maximum of at least 80.
    EXPECT_EQ(host.Status.value(0), QString("#3001"));
    EXPECT_EQ(host.ProgressValue, 0);
    EXPECT_GE(host.MaxProgress, 80);

    // The size report needs DMPL: the emulation was set aside and restored.
    EXPECT_TRUE(Executed("STORE RAM"));
    EXPECT_TRUE(Executed("SET EMULATION = DMPL"));
    EXPECT_TRUE(Executed("RESTORE NVRAM"));
    // The size request travels as plot data, not as a menu command.
    EXPECT_TRUE(sim.PlotData().contains("ECM U A ER"));
    // After RESTORE NVRAM the emulation is back at AUTO.
    EXPECT_EQ(sim.Value("EMULATION"), QByteArray("AUTO"));
    EXPECT_TRUE(LeftCommandMode());
    // LoadInfo disconnects from the cutter when it finishes.
    EXPECT_FALSE(cutter.Connected());

    // Outside the service view no serial number; English units in inches.
    host.Service = false;
    host.Metric = false;
    // The same view is loaded again, so the serial labels must be hidden anew and the width must
    // switch units.
    ASSERT_TRUE(view.LoadInfo(host)) << Dump();
    EXPECT_TRUE(view.Label("lblSnl")->isHidden());
    EXPECT_TRUE(view.Label("lblSerialNumber")->isHidden());
    EXPECT_EQ(Text(view, "lblWidth"), QString("48.0 inch"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ViewsOnSim, InfoWithoutMediaAsksForNoMediaSerialOrEmulation)
{
    Start("nomedia");
    host.Service = true;
    TInfoView view;
    ASSERT_TRUE(view.LoadInfo(host)) << Dump();
    EXPECT_EQ(Text(view, "lblWidth"), QString("? (No media loaded)"));
    EXPECT_EQ(Text(view, "lblLength"), QString("? (No media loaded)"));
    EXPECT_EQ(Text(view, "lblSnl"), QString("?-? (No media loaded)"));
    // The whole transcript holds none of the media, serial or emulation requests, because a cutter
    // without media has nothing for them to report.
    const QByteArray sent = Sent();
    for (const char* request : {"ECM", "NR", "STORE RAM", "EMULATION =", "RESTORE"})
        EXPECT_FALSE(sent.contains(request)) << request;
    EXPECT_TRUE(view.ModifySettings()->isEnabled());
    EXPECT_TRUE(LeftCommandMode());
}

TEST_F(ViewsOnSim, InfoWithTheExtraPenHasNoPressureOrOffset)
{
    // Configuration 6 of the profile cuts with the extra pen.
    Start(WithActiveConfiguration("current", 6));
    TInfoView view;
    ASSERT_TRUE(view.LoadInfo(host)) << Dump();
    EXPECT_EQ(Text(view, "lblTool"), QString("Extra pen"));
    EXPECT_EQ(Text(view, "lblOffset"), QString("Offset :"));
    // With the pen, both the pressure and the offset lose their values and their labels are
    // disabled.
    EXPECT_FALSE(view.Label("lblOffset")->isEnabled());
    EXPECT_TRUE(Text(view, "lblOff").isEmpty());
    EXPECT_FALSE(view.Label("lblPressure")->isEnabled());
    EXPECT_TRUE(Text(view, "lblPress").isEmpty());
    EXPECT_EQ(Text(view, "lblUser"), QString("User configuration 6 (CAST FILM)"));
}

TEST_F(ViewsOnSim, UsersOfACutterThatNamesThem)
{
    Start(WithActiveConfiguration("current", 2));
    TUsersView view;
    view.SetHost(&host);
    ASSERT_TRUE(view.LoadUserNames(host)) << Dump();
    // Caption takes a configuration number starting at 1, and the cutter names 8 of them. The MENU
    // USER08NAME command shows the eighth name was read.
    ASSERT_EQ(view.RowCount(), 8);
    EXPECT_EQ(view.Caption(1), QString("SIGN VINYL"));
    EXPECT_EQ(view.Caption(6), QString("CAST FILM"));
    EXPECT_EQ(view.ActiveConfiguration(), 2);
    EXPECT_EQ(view.SelectedConfiguration(), 2) << "the active row is selected";
    EXPECT_TRUE(Executed("MENU USER08NAME"));
    view.UpdatePopup();
    // The rename entry names the selected row, which is configuration 2.
    EXPECT_EQ(view.Popup()->findChild<QAction*>("mnuUserRename")->text(), QString("Re&name \"SANDBLAST\"..."));


    // Renaming: cut to the item's 16 characters, commas shown as blanks, sent with "_".
    const int updates = DisplayUpdates();
    view.Rename(1, "Night, shift crew extra long");
    EXPECT_EQ(view.Caption(1), QString("Night  shift cre"));
    EXPECT_EQ(sim.Value("USER01NAME"), QByteArray("Night__shift_cre"));
    EXPECT_EQ(DisplayUpdates(), updates) << "configuration 1 is not the active one";
    view.Rename(2, "Vinyl roll");
    EXPECT_EQ(sim.Value("USER02NAME"), QByteArray("Vinyl_roll"));
    EXPECT_EQ(DisplayUpdates(), updates + 1) << "the cutter shows the active configuration's name";
    EXPECT_TRUE(LeftCommandMode());

    // Set Active: the cutter switches and the view marks the new row.
    view.SelectRow(4);
    ASSERT_EQ(view.SelectedConfiguration(), 5);
    view.SetActive();
    EXPECT_TRUE(sim.WaitUntil([](const TCutterEngine& e) { return e.ActiveConfiguration() == 5 && !e.InCommandMode(); },
        kDeadlineMs)) << Dump();
    EXPECT_EQ(view.ActiveConfiguration(), 5);
    // Set Active also updates the host's CONFIGUSER item, not only the view.
    EXPECT_EQ(Find(&host.Items, "CONFIGUSER")->Value(), 5);
    EXPECT_FALSE(cutter.Connected());

    // A header click sorts by its column and turns the direction for the next click.
    const auto captions = [&view] {
        QStringList list;
        for (int row = 0; row < view.RowCount(); ++row)
            list << view.Model()->index(row, 0).data().toString();
        return list;
    };
    QStringList ascending = captions();
    std::sort(ascending.begin(), ascending.end());
    view.ColumnClick(0);
    EXPECT_EQ(captions(), ascending);
    // A second click on the same column sorts in descending order, which puts "Vinyl roll" first.
    view.ColumnClick(0);
    EXPECT_EQ(captions().first(), QString("Vinyl roll"));
    view.Sort(true);
    EXPECT_EQ(captions(), ascending);
    // The selection is still configuration 5 after three sorts.
    EXPECT_EQ(view.SelectedConfiguration(), 5) << "the selection follows its row";

    // Renaming as the user does: the rename command opens the row's editor.
    view.show();
    // StartRename runs on the shown view, the way the user would start it.
    view.StartRename();
    auto* editor = view.findChild<QLineEdit*>();
    ASSERT_TRUE(editor) << "an editor for the selected row";
    editor->setText("Stencil, thin");
    QTest::keyClick(editor, Qt::Key_Return);
    // The exchange runs once the editor has closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.Caption(5) == "Stencil  thin"; }, kDeadlineMs));
    EXPECT_EQ(sim.Value("USER05NAME"), QByteArray("Stencil__thin")) << Dump();

    // No exchange while another one runs.
    host.Working_ = true;
    view.Rename(3, "Ignored");
    EXPECT_EQ(sim.Value("USER03NAME"), QByteArray("FLOCK"));
}

TEST_F(ViewsOnSim, FourConfigurationsAreNamedHereNeverOnTheCutter)
{
    {
        // The name is written and flushed before Start, so LoadUserNames reads it from the store.
        // The stored underscore comes back as a blank in the caption.
        TSettingsStore store(host.SettingsKey());
        TProgramSettings::SetUserName(store, 2, "Night_shift");
        store.Flush();
    }
    Start("fourusers");
    TUsersView view;
    view.SetHost(&host);
    ASSERT_TRUE(view.LoadUserNames(host)) << Dump();
    ASSERT_EQ(view.RowCount(), 4);
    EXPECT_EQ(view.Caption(1), QString("User 1")) << "an unnamed configuration";
    EXPECT_EQ(view.Caption(2), QString("Night shift"));

    view.Rename(3, "Big, sale");
    EXPECT_EQ(view.Caption(3), QString("Big  sale"));
    // A fresh store on the same key shows that the rename was saved there. The loop then checks
    // that no user name was ever sent to the cutter.
    const TSettingsStore store(host.SettingsKey());
    EXPECT_EQ(TProgramSettings::UserName(store, 3, {}), QString("Big__sale"));
    for (const QByteArray& command : sim.Commands())
        EXPECT_FALSE(command.contains("USER0")) << command.toStdString();
}

// system chooses the system menu over the user menu. set and store are the commands the apply must
// send, and stored is the value the cutter must then hold for key.
struct ApplyCase {
    bool system;
    const char* key;
    const char* set;
    const char* store;
    const char* stored;
};

class ApplyOnSim : public ViewsOnSim, public ::testing::WithParamInterface<ApplyCase> { };

TEST_P(ApplyOnSim, ChangedItemsAreSetAndStored)
{
    const ApplyCase& c = GetParam();
    Start();
    TMenuSettingsView view;
    view.SetTiming({0, 0, 0});
    ASSERT_TRUE(view.LoadMenuView(host, c.system)) << Dump();
    // The host is marked busy while the menu loads and then released.
    EXPECT_EQ(host.Busy, QList<bool>({true, false}));
    TMenuParameterList* list = view.MenuList();
    TMenuParameter* item = Find(list->Items(), c.key);
    ASSERT_TRUE(item);

    // Edited through the list's own editors, as the user does.
    list->SetSelected(item);
    // A numeric item is set to 600, and any other item takes option row 1. The expected stored
    // values are 600 for VELOCITY and GERMAN for LANGUAGE.
    if (item->Mode() == emNumeric)
        view.findChild<QDoubleSpinBox*>("seNewValue")->setValue(600);
    else
        view.findChild<QListWidget*>("lbMenuOptions")->setCurrentRow(1);
    ASSERT_TRUE(list->Items()->Modified());
    EXPECT_TRUE(view.findChild<QWidget*>("cmdApplyMenu")->isEnabled());

    // A refused item ends the apply; the edit stays to be applied again.
    sim.RefuseNext(c.set);
    QString refused;
    EXPECT_FALSE(view.ApplyMenuChanges(host, c.system, &refused));
    EXPECT_TRUE(refused.startsWith(c.set)) << refused.toStdString();
    EXPECT_TRUE(list->Items()->Modified());
    EXPECT_FALSE(cutter.Connected());
    EXPECT_TRUE(LeftCommandMode());

    ASSERT_TRUE(view.ApplyMenuChanges(host, c.system, &refused)) << Dump();
    EXPECT_TRUE(Executed(c.set));
    EXPECT_TRUE(Executed(c.store));
    // StoredValue is read for the key at index 0 in the chosen menu.
    EXPECT_EQ(sim.StoredValue(c.key, 0, c.system), QByteArray(c.stored));
    EXPECT_FALSE(list->Items()->Modified());
    EXPECT_TRUE(Sent().contains(QByteArray(c.store) + ".      ")) << "six blanks after the store command";
    EXPECT_TRUE(LeftCommandMode());
    // Nothing changed: nothing is sent.
    const qint64 before = sim.BytesReceived();
    EXPECT_TRUE(view.ApplyMenuChanges(host, c.system));
    EXPECT_EQ(sim.BytesReceived(), before);
}

// One user-menu case stored with STORE NVRAM and one system-menu case set with SETSYS and stored
// with STORE SYS.
INSTANTIATE_TEST_SUITE_P(Menus, ApplyOnSim,
    ::testing::Values(ApplyCase{false, "VELOCITY", "SET VELOCITY=600", "STORE NVRAM", "600"},
        ApplyCase{true, "LANGUAGE", "SETSYS LANGUAGE=GERMAN", "STORE SYS", "GERMAN"}));
