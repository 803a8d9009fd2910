// The item tree and its views in the main window, against the virtual cutter: the dispatch,
// the Info and Users views, the menu list with Apply, menu settings files and the language.
// Dialogs and message boxes are answered by the test.
#include "comport.h"
#include "cuttercommands.h"
#include "infoview.h"
#include "listview.h"
#include "mainunit.h"
#include "menuparameterlist.h" // before the floating editor's header, which needs it
#include "menuparameters.h"
#include "menuparamform.h"
#include "menusettingsview.h"
#include "messagepump.h"
#include "originview.h"
#include "exchangequeue.h"
#include "toolpropertiesview.h"
#include "pdftext.h"
#include "usersview.h"
#include "varnocutter.h"
#include "virtualcutter.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest/QTest>

namespace {

const QString Main = QStringLiteral("Main");
// Generous: a report reads the whole memory image at 9600 bit/s, and CI machines are busy.
constexpr int kDeadlineMs = 60000;

class MainViews : public TCutterWindowFixture {
protected:
    std::unique_ptr<TMainForm> Show()
    {
        auto form = Make();
        // A real cutter needs pauses around a menu reading; this one does not.
        form->MenuSettingsView()->SetTiming({0, 0, 0});
        form->show();
        return form;
    }

    // Runs an action (or a node choice) and waits for the view it selects; the node shown and
    // whether its view was read.
    std::pair<int, bool> Await(TMainForm* form, const std::function<void()>& action)
    {
        QSignalSpy spy(form, &TMainForm::ViewChanged);
        action();
        if (spy.isEmpty() && !spy.wait(kDeadlineMs))
            return {-1, false};
        return {spy.first().at(0).toInt(), spy.first().at(1).toBool()};
    }
    std::pair<int, bool> Select(TMainForm* form, int node)
    {
        return Await(form, [&] { form->SelectNode(node); });
    }

    // The cutter's value of an item, read on a link of its own.
    int CutterValue(const char* key)
    {
        TComPort port;
        port.SetPort(sim.SlavePath());
        port.SetBaudRate(sim.Speed());
        TVarnoCutter cutter;
        cutter.SetComPort(&port);
        cutter.SetAutoDetectBaudrate(false);
        TMenuParameters items;
        const bool read = cutter.ReadMenuItems({QString::fromLatin1(key)}, &items);
        cutter.Close();
        EXPECT_TRUE(read) << sim.TranscriptText().toStdString();
        return items.Count() ? items.Item(0)->Value() : -1;
    }

    int Count(const QByteArray& command) const { return int(sim.Commands().count(command)); }
};

} // namespace

TEST_F(MainViews, InfoNodeShowsTheVirtualCutter)
{
    StartCutter();
    // The picture is looked up by the model's own spelling, underscores and all.
    QImage picture(17, 9, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    ASSERT_TRUE(QDir(data.path()).mkpath("Cutters"));
    ASSERT_TRUE(picture.save(QDir(data.path()).filePath("Cutters/Varno_CX_1300.bmp"), "BMP"));
    auto form = Show();
    auto* combo = Child<QComboBox>(form.get(), "cbItemList");
    ASSERT_EQ(combo->count(), 6);

    EXPECT_EQ(Await(form.get(), [&] { emit combo->activated(3); }), std::make_pair(4, true)) << sim.TranscriptText().toStdString();
    EXPECT_EQ(form->ItemNodes.at(0)->text(0), QString("Varno CX 1300"));
    EXPECT_EQ(Child<QLabel>(form.get(), "imgLogo")->pixmap().size(), QSize(17, 9));
    EXPECT_TRUE(form->InfoView()->isVisible());
    EXPECT_FALSE(Child<QLabel>(form.get(), "imgLogo")->isVisible());
    EXPECT_EQ(form->InfoView()->Label("lblCutter")->text(), QString("Varno CX 1300"));
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(form->SelectedIndex(), 4);
    EXPECT_TRUE(Child<QAction>(form.get(), "alRefresh")->isEnabled());
    EXPECT_FALSE(Child<QAction>(form.get(), "alSave")->isEnabled()) << "menu settings files belong to the menu list";
    EXPECT_EQ(form->ProgressBar()->value(), 0);

    // Refresh reads again; other units read again too, in inches now.
    EXPECT_EQ(Await(form.get(), [&] { Child<QAction>(form.get(), "alRefresh")->trigger(); }), std::make_pair(4, true));
    EXPECT_EQ(Count("QUERY"), 2);
    EXPECT_EQ(Await(form.get(), [&] { Child<QAction>(form.get(), "mnuEnglishUnits")->trigger(); }), std::make_pair(4, true));
    EXPECT_TRUE(form->InfoView()->Label("lblWidth")->text().endsWith(" inch"));

    // Modify Settings opens the active configuration's menu.
    EXPECT_EQ(Await(form.get(), [&] { form->InfoView()->ModifySettings()->click(); }), std::make_pair(1, true));
    EXPECT_TRUE(form->MenuSettingsView()->isVisible());
    EXPECT_TRUE(dialogs->Messages.isEmpty()) << dialogs->Messages.join('\n').toStdString();
    EXPECT_TRUE(form->close());
}

TEST_F(MainViews, AFailedLoadEndsOnTheLogo)
{
    Store("ComPort1", "Port", QDir(data.path()).filePath("no-such-port"));
    auto form = Show();
    EXPECT_EQ(Select(form.get(), 4), std::make_pair(0, false));
    EXPECT_EQ(Child<QComboBox>(form.get(), "cbItemList")->currentIndex(), -1);
    EXPECT_EQ(form->SelectedIndex(), 0);
    EXPECT_EQ(Child<QTreeWidget>(form.get(), "tvItems")->currentItem(), form->ItemNodes.at(0));
    EXPECT_TRUE(Child<QLabel>(form.get(), "imgLogo")->isVisible());
    EXPECT_FALSE(form->InfoView()->isVisible());
    EXPECT_FALSE(Child<QAction>(form.get(), "alRefresh")->isEnabled());
    // The port's message comes once the failed opening is over.
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !dialogs->Messages.isEmpty(); }, kDeadlineMs));
    EXPECT_EQ(dialogs->Messages.size(), 1);
    EXPECT_TRUE(dialogs->Messages.first().startsWith(form->Text(3012)));

    // The barcode server's view reads nothing from the cutter.
    EXPECT_EQ(Select(form.get(), 6), std::make_pair(6, true));
    EXPECT_TRUE(Child<QWidget>(form.get(), "pnlBarcode")->isVisible());
    EXPECT_FALSE(Child<QLabel>(form.get(), "imgLogo")->isVisible());
    EXPECT_EQ(dialogs->Messages.size(), 1);
}

class FifthEntry : public MainViews, public ::testing::WithParamInterface<bool> { };

TEST_P(FifthEntry, IsUsersOrTheServiceNode)
{
    const bool shift = GetParam();
    StartCutter();
    // Shift held while the window is created keeps the service node.
    QWidget keyboard;
    keyboard.show();
    if (shift)
        QTest::keyPress(keyboard.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    auto form = Show();
    if (shift)
        QTest::keyRelease(keyboard.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    ASSERT_EQ(form->ItemNodes.size(), shift ? 8 : 7);
    auto* combo = Child<QComboBox>(form.get(), "cbItemList");
    EXPECT_EQ(Await(form.get(), [&] { emit combo->activated(4); }), std::make_pair(5, true)) << sim.TranscriptText().toStdString();
    auto* header = Child<QLabel>(form.get(), "lblCutterSettings");
    if (shift) {
        EXPECT_TRUE(form->MenuSettingsView()->isVisible());
        EXPECT_EQ(header->text(), form->Text(2114));
        EXPECT_EQ(Count("SYS_MENU"), 1);
        EXPECT_TRUE(Child<QAction>(form.get(), "alSave")->isEnabled()) << "the service node is a menu list";
        return;
    }
    EXPECT_TRUE(form->UsersView()->isVisible());
    EXPECT_EQ(header->text(), form->Text(2104));
    EXPECT_EQ(form->UsersView()->RowCount(), 8);
    EXPECT_FALSE(Child<QAction>(form.get(), "alRefresh")->isEnabled()) << "only the cutter's own nodes refresh";

    // Open: the configuration becomes active and its menu is shown under its name.
    form->UsersView()->SelectRow(2);
    EXPECT_EQ(Await(form.get(), [&] { form->UsersView()->OpenSelected(); }), std::make_pair(1, true));
    EXPECT_EQ(sim.ActiveConfiguration(), 3);
    EXPECT_EQ(header->text(), form->Text(2113) + " : FLOCK");
}

INSTANTIATE_TEST_SUITE_P(Shift, FifthEntry, ::testing::Bool());

TEST_F(MainViews, AppliedValuesReachTheCutterAndFilesCarryThemAcrossLanguages)
{
    StartCutter();
    Store(Main, "Language", 0);
    auto form = Show();
    ASSERT_EQ(Select(form.get(), 1), std::make_pair(1, true)) << sim.TranscriptText().toStdString();
    TMenuParameterList* list = form->MenuParameterList();
    TMenuParameters* items = list->Items();
    TMenuParameter* velocity = items->Item(items->IndexOf("VELOCITY"));
    ASSERT_TRUE(velocity);
    list->SetSelected(velocity);
    Child<QDoubleSpinBox>(form->MenuSettingsView(), "seNewValue")->setValue(650);
    auto* apply = Child<QPushButton>(form->MenuSettingsView(), "cmdApplyMenu");
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(CutterValue("VELOCITY"), 650);
    EXPECT_TRUE(form->Cutter()->AutoDetectBaudrate()) << "the first apply with a baud rate looks for the speed again";
    form->Cutter()->SetAutoDetectBaudrate(false);

    // Saved in English; the proposed name is the configuration's, in the menu folder.
    const QString file = QDir(data.path()).filePath("Shop.mne");
    dialogs->SaveAnswer = file;
    Child<QAction>(form.get(), "alSave")->trigger();
    ASSERT_TRUE(QFile::exists(file)) << dialogs->AskedText().toStdString();
    EXPECT_TRUE(dialogs->Asked.value(0).Text().startsWith(form->Text(2200) + '|' + QDir(data.path()).path()));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains("VELOCITY=650\r\nACCELERATION=MEDIUM\r\n")) << text.toStdString();
    // No calibration was read: the file says so rather than holding zeros.
    EXPECT_TRUE(text.endsWith("XCalib=7777\r\nYCalib=7777\r\n"));

    // The cutter changes meanwhile; the file is loaded in German and sent to the cutter.
    {
        TComPort port;
        port.SetPort(sim.SlavePath());
        port.SetBaudRate(sim.Speed());
        TVarnoCutter other;
        other.SetComPort(&port);
        other.SetAutoDetectBaudrate(false);
        ASSERT_TRUE(other.ApplySettings({"VELOCITY=300", "ACCELERATION=HIGH"}));
        other.Close();
    }
    EXPECT_EQ(Await(form.get(), [&] { Child<QAction>(form.get(), "mnuGerman")->trigger(); }), std::make_pair(1, true));
    velocity = items->Item(items->IndexOf("VELOCITY"));
    ASSERT_TRUE(velocity);
    EXPECT_EQ(velocity->Value(), 300);
    EXPECT_EQ(velocity->Parameter(), QString("Geschwindigkeit"));
    dialogs->OpenAnswer = file;
    Child<QAction>(form.get(), "alOpen")->trigger();
    EXPECT_EQ(CutterValue("VELOCITY"), 650);
    EXPECT_EQ(sim.StoredValue("ACCELERATION"), QByteArray("MEDIUM"));
    EXPECT_EQ(Child<QLabel>(form.get(), "lblCutterSettings")->text(), form->Text(2113) + " : Shop");
    EXPECT_FALSE(items->Modified()) << "sent at once (Sync Cutter Menu)";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // A calibration value that is no number is reported after the items were applied.
    const QString bad = QDir(data.path()).filePath("Bad.mne");
    QFile badFile(bad);
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    badFile.write("VELOCITY=420\r\nXCalib=abc\r\nYCalib=7777\r\n");
    badFile.close();
    EXPECT_TRUE(form->LoadMenuSettingsFile(bad));
    EXPECT_EQ(CutterValue("VELOCITY"), 420);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains("Bad.mne"));
    EXPECT_FALSE(form->LoadMenuSettingsFile(QDir(data.path()).filePath("missing.mne")));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_TRUE(form->close());
}

TEST_F(MainViews, QtsOwnTextsAndTheListSpeakTheChosenLanguage)
{
    Store(Main, "Language", 4);
    auto form = Show();
    ASSERT_EQ(form->LanguageIndex(), 4);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancelar"));
    const QAbstractItemModel* list = form->MenuSettingsView()->ListView()->Model();
    EXPECT_EQ(list->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Parámetro"));
    const QAbstractItemModel* users = form->UsersView()->Model();
    EXPECT_EQ(users->headerData(0, Qt::Horizontal).toString(), form->Text(2410));
    EXPECT_NE(form->Text(2410), QString("Configuration Name"));

    EXPECT_EQ(Await(form.get(), [&] { Child<QAction>(form.get(), "mnuEnglish")->trigger(); }), std::make_pair(0, true));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    EXPECT_EQ(list->headerData(0, Qt::Horizontal).toString(), QString("Parameter"));
    EXPECT_EQ(users->headerData(0, Qt::Horizontal).toString(), QString("Configuration Name"));
}

TEST_F(MainViews, TheIconStylesEditInTheFloatingEditor)
{
    StartCutter();
    auto form = Show();
    ASSERT_EQ(Select(form.get(), 1), std::make_pair(1, true)) << sim.TranscriptText().toStdString();
    TMenuParamForm* editor = form->MenuParamForm();
    TMenuParameterList* list = form->MenuParameterList();
    TMenuSettingsView* view = form->MenuSettingsView();
    auto* details = Child<QWidget>(view, "ScrollBoxMenuSetting");
    auto* spin = Child<QDoubleSpinBox>(view, "seNewValue");
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(list->SpinEdit(), spin);

    Child<QAction>(form.get(), "mnuViewSmallIcons")->trigger();
    EXPECT_EQ(form->MenuViewStyle(), 1);
    EXPECT_EQ(view->ListView()->ViewStyle(), vsSmallIcon);
    EXPECT_FALSE(details->isVisible());
    EXPECT_EQ(list->SpinEdit(), editor->SpinEdit());
    EXPECT_EQ(list->OptionsListBox(), editor->OptionsList());

    // Properties (a double click) shows the editor for the selected row; its edits are applied
    // from its own button.
    TMenuParameters* items = list->Items();
    TMenuParameter* pressure = items->Item(items->IndexOf("KNIFE_PRESSURE"));
    ASSERT_TRUE(pressure);
    list->SetSelected(pressure);
    emit view->ListView()->rowDoubleClicked(view->ListView()->SelectedRow());
    ASSERT_TRUE(editor->isVisible());
    auto* editorApply = Child<QPushButton>(editor, "cmdApply");
    EXPECT_FALSE(editorApply->isEnabled());
    editor->SpinEdit()->setValue(155);
    EXPECT_EQ(pressure->Value(), 155);
    ASSERT_TRUE(editorApply->isEnabled());
    editorApply->click();
    EXPECT_FALSE(editorApply->isEnabled());
    EXPECT_EQ(CutterValue("KNIFE_PRESSURE"), 155);

    // Details: the editor beside the list again, the floating one gone.
    Child<QAction>(form.get(), "mnuViewDetails")->trigger();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(list->SpinEdit(), spin);
    EXPECT_EQ(list->OptionsListBox(), Child<QListWidget>(view, "lbMenuOptions"));

    // Cancel reads the cutter again and drops an edit.
    list->SetSelected(pressure);
    spin->setValue(170);
    auto* cancel = Child<QPushButton>(view, "cmdCancelMenu");
    ASSERT_TRUE(cancel->isEnabled());
    EXPECT_EQ(Await(form.get(), [&] { cancel->click(); }), std::make_pair(1, true));
    pressure = items->Item(items->IndexOf("KNIFE_PRESSURE"));
    EXPECT_EQ(pressure->Value(), 155);
    EXPECT_FALSE(items->Modified());
    EXPECT_EQ(form->ReadActiveConfiguration(), 1);
    EXPECT_TRUE(form->close());
}

TEST_F(MainViews, ListColumnsAndTheUsersStyleSurviveARestart)
{
    {
        auto form = Show();
        form->UsersView()->SetColumnsText("210,90");
        form->UsersView()->SetViewStyle(vsList);
        form->MenuSettingsView()->ListView()->ReportView()->setColumnWidth(1, 133);
        EXPECT_TRUE(form->close());
    }
    auto form = Show();
    EXPECT_EQ(form->UsersView()->ColumnsText(), QString("210,90"));
    EXPECT_EQ(form->UsersView()->ViewStyle(), vsList);
    EXPECT_EQ(form->MenuSettingsView()->ListView()->ReportView()->columnWidth(1), 133);
}

TEST_F(MainViews, ToolPropertiesAndOriginChangeTheCutterFromTheWindow)
{
    StartCutter();
    auto form = Show();
    TToolPropertiesView* tool = form->ToolPropertiesView();
    EXPECT_EQ(Await(form.get(), [&] { Child<QAction>(form.get(), "mnuToolProperties")->trigger(); }), std::make_pair(3, true))
        << sim.TranscriptText().toStdString();
    EXPECT_TRUE(tool->isVisible());
    EXPECT_FALSE(Child<QLabel>(form.get(), "imgLogo")->isVisible());
    EXPECT_TRUE(form->IdleTimer->isActive()) << "the link stays open until the idle timer ends it";
    const auto settled = [](const TExchangeQueue* queue) {
        return MessagePump::PumpUntil([queue] { return queue->Waiting() == 0 && !queue->Running(); }, kDeadlineMs);
    };

    // A coil value at once; a pressure with Apply, which reads the view again.
    tool->Spin("se400gr")->setValue(180);
    ASSERT_TRUE(settled(tool->Queue()));
    EXPECT_EQ(sim.Value("400G_PRESSURE"), QByteArray("180"));
    EXPECT_EQ(form->IdleTimer->interval(), 5000);
    tool->Spin("seKnifePressure")->setValue(135);
    EXPECT_EQ(Await(form.get(), [&] { tool->ApplyButton()->click(); }), std::make_pair(3, true));
    EXPECT_EQ(sim.StoredValue("KNIFE_PRESSURE"), QByteArray("135"));
    EXPECT_EQ(tool->Spin("seKnifePressure")->value(), 135);

    // The origin view, once the idle timer has ended the link (an open link keeps the menus
    // off), then one step to the left.
    form->IdleTimer->start(10);
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !form->Cutter()->Connected(); }, kDeadlineMs));
    EXPECT_EQ(Await(form.get(), [&] { Child<QAction>(form.get(), "mnuChangeOrigin")->trigger(); }), std::make_pair(2, true));
    TOriginView* origin = form->OriginView();
    EXPECT_TRUE(origin->isVisible());
    EXPECT_FALSE(tool->isVisible());
    EXPECT_EQ(origin->PositionLabel()->text(), QString("X : 25000 mm   Y : 1220 mm"));
    origin->Arrow(TOriginView::drLeft)->click();
    ASSERT_TRUE(settled(origin->Queue()));
    int across = -1;
    sim.Inspect([&](const TCutterEngine& e) { across = e.OriginY(); });
    EXPECT_EQ(across, 100);

    // The idle timer ends the link; the next step opens it again.
    form->IdleTimer->start(10);
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !form->Cutter()->Connected(); }, kDeadlineMs));
    origin->Arrow(TOriginView::drLeft)->click();
    ASSERT_TRUE(settled(origin->Queue()));
    sim.Inspect([&](const TCutterEngine& e) { across = e.OriginY(); });
    EXPECT_EQ(across, 200);
    EXPECT_TRUE(dialogs->Messages.isEmpty()) << dialogs->Messages.join('\n').toStdString();

    // Coil Setup: the tool view, read again, with its coil page in front.
    form->IdleTimer->start(10);
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !form->Cutter()->Connected(); }, kDeadlineMs));
    ASSERT_NE(tool->Pages()->currentIndex(), TToolPropertiesView::CoilPage);
    EXPECT_EQ(Await(form.get(), [&] { Child<QAction>(form.get(), "alCoilSetup")->trigger(); }), std::make_pair(3, true));
    EXPECT_EQ(tool->Pages()->currentIndex(), TToolPropertiesView::CoilPage);
    EXPECT_TRUE(tool->Spin("se400gr")->isVisible());
    EXPECT_EQ(tool->Spin("se400gr")->value(), 180);

    // Without media the view says so, once the reading has ended, and the logo shows.
    form->IdleTimer->start(10);
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !form->Cutter()->Connected(); }, kDeadlineMs));
    sim.SetMediaLoaded(false);
    EXPECT_EQ(Select(form.get(), 2), std::make_pair(0, false));
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !dialogs->Messages.isEmpty(); }, kDeadlineMs));
    EXPECT_EQ(dialogs->Messages.first(), QString("Cannot change origin.\nNo media loaded.\nLoad media and try again."));
    EXPECT_TRUE(form->close());
}

TEST_F(MainViews, TheMenuListsTestCutsThePatternOfTheSelectedItem)
{
    StartCutter();
    auto form = Show();
    form->ToolPropertiesView()->SetTiming({0});
    ASSERT_EQ(Select(form.get(), 1), std::make_pair(1, true)) << sim.TranscriptText().toStdString();
    TMenuParameterList* list = form->MenuParameterList();
    TMenuParameters* items = list->Items();
    auto* test = Child<QPushButton>(form->MenuSettingsView(), "cmdTestPattern");
    list->SetSelected(items->Item(items->IndexOf("VELOCITY")));
    EXPECT_FALSE(test->isEnabled()) << "the velocity has no test pattern";
    TMenuParameter* pressure = items->Item(items->IndexOf("KNIFE_PRESSURE"));
    list->SetSelected(pressure);
    ASSERT_TRUE(test->isEnabled());

    // The edited value is stored for the test, the emulation put back after it.
    Child<QDoubleSpinBox>(form->MenuSettingsView(), "seNewValue")->setValue(150);
    test->click();
    const TExchangeQueue* queue = form->ToolPropertiesView()->Queue();
    ASSERT_TRUE(MessagePump::PumpUntil([queue] { return queue->Waiting() == 0 && !queue->Running(); }, kDeadlineMs));
    EXPECT_TRUE(sim.PlotData().contains(";: ECM U A 0,0 R U 50,50")) << sim.TranscriptText().toStdString();
    EXPECT_EQ(sim.StoredValue("KNIFE_PRESSURE"), QByteArray("150"));
    EXPECT_EQ(sim.StoredValue("EMULATION"), QByteArray("AUTO"));
    EXPECT_FALSE(items->Modified());
    EXPECT_EQ(list->Selected(), items->Item(items->IndexOf("KNIFE_PRESSURE")));
    EXPECT_GT(form->ToolPropertiesView()->TestOffset(), 0);
}

// The report of the menu list shown: the print dialog (never for the preview, and never with
// printing to a file), the preview, and the PDF export, each read from the cutter.
class Report : public MainViews, public ::testing::WithParamInterface<bool> {
protected:
    // Runs a report action until the window has finished with it.
    void Run(TMainForm* form, const char* action, const std::function<bool()>& done)
    {
        dialogs->ExecutedClasses.clear();
        Child<QAction>(form, action)->trigger();
        EXPECT_TRUE(MessagePump::PumpUntil([&] { return done() && !form->Working(); }, kDeadlineMs)) << action;
    }

    QStringList FirstPage(const QString& file)
    {
        return PdfText::Lines(PdfText::Pages(file).value(0));
    }
};

TEST_P(Report, PrintPreviewAndPdfOfTheMenuListShown)
{
    const bool system = GetParam();
    StartCutter();
    QWidget keyboard;
    keyboard.show();
    if (system)
        QTest::keyPress(keyboard.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    auto form = Show();
    if (system)
        QTest::keyRelease(keyboard.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    const int node = system ? 5 : 1;
    ASSERT_EQ(Select(form.get(), node), std::make_pair(node, true)) << sim.TranscriptText().toStdString();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return Child<QAction>(form.get(), "alPreview")->isEnabled(); }, kDeadlineMs));
    const QString caption = system ? "System menu settings" : "User menu settings";
    const QString header = "Machine Settings : Varno CX 1300";

    // Preview: only the preview window, with the report's title and pages.
    int pages = 0;
    QString title;
    dialogs->OnExec = [&](QDialog* d) {
        title = d->windowTitle();
        if (auto* widget = d->findChild<QPrintPreviewWidget*>()) {
            widget->updatePreview();
            pages = widget->pageCount();
        }
        return int(QDialog::Accepted);
    };
    int queries = Count("QUERY");
    Run(form.get(), "alPreview", [&] { return !dialogs->ExecutedClasses.isEmpty(); });
    EXPECT_EQ(dialogs->ExecutedClasses, QStringList {"QPrintPreviewDialog"});
    EXPECT_EQ(title, QString("Orvanta - Varno CX 1300"));
    EXPECT_GE(pages, 1);
    EXPECT_GT(Count("QUERY"), queries);
    EXPECT_EQ(form->ProgressBar()->value(), 0);
    EXPECT_TRUE(form->StatusText(1).isEmpty());

    // Print: cancelled before the cutter is asked; accepted, printed. No printing to a file.
    bool toFile = true;
    const QString printed = QDir(data.path()).filePath("printed.pdf");
    int answer = QDialog::Rejected;
    dialogs->OnExec = [&](QDialog* d) {
        auto* dialog = qobject_cast<QPrintDialog*>(d);
        EXPECT_TRUE(dialog);
        if (!dialog)
            return int(QDialog::Rejected);
        toFile = dialog->testOption(QAbstractPrintDialog::PrintToFile);
        // Standing in for a printer.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(printed);
        return answer;
    };
    queries = Count("QUERY");
    Run(form.get(), "alPrint", [&] { return !dialogs->ExecutedClasses.isEmpty(); });
    EXPECT_EQ(dialogs->ExecutedClasses, QStringList {"QPrintDialog"});
    EXPECT_FALSE(toFile);
    EXPECT_EQ(Count("QUERY"), queries) << "a cancelled print never reaches the cutter";
    EXPECT_FALSE(QFile::exists(printed));
    answer = QDialog::Accepted;
    Run(form.get(), "alPrint", [&] { return QFile::exists(printed); });
    QStringList page = FirstPage(printed);
    EXPECT_EQ(page.value(0), header);
    EXPECT_TRUE(page.contains(caption)) << page.join('\n').toStdString();
    EXPECT_TRUE(page.last().startsWith("Orvanta ")) << page.last().toStdString();
    EXPECT_TRUE(page.last().endsWith(" Page 1")) << page.last().toStdString();

    // Export PDF: the file chosen holds the same report.
    const QString exported = QDir(data.path()).filePath("exported.pdf");
    dialogs->SaveAnswer = exported;
    Run(form.get(), "alExportPdf", [&] { return QFile::exists(exported); });
    EXPECT_TRUE(dialogs->ExecutedClasses.isEmpty());
    EXPECT_TRUE(dialogs->Asked.last().Text().contains("*.pdf")) << dialogs->Asked.last().Text().toStdString();
    page = FirstPage(exported);
    EXPECT_EQ(page.value(0), header);
    EXPECT_TRUE(page.contains(caption)) << page.join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(dialogs->Messages.isEmpty()) << dialogs->Messages.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Menu, Report, ::testing::Bool(),
    [](const auto& info) { return std::string(info.param ? "System" : "User"); });
