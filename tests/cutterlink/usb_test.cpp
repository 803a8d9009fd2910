// The USB transport through an entry point of the test's own: pipes are socket pairs whose far
// ends the test plays the cutter on.
#include "linkfailure.h"
#include "messagepump.h"
#include "progresslabel.h"
#include "recordingprogress.h"
#include "usb.h"

#include <gtest/gtest.h>

#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The cutter's ends of the pipes the transport opened, by name. The status end answers each
// request with Free, and the data ends take what comes (Takes), from the event loop the
// transport waits in.
class FakePipes {
public:
    // Every pipe the transport opens comes to Open instead of a device, and the second argument is
    // ignored. The test's member order makes usb exist before this runs.
    explicit FakePipes(TUSB* usb)
    {
        usb->SetEntryPoint([this](const char* name, uint32_t) { return Open(name); });
    }
    // The notifiers go before the far ends close, so no notifier is left watching a closed
    // descriptor.
    ~FakePipes()
    {
        Talk.reset();
        Data.clear();
        Status.reset();
        for (auto& [name, fd] : Far)
            ::close(fd);
    }

    // Records the name, then either fails the way Refuse says or makes a socket pair. The
    // transport gets pair[0] and the fake cutter keeps pair[1] in Far. What the far end does
    // depends on the name: PIPE02 answers status requests, PIPE00 may hold stale replies or
    // chatter, and PIPE01 and PIPE03 take data. Opening a name again replaces its earlier far end.
    int Open(const char* name)
    {
        Opened << QByteArray(name);
        // Sets errno and returns -1, as a failed device open would. Nothing is created, so an
        // EACCES or ENODEV failure can be traced in the transport's message.
        if (Refuse != 0) {
            errno = Refuse;
            return -1;
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return -1;
        // The old data notifier on this name is destroyed before its descriptor is closed just
        // below.
        Data.erase(name);
        if (Far.count(name))
            ::close(Far[name]);
        Far[name] = pair[1];
        // Each request that arrives on the status pipe gets an answer from AnswerStatus.
        if (QByteArray(name) == "PIPE02") {
            Status = std::make_unique<QSocketNotifier>(qintptr(pair[1]), QSocketNotifier::Read);
            QObject::connect(Status.get(), &QSocketNotifier::activated, [this] { AnswerStatus(); });
        }
        if (QByteArray(name) == "PIPE00") {
            // Sent at once, so these bytes already wait in the read pipe when the transport starts
            // reading. This is what a cutter that spoke before the opening looks like.
            if (!Stale.isEmpty())
                Send("PIPE00", Stale);
            // A cutter that never stops talking: more whenever there is room.
            Talk.reset();
            // The write notifier fires whenever the far end has room. Each firing adds 9 bytes
            // without blocking, and MSG_NOSIGNAL turns a closed peer into an error return instead
            // of SIGPIPE.
            if (Chatty) {
                Talk = std::make_unique<QSocketNotifier>(qintptr(pair[1]), QSocketNotifier::Write);
                QObject::connect(Talk.get(), &QSocketNotifier::activated, [fd = pair[1]] { (void)!::send(fd, "chatter\r\n", 9, MSG_DONTWAIT | MSG_NOSIGNAL); });
            }
        }
        // The write pipe and the bulk pipe both act as data pipes. The name is copied into the
        // lambda so it outlives this call.
        if (QByteArray(name) == "PIPE01" || QByteArray(name) == "PIPE03") {
            const std::string pipe = name;
            auto& notifier = Data[pipe] = std::make_unique<QSocketNotifier>(qintptr(pair[1]), QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, pipe] { Take(pipe); });
        }
        return pair[0];
    }

    // What a data pipe brought; a cutter unplugged as data comes closes its end unread.
    void Take(const std::string& pipe)
    {
        // Called before anything is read, so a callback that aborts runs while the bytes still sit
        // unread in the pipe.
        if (OnData)
            OnData();
        // A cutter that never reads. The read notifier would fire again on every turn while bytes
        // wait, so it is turned off, and the transport's writes pile up in the socket.
        if (!Takes) {
            Data[pipe]->setEnabled(false);
            return;
        }
        // Closing without reading gives the transport a broken pipe partway through its write.
        if (UnplugOnData) {
            Data[pipe]->setEnabled(false);
            ::close(Far[pipe]);
            Far.erase(pipe);
            return;
        }
        // Passes false so the drain does not also empty Taken, which it is appending to.
        Taken[pipe] += Received(pipe.c_str(), false);
    }

    // Reads one request of up to 64 bytes without looking at what it says. A closed or failing
    // status end (read returns 0 or less) turns the notifier off.
    void AnswerStatus()
    {
        char request[64];
        if (::read(Far["PIPE02"], request, sizeof request) <= 0) {
            Status->setEnabled(false);
            return;
        }
        // Runs after the request is read and before any answer, so an abort placed here lands
        // while the transport waits for its report.
        if (OnRequest)
            OnRequest();
        if (StatusCloses) {
            Status->setEnabled(false);
            ::close(Far["PIPE02"]);
            Far.erase("PIPE02");
            return;
        }
        // With no scripted Report, the answer is Free in decimal with CRLF, for example 16384
        // gives "16384\r\n". A Report of one empty piece sends nothing at all.
        QList<QByteArray> pieces = Report;
        if (pieces.isEmpty())
            pieces << QByteArray::number(Free) + "\r\n";
        SendPieces(pieces);
    }

    // The first piece now, each further one once the transport has read the one before.
    void SendPieces(QList<QByteArray> pieces)
    {
        // Stops once the status far end has been closed, for example by StatusCloses.
        if (pieces.isEmpty() || !Far.count("PIPE02"))
            return;
        int unread = 0;
        // SIOCOUTQ counts the bytes the transport has not read yet. While any remain, the same
        // pieces are tried again on the next event-loop turn. This way "81" and "92\r\n" reach the
        // transport in two separate reads.
        if (::ioctl(Far["PIPE02"], SIOCOUTQ, &unread) == 0 && unread > 0) {
            QTimer::singleShot(0, [this, pieces] { SendPieces(pieces); });
            return;
        }
        const QByteArray piece = pieces.takeFirst();
        (void)!::write(Far["PIPE02"], piece.constData(), size_t(piece.size()));
        if (!pieces.isEmpty())
            QTimer::singleShot(0, [this, pieces] { SendPieces(pieces); });
    }

    // ASSERT_EQ inside a void helper only returns from Send. It fails the test if the socket would
    // not take every byte in one send.
    void Send(const char* pipe, const QByteArray& bytes) { ASSERT_EQ(::send(Far[pipe], bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size()); }

    // What reached a pipe's far end (nothing waits: the bytes are there or not).
    QByteArray Received(const char* pipe, bool withTaken = true)
    {
        // std::exchange empties Taken, so bytes already collected by Take are reported only once,
        // ahead of whatever is still in the socket.
        QByteArray all = withTaken ? std::exchange(Taken[pipe], QByteArray()) : QByteArray();
        if (!Far.count(pipe))
            return all;
        // Drains without waiting. recv returns 0 on a closed peer or -1 with EAGAIN once empty,
        // and either ends the loop.
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(Far[pipe], buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                return all;
            all.append(buffer, int(n));
        }
    }

    // The transport has closed that pipe.
    bool ClosedByTransport(const char* pipe)
    {
        // A peek returns 0 only when the transport closed its end and nothing is left unread. An
        // open but empty pipe gives -1 (EAGAIN), which counts as not closed.
        char c;
        return ::recv(Far[pipe], &c, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    }

    // Names in the order the transport opened them.
    QList<QByteArray> Opened;
    std::map<std::string, int> Far;
    std::unique_ptr<QSocketNotifier> Status;
    std::map<std::string, std::unique_ptr<QSocketNotifier>> Data;
    std::map<std::string, QByteArray> Taken;
    // The room reported when Report is empty. Writes larger than this wait for a later report.
    int Free = 16384;
    // Status answers as the cutter sends them, in pieces (empty: Free as one report).
    QList<QByteArray> Report;
    bool StatusCloses = false;
    // When nonzero, the errno that every Open fails with.
    int Refuse = 0;
    bool Takes = true;
    bool UnplugOnData = false;
    // What the cutter has to say when the read pipe opens; whether it never stops.
    QByteArray Stale;
    bool Chatty = false;
    std::unique_ptr<QSocketNotifier> Talk;
    // Called as a status request or data arrives.
    std::function<void()> OnRequest;
    std::function<void()> OnData;
};

class Usb : public ::testing::Test {
protected:
    void SetUp() override
    {
        usb.OnOpen = [this] { ++opens; };
        usb.OnClose = [this] { ++closes; };
        usb.OnTimeOut = [this] { ++timeOuts; };
        // Codes in the order OnError gave them. The tests compare the whole list, so an extra
        // error shows up.
        usb.OnError = [this](int e) { errors << e; };
        usb.SetEvents(TUSB::EventBit(TUSB::evError));
    }

    TUSB usb;
    // Declared after usb, so it is built second and destroyed first. The far ends close before the
    // transport goes away.
    FakePipes pipes{&usb};
    int opens = 0;
    int closes = 0;
    int timeOuts = 0;
    QList<int> errors;
};

// Bytes written to a socket that its reader has not read yet.
int Unread(int fd)
{
    // Stays -1 when the ioctl fails, so a failure never reads as "all read".
    int n = -1;
    return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

// Runs action from the event loop once condition holds (checked at every turn of it).
void When(const std::function<bool()>& condition, const std::function<void()>& action)
{
    // Reschedules itself on every turn until the condition holds. It only runs while some event
    // loop is turning, which here means inside a transport wait.
    QTimer::singleShot(0, [=] {
        if (condition())
            action();
        else
            When(condition, action);
    });
}

// Keeps every text it was given and the last visibility, so a test can check the whole sequence a
// file transfer showed.
class RecordingLabel : public TProgressLabel {
public:
    void SetText(const QString& text) override { Texts << text; }
    void SetVisible(bool visible) override { Visible = visible; }
    QStringList Texts;
    bool Visible = false;
};

} // namespace

TEST(UsbBuffer, RoundsDownToSixteenWithinItsRange)
{
    // Each given size is rounded down to a multiple of 16 and kept within 16..8192. For example 70
    // becomes 64, 8191 becomes 8176 (511 times 16), 10000 becomes 8192, and 0 or -40 become 16.
    const std::pair<int, int> cases[] = {{70, 64}, {5, 16}, {10000, 8192}, {64, 64}, {16, 16}, {8192, 8192}, {8191, 8176},
        {31, 16}, {0, 16}, {-40, 16}};
    for (const auto& [given, kept] : cases) {
        TUSBBuffer b;
        b.SetInputSize(given);
        b.SetOutputSize(given);
        EXPECT_EQ(b.InputSize(), kept) << given;
        EXPECT_EQ(b.OutputSize(), kept) << given;
    }
    TUSBBuffer defaults;
    EXPECT_EQ(defaults.InputSize(), 64);
    EXPECT_EQ(defaults.OutputSize(), 256);
    TUSBBuffer copy;
    defaults.SetInputSize(128);
    // Assign carries over both sizes: the changed input size of 128 and the default output size of
    // 256.
    copy.Assign(defaults);
    EXPECT_EQ(copy.InputSize(), 128);
    EXPECT_EQ(copy.OutputSize(), 256);
}

TEST(UsbDriver, TheCutterDriverIsFoundBesideTheProgram)
{
    TUSB usb;
    EXPECT_TRUE(usb.DriverLoaded()) << "VarnoUSB beside the test program";
    EXPECT_EQ(TUSB::DriverFileName(drvCutter), QStringLiteral("VarnoUSB.dll"));
    EXPECT_EQ(TUSB::DriverFileName(drvPrinter), QStringLiteral("VarnoDC3.dll"));
    // The printer driver is not part of this system: the old one stays.
    usb.SetDriver(drvPrinter);
    EXPECT_EQ(usb.Driver(), drvCutter);
    EXPECT_FALSE(usb.DriverLoaded());
    usb.Open();
    EXPECT_FALSE(usb.Connected());
    EXPECT_EQ(usb.LastFailure().Cause, fcUSBOpen);
    EXPECT_TRUE(usb.LoadDriver(drvCutter));
    EXPECT_TRUE(usb.DriverLoaded());
}

TEST_F(Usb, ReadWriteTimeOutIsCappedAtOneMinute)
{
    EXPECT_EQ(usb.ReadWriteTimeOut(), 10000);
    // 90000 ms is over the cap and is stored as 60000, while 1500 stays as given.
    usb.SetReadWriteTimeOut(90000);
    EXPECT_EQ(usb.ReadWriteTimeOut(), 60000);
    usb.SetReadWriteTimeOut(1500);
    EXPECT_EQ(usb.ReadWriteTimeOut(), 1500);
}

TEST_F(Usb, OpensWriteReadAndStatusPipesTheBulkPipeInsteadOfTheWritePipe)
{
    // Bulk transfer swaps only the write pipe, PIPE03 for PIPE01. The order of opening stays
    // write, read, status. Closing must close both the write and read ends each round, which makes
    // two opens and two closes.
    for (const bool bulk : {false, true}) {
        pipes.Opened.clear();
        usb.SetBulkTransfer(bulk);
        usb.Open();
        ASSERT_TRUE(usb.Connected());
        EXPECT_EQ(pipes.Opened, QList<QByteArray>({bulk ? "PIPE03" : "PIPE01", "PIPE00", "PIPE02"}));
        EXPECT_EQ(usb.WriteStr("PA0,0;"), 6);
        EXPECT_EQ(pipes.Received(bulk ? "PIPE03" : "PIPE01"), QByteArray("PA0,0;"));
        usb.Close();
        EXPECT_TRUE(pipes.ClosedByTransport(bulk ? "PIPE03" : "PIPE01"));
        EXPECT_TRUE(pipes.ClosedByTransport("PIPE00"));
    }
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(closes, 2);
}

TEST_F(Usb, ASilentReadReturnsMinusOneAndTimesOut)
{
    // 200 ms keeps the silent read short. It must end with -1, an emptied reply, one OnTimeOut and
    // fcTimeOut.
    usb.SetReadWriteTimeOut(200);
    usb.Open();
    ASSERT_TRUE(usb.Connected());
    QByteArray reply = "old";
    EXPECT_EQ(usb.ReadStr(&reply), -1);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(timeOuts, 1);
    EXPECT_EQ(usb.LastFailure().Cause, fcTimeOut);
    // Until the next opening every call gives up at once.
    pipes.Send("PIPE00", "READY.\r\n>");
    EXPECT_EQ(usb.ReadStr(&reply), -1);
    usb.Close();
    usb.Open();
    pipes.Send("PIPE00", "READY.\r\n>");
    EXPECT_EQ(usb.ReadStr(&reply), 9);
    EXPECT_EQ(reply, QByteArray("READY.\r\n>"));
}

TEST_F(Usb, ALookThatFindsNothingLeavesTheLinkAsItWas)
{
    usb.SetReadWriteTimeOut(5000);
    usb.Open();
    QByteArray got = "old";
    // A look that finds nothing returns 0 with no failure and no time-out event, and leaves the
    // 5000 ms setting as it was. Data that is present is returned as in a read.
    EXPECT_EQ(usb.LookStr(&got, 64, 1), 0);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(usb.LastFailure().Failed());
    EXPECT_EQ(timeOuts, 0);
    EXPECT_EQ(usb.ReadWriteTimeOut(), 5000);
    pipes.Send("PIPE00", "<BC>1</BC>");
    EXPECT_EQ(usb.LookStr(&got, 64, 1), 10);
    EXPECT_EQ(got, QByteArray("<BC>1</BC>"));
    // A lost line is still a failure.
    ::close(pipes.Far["PIPE00"]);
    pipes.Far.erase("PIPE00");
    EXPECT_EQ(usb.LookStr(&got, 64, 1), -1);
    EXPECT_EQ(usb.LastFailure().Cause, fcLineFailed);
}

TEST_F(Usb, AReadNeverWritesPastItsBuffer)
{
    // Each read from the pipe takes at most InputSize bytes, here 64.
    usb.Buffer()->SetInputSize(64);
    usb.Open();
    pipes.Send("PIPE00", QByteArray(100, 'x'));
    char buffer[12];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // Of 10 bytes of room, 9 take data and the tenth takes the terminating zero. buffer[10] must
    // keep its '#'. 100 - 9 leaves 91 bytes for ReadStr.
    EXPECT_EQ(usb.Read(buffer, 10), 9);
    EXPECT_EQ(buffer[9], '\0');
    EXPECT_EQ(buffer[10], '#');
    // The rest is still there for the next read, in slices of InputSize.
    QByteArray rest;
    EXPECT_EQ(usb.ReadStr(&rest), 91);
}

TEST_F(Usb, AnEmptyFileOpensAndClosesTheDeviceAndSendsNothing)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.close();
    // An empty file still opens and closes the device once, and sends nothing without counting as
    // a failure. A missing file fails with fcFileOpen before the device is touched, and FileSize
    // gives -1 for it.
    EXPECT_EQ(usb.WriteFile(file.fileName()), 0);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(usb.Connected());
    EXPECT_TRUE(pipes.Received("PIPE01").isEmpty());
    EXPECT_FALSE(usb.LastFailure().Failed());
    EXPECT_EQ(TUSB::FileSize(file.fileName()), 0);
    EXPECT_EQ(TUSB::FileSize(file.fileName() + QStringLiteral(".missing")), -1);
    EXPECT_EQ(usb.WriteFile(file.fileName() + QStringLiteral(".missing")), 0);
    EXPECT_EQ(usb.LastFailure().Cause, fcFileOpen);
    EXPECT_EQ(opens, 1) << "a file that does not open leaves the device alone";
}

TEST_F(Usb, AFileGoesOutWithItsProgressInBlocks)
{
    TRecordingProgress bar;
    RecordingLabel label;
    usb.SetProgressBar(&bar);
    usb.SetProgressLabel(&label);
    usb.SetShowProgress(true);
    // 40977 bytes, which is not a whole number of blocks. Byte i is i*7, so a block sent twice or
    // out of order would not compare equal.
    QByteArray data(40 * 1024 + 17, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    QTemporaryFile file;
    ASSERT_TRUE(file.open() && file.write(data) == data.size() && file.flush());
    EXPECT_EQ(usb.WriteFile(file.fileName()), data.size());
    EXPECT_TRUE(pipes.Received("PIPE01") == data);
    // The bar must have reached 100 and fallen back to 0. The label must go from "0%" through
    // "100%" to empty text, and end hidden.
    EXPECT_EQ(bar.Highest, 100);
    EXPECT_EQ(bar.Position(), 0) << "back to 0 at the end";
    EXPECT_EQ(label.Texts.first(), QStringLiteral("0%"));
    EXPECT_TRUE(label.Texts.contains(QStringLiteral("100%")));
    EXPECT_TRUE(label.Texts.last().isEmpty());
    EXPECT_FALSE(label.Visible);
}

// A file counts as sent once the cutter took it, not once it sits in the pipe.
TEST_F(Usb, AFileIsSentOnlyWhenTheCutterTookIt)
{
    struct Case {
        const char* name;
        bool takes;
        bool unplugs;
        TFailureCause cause;
    };
    const QByteArray data(1000, 'f');
    QTemporaryFile file;
    ASSERT_TRUE(file.open() && file.write(data) == data.size() && file.flush());
    // 200 ms bounds the "never reads" case. The 1000 bytes fit in the socket, so only the cutter's
    // reading separates success from failure. Each case reopens the pipes, and WriteFile leaves
    // the device closed in every case.
    usb.SetReadWriteTimeOut(200);
    for (const Case& c : {Case{"takes it", true, false, fcNone}, Case{"never reads", false, false, fcTimeOut},
             Case{"unplugged as it comes", true, true, fcLineFailed}}) {
        SCOPED_TRACE(c.name);
        pipes.Takes = c.takes;
        pipes.UnplugOnData = c.unplugs;
        const int written = usb.WriteFile(file.fileName());
        EXPECT_EQ(usb.LastFailure().Cause, c.cause) << usb.LastFailure().Text().toStdString();
        EXPECT_FALSE(usb.Connected());
        if (c.cause == fcNone) {
            EXPECT_EQ(written, data.size());
            EXPECT_EQ(pipes.Received("PIPE01"), data);
        } else if (!c.unplugs) {
            EXPECT_EQ(written, 0) << "nothing reached the cutter";
            EXPECT_TRUE(usb.LastFailure().Detail.contains(QStringLiteral("not all taken by the cutter"))) << usb.LastFailure().Text().toStdString();
        }
    }
}

TEST_F(Usb, WritesWaitForRoomTheStatusPipeReports)
{
    usb.SetReadWriteTimeOut(300);
    pipes.Free = 100; // less than one slice
    usb.Open();
    ASSERT_TRUE(usb.Connected());
    // With 100 free, even the first slice of 300 does not fit, so the write waits and then times
    // out with 0 sent.
    EXPECT_EQ(usb.Write(QByteArray(300, 'a').constData(), 300), 0) << "nothing goes while the cutter has no room";
    EXPECT_EQ(timeOuts, 1);
    EXPECT_EQ(usb.LastFailure().Cause, fcTimeOut);

    pipes.Free = 1000;
    // The link stays failed after the time-out, so it is reopened before Free = 1000 can be tried.
    usb.Close();
    usb.Open();
    EXPECT_EQ(usb.Write(QByteArray(300, 'b').constData(), 300), 300);
    EXPECT_EQ(pipes.Received("PIPE01"), QByteArray(300, 'b'));

    // Free = 0 would block any write that asked for room. All 300 bytes going out shows that with
    // fcNone the status pipe is not consulted.
    usb.SetFlowControl(TUSB::fcNone);
    pipes.Free = 0;
    usb.Close();
    usb.Open();
    EXPECT_EQ(usb.Write(QByteArray(300, 'c').constData(), 300), 300) << "without flow control the status is not asked";
}

// Whatever the status pipe brings, a write either goes out within the reported room or ends by
// its time-out (or the pipe's failure) with the step and cause.
TEST_F(Usb, StatusReportsAreReadWholeAndTheNewestCounts)
{
    struct Case {
        const char* name;
        QList<QByteArray> report;
        int written;
        TFailureCause cause;
        const char* detail;
    };
    // Traced cases: "81" and "92\r\n" are joined into 8192. In "100\r\n8192\r\n" the last report,
    // 8192, counts, and the reverse leaves only 100, too little for 300 bytes. 4294967295 is over
    // int range and still gives room. A report without CRLF is accepted. -5 gives no room.
    // Unreadable bytes name the cause. An empty piece means no report ever arrives.
    const Case cases[] = {
        {"split over two reads", {"81", "92\r\n"}, 300, fcNone, ""},
        {"several in one read, the newest with room", {"100\r\n8192\r\n"}, 300, fcNone, ""},
        {"several in one read, the newest without", {"8192\r\n100\r\n"}, 0, fcTimeOut, "0 of 300"},
        {"more than an int", {"4294967295\r\n"}, 300, fcNone, ""},
        {"without a line end", {"8192"}, 300, fcNone, ""},
        {"negative", {"-5\r\n"}, 0, fcTimeOut, "0 of 300"},
        {"garbage", {"\x01OK?\r\n"}, 0, fcTimeOut, "status report is no number"},
        {"none at all", {""}, 0, fcTimeOut, "0 of 300"},
    };
    usb.SetReadWriteTimeOut(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pipes.Report = c.report;
        usb.Open();
        ASSERT_TRUE(usb.Connected());
        EXPECT_EQ(usb.Write(QByteArray(300, 'r').constData(), 300), c.written);
        EXPECT_EQ(usb.LastFailure().Cause, c.cause) << usb.LastFailure().Text().toStdString();
        EXPECT_TRUE(usb.LastFailure().Detail.contains(QLatin1String(c.detail))) << usb.LastFailure().Text().toStdString();
        // Exactly the reported share, all or nothing here, must reach the write pipe.
        EXPECT_EQ(pipes.Received("PIPE01").size(), c.written);
        usb.Close();
    }
    // The status pipe alone goes: a failure of that step, nothing written.
    pipes.Report.clear();
    usb.Open();
    // Set only after Open succeeded, so the opening itself is not affected. During the write,
    // 16384 (the default Free) goes out before the status step fails with EPIPE. The failure is
    // named "status" and comes on top of no earlier errors.
    pipes.StatusCloses = true;
    EXPECT_EQ(usb.Write(QByteArray(20000, 's').constData(), 20000), 16384);
    EXPECT_EQ(usb.LastFailure().Cause, fcLineFailed);
    EXPECT_EQ(usb.LastFailure().Step, QByteArray("status"));
    EXPECT_EQ(errors, QList<int>({EPIPE}));
}

// Opening drops what the cutter had said before, however much, and ends by the time-out or
// Abort when the cutter never falls silent or never reports.
TEST_F(Usb, OpeningDropsStaleRepliesAndEndsByTimeOutOrAbort)
{
    struct Case {
        const char* name;
        QByteArray stale;
        bool chatty;
        bool abortInside;
        bool abortOnRequest;
        int timeOutMs;
        bool connected;
        TFailureCause cause;
        const char* detail;
    };
    // Cases: 100 KiB of stale bytes must be dropped within 1000 ms. Endless chatter must fail the
    // opening with fcUSBOpen after 200 ms. Abort must end the opening both in the chatter wait and
    // in the wait for a first report. The 5000 ms there leaves abort as the only way out.
    const Case cases[] = {
        {"a pile of stale replies", QByteArray(100 * 1024, 's'), false, false, false, 1000, true, fcNone, ""},
        {"a cutter that never falls silent", {}, true, false, false, 200, false, fcUSBOpen, "does not stop sending"},
        {"aborted while it keeps talking", {}, true, true, false, 5000, false, fcAborted, ""},
        {"aborted while waiting for its first report", {}, false, false, true, 5000, false, fcAborted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pipes.Stale = c.stale;
        pipes.Chatty = c.chatty;
        // One empty piece means the status request gets no report, so the opening stays in its
        // wait until OnRequest aborts.
        pipes.Report = c.abortOnRequest ? QList<QByteArray>{""} : QList<QByteArray>{};
        pipes.OnRequest = c.abortOnRequest ? std::function<void()>([this] { usb.Abort(); }) : nullptr;
        if (c.abortInside)
            QTimer::singleShot(0, [this] { usb.Abort(); });
        usb.SetReadWriteTimeOut(c.timeOutMs);
        usb.Open();
        EXPECT_EQ(usb.Connected(), c.connected);
        EXPECT_EQ(usb.LastFailure().Cause, c.cause) << usb.LastFailure().Text().toStdString();
        EXPECT_TRUE(usb.LastFailure().Detail.contains(QLatin1String(c.detail))) << usb.LastFailure().Text().toStdString();
        if (c.connected) {
            // Only bytes sent after the opening may come back, 5 of them, with none of the stale
            // ones in front.
            pipes.Send("PIPE00", "fresh");
            QByteArray reply;
            EXPECT_EQ(usb.ReadStr(&reply), 5);
            EXPECT_EQ(reply, QByteArray("fresh"));
        }
        usb.Close();
        // Stops the chatter notifier so it does not write into the next case's read pipe.
        pipes.Talk.reset();
        pipes.OnRequest = nullptr;
    }
}

TEST_F(Usb, APipeThatDoesNotOpenLeavesNothingOpenAndSaysWhy)
{
    // Every open fails with EACCES. The detail must point at the udev rules file and the
    // permission error, and OnOpen must never fire.
    pipes.Refuse = EACCES;
    usb.Open();
    EXPECT_FALSE(usb.Connected());
    EXPECT_EQ(usb.LastFailure().Cause, fcUSBOpen);
    EXPECT_TRUE(usb.LastFailure().Detail.contains(QStringLiteral("60-varno-cutter.rules"))) << usb.LastFailure().Text().toStdString();
    EXPECT_TRUE(usb.LastFailure().Detail.contains(QStringLiteral("permission denied")));
    EXPECT_EQ(opens, 0);

    // The read pipe fails after the write pipe opened: that one is closed again.
    pipes.Refuse = 0;
    pipes.Opened.clear();
    // PIPE01 opens, then PIPE00 fails with ENODEV. The already opened write pipe must be closed
    // again.
    usb.SetEntryPoint([this](const char* name, uint32_t) {
        if (QByteArray(name) == "PIPE00") {
            errno = ENODEV;
            return -1;
        }
        return pipes.Open(name);
    });
    usb.Open();
    EXPECT_FALSE(usb.Connected());
    EXPECT_TRUE(pipes.ClosedByTransport("PIPE01"));
    EXPECT_TRUE(usb.LastFailure().Text().contains(QStringLiteral("no cutter found"))) << usb.LastFailure().Text().toStdString();
}

TEST_F(Usb, ALostPipeIsAnErrorWithItsCode)
{
    usb.Open();
    ASSERT_TRUE(usb.Connected());
    ::close(pipes.Far["PIPE00"]);
    pipes.Far.erase("PIPE00");
    QByteArray reply;
    EXPECT_EQ(usb.ReadStr(&reply), -1);
    EXPECT_EQ(errors, QList<int>({EPIPE}));
    EXPECT_EQ(usb.LastFailure().Cause, fcLineFailed);
    EXPECT_TRUE(usb.LastFailure().Detail.contains(QStringLiteral("unplugged")));

    // Nothing more happens on a failed link until it is opened again.
    EXPECT_EQ(usb.WriteStr("END."), 0);
    EXPECT_EQ(errors.size(), 1);

    usb.Close();
    usb.Open();
    ASSERT_TRUE(usb.Connected());
    ::close(pipes.Far["PIPE01"]);
    pipes.Far.erase("PIPE01");
    EXPECT_EQ(usb.WriteStr("END."), 0);
    EXPECT_EQ(errors, QList<int>({EPIPE, EPIPE}));
    EXPECT_EQ(usb.LastFailure().Cause, fcLineFailed);
}

TEST_F(Usb, AbortEndsEveryCallUntilTheNextOpening)
{
    int aborts = 0;
    usb.OnAbort = [&] { ++aborts; };
    usb.Open();
    // After one Abort, both the read and the write are refused, and each refused call fires
    // OnAbort, which makes two.
    usb.Abort();
    QByteArray reply;
    EXPECT_EQ(usb.ReadStr(&reply), -1);
    EXPECT_EQ(usb.Write("END.", 4), 0);
    EXPECT_EQ(aborts, 2);
    usb.Close();
    usb.Open();
    // Reopening clears the abort, and all 4 bytes go out.
    EXPECT_EQ(usb.Write("END.", 4), 4);
}

// Abort reaches every wait of a call: the call ends at once with what got through, the failure
// names the abort, and OnAbort comes once.
TEST_F(Usb, AbortEndsEachWait)
{
    int aborts = 0;
    usb.OnAbort = [&] { ++aborts; };
    const auto abort = [this] { usb.Abort(); };
    const QByteArray big(4 * 1024 * 1024, 'w');
    QTemporaryFile file;
    ASSERT_TRUE(file.open() && file.write("PA0,0;PD10,10;") == 14 && file.flush());
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<int()> call;
        int most; // what got through at most
    };
    // Cases: "READY" is read, then abort comes in the wait for more (at most 5). Abort comes on
    // the request for room (0). Unlimited room (2147483647) with a cutter that never reads makes
    // the 4 MiB write fill the pipe, and abort comes as the first data arrives (less than all). A
    // 14-byte file never taken gives 0, since untaken data does not count.
    const Case cases[] = {
        {"for the rest of a reply",
            [&] {
                pipes.Send("PIPE00", "READY");
                // Once the first piece is read the transport waits for more.
                When([&] { return Unread(pipes.Far["PIPE00"]) == 0; }, abort);
            },
            [&] {
                QByteArray reply;
                return usb.ReadStr(&reply);
            },
            5},
        {"for room", [&] { pipes.OnRequest = abort; }, [&] { return usb.Write("PA0,0;", 6); }, 0},
        {"for a full pipe",
            [&] {
                pipes.Report = {"2147483647\r\n"};
                pipes.Takes = false;
                pipes.OnData = abort;
            },
            [&] { return usb.Write(big.constData(), int(big.size())); }, int(big.size()) - 1},
        {"for the cutter to take a file",
            [&] {
                pipes.Report = {"2147483647\r\n"};
                pipes.Takes = false;
                pipes.OnData = abort;
            },
            [&] { return usb.WriteFile(file.fileName()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aborts = 0;
        // No room at first: the room a write needs is asked for during the call.
        pipes.Report = {"0\r\n"};
        usb.Open();
        ASSERT_TRUE(usb.Connected());
        c.arrange();
        const int n = c.call();
        EXPECT_LE(n, c.most);
        EXPECT_EQ(usb.LastFailure().Cause, fcAborted) << usb.LastFailure().Text().toStdString();
        EXPECT_EQ(aborts, 1);
        // No time-out event shows that the abort, and not the time limit, ended the wait.
        EXPECT_EQ(timeOuts, 0);
        usb.Close();
        // Restores the fake cutter so the next case starts with one that reads and calls nothing
        // back.
        pipes.Takes = true;
        pipes.OnData = nullptr;
        pipes.OnRequest = nullptr;
    }
}

TEST_F(Usb, WriteToFileModeWritesTheChosenFileInsteadOfTheDevice)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("job.sdc"));
    usb.SetWriteToFile(true);
    // Cancelled: nothing opens.
    usb.OnChooseOutputFile = [] { return QString(); };
    usb.Open();
    EXPECT_FALSE(usb.Connected());
    EXPECT_TRUE(pipes.Opened.isEmpty());

    usb.OnChooseOutputFile = [&] { return output; };
    QTemporaryFile job;
    ASSERT_TRUE(job.open() && job.write("PA0,0;PD100,0;") == 14 && job.flush());
    // All 14 bytes of the job go to the chosen file, and no pipe is opened.
    EXPECT_EQ(usb.WriteFile(job.fileName()), 14);
    EXPECT_TRUE(pipes.Opened.isEmpty()) << "the device is left alone";
    QFile written(output);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("PA0,0;PD100,0;"));
}
