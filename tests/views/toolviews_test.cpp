// The Tool Properties and Change Origin views against the virtual cutter, each with a small
// host of its own: what they show, what the cutter receives, and that the exchanges started
// from their controls never overlap.
#include "exchangequeue.h"
#include "fakehost.h"
#include "originview.h"
#include "simcutter.h"
#include "testsupport.h"
#include "toolpropertiesview.h"
#include "viewimages.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

// Upper bound for every wait on the queue or the simulator, so a stuck exchange fails the test
// instead of hanging it.
constexpr int kWaitMs = 10000;

class ToolViewsOnSim : public CutterOnSim {
protected:
    // The views read their data folder from the binary directory. Texts they format use the C
    // locale, which TearDown restores along with closing any link a test left open.
    void SetUp() override
    {
        host.Data = BinDir();
        FLocale = QLocale();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override
    {
        if (cutter.Connected())
            cutter.Close();
        QLocale::setDefault(FLocale);
    }

    // Every exchange the view queued has run.
    static bool Settled(const TExchangeQueue* queue)
    {
        // True once no exchange waits in the queue and none is running. The event loop keeps
        // running meanwhile, for up to kWaitMs. Tests assert on it before reading what the
        // simulator received.
        return QTest::qWaitFor([queue] { return queue->Waiting() == 0 && !queue->Running(); }, kWaitMs);
    }
    // Both helpers look at every command the simulator has received since it started, so Count can
    // show a command was sent only once.
    int Count(const QByteArray& command) const { return int(sim.Commands().count(command)); }
    bool Executed(const QByteArray& command) const { return sim.Commands().contains(command); }

    static TCutterProfile Edited(const QString& name, const std::function<void(TCutterProfile&)>& edit)
    {
        // Loads the named profile and applies a single change, so a case differs from a stock
        // cutter only in what edit touches.
        TCutterProfile profile = Profile(name);
        edit(profile);
        return profile;
    }
    static void SetOptions(TCutterProfile& profile, const QByteArray& key, const QList<QByteArray>& options)
    {
        // Every item with this key gets the listed options and takes the first as its current
        // value, so options must hold at least one word.
        for (TSimItem& item : profile.Items)
            if (item.Key == key) {
                item.Options = options;
                item.Values = {options.first()};
            }
    }

    TempConfig config;
    FakeHost host{&cutter};
    QLocale FLocale;
};

int Top(const QWidget* w)
{
    // The widget's top within its parent. The tests use it to check which row sits right under
    // which, expecting consecutive rows 32 pixels apart.
    return w->geometry().top();
}

// ---- Tool Properties

TEST_F(ToolViewsOnSim, ToolPagesShowWhatTheCutterHas)
{
    Start();
    TToolPropertiesView view;
    view.PrepareLoad(false);
    ASSERT_TRUE(view.LoadToolProperties(host)) << Dump();

    QComboBox* tool = view.Combo("cbActiveTool");
    // The cutter offers four tools, and the drag knife is the active one.
    ASSERT_EQ(tool->count(), 4);
    EXPECT_EQ(tool->currentData().toString(), QString("DRAG_KNIFE"));
    EXPECT_FALSE(tool->itemIcon(0).isNull()) << "every tool word has its picture";
    // The drag knife's rows are the enabled ones.
    for (const char* name : {"seKnifePressure", "seKnifeOffset"})
        EXPECT_TRUE(view.Spin(name)->isEnabled()) << name;
    for (const char* name : {"sePenPressure", "seUserOrigin", "sePouncerPressure"})
        EXPECT_FALSE(view.Spin(name)->isEnabled()) << name;
    EXPECT_FALSE(view.Label("lblPenPressure")->isEnabled());
    EXPECT_TRUE(view.Label("lblPenPressure")->toolTip().isEmpty()) << "a disabled row shows no hint";
    EXPECT_EQ(view.Label("lblKnifePressure")->text(), QString("Knife pressure :"));
    EXPECT_EQ(view.findChild<QLabel*>("seKnifePressureUnits")->text(), QString("g"));
    // One decimal: the cutter's 28 is 2.8 mm.
    EXPECT_EQ(view.Spin("seKnifeOffset")->text(), QString("2.8"));
    // This cutter holds a tangential knife: its rows are there, the pouncer below them.
    EXPECT_FALSE(view.Spin("seLongOffset")->isHidden());
    // The pouncer row sits one row under the tangential knife's long offset, and the marker count
    // one row under the marker size.
    EXPECT_EQ(Top(view.Spin("sePouncerPressure")), Top(view.Spin("seLongOffset")) + 32);
    EXPECT_EQ(Top(view.Spin("seMarkerCount")), Top(view.Spin("seMarkerSizeY")) + 32);
    // No ALIGN_MODE here: the align combo shows SPECIAL_LOAD.
    EXPECT_EQ(view.Combo("cbAlignMode")->count(), 5);
    EXPECT_EQ(view.Spin("se40gr")->value(), 62);
    EXPECT_FALSE(view.Pages()->isTabVisible(3)) << "Calibration only in the service view";

    EXPECT_FALSE(view.ApplyButton()->isEnabled());
    EXPECT_FALSE(view.CancelButton()->isEnabled());
    EXPECT_TRUE(cutter.Connected()) << "the idle timer ends the link";
    EXPECT_TRUE(host.IdleRunning);
    // The first status text is text 3002, rendered by FakeHost as "#3002".
    EXPECT_EQ(host.Status.value(0), QString("#3002"));
    EXPECT_FALSE(host.Busy.isEmpty());
    EXPECT_FALSE(host.Busy.last());
}

TEST_F(ToolViewsOnSim, RowsFollowTheToolListAndTheCoilKeys)
{
    // The first two cases list no tangential knife or list it first, and both show no tangential
    // rows. Only the older profile shows them. The 40 g row reads from 40G_PRESSURE or from
    // LOW_PRESS.
    const struct {
        const char* Name;
        TCutterProfile Profile;
        bool Tangential;
        const char* CoilCaption; // the 40 g row's item
    } cases[] = {
        {"without a tangential knife",
            Edited("current", [](TCutterProfile& p) { SetOptions(p, "TOOL", {"DRAG_KNIFE", "POUNCER", "EXTRA_PEN"}); }),
            false, "40G_PRESSURE"},
        {"tangential knife first", Edited("current",
                                       [](TCutterProfile& p) {
                                           SetOptions(p, "TOOL", {"TANGENTIAL_KNIFE", "DRAG_KNIFE", "POUNCER"});
                                       }),
            false, "40G_PRESSURE"},
        {"an older cutter", Profile("older"), true, "LOW_PRESS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case restarts the simulator with its own profile and clears the host's items, so
        // items from the previous cutter cannot feed this view.
        sim.Stop();
        Start(c.Profile);
        host.Items.Clear();
        TToolPropertiesView view;
        // Unlike the first test, PrepareLoad(true) here leaves tab 3 visible, as checked below.
        view.PrepareLoad(true);
        ASSERT_TRUE(view.LoadToolProperties(host)) << Dump();
        for (const char* name : {"seUserOrigin", "seFactoryOrigin", "seLateralOffset", "seLongOffset"})
            EXPECT_EQ(!view.Spin(name)->isHidden(), c.Tangential) << name;
        // The pouncer row sits one row under the last knife row: the long offset when the
        // tangential rows show, otherwise the knife offset.
        const QWidget* above = view.Spin(c.Tangential ? "seLongOffset" : "seKnifeOffset");
        EXPECT_EQ(Top(view.Spin("sePouncerPressure")), Top(above) + 32);
        QDoubleSpinBox* coil = view.Spin("se40gr");
        EXPECT_FALSE(coil->isHidden());
        const TMenuParameter* item = host.Items.Item(host.Items.IndexOf(QLatin1String(c.CoilCaption)));
        ASSERT_TRUE(item);
        EXPECT_EQ(coil->value(), item->Value());
        EXPECT_TRUE(view.Pages()->isTabVisible(3));
        cutter.Close();
    }
}

TEST(ToolValues, SpinValuesGoBackToTheItemsUnits)
{
    const struct {
        double Spin;
        int Decimals;
        int Multiplier;
        int Item;
    } cases[] = {
        {1.30, 2, 1, 130}, {1.25, 2, 1, 125}, {2.8, 1, 1, 28}, {0.29, 2, 1, 29},
        {150, 0, 1, 150}, {150, 0, 10, 15}, {-1.7, 1, 1, -17}, {12, 0, 0, 12},
    };
    // The item value is the spin value times ten to the decimals, divided by the multiplier and
    // rounded to the nearest integer. 150 with multiplier 10 gives 15. 0.29 with two decimals
    // gives 29 rather than the 28 that truncation would give. A multiplier of 0 counts as 1.
    for (const auto& c : cases)
        EXPECT_EQ(TToolPropertiesView::ItemValue(c.Spin, c.Decimals, c.Multiplier), c.Item)
            << c.Spin << " with " << c.Decimals << " decimals, multiplier " << c.Multiplier;
}

TEST(ToolValues, FamiliesByToolWord)
{
    const std::pair<const char*, int> cases[] = {{"PEN", 0}, {"BALLPOINT", 0}, {"DRAG_KNIFE", 1}, {"T_DRAG_KNIFE", 1},
        {"TANG_KNIFE", 2}, {"TANGENTIAL_KNIFE", 2}, {"POUNCER", 3}, {"EXTRA_PEN", 4}, {"LASER", -1}};
    // Pens map to 0, drag knives to 1, tangential knives to 2, the pouncer to 3 and the extra pen
    // to 4. An unknown word gives -1.
    for (const auto& [word, family] : cases)
        EXPECT_EQ(TToolPropertiesView::ToolFamily(word), family) << word;
}

TEST_F(ToolViewsOnSim, ChoicesAndCoilValuesGoAtOnceToolValuesWithApply)
{
    Start();
    TToolPropertiesView view;
    ASSERT_TRUE(view.LoadToolProperties(host)) << Dump();

    // The pouncer: only its row, and the cutter has it at once (the item keeps its value).
    QComboBox* tool = view.Combo("cbActiveTool");
    const int pouncer = tool->findData(QStringLiteral("POUNCER"));
    tool->setCurrentIndex(pouncer);
    emit tool->activated(pouncer);
    EXPECT_TRUE(view.Spin("sePouncerPressure")->isEnabled());
    for (const char* name : {"sePenPressure", "seKnifePressure", "seKnifeOffset", "seUserOrigin"})
        EXPECT_FALSE(view.Spin(name)->isEnabled()) << name;
    ASSERT_TRUE(Settled(view.Queue()));
    EXPECT_TRUE(Executed("SET TOOL = POUNCER")) << Dump();
    // sim.Value is the cutter's working value and StoredValue what its NVRAM holds. A tool choice
    // changes only the first until Apply.
    EXPECT_EQ(sim.Value("TOOL"), QByteArray("POUNCER"));
    EXPECT_EQ(sim.StoredValue("TOOL"), QByteArray("DRAG_KNIFE"));
    EXPECT_TRUE(view.ApplyButton()->isEnabled());

    // A coil value goes at once, the idle timer then waits longer.
    view.Spin("se40gr")->setValue(70);
    ASSERT_TRUE(Settled(view.Queue()));
    EXPECT_EQ(sim.Value("40G_PRESSURE"), QByteArray("70")) << Dump();
    EXPECT_EQ(host.IdleIntervals.last(), 5000);

    // A pressure stays here until Apply.
    const int sets = int(sim.Commands().size());
    view.Spin("sePouncerPressure")->setValue(180);
    // Gives the view's queue a chance to send, so the unchanged count really means nothing was
    // queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(int(sim.Commands().size()), sets) << "nothing is sent before Apply";
    // Apply sends the pressure and stores it together with the earlier choices. It then closes the
    // link and refreshes the host once.
    view.ApplyButton()->click();
    ASSERT_TRUE(Settled(view.Queue()));
    EXPECT_TRUE(Executed("SET POUNC_PRESSURE=180")) << Dump();
    EXPECT_EQ(sim.StoredValue("POUNC_PRESSURE"), QByteArray("180"));
    EXPECT_EQ(sim.StoredValue("TOOL"), QByteArray("POUNCER")) << "Apply stores the choice too";
    EXPECT_EQ(sim.StoredValue("40G_PRESSURE"), QByteArray("70"));
    EXPECT_FALSE(cutter.Connected());
    EXPECT_EQ(host.Refreshed, 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ToolViewsOnSim, CancelPutsBackWhatTheCutterHadStored)
{
    Start();
    TToolPropertiesView view;
    ASSERT_TRUE(view.LoadToolProperties(host)) << Dump();
    QComboBox* align = view.Combo("cbAlignMode");
    const int zilo = align->findData(QStringLiteral("ZILO"));
    align->setCurrentIndex(zilo);
    // An align choice goes to SPECIAL_LOAD at once. Cancel sends RESTORE NVRAM, which brings back
    // the stored OFF.
    emit align->activated(zilo);
    ASSERT_TRUE(Settled(view.Queue()));
    EXPECT_EQ(sim.Value("SPECIAL_LOAD"), QByteArray("ZILO"));
    view.CancelButton()->click();
    ASSERT_TRUE(Settled(view.Queue()));
    EXPECT_TRUE(Executed("RESTORE NVRAM"));
    EXPECT_EQ(sim.Value("SPECIAL_LOAD"), QByteArray("OFF"));
    EXPECT_EQ(host.Refreshed, 1);
}

TEST_F(ToolViewsOnSim, ChangesWaitForAnExchangeUnderWayAndNeverOverlapIt)
{
    TToolPropertiesView view;
    // A change made while the cutter has a value and not yet answered it.
    std::atomic<bool> armed{false};
    bool changedWhileRunning = false;
    // Runs whenever bytes go to the cutter, possibly off the view's thread. On the first
    // DRAG_LANDING=40 it posts a pen change to the view as a queued call, so the change lands
    // while that exchange is still running. armed.exchange(false) lets it fire only once.
    sim.OnTraffic = [&](const TTranscriptEntry& e) {
        if (e.Direction == TTranscriptEntry::ToCutter && e.Bytes.contains("DRAG_LANDING=40") && armed.exchange(false)) {
            QMetaObject::invokeMethod(
                &view,
                [&] {
                    changedWhileRunning = view.Queue()->Running();
                    view.Spin("sePen")->setValue(25);
                },
                Qt::QueuedConnection);
        }
    };
    Start();
    ASSERT_TRUE(view.LoadToolProperties(host)) << Dump();

    // Another exchange holds the window: the coil value waits, and the latest one goes.
    host.Working_ = true;
    view.Spin("se40gr")->setValue(70);
    view.Spin("se40gr")->setValue(75);
    view.Spin("se400gr")->setValue(200);
    QTest::qWait(3 * TExchangeQueue::RetryMs);
    EXPECT_EQ(view.Queue()->Waiting(), 2);
    EXPECT_FALSE(Executed("SET 40G_PRESSURE=70"));
    host.Working_ = false;
    ASSERT_TRUE(Settled(view.Queue()));
    EXPECT_FALSE(Executed("SET 40G_PRESSURE=70"));
    EXPECT_EQ(Count("SET 40G_PRESSURE=75"), 1) << Dump();
    EXPECT_EQ(Count("SET 400G_PRESSURE=200"), 1);

    // The second change runs after the first exchange, not inside its wait.
    sim.SetReplyDelay(200);
    armed = true;
    view.Spin("seDrag")->setValue(40);
    ASSERT_TRUE(Settled(view.Queue()));
    // The pen change runs only after the drag exchange, so the queue is settled a second time once
    // PEN_LANDING reaches 25.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.Value("PEN_LANDING") == "25"; }, kWaitMs)) << Dump();
    ASSERT_TRUE(Settled(view.Queue()));
    // changedWhileRunning proves the change came during the first exchange, and the absence of
    // errBusy shows it waited rather than colliding.
    EXPECT_TRUE(changedWhileRunning);
    EXPECT_EQ(sim.Value("DRAG_LANDING"), QByteArray("40"));
    EXPECT_FALSE(errors.contains(TVarnoCutter::errBusy));
    sim.Stop(); // before the watcher's variables go
}

TEST_F(ToolViewsOnSim, ConsecutiveTestsCutSideBySideAndStartAgainNearTheEdge)
{
    const struct {
        const char* Name;
        int MediaWidth;
        bool Wraps;
    } cases[] = {{"wide media", 12200, false}, {"narrow media", 500, true}};
    // On 12200-wide media each test pattern starts past the one before it. On 500-wide media only
    // the plot contains F350, and the offset stays 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        sim.Stop();
        Start(Edited("current", [&](TCutterProfile& p) { p.MediaWidth = c.MediaWidth; }));
        TToolPropertiesView view;
        view.SetTiming({0});
        ASSERT_TRUE(view.LoadToolProperties(host)) << Dump();
        QDoubleSpinBox* pressure = view.Spin("seKnifePressure");
        // The Test button is checked only after the knife pressure spin has received focus.
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(pressure, &focus);
        ASSERT_TRUE(view.TestButton()->isEnabled()) << "the knife pressure has a test pattern";

        view.TestButton()->click();
        ASSERT_TRUE(Settled(view.Queue()));
        EXPECT_TRUE(sim.PlotData().contains("ECM U A 0,0 ")) << Dump();
        const int first = view.TestOffset();
        EXPECT_EQ(sim.PlotData().contains("F350"), c.Wraps);
        if (c.Wraps) {
            EXPECT_EQ(first, 0);
            continue;
        }
        EXPECT_GT(first, 0);
        view.TestButton()->click();
        ASSERT_TRUE(Settled(view.Queue()));
        // The second pattern starts at the offset the first one left, so the patterns sit side by
        // side.
        EXPECT_TRUE(sim.PlotData().contains("ECM U A 0," + QByteArray::number(first) + ' ')) << Dump();
        EXPECT_GT(view.TestOffset(), first);
        // The emulation the cutter had is stored again after each test.
        EXPECT_EQ(sim.StoredValue("EMULATION"), QByteArray("AUTO"));
        // SET EMULATION=AUTO is sent twice, once after each test pattern.
        EXPECT_EQ(Count("SET EMULATION=AUTO"), 2);
    }
}

TEST_F(ToolViewsOnSim, ATestOnACutterAlreadyInTheFirstEmulationStoresNothingAfterThePattern)
{
    Start("fourusers");
    TToolPropertiesView view;
    view.SetTiming({0});
    ASSERT_TRUE(view.LoadToolProperties(host)) << Dump();
    QDoubleSpinBox* pressure = view.Spin("seKnifePressure");
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(pressure, &focus);
    view.TestButton()->click();
    ASSERT_TRUE(Settled(view.Queue()));
    // With this profile no STORE NVRAM follows the pattern, yet the pattern is still cut at offset
    // 0,0.
    EXPECT_FALSE(Executed("STORE NVRAM")) << Dump();
    EXPECT_TRUE(sim.PlotData().contains("ECM U A 0,0 ")) << Dump();
}

// ---- Change Origin

TEST(OriginText, MetricAndEnglish)
{
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    const struct {
        int X, Y;
        bool Metric, Thousands;
        const char* Text;
    } cases[] = {
        {0, 0, true, false, "X : 0 mm   Y : 0 mm"},
        {12345, 679, true, false, "X : 1234 mm   Y : 67 mm"},
        {250000, 12200, true, true, "X : 25,000 mm   Y : 1,220 mm"},
        {254, 0, false, false, "X : 1.00\"   Y : 0.00\""},
        {127, 12200, false, false, "X : 0.50\"   Y : 48.03\""},
    };
    // Metric positions are tenths of a millimetre cut to whole millimetres: 12345 gives 1234.
    // English ones are divided by 254 and shown in inches with two decimals: 127 gives 0.50 and
    // 12200 gives 48.03. Thousands groups the digits with the C locale's comma.
    for (const auto& c : cases)
        EXPECT_EQ(TOriginView::PositionText(c.X, c.Y, c.Metric, c.Thousands), QString(c.Text));
    QLocale::setDefault(saved);
}

TEST_F(ToolViewsOnSim, OriginMeasuresTheMediaAndMovesWithTheArrows)
{
    Start();
    TOriginView view;
    ASSERT_TRUE(view.LoadOrigin(host)) << Dump();
    // Loading measures the media, finding X 250000 and Y 12200 with a width of 12200, then sets
    // the origin back to where it was.
    EXPECT_EQ(view.OriginX(), 250000);
    EXPECT_EQ(view.OriginY(), 12200);
    EXPECT_EQ(view.MediaWidth(), 12200);
    EXPECT_EQ(view.PositionLabel()->text(), QString("X : 25000 mm   Y : 1220 mm"));
    EXPECT_TRUE(view.Arrow(TOriginView::drDown)->isEnabled());
    EXPECT_TRUE(view.Arrow(TOriginView::drDown)->autoRepeat());
    // The measurement put the origin back where it was.
    sim.Inspect([](const TCutterEngine& e) { EXPECT_EQ(e.OriginY(), 0); });
    EXPECT_TRUE(host.IdleRunning);

    // Right at the media's width: nothing at all.
    const int commands = int(sim.Commands().size());
    view.Arrow(TOriginView::drRight)->click();
    ASSERT_TRUE(Settled(view.Queue()));
    EXPECT_EQ(int(sim.Commands().size()), commands);

    view.Arrow(TOriginView::drLeft)->click();
    ASSERT_TRUE(Settled(view.Queue()));
    // Left lowers Y by 100 (10 mm), and the command carries 400 for that step.
    EXPECT_EQ(view.OriginY(), 12100);
    EXPECT_TRUE(Executed("SET_ORIGIN = 0,400"));
    sim.Inspect([](const TCutterEngine& e) { EXPECT_EQ(e.OriginY(), 100); });

    // The arrow keys do what the buttons do; English units step half an inch.
    host.Metric = false;
    QTest::keyClick(&view, Qt::Key_Down);
    ASSERT_TRUE(Settled(view.Queue()));
    // In English units a step is 127 in the view's units and 508 in the command. 249873 / 254
    // shows as 983.75 and 12100 / 254 as 47.64.
    EXPECT_EQ(view.OriginX(), 250000 - 127);
    EXPECT_TRUE(Executed("SET_ORIGIN = 508,0")) << Dump();
    EXPECT_EQ(view.PositionLabel()->text(), QString("X : 983.75\"   Y : 47.64\""));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ToolViewsOnSim, OriginLimitsAtTheEnds)
{
    const struct {
        const char* Name;
        int MediaLength;
        TOriginView::TDirection Direction;
        int ShownX;
    } cases[] = {
        {"Down at 5 mm shows 0 and still moves a full step", 50, TOriginView::drDown, 0},
        {"Up stops at the limit", 499950, TOriginView::drUp, TOriginView::MaxOriginX},
    };
    // At X 50 (5 mm) a Down press still sends the full 400 while the shown X stops at 0. At 499950
    // an Up press sends a full step while the shown X is capped at MaxOriginX.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        sim.Stop();
        Start(Edited("current", [&](TCutterProfile& p) { p.MediaLength = c.MediaLength; }));
        TOriginView view;
        ASSERT_TRUE(view.LoadOrigin(host)) << Dump();
        ASSERT_EQ(view.OriginX(), c.MediaLength);
        view.Arrow(c.Direction)->click();
        ASSERT_TRUE(Settled(view.Queue()));
        EXPECT_EQ(view.OriginX(), c.ShownX);
        EXPECT_TRUE(Executed(c.Direction == TOriginView::drDown ? "SET_ORIGIN = 400,0" : "SET_ORIGIN = -400,0"));
        cutter.Close();
    }
}

TEST_F(ToolViewsOnSim, HeldArrowsDoNotPileUpBehindAnExchange)
{
    Start();
    TOriginView view;
    ASSERT_TRUE(view.LoadOrigin(host)) << Dump();
    host.Working_ = true;
    // Five Down clicks made while the host is busy collapse into one waiting move and the Left
    // click into another. Each is sent once after release, so X falls by only 100.
    for (int i = 0; i < 5; ++i)
        view.Arrow(TOriginView::drDown)->click();
    view.Arrow(TOriginView::drLeft)->click();
    QTest::qWait(3 * TExchangeQueue::RetryMs);
    EXPECT_FALSE(Executed("SET_ORIGIN = 400,0"));
    host.Working_ = false;
    ASSERT_TRUE(Settled(view.Queue()));
    EXPECT_EQ(Count("SET_ORIGIN = 400,0"), 1) << Dump();
    EXPECT_EQ(Count("SET_ORIGIN = 0,400"), 1);
    EXPECT_EQ(view.OriginX(), 250000 - 100);
}

TEST_F(ToolViewsOnSim, OriginWithoutMediaSaysSo)
{
    Start("nomedia");
    TOriginView view;
    QString told;
    view.OnNoMedia = [&](const QString& text) { told = text; };
    // The load fails and the message goes to OnNoMedia. The arrows stay off and the link is
    // closed.
    EXPECT_FALSE(view.LoadOrigin(host));
    EXPECT_EQ(told, QString("Cannot change origin.\nNo media loaded.\nLoad media and try again."));
    EXPECT_FALSE(view.Arrow(TOriginView::drUp)->isEnabled());
    EXPECT_FALSE(cutter.Connected());
}

TEST_F(ToolViewsOnSim, ALinkThatCannotOpenAgainLeavesTheView)
{
    Start();
    TOriginView view;
    ASSERT_TRUE(view.LoadOrigin(host)) << Dump();
    cutter.Close();
    // The link is closed and the port points at a path that does not exist, so the next arrow
    // press cannot reopen it. The view leaves the host once, turns the arrows off and reports
    // errPortOpen.
    port.SetPort(QStringLiteral("/dev/orvanta-no-such-port"));
    view.Arrow(TOriginView::drLeft)->click();
    ASSERT_TRUE(Settled(view.Queue()));
    EXPECT_EQ(host.Left, 1);
    EXPECT_FALSE(view.Arrow(TOriginView::drLeft)->isEnabled()) << "the arrows stay off until the next load";
    EXPECT_TRUE(errors.contains(TVarnoCutter::errPortOpen));
}

// ---- pictures

TEST(ToolPictures, EveryToolAndAlignModeIsDrawnForBothPixelRatios)
{
    // For each word, checks that the pixmap drawn at ratios 1 and 2 carries that ratio and is size
    // times ratio wide. Each word's first occurrence must draw differently from every earlier
    // word. An index one past the list must give a null pixmap.
    const auto check = [](const QStringList& words, int size, const std::function<QPixmap(int, qreal)>& draw) {
        QList<QImage> seen;
        for (int i = 0; i < words.size(); ++i) {
            // first is the earliest index of this word, so a word repeated in the list is not
            // checked for looking different again.
            const int first = int(words.indexOf(words.at(i)));
            for (const qreal ratio : {1.0, 2.0}) {
                const QPixmap p = draw(i, ratio);
                ASSERT_FALSE(p.isNull()) << words.at(i).toStdString();
                EXPECT_EQ(p.devicePixelRatio(), ratio);
                EXPECT_EQ(p.width(), int(size * ratio)) << "drawn at the device's own pixels";
            }
            const QImage image = draw(i, 2.0).toImage();
            if (first == i) {
                EXPECT_FALSE(seen.contains(image)) << words.at(i).toStdString() << " looks like another word";
                seen << image;
            }
        }
        EXPECT_TRUE(draw(int(words.size()), 1.0).isNull());
    };
    check(ViewImages::ActiveTool(), ViewImages::ToolPictureSize, ViewImages::ToolPicture);
    check(ViewImages::AlignModes(), ViewImages::AlignPictureSize, ViewImages::AlignPicture);
}

} // namespace
