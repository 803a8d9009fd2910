// The connection's own logic against an in-memory device: port choice, the numbered errors,
// write accounting and the faults a pseudo-terminal cannot produce.
#include "comport.h"
#include "faketransport.h"
#include "linetraffic.h"
#include "messagepump.h"
#include "recordingprogress.h"
#include "usblink.h"
#include "varnocutter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <limits>
#include <utility>

namespace {

class FakeUSB : public TUSBLink {
public:
    bool Present = true;
    bool IsConnected = false;
    QByteArray Written;
    void Open() override
    {
        IsConnected = Present;
        if (IsConnected && OnOpen)
            OnOpen();
    }
    void Close() override
    {
        IsConnected = false;
        if (OnClose)
            OnClose();
    }
    bool Connected() const override { return IsConnected; }
    int Write(const char* data, int count) override
    {
        Written.append(data, count);
        return count;
    }
    int WriteStr(const QByteArray& text) override { return Write(text.constData(), int(text.size())); }
    int ReadStr(QByteArray* out, int) override
    {
        *out = "READY.\r\n>";
        return int(out->size());
    }
    int WriteFile(const QString&) override { return 0; }
    void Abort() override { }
};

// A cutter answering the probe only at its own speed.
class Connection : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<TFakeTransport>();
        fake = owned.get();
        port.SetTransport(std::move(owned));
        port.SetPort(QStringLiteral("fake"));
        cutter.SetComPort(&port);
        cutter.OnError = [this](int e) { errors << e; };
        cutter.OnOpen = [this] { ++opens; };
        cutter.OnClose = [this] { ++closes; };
        fake->Device = [this](const QByteArray& bytes) {
            if (bytes == CutterCommands::Opener() && fake->Settings.BaudRate == cutterBaud)
                fake->Receive(probeAnswer);
        };
    }

    TComPort port;
    TVarnoCutter cutter;
    TFakeTransport* fake = nullptr;
    int cutterBaud = 9600;
    QByteArray probeAnswer = "READY.\r\n>";
    QList<int> errors;
    int opens = 0;
    int closes = 0;
};

} // namespace

TEST_F(Connection, TransportFollowsWhatIsThere)
{
    FakeUSB usb;
    TVarnoCutter onlyUsb;
    onlyUsb.SetPort(prtSerial);
    onlyUsb.SetUSB(&usb);
    onlyUsb.Open();
    EXPECT_EQ(onlyUsb.Port(), prtUSB);
    EXPECT_TRUE(onlyUsb.Connected());
    EXPECT_EQ(onlyUsb.TimeOutInterval(), TVarnoCutter::USBTimeOut);
    onlyUsb.Close();
    // A USB device that does not connect is error 0x10001.
    QList<int> usbErrors;
    onlyUsb.OnError = [&](int e) { usbErrors << e; };
    usb.Present = false;
    onlyUsb.Open();
    EXPECT_FALSE(onlyUsb.Connected());
    EXPECT_EQ(usbErrors, QList<int>({TVarnoCutter::errUSBOpen}));
    usb.Present = true;

    cutter.SetPort(prtUSB);
    cutter.SetAutoDetectBaudrate(false);
    cutter.Open();
    EXPECT_EQ(cutter.Port(), prtSerial);
    EXPECT_TRUE(cutter.Connected());

    TVarnoCutter none;
    none.Open();
    EXPECT_FALSE(none.Connected());

    // With AutoUSB a present USB device wins; an absent one leaves the serial line.
    usb.Present = false;
    cutter.Close();
    cutter.SetUSB(&usb);
    cutter.Open();
    EXPECT_EQ(cutter.Port(), prtSerial);
    cutter.Close();
    usb.Present = true;
    cutter.Open();
    EXPECT_EQ(cutter.Port(), prtUSB);
    EXPECT_TRUE(cutter.SendPromptedData(CutterCommands::Opener()));
    EXPECT_EQ(cutter.Report(), QByteArray("READY.\r\n>"));
    EXPECT_EQ(usb.Written, CutterCommands::Opener());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Connection, OpenFailuresAreNumbered)
{
    cutter.SetAutoDetectBaudrate(false);
    fake->FailOpen = true;
    cutter.Open();
    EXPECT_FALSE(cutter.Connected());
    fake->FailOpen = false;
    fake->CtsLine = false;
    cutter.Open();
    EXPECT_FALSE(cutter.Connected());
    EXPECT_FALSE(port.Connected()) << "the port is closed again when clear-to-send is off";
    // A device that cannot report modem lines is taken as ready.
    fake->CtsLine = std::nullopt;
    cutter.Open();
    EXPECT_TRUE(cutter.Connected());
    EXPECT_EQ(errors, QList<int>({TVarnoCutter::errPortOpen, TVarnoCutter::errNoCTS}));
}

TEST_F(Connection, ProbeAnsweredWithErrorCountsAsFound)
{
    port.SetBaudRate(9600);
    probeAnswer = "ERROR : BAD COMMAND.\r\n>";
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(fake->Written, CutterCommands::Opener() + "END.");
    EXPECT_EQ(cutter.TimeOutInterval(), TVarnoCutter::SerialTimeOut(2));
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.EventChar(), '\r') << "plain mode after detection";
}

TEST_F(Connection, ChangingTheModeReopensWithoutProbing)
{
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    fake->Written.clear();
    const int openings = int(fake->OpenedAt.size());
    cutter.SetLanguage(lngEncapsulated);
    EXPECT_TRUE(cutter.Connected());
    EXPECT_EQ(port.EventChar(), '>');
    EXPECT_EQ(fake->OpenedAt.size(), openings + 1);
    EXPECT_TRUE(fake->Written.isEmpty());
    EXPECT_TRUE(cutter.AutoDetectBaudrate()) << "restored after the reopen";
}

TEST_F(Connection, WriteCountsOnlyWhatTheDeviceTook)
{
    cutter.SetAutoDetectBaudrate(false);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    // Zero bytes still wait for the transmitter to report empty, and succeed.
    EXPECT_EQ(cutter.Write("", 0), 0);
    EXPECT_TRUE(cutter.SendData(QByteArray()));

    const QByteArray command(1500, 'c');
    EXPECT_EQ(cutter.WriteStr(command), 1500);
    EXPECT_EQ(fake->Written, command) << "slices of 512 bytes, all of them";
    EXPECT_TRUE(errors.isEmpty());

    fake->Written.clear();
    port.SetWriteTimeouts(0, 10);
    fake->TakeLimit = 700;
    EXPECT_EQ(cutter.WriteStr(command), 700);
    EXPECT_FALSE(cutter.SendData(command));
    EXPECT_EQ(errors, QList<int>({TVarnoCutter::errWrite, TVarnoCutter::errWrite}));
}

// A command of several slices waits until its last slice has left, not only an earlier one:
// the caller may close the port right after.
TEST_F(Connection, WriteWaitsForTheLastSliceToLeave)
{
    cutter.SetAutoDetectBaudrate(false);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    const QByteArray command(1500, 'c');
    QTimer sent;
    sent.setSingleShot(true);
    QObject::connect(&sent, &QTimer::timeout, [this] { fake->Queued = 0; });
    fake->Device = [&](const QByteArray&) {
        // The last slice is still on its way when the device has taken it.
        if (fake->Written.size() == command.size()) {
            fake->Queued = 988;
            sent.start(50);
        }
    };
    EXPECT_EQ(cutter.WriteStr(command), command.size());
    EXPECT_EQ(fake->Queued, 0) << "returned while the last slice was still queued";
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Connection, WriteIsRefusedAfterAnAbort)
{
    cutter.SetAutoDetectBaudrate(false);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    const int closesBefore = closes;
    cutter.Abort();
    EXPECT_EQ(cutter.WriteStr("END."), -1);
    EXPECT_FALSE(port.Connected());
    EXPECT_GT(closes, closesBefore);
    EXPECT_TRUE(fake->Written.isEmpty());
}

TEST_F(Connection, FileErrors)
{
    EXPECT_EQ(cutter.WriteFile(QStringLiteral("/no/such/file.plt")), -1);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(QByteArray(5000, 'p'));
    file.flush();
    fake->FailOpen = true;
    cutter.SetTimeOutInterval(12345);
    EXPECT_EQ(cutter.WriteFile(file.fileName()), -1);
    EXPECT_EQ(errors, QList<int>({TVarnoCutter::errFileOpen, TVarnoCutter::errPortOpen}));
    // The time-out switched off for the file must come back even when the port failed,
    // or the next request could wait for ever.
    EXPECT_EQ(cutter.TimeOutInterval(), 12345);
}

TEST_F(Connection, FileTransferStopsAtAShortSliceAndSaysSo)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QByteArray data(10000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    file.write(data);
    file.flush();
    port.SetWriteTimeouts(0, 10);
    fake->TakeLimit = 5000; // the device stops taking bytes in the third slice
    EXPECT_EQ(cutter.WriteFile(file.fileName()), 5000);
    EXPECT_EQ(fake->Written, data.left(5000)) << "nothing after the gap";
    EXPECT_EQ(errors, QList<int>({TVarnoCutter::errWrite}));
    EXPECT_FALSE(port.Connected());
}

TEST_F(Connection, PortClosesOnlyAfterEveryQueuedByteHasLeft)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(QByteArray(4096, 'q'));
    file.flush();
    // The device still holds bytes after the last slice; they leave a little later.
    fake->Queued = 3000;
    QTimer sent;
    sent.setSingleShot(true);
    QObject::connect(&sent, &QTimer::timeout, [this] { fake->Queued = 0; });
    bool queuedAtClose = true;
    port.OnAfterClose = [&] { queuedAtClose = fake->Queued > 0; };
    sent.start(50);
    EXPECT_EQ(cutter.WriteFile(file.fileName()), 4096);
    EXPECT_FALSE(queuedAtClose);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Connection, LostLineEndsAWaitAtOnce)
{
    cutter.SetAutoDetectBaudrate(false);
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    cutter.SetTimeOutInterval(0); // only the failure can end this wait
    fake->Device = [this](const QByteArray&) {
        fake->Arrive("PARTIAL REP");
        QTimer::singleShot(0, [this] { fake->Fail(); });
    };
    EXPECT_FALSE(cutter.SendPromptedData("MENU TOOL."));
    EXPECT_EQ(cutter.Report(), QByteArray("PARTIAL REP"));
    EXPECT_FALSE(port.Connected());
}

// --- one operation at a time, and failures that carry their cause ---

// A command-language cutter on the fake line: the opener and SET are acknowledged, QUERY. gets
// the given answer (none: silent), STORE NVRAM. the given one, anything else the error line.
class CommandLine : public Connection {
protected:
    void SetUp() override
    {
        Connection::SetUp();
        cutter.SetAutoDetectBaudrate(false);
        cutter.SetLanguage(lngEncapsulated);
        fake->Device = [this](const QByteArray& bytes) {
            sent << bytes;
            const QByteArray reply = Answer(bytes);
            if (!reply.isNull())
                fake->Receive(reply);
        };
    }

    QByteArray Answer(const QByteArray& bytes) const
    {
        if (bytes == CutterCommands::Opener() || bytes.startsWith("SET ") || bytes == "RESTORE NVRAM." || bytes == "END.")
            return "READY.\r\n>";
        if (bytes == "QUERY.")
            return queryAnswer;
        if (bytes.startsWith("STORE NVRAM."))
            return storeAnswer;
        return "ERROR : BAD COMMAND.\r\n>";
    }

    QByteArray queryAnswer = "CUTTER_60\r\n9987 V2.1\r\n>";
    QByteArray storeAnswer = "STORING TO NVRAM\r\n>";
    QList<QByteArray> sent;
};

TEST_F(CommandLine, ASecondOperationWhileOneWaitsIsRefusedAndTheFirstCompletes)
{
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    bool second = true;
    fake->Device = [&](const QByteArray& bytes) {
        sent << bytes;
        // While QUERY. waits, a timer tries to use the link and to close it; then the answer comes.
        QTimer::singleShot(0, [&] {
            second = cutter.SendPromptedData("MENU TOOL.");
            cutter.Close();
            cutter.WriteStr("END.");
            fake->Receive(queryAnswer);
        });
    };
    ASSERT_TRUE(cutter.SendPromptedData("QUERY.")) << cutter.LastFailure().Text().toStdString();
    EXPECT_EQ(cutter.Report(), queryAnswer);
    EXPECT_FALSE(second);
    EXPECT_EQ(errors, QList<int>(3, TVarnoCutter::errBusy));
    EXPECT_EQ(sent, QList<QByteArray>({"QUERY."})) << "nothing of the refused operations reached the line";
    EXPECT_TRUE(cutter.Connected());
    EXPECT_EQ(cutter.State(), lsIdle);
    EXPECT_FALSE(cutter.LastFailure().Failed());

    // Once the first has ended, the link is free again.
    fake->Device = [this](const QByteArray& bytes) { fake->Receive(Answer(bytes)); };
    EXPECT_TRUE(cutter.SendPromptedData(CutterCommands::Opener()));
}

struct QueryCase {
    const char* Name;
    QByteArray Answer; // null: the cutter stays silent
    TFailureCause Cause;
    const char* Says;
};

std::ostream& operator<<(std::ostream& os, const QueryCase& c)
{
    return os << c.Name;
}

class Identification : public CommandLine, public ::testing::WithParamInterface<QueryCase> { };

// A reply that is not a model line followed by a firmware line is no identification; a wrong
// reply and no reply say different things.
TEST_P(Identification, FailsNamingTheReplyOrTheTimeOut)
{
    const QueryCase& c = GetParam();
    queryAnswer = c.Answer;
    cutter.SetMaxTimeOut(300);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    EXPECT_FALSE(cutter.QueryMachine());
    EXPECT_EQ(cutter.LastFailure().Cause, c.Cause);
    EXPECT_EQ(cutter.LastFailure().Text().toStdString(), c.Says);
}

INSTANTIATE_TEST_SUITE_P(Replies, Identification,
    ::testing::Values(QueryCase {"PromptAsSecondLine", "JUNK\r\n>", fcUnexpectedReply,
                          "unexpected reply 'JUNK>' to QUERY. (no model and firmware line)"},
        QueryCase {"ModelOnly", "CUTTER_60\r\n\r\n>", fcUnexpectedReply,
            "unexpected reply 'CUTTER_60>' to QUERY. (no model and firmware line)"},
        QueryCase {"BellInTheReply", "X\aY\r\n>", fcUnexpectedReply,
            "unexpected reply 'X\\x07Y>' to QUERY. (no model and firmware line)"},
        QueryCase {"Silent", QByteArray(), fcTimeOut, "no reply to QUERY. within 0.3 s"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CommandLine, ARefusedStoreDiscardsTheValuesAlreadySet)
{
    storeAnswer = "ERROR : NVRAM FAILURE.\r\n>";
    cutter.Open();
    QString refused;
    EXPECT_FALSE(cutter.ApplySettings({"VELOCITY=500", "TOOL=POUNCER"}, &refused));
    EXPECT_EQ(refused, "STORE NVRAM.");
    EXPECT_EQ(cutter.LastFailure().Cause, fcRefused);
    EXPECT_EQ(sent.mid(sent.size() - 3),
        QList<QByteArray>({"STORE NVRAM.      ", "RESTORE NVRAM.", "END."}));
}

TEST_F(Connection, BytesStillQueuedAtTheDeadlineAreNotCountedAsSent)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(QByteArray(4096, 'q'));
    file.flush();
    // The device never sends its last 1000 bytes (a stalled line); the close drops them.
    fake->Queued = 1000;
    port.SetWriteTimeouts(0, 50);
    EXPECT_EQ(cutter.WriteFile(file.fileName()), 4096 - 1000);
    EXPECT_EQ(errors, QList<int>({TVarnoCutter::errWrite}));
    EXPECT_EQ(cutter.LastFailure().Cause, fcDrain);
    EXPECT_TRUE(cutter.LastFailure().Text().contains("1000 bytes were still queued")) << cutter.LastFailure().Text().toStdString();
}

// Stop while the device takes nothing more (a slice waits for room, or the last bytes wait to
// leave) must end that wait at once rather than at the write time-out, and count only what
// left. Stop once the last byte has left cut nothing short.
TEST_F(Connection, StopEndsAStalledTransferAtOnceAndALateStopCutsNothingShort)
{
    QByteArray data(10000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    QTemporaryFile file;
    ASSERT_TRUE(file.open() && file.write(data) == data.size() && file.flush());
    enum TStall { InASlice, WhileLeaving, None };
    const struct {
        const char* when;
        TStall stall;
        qint64 sent;
    } cases[] = {
        {"while a slice waits for room", InASlice, 5000},
        {"while the last bytes wait to leave", WhileLeaving, data.size() - 1000},
        {"after the last byte left", None, data.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        errors.clear();
        fake->Written.clear();
        fake->TakeLimit = c.stall == InASlice ? 5000 : -1;
        fake->Queued = c.stall == WhileLeaving ? 1000 : 0;
        port.SetWriteTimeouts(0, 15000);
        TRecordingProgress progress;
        progress.OnPosition = [&](int p) {
            if (c.stall == None && p >= progress.Maximum())
                cutter.Abort();
        };
        cutter.SetProgressBar(&progress);
        cutter.SetShowProgress(true);
        // Pressed from the event loop once the device has stopped taking bytes.
        QTimer stop;
        QObject::connect(&stop, &QTimer::timeout, [&] {
            if (fake->Written.size() >= (c.stall == InASlice ? 5000 : data.size()))
                cutter.Abort();
        });
        if (c.stall != None)
            stop.start(0);
        // A Stop that goes unheard shows as this firing before the write time-out.
        bool unheard = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] { unheard = true; });
        watchdog.start(10000);
        EXPECT_EQ(cutter.WriteFile(file.fileName()), c.sent);
        EXPECT_FALSE(unheard);
        EXPECT_TRUE(errors.isEmpty()) << "a stop is no error";
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(fake->Written, data.left(fake->Written.size()));
        if (c.stall == None)
            EXPECT_FALSE(cutter.LastFailure().Failed()) << cutter.LastFailure().Text().toStdString();
        else
            EXPECT_EQ(cutter.LastFailure().Cause, fcAborted) << cutter.LastFailure().Text().toStdString();
    }
}

// A speed outside the table is followed by every speed of the table; the last probe, at
// 2400 bit/s, finds the cutter like any other.
TEST_F(Connection, TheLastProbeFindsTheCutterToo)
{
    cutterBaud = 2400;
    port.SetBaudRate(115200);
    cutter.SetMaxTimeOut(50);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected()) << cutter.LastFailure().Text().toStdString();
    EXPECT_EQ(port.BaudRate(), 2400);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(fake->Written.endsWith(CutterCommands::Opener() + "END.")) << "the probe's sequence is closed";
    EXPECT_EQ(fake->OpenedAt.first(), 115200);
}

// The line traffic goes to a file for a support case, with the access code masked.
TEST_F(CommandLine, LineTrafficIsWrittenToTheLogFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line.log"));
    ASSERT_TRUE(LineTraffic::WriteToFile(path));
    cutter.Open();
    ASSERT_TRUE(cutter.SendPromptedData("QUERY."));
    cutter.SendPromptedData(CutterCommands::NvramRead(cutter.ServiceCode(), false));
    ASSERT_TRUE(LineTraffic::WriteToFile(QString()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    EXPECT_TRUE(log.contains("9600 bit/s > QUERY. (6 bytes)")) << log.constData();
    EXPECT_TRUE(log.contains("9600 bit/s < CUTTER_60\\r\\n9987 V2.1\\r\\n>")) << log.constData();
    EXPECT_TRUE(log.contains("NR****")) << log.constData();
    EXPECT_FALSE(log.contains(cutter.ServiceCode())) << "the access code is never written out";
}

// The acknowledgement of the END. that closes the identification's sequence comes late, after
// the link has been reopened for the media report: it must not be taken for the report.
TEST_F(CommandLine, ALateAcknowledgementIsNotTakenForTheMediaReport)
{
    // The acknowledgement is on its way for 50 ms; whatever is sent meanwhile gets it first.
    bool acknowledgementUnderWay = false;
    const auto acknowledge = [this, &acknowledgementUnderWay] {
        if (std::exchange(acknowledgementUnderWay, false))
            fake->Receive("READY.\r\n>");
    };
    fake->Device = [&](const QByteArray& bytes) {
        if (bytes == "END.") {
            acknowledgementUnderWay = true;
            QTimer::singleShot(50, acknowledge);
            return;
        }
        acknowledge();
        if (bytes == CutterCommands::Dmpl::ReportRequest())
            fake->Receive("(0,0,0,0,0,0,250000,12200)\r");
        else if (bytes.startsWith("NT"))
            fake->Receive("(5,0)\r");
        else if (bytes.startsWith("NR"))
            fake->Receive("(" + QByteArray(200, '0') + ")\r");
        else
            fake->Receive(Answer(bytes));
    };
    cutter.SetMaxTimeOut(1000);
    cutter.Open();
    ASSERT_TRUE(cutter.QueryMachine()) << cutter.LastFailure().Text().toStdString();
    EXPECT_EQ(cutter.MediaLength, 25000);
    EXPECT_EQ(cutter.MediaWidth, 1220);
}

// A media size no media can have is shown as the largest length, never as a negative one.
TEST_F(CommandLine, AHugeMediaSizeIsNoNegativeLength)
{
    fake->Device = [this](const QByteArray& bytes) {
        if (bytes == CutterCommands::Dmpl::ReportRequest())
            fake->Receive("(0,0,0,0,0,0,99999999990,-99999999990)\r");
        else if (bytes.startsWith("NT"))
            fake->Receive("(5,0)\r");
        else if (bytes.startsWith("NR"))
            fake->Receive("(" + QByteArray(200, '0') + ")\r");
        else
            fake->Receive(Answer(bytes));
    };
    cutter.SetMaxTimeOut(300);
    cutter.Open();
    ASSERT_TRUE(cutter.QueryMachine()) << cutter.LastFailure().Text().toStdString();
    EXPECT_TRUE(cutter.MediaLoaded);
    EXPECT_EQ(cutter.MediaLength, std::numeric_limits<qint32>::max());
    EXPECT_EQ(cutter.MediaWidth, 0);
}
