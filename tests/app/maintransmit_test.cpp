// Sending cut files from the main window against the virtual cutter: handed-over and dropped
// files, the recent list, the queue folder with real files, Stop, and the size text.
#include "cutfile.h"
#include "cutterengine.h"
#include "cutterprofile.h"
#include "mainunit.h"
#include "messagepump.h"
#include "plotfile.h"
#include "plotpreview.h"
#include "queuewatcher.h"
#include "singleinstance.h"
#include "varnocutter.h"
#include "virtualcutter.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMimeData>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

namespace {

constexpr int kDeadlineMs = 20000;

// Bytes that differ from file to file, so that a swapped or repeated file shows.
QByteArray Content(char tag, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i % 7 == 0) ? tag : 'a' + (i * 31 + tag) % 26);
    return bytes;
}

class Transmit : public TCutterWindowFixture {
protected:
    void SetUp() override
    {
        TCutterWindowFixture::SetUp();
        StartCutter();
    }

    // The queue folder watched from the start; the timing shortened for the test.
    void WatchQueue(bool deleteSent = true, const QString& extension = QString())
    {
        Store("FormVersion", 1);
        Store("Queue.Enabled", 1);
        Store("Queue.WatchDir", queue.path());
        Store("Delete Spooled Files", deleteSent ? 1 : 0);
        Store("Use File Extension", extension.isEmpty() ? 0 : 1);
        if (!extension.isEmpty())
            Store("Spooler File Extension", extension);
    }

    std::unique_ptr<TMainForm> Show()
    {
        auto form = Make({}, TErrorSink::Messages);
        dialogs->QuestionAnswer = QMessageBox::Yes;
        form->SetQueueTiming(100, 200, 50, 0);
        EXPECT_TRUE(ShowSettled(form.get(), kDeadlineMs));
        return form;
    }

    QString Write(const QString& folder, const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    bool AwaitPlot(qint64 bytes)
    {
        return MessagePump::PumpUntil([&] { return sim.PlotData().size() >= bytes; }, kDeadlineMs);
    }
    // Until the window has nothing left to send.
    bool AwaitIdle(TMainForm* form)
    {
        return MessagePump::PumpUntil([&] {
            return form->Cutter()->State() == lsIdle && !form->QueueBusy() && form->DroppedFiles().isEmpty()
                && !form->tmrDropDelay->isActive();
        }, kDeadlineMs);
    }

    // Reads the Info view, which finds the cutter's velocity and its media.
    bool ReadInfoView(TMainForm* form)
    {
        constexpr int kInfoNode = 4;
        bool read = false;
        const auto c = QObject::connect(form, &TMainForm::ViewChanged, [&](int node, bool loaded) {
            read = node == kInfoNode && loaded;
        });
        form->SelectNode(kInfoNode);
        const bool done = MessagePump::PumpUntil([&] { return read; }, kDeadlineMs);
        QObject::disconnect(c);
        return done && AwaitIdle(form);
    }

    QTemporaryDir queue;
};

} // namespace

TEST(CutFileSizeText, UnitsAndSeparators)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        qint64 size;
        bool thousands;
        const char* text;
    } cases[] = {
        {0, false, " (0 B)"},
        {10000, false, " (10000 B)"},
        {10000, true, " (10,000 B)"},
        {10001, false, " (9.8 KB)"},
        {10000000, false, " (9765.6 KB)"},
        {10000000, true, " (9,765.6 KB)"},
        {10000001, false, " (9.5 MB)"},
        {5000000000LL, true, " (4,768.4 MB)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutFile::SizeText(c.size, c.thousands, english), QString(c.text)) << c.size << " " << c.thousands;
}

TEST(QueueWatcherFilter, ExtensionIsASubstringOfTheFilter)
{
    const struct {
        const char* name;
        const char* filter;
        bool listed;
    } cases[] = {
        {"job.sdc", "*.sdc", true},
        {"job.SDC", "*.sdc", false},
        {"job.sd", "*.sdc", true},
        {"job", "*.sdc", false},
        {"job.plt", "*.sdc", false},
        {"job.SDC", "", true},
        {"job", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQueueWatcher::Passes(c.name, c.filter), c.listed) << c.name << " " << c.filter;
}

// A folder written from another machine raises no notification here: the rescan alone must
// report its files, also when it comes round more often than the quiet time lasts.
TEST(QueueWatcherRescan, ReportsFilesThatNoNotificationAnnounced)
{
    QTemporaryDir folder;
    TQueueWatcher watcher;
    watcher.SetTiming(300, 40);
    QList<QPair<QStringList, QStringList>> reports;
    watcher.OnFilesChanged = [&](const QStringList& added, const QStringList& removed) { reports.append({added, removed}); };
    watcher.SetFolder(folder.path());
    watcher.SetActive(true);
    auto* notifier = watcher.findChild<QFileSystemWatcher*>();
    ASSERT_TRUE(notifier);
    notifier->blockSignals(true);

    QFile file(QDir(folder.path()).filePath("remote.plt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !reports.isEmpty(); }, kDeadlineMs));
    EXPECT_EQ(reports.first().first, QStringList({"remote.plt"}));
    EXPECT_TRUE(reports.first().second.isEmpty());

    ASSERT_TRUE(file.remove());
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return reports.size() >= 2; }, kDeadlineMs));
    EXPECT_TRUE(reports.at(1).first.isEmpty());
    EXPECT_EQ(reports.at(1).second, QStringList({"remote.plt"}));
}

// A busy queue deletes one sent file after another: those removals are the program's own and
// must not keep putting off the report of a file that came meanwhile.
TEST(QueueWatcherRescan, OwnRemovalsDoNotPutOffNewFiles)
{
    QTemporaryDir folder;
    const int sent = 400; // removals enough to outlast the deadline, one every 50 ms
    for (int i = 0; i < sent; ++i) {
        QFile f(QDir(folder.path()).filePath(QStringLiteral("sent%1.plt").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TQueueWatcher watcher;
    watcher.SetTiming(300, 60000);
    QList<QPair<QStringList, QStringList>> reports;
    watcher.OnFilesChanged = [&](const QStringList& added, const QStringList& removed) { reports.append({added, removed}); };
    watcher.SetFolder(folder.path());
    watcher.SetActive(true);
    ASSERT_EQ(watcher.Listing().size(), sent);

    QFile job(QDir(folder.path()).filePath("new.plt"));
    ASSERT_TRUE(job.open(QIODevice::WriteOnly));
    job.close();
    int next = 0;
    QTimer removing;
    removing.setInterval(50);
    QObject::connect(&removing, &QTimer::timeout, [&] {
        if (next >= sent)
            return;
        const QString name = QStringLiteral("sent%1.plt").arg(next++);
        QFile::remove(QDir(folder.path()).filePath(name));
        watcher.Forget(name);
    });
    removing.start();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !reports.isEmpty(); }, 15000)) << next << " removals";
    EXPECT_EQ(reports.first().first, QStringList({"new.plt"}));
    EXPECT_TRUE(reports.first().second.isEmpty()) << "the program's own removals are not reported";
}

// The watched folder removed and made again (a share reconnected, a clean-up): the files of
// the new folder are reported, and the watch follows it, so that notifications report again.
TEST(QueueWatcherFolder, FollowsAFolderRemovedAndMadeAgain)
{
    QTemporaryDir parent;
    const QString folder = QDir(parent.path()).filePath("queue");
    ASSERT_TRUE(QDir().mkdir(folder));
    TQueueWatcher watcher;
    watcher.SetTiming(100, 200);
    QList<QPair<QStringList, QStringList>> reports;
    watcher.OnFilesChanged = [&](const QStringList& added, const QStringList& removed) { reports.append({added, removed}); };
    watcher.SetFolder(folder);
    watcher.SetActive(true);
    const auto put = [&](const char* name) {
        QFile file(QDir(folder).filePath(name));
        return file.open(QIODevice::WriteOnly);
    };
    const auto await = [&](qsizetype count) { return MessagePump::PumpUntil([&] { return reports.size() >= count; }, kDeadlineMs); };

    ASSERT_TRUE(put("a.plt"));
    ASSERT_TRUE(await(1));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(await(2));
    EXPECT_EQ(reports.at(1).second, QStringList({"a.plt"}));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(put("b.plt"));
    ASSERT_TRUE(await(3));
    EXPECT_EQ(reports.at(2).first, QStringList({"b.plt"}));
    EXPECT_TRUE(reports.at(2).second.isEmpty());

    // No more rescans: only the watch of the new folder can report the next file.
    watcher.SetTiming(100, 600000);
    ASSERT_TRUE(put("c.plt"));
    ASSERT_TRUE(await(4));
    EXPECT_EQ(reports.at(3).first, QStringList({"c.plt"}));
}

// The fault a new user met: a file named on the command line of a running program went nowhere.
TEST_F(Transmit, HandedOverFilesAreCutByteForByteInOrder)
{
    auto form = Show();
    const QByteArray a = Content('A', 3000);
    const QByteArray b = Content('B', 70000);
    const QString pa = Write(data.path(), "first.PLT", a);
    const QString notes = Write(data.path(), "notes.txt", "not for the cutter");
    const QString pb = Write(data.path(), "second.hpg", b);
    ASSERT_TRUE(form->Instance()->WriteParams({pa, notes, pb}));
    ASSERT_TRUE(form->Instance()->OnMessage);
    form->Instance()->OnMessage();
    EXPECT_TRUE(form->StatusText(0) == form->Text(3010)) << "busy until the files are taken";
    ASSERT_TRUE(AwaitPlot(a.size() + b.size())) << sim.TranscriptText().toStdString();
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_EQ(sim.PlotData(), a + b);
    EXPECT_EQ(form->RecentFiles(), QStringList({pb, pa}));
    EXPECT_EQ(form->StatusText(0), form->Text(3011));
    EXPECT_TRUE(form->StatusText(1).isEmpty());
    EXPECT_TRUE(dialogs->Messages.isEmpty()) << dialogs->Messages.join('\n').toStdString();
}

TEST_F(Transmit, DroppedFilesGoInOrderAndOnlyCompleteOnesAreRemembered)
{
    Store("mruTxFiles.Maximum", 4);
    Store("FormVersion", 1);
    auto form = Show();
    const QByteArray a = Content('A', 2000);
    const QString pa = Write(data.path(), "a.dmp", a);
    const QString missing = QDir(data.path()).filePath("gone.plt");
    const QString big = Write(data.path(), "c.hgl", Content('C', 60000));
    sim.DropLineAfterPlotBytes(a.size() + 1000);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pa), QUrl::fromLocalFile(missing), QUrl::fromLocalFile(big)});
    // As a drag would: entered first, then dropped.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return dialogs->Messages.size() >= 2; }, kDeadlineMs))
        << dialogs->Messages.join('\n').toStdString() << "\nrecent: " << form->RecentFiles().join(',').toStdString()
        << "\nplot " << sim.PlotData().size() << (sim.LineDropped() ? " dropped" : "");
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_EQ(sim.PlotData().left(a.size()), a);
    EXPECT_EQ(form->RecentFiles(), QStringList({pa})) << "a missing file and a transfer cut short are not sent";
    EXPECT_EQ(dialogs->Messages.value(0), form->Text(3035) + missing);

    // The recent list keeps its maximum, newest first, and survives a restart.
    form->AddRecentFile("/x/1.plt");
    form->AddRecentFile("/x/2.plt");
    form->AddRecentFile("/x/3.plt");
    form->AddRecentFile("/x/4.plt");
    form->AddRecentFile("/x/2.plt");
    const QStringList expected = {"/x/2.plt", "/x/4.plt", "/x/3.plt", "/x/1.plt"};
    EXPECT_EQ(form->RecentFiles(), expected);
    form.reset();
    sim.Stop();
    auto again = std::make_unique<TMainForm>();
    EXPECT_EQ(again->RecentFiles(), expected);
    QAction* clear = again->findChild<QAction*>("mnuClearMRU");
    ASSERT_TRUE(clear && clear->isEnabled());
    clear->trigger();
    EXPECT_TRUE(again->RecentFiles().isEmpty());
    EXPECT_FALSE(clear->isEnabled());
}

// A menu settings file dropped on the window goes into the cutter's active configuration and
// no other; nothing of it is sent as a cut.
TEST_F(Transmit, ADroppedMenuSettingsFileGoesToTheActiveConfiguration)
{
    TCutterProfile profile;
    QString error;
    ASSERT_TRUE(profile.Load("fourusers", &error)) << error.toStdString();
    for (TSimItem& item : profile.Items)
        if (item.Key == "CONFIGUSER")
            item.Values = {"3"};
    ASSERT_TRUE(sim.Start(profile)) << sim.ErrorString().toStdString();
    Store("ComPort1", "Port", sim.SlavePath());
    auto form = Show();
    ASSERT_EQ(sim.StoredValue("VELOCITY", 3), QByteArray("200"));
    const QString file = Write(data.path(), "Shop.MNE", "VELOCITY=420\r\nACCELERATION=HIGH\r\n");
    form->DropFiles({file});
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return sim.StoredValue("ACCELERATION", 3) == "HIGH"; }, kDeadlineMs))
        << sim.TranscriptText().right(3000).toStdString();
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_EQ(sim.StoredValue("VELOCITY", 3), QByteArray("420"));
    for (int other : {1, 2, 4})
        EXPECT_NE(sim.StoredValue("VELOCITY", other), QByteArray("420")) << other;
    EXPECT_FALSE(sim.PlotData().contains("VELOCITY"));
    EXPECT_TRUE(form->RecentFiles().isEmpty());
    EXPECT_TRUE(dialogs->Messages.isEmpty()) << dialogs->Messages.join('\n').toStdString();
}

// Transmit File: a file whose transfer the line cut short is not remembered as sent; a whole
// one is.
TEST_F(Transmit, TransmitFileRemembersOnlyACompleteTransfer)
{
    auto form = Show();
    QAction* transmit = form->findChild<QAction*>("mnuTransmitFile");
    ASSERT_TRUE(transmit);
    const QString cut = Write(data.path(), "cut.plt", Content('X', 40000));
    sim.DropLineAfterPlotBytes(1000);
    dialogs->OpenAnswer = cut;
    transmit->trigger();
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_LT(sim.PlotData().size(), 40000);
    EXPECT_TRUE(form->RecentFiles().isEmpty());
    form.reset();

    ASSERT_TRUE(sim.Start()) << sim.ErrorString().toStdString();
    Store("ComPort1", "Port", sim.SlavePath());
    form = Show();
    const QByteArray whole = Content('W', 3000);
    dialogs->OpenAnswer = Write(data.path(), "whole.plt", whole);
    form->findChild<QAction*>("mnuTransmitFile")->trigger();
    ASSERT_TRUE(AwaitPlot(whole.size()));
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_EQ(form->RecentFiles(), QStringList({dialogs->OpenAnswer}));
}

TEST_F(Transmit, QueueSendsWhatTheFilterListsAndFilesAlreadyThereStay)
{
    const QString before = Write(queue.path(), "waiting.sdc", "old");
    WatchQueue(true, "sdc");
    auto form = Show();
    const QByteArray a = Content('A', 5000);
    const QByteArray c = Content('C', 700);
    const QString pa = Write(queue.path(), "a.sdc", a);
    const QString pb = Write(queue.path(), "b.SDC", "capitals");
    const QString pc = Write(queue.path(), "c.sd", c);
    ASSERT_TRUE(AwaitPlot(a.size() + c.size())) << sim.TranscriptText().toStdString();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !QFile::exists(pc); }, kDeadlineMs));
    EXPECT_EQ(sim.PlotData(), a + c);
    EXPECT_FALSE(QFile::exists(pa)) << "sent files are deleted";
    EXPECT_TRUE(QFile::exists(pb)) << "not listed, not touched";
    EXPECT_TRUE(QFile::exists(before)) << "part of the baseline";
    EXPECT_TRUE(form->QueuedFiles().isEmpty());
}

TEST_F(Transmit, QueueWaitsForAFileStillBeingWritten)
{
    WatchQueue(false);
    auto form = Show();
    // The file counts as written only once it has been left alone for a while.
    form->SetQueueTiming(100, 200, 50, 1500);
    const QString path = QDir(queue.path()).filePath("job.plt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray first = Content('F', 4000);
    const QByteArray second = Content('S', 9000);
    file.write(first);
    file.flush();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return form->QueuedFiles().contains(path); }, kDeadlineMs));
    file.write(second);
    file.close();
    ASSERT_TRUE(AwaitPlot(first.size() + second.size())) << "got " << sim.PlotData().size();
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_EQ(sim.PlotData(), first + second) << "never half a file";

    // With deleting off the file stays, and being in the baseline it is not sent again.
    EXPECT_TRUE(QFile::exists(path));
    const QByteArray next = Content('N', 300);
    Write(queue.path(), "next.plt", next);
    ASSERT_TRUE(AwaitPlot(first.size() + second.size() + next.size()));
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_EQ(sim.PlotData(), first + second + next);
}

// A writer that pauses longer than the quiet and settling times, the file still open: the job
// waits until it is closed and goes whole, never cut short at the pause.
TEST_F(Transmit, AQueuedJobWaitsWhileItsWriterHoldsIt)
{
    WatchQueue(true);
    auto form = Show();
    const QString path = QDir(queue.path()).filePath("job.plt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray first = Content('F', 4000);
    const QByteArray second = Content('S', 9000);
    file.write(first);
    file.flush();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return form->StatusText(1).contains("job.plt: waiting while it is being written"); }, kDeadlineMs))
        << form->StatusText(1).toStdString();
    EXPECT_EQ(sim.BytesReceived(), 0);
    file.write(second);
    file.close();
    ASSERT_TRUE(AwaitPlot(first.size() + second.size())) << "got " << sim.PlotData().size();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !QFile::exists(path); }, kDeadlineMs));
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_TRUE(sim.PlotData() == first + second) << sim.PlotData().size();
}

TEST_F(Transmit, AFailedQueueTransferKeepsItsFile)
{
    WatchQueue(true);
    auto form = Show();
    sim.DropLineAfterPlotBytes(1000);
    const QString path = Write(queue.path(), "lost.plt", Content('L', 50000));
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !form->QueueLog().isEmpty(); }, kDeadlineMs));
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_TRUE(QFile::exists(path)) << "the job is not lost";
    EXPECT_TRUE(form->QueuedFiles().isEmpty()) << "and not retried in a loop";
    EXPECT_TRUE(form->QueueLog().first().startsWith("lost.plt: not sent")) << form->QueueLog().first().toStdString();
    EXPECT_EQ(form->StatusText(1), " " + form->QueueLog().first()) << "the status bar says so too";
    EXPECT_TRUE(form->RecentFiles().isEmpty());
}

TEST_F(Transmit, StopLeavesTheQueuedFileFirstAndTheNextChangeSendsItFirst)
{
    WatchQueue(true);
    auto form = Show();
    sim.SetConsumeRate(20000);
    const QByteArray slow = Content('S', 120000);
    const QString ps = Write(queue.path(), "slow.plt", slow);
    // Stop comes from the event loop while the transfer waits in it, as a click would.
    QTimer stopper;
    stopper.setInterval(5);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (sim.BytesReceived() > 2000) {
            stopper.stop();
            form->tbbStopClick();
        }
    });
    stopper.start();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !stopper.isActive(); }, kDeadlineMs));
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_LT(sim.PlotData().size(), slow.size());
    EXPECT_TRUE(QFile::exists(ps));
    ASSERT_FALSE(form->QueuedFiles().isEmpty());
    EXPECT_EQ(form->QueuedFiles().first(), ps);

    sim.SetConsumeRate(0);
    sim.ClearPlotData();
    const QByteArray next = Content('N', 500);
    const QString pn = Write(queue.path(), "next.plt", next);
    // What the stopped transfer left on the line arrives first: the wait is for the end.
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return sim.PlotData().endsWith(next); }, kDeadlineMs)) << sim.PlotData().size();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !QFile::exists(pn); }, kDeadlineMs));
    EXPECT_EQ(sim.PlotData().right(slow.size() + next.size()), slow + next);
    EXPECT_FALSE(QFile::exists(ps));
}

// Stop pressed as the last slice was taken: the job reached the cutter whole, so the queue
// counts it as sent and never sends it a second time.
TEST_F(Transmit, AStopAfterTheLastSliceDoesNotSendTheQueuedJobTwice)
{
    WatchQueue(true);
    auto form = Show();
    QProgressBar* bar = form->ProgressBar();
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (form->QueueBusy() && value >= bar->maximum())
            form->tbbStopClick();
    });
    const QByteArray job = Content('J', 30000);
    const QString path = Write(queue.path(), "job.plt", job);
    ASSERT_TRUE(AwaitPlot(job.size())) << sim.TranscriptText().toStdString();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !QFile::exists(path); }, kDeadlineMs)) << "sent whole, so deleted";
    const QByteArray next = Content('N', 500);
    Write(queue.path(), "next.plt", next);
    ASSERT_TRUE(AwaitPlot(job.size() + next.size()));
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_EQ(sim.PlotData(), job + next) << "each job once";
    EXPECT_TRUE(form->QueueLog().isEmpty()) << form->QueueLog().join('\n').toStdString();
}

// Another program puts a new job under the name of the one going out: by a new file, by
// writing the file again, or by adding to it. The new job is never deleted unsent: it goes
// after the first, and a first transfer that did not carry the file as it now is is reported.
TEST_F(Transmit, AQueuedJobChangedWhileItGoesOutIsSentAgainAndNeverDeletedUnsent)
{
    enum TChange { Replaced, Rewritten, Appended };
    const struct {
        const char* how;
        TChange change;
    } cases[] = {
        {"replaced by a new file", Replaced},
        {"written again in place", Rewritten},
        {"added to", Appended},
    };
    WatchQueue(true);
    auto form = Show();
    const QByteArray first = Content('F', 60000);
    const QByteArray second = Content('S', 3000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        sim.ClearPlotData();
        const qsizetype logged = form->QueueLog().size();
        const qint64 received = sim.BytesReceived();
        sim.SetConsumeRate(20000);
        const QString path = Write(queue.path(), "job.plt", first);
        // From the event loop the transfer waits in, as another program's write comes: the
        // transfer reads the file again only after this.
        bool changed = false;
        QTimer changer;
        changer.setInterval(5);
        QObject::connect(&changer, &QTimer::timeout, [&] {
            if (!form->QueueBusy() || sim.BytesReceived() < received + 1000)
                return;
            changer.stop();
            QFile file(path);
            switch (c.change) {
            case Replaced:
                QFile::remove(path);
                Write(queue.path(), "job.plt", second);
                break;
            case Rewritten:
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(second);
                break;
            case Appended:
                if (file.open(QIODevice::Append))
                    file.write(second);
                break;
            }
            changed = true;
        });
        changer.start();
        ASSERT_TRUE(MessagePump::PumpUntil([&] { return changed; }, kDeadlineMs)) << sim.BytesReceived();
        sim.SetConsumeRate(0);
        ASSERT_TRUE(MessagePump::PumpUntil([&] { return !QFile::exists(path); }, kDeadlineMs));
        // A job behind it: once that has arrived, so has everything before it.
        const QByteArray marker = Content('M', 100);
        Write(queue.path(), "marker.plt", marker);
        ASSERT_TRUE(MessagePump::PumpUntil([&] { return sim.PlotData().endsWith(marker); }, kDeadlineMs));
        ASSERT_TRUE(AwaitIdle(form.get()));
        const QByteArray now = c.change == Appended ? first + second : second;
        EXPECT_TRUE(sim.PlotData().endsWith(now + marker)) << sim.PlotData().size();
        if (c.change == Replaced) {
            EXPECT_TRUE(sim.PlotData() == first + second + marker) << sim.PlotData().size();
            EXPECT_EQ(form->QueueLog().size(), logged) << form->QueueLog().join('\n').toStdString();
        } else {
            ASSERT_EQ(form->QueueLog().size(), logged + 1);
            EXPECT_TRUE(form->QueueLog().last().startsWith("job.plt: not sent")) << form->QueueLog().last().toStdString();
        }
        EXPECT_TRUE(form->QueuedFiles().isEmpty());
    }
}

// Transmit File given a directory or a FIFO nobody writes into, with the media known (so the
// job's width would be looked at first): a message, nothing sent, nothing remembered, no hang.
TEST_F(Transmit, TransmitFileRefusesADirectoryAndAFifoNobodyWritesInto)
{
    auto form = Show();
    ASSERT_TRUE(ReadInfoView(form.get())) << sim.TranscriptText().toStdString();
    ASSERT_GT(form->CutterContext().MediaWidth, 0);
    const QString dir = QDir(data.path()).filePath("folder.plt");
    ASSERT_TRUE(QDir().mkdir(dir));
    const QString fifo = QDir(data.path()).filePath("fifo.plt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {dir, form->Text(3035) + dir},
        {fifo, "nothing was written into it"},
    };
    const qsizetype sentBefore = sim.PlotData().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        dialogs->Messages.clear();
        dialogs->OpenAnswer = c.path;
        form->mnuTransmitFileClick();
        ASSERT_TRUE(MessagePump::PumpUntil([&] { return !dialogs->Messages.isEmpty(); }, kDeadlineMs));
        ASSERT_TRUE(AwaitIdle(form.get()));
        EXPECT_TRUE(dialogs->Messages.first().contains(c.message)) << dialogs->Messages.first().toStdString();
        EXPECT_TRUE(form->RecentFiles().isEmpty());
        EXPECT_EQ(sim.PlotData().size(), sentBefore);
    }
}

// While a file goes out the window neither closes (Stop would go with it, and the program
// would run on unseen) nor starts a second transfer; a file dropped meanwhile goes after it.
TEST_F(Transmit, WhileAFileGoesOutTheWindowNeitherClosesNorStartsAnotherTransfer)
{
    auto form = Show();
    sim.SetConsumeRate(20000);
    const QByteArray slow = Content('S', 60000);
    const QString slowPath = Write(data.path(), "slow.plt", slow);
    const QByteArray other = Content('O', 500);
    const QString otherPath = Write(data.path(), "other.plt", other);
    bool tried = false;
    bool closed = false;
    qsizetype asked = 0;
    QTimer attempt;
    attempt.setInterval(5);
    // From the event loop the transfer waits in, as the user's clicks come.
    QObject::connect(&attempt, &QTimer::timeout, [&] {
        if (sim.BytesReceived() < 1000)
            return;
        attempt.stop();
        tried = true;
        const qsizetype before = dialogs->Asked.size();
        dialogs->OpenAnswer = otherPath;
        form->mnuTransmitFileClick();
        asked = dialogs->Asked.size() - before;
        closed = form->close();
        form->DropFiles({otherPath});
        sim.SetConsumeRate(0);
    });
    attempt.start();
    dialogs->OpenAnswer = slowPath;
    form->mnuTransmitFileClick();
    ASSERT_TRUE(tried);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(asked, 0) << "no second file is asked for";
    ASSERT_TRUE(AwaitPlot(slow.size() + other.size()));
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_TRUE(sim.PlotData() == slow + other) << "one after the other, whole: " << sim.PlotData().size();
    EXPECT_EQ(form->RecentFiles(), QStringList({otherPath, slowPath}));
    EXPECT_TRUE(form->close()) << "once the file is out";
}

// "Flash" on the command line: no file dialog, a confirmation naming the cutter's firmware,
// the switch to 38400 bit/s, the image, and the port's own speed afterwards. A pseudo-terminal
// takes back the speed it had before the transfer's opening as soon as the program closes it,
// also for bytes the cutter has not read yet; so whether the cutter took the image is checked
// where the line's speed does not change.
class Flash : public Transmit, public ::testing::WithParamInterface<int> { };

TEST_P(Flash, SerialFlashFromTheCommandLine)
{
    const int speed = GetParam();
    ASSERT_TRUE(sim.Start(TCutterProfile::DefaultName(), speed)) << sim.ErrorString().toStdString();
    Store("ComPort1", "Port", sim.SlavePath());
    Store("ComPort1", "BaudRate", speed);
    auto form = Show();
    ASSERT_EQ(form->ComPort()->BaudRate(), speed);
    const QByteArray old = sim.Firmware();
    ASSERT_GT(old.size(), 3);
    const QByteArray bytes = TCutterEngine::FirmwareImage("V2.107", Content('F', 6000));
    const QString image = Write(data.path(), "MD2107.000", bytes);
    ASSERT_TRUE(form->Instance()->WriteParams({"Flash", image}));
    form->ProcessParam();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return dialogs->Messages.size() >= 2; }, kDeadlineMs))
        << dialogs->Messages.join('\n').toStdString();
    EXPECT_EQ(dialogs->Messages.at(0),
        form->Text(3024) + old.left(old.size() - 3) + " rev. " + old.right(3) + form->Text(3025) + "MD2107.000");
    EXPECT_EQ(dialogs->Messages.at(1), form->Text(3026));
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_TRUE(sim.Commands().contains("SET BAUD_RATE = 38400")) << sim.TranscriptText().left(3000).toStdString();
    EXPECT_GE(sim.BytesReceived(), bytes.size());
    EXPECT_EQ(form->ComPort()->BaudRate(), speed) << "the port's own speed is back";
    EXPECT_FALSE(form->Cutter()->Connected());
    if (speed != 38400)
        return;

    // The cutter restarted on the new firmware and tells its revision.
    EXPECT_EQ(sim.Firmware(), QByteArray("V2.107"));
    form->Cutter()->SetLanguage(lngEncapsulated);
    form->Cutter()->Open();
    ASSERT_TRUE(form->Cutter()->QueryMachine()) << sim.TranscriptText().right(2000).toStdString();
    form->Cutter()->Close();
    EXPECT_EQ(form->Cutter()->Firmware, QString("V2.107"));
}

INSTANTIATE_TEST_SUITE_P(Speeds, Flash, ::testing::Values(9600, 38400));

// The loaded media is known once the Info view was read: a job reaching further across is sent
// only when the user overrides the warning; one that fits goes without a question.
TEST_F(Transmit, AJobWiderThanTheMediaIsSentOnlyWhenTheUserSaysSo)
{
    auto form = Show();
    ASSERT_TRUE(ReadInfoView(form.get())) << sim.TranscriptText().toStdString();
    const TCutterContext cutter = form->CutterContext();
    TCutterProfile profile;
    QString error;
    ASSERT_TRUE(profile.Load(TCutterProfile::DefaultName(), &error)) << error.toStdString();
    ASSERT_GT(profile.MediaWidth, 0);
    ASSERT_EQ(cutter.MediaWidth, profile.MediaWidth / 10.0);
    EXPECT_EQ(cutter.Velocity, sim.Value("VELOCITY").toDouble());
    const int across = int(cutter.MediaWidth + 80) * 40; // plotter units
    const QByteArray wide = "IN;SP1;PU0,0;PD4000,0,4000," + QByteArray::number(across) + ";PU0,0;";
    const QByteArray narrow = "IN;SP1;PU0,0;PD4000,0,4000,4000;PU0,0;";
    const QString wideFile = Write(data.path(), "wide.plt", wide);
    const QString narrowFile = Write(data.path(), "narrow.plt", narrow);
    const qsizetype sentBefore = sim.PlotData().size();

    dialogs->OpenAnswer = wideFile;
    dialogs->QuestionAnswer = QMessageBox::No;
    form->mnuTransmitFileClick();
    ASSERT_EQ(dialogs->Messages.size(), 1);
    EXPECT_TRUE(dialogs->Messages.first().contains("wide.plt")) << dialogs->Messages.first().toStdString();
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_EQ(sim.PlotData().size(), sentBefore) << "declined: nothing reaches the cutter";
    EXPECT_FALSE(form->RecentFiles().contains(wideFile));

    dialogs->QuestionAnswer = QMessageBox::Yes;
    form->mnuTransmitFileClick();
    EXPECT_EQ(dialogs->Messages.size(), 2);
    ASSERT_TRUE(AwaitPlot(sentBefore + wide.size())) << sim.TranscriptText().toStdString();
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_TRUE(sim.PlotData().endsWith(wide));

    dialogs->OpenAnswer = narrowFile;
    form->mnuTransmitFileClick();
    ASSERT_TRUE(AwaitPlot(sentBefore + wide.size() + narrow.size()));
    ASSERT_TRUE(AwaitIdle(form.get()));
    EXPECT_EQ(dialogs->Messages.size(), 2) << "a job that fits is not questioned";
}

// The queue's next file is drawn beside the window while it waits, and the drawing goes with it.
TEST_F(Transmit, TheQueuesNextFileIsPreviewedWhileItWaits)
{
    WatchQueue();
    auto form = Show();
    ASSERT_TRUE(form->BeginWork()); // the link is taken: the file waits at the head
    const QByteArray job = "IN;SP2;PU0,0;PD800,0,800,400;";
    const QString path = Write(queue.path(), "next.plt", job);
    TPlotPreview* preview = form->QueuePreview();
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return preview->Plot() && preview->FileName() == path; }, kDeadlineMs));
    EXPECT_TRUE(form->QueuePreviewDock()->isVisible());
    EXPECT_NEAR(preview->Plot()->CutLength(), 30, 1e-6);
    EXPECT_TRUE(preview->InfoText().contains("20.0 x 10.0 mm")) << preview->InfoText().toStdString();

    form->EndWork();
    ASSERT_TRUE(AwaitPlot(job.size()));
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !preview->Plot() && !preview->Pending(); }, kDeadlineMs));
    EXPECT_FALSE(form->QueuePreviewDock()->isVisible());
}
