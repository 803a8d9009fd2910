// The connection over USB through VarnoUSB against the virtual cutter's device folders.
#include "comport.h"
#include "cuttercommands.h"
#include "fifowriter.h"
#include "recordingprogress.h"
#include "usb.h"
#include "varnocutter.h"
#include "virtualcutter.h"
#include "virtualusb.h"
#include "virtualusbcutter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// Deadline for every wait on the simulator in this file.
constexpr int kDeadlineMs = 20000;

// Bytes counting 0 to 255 and repeating, so every byte value is sent and a lost, doubled or
// changed byte breaks the comparison.
QByteArray AllByteValues(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(i & 0xFF);
    return data;
}

// A temporary root folder holds each simulated cutter's device folder. SetUp points the transport
// and the cutter at that root; Start then brings a cutter up in a named folder.
class UsbOnSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(usb.DriverLoaded());
        UseVirtualUsb(usb, cutter, root.path());
        cutter.OnError = [this](int e) { errors << e; };
    }

    void Start(const QString& name = QStringLiteral("cutter"), const QString& profile = QStringLiteral("current"))
    {
        ASSERT_TRUE(sim.Start(profile, root.filePath(name))) << sim.ErrorString().toStdString();
    }

    // Writes data to a temporary file and flushes it, so WriteFile reads all of it from disk.
    bool WriteTemp(QTemporaryFile& file, const QByteArray& data)
    {
        return file.open() && file.write(data) == data.size() && file.flush();
    }

    // Runs action from the event loop once condition holds (checked at every turn of it).
    void When(const std::function<bool()>& condition, const std::function<void()>& action)
    {
        QTimer::singleShot(0, [=, this] {
            if (condition())
                action();
            else
                When(condition, action);
        });
    }

    QTemporaryDir root;
    TVirtualUsbCutter sim;
    TUSB usb;
    TVarnoCutter cutter;
    QList<int> errors;
};

} // namespace

// Identified over USB exactly as over the serial line: a current cutter, and an older one
// whose values come from its memory image.
TEST_F(UsbOnSim, IdentifiesTheCutterAsTheSerialLineDoes)
{
    // For each profile the serial simulator is queried first, then a USB simulator started from
    // the same profile, and every identified value must match.
    for (const QString& profile : {QStringLiteral("current"), QStringLiteral("older")}) {
        SCOPED_TRACE(profile.toStdString());
        TVirtualCutter serialSim;
        ASSERT_TRUE(serialSim.Start(profile));
        TComPort port;
        port.SetPort(serialSim.SlavePath());
        port.SetBaudRate(serialSim.Speed());
        TVarnoCutter serial;
        serial.SetComPort(&port);
        serial.SetAutoDetectBaudrate(false);
        ASSERT_TRUE(serial.QueryMachine()) << serial.LastFailure().Text().toStdString();
        serial.Close();

        Start(QStringLiteral("cutter"), profile);
        ASSERT_TRUE(cutter.QueryMachine()) << cutter.LastFailure().Text().toStdString();
        cutter.Close();
        EXPECT_FALSE(cutter.ModelName.isEmpty());
        EXPECT_EQ(cutter.ModelName, serial.ModelName);
        EXPECT_EQ(cutter.Firmware, serial.Firmware);
        EXPECT_EQ(cutter.SerialNumber, serial.SerialNumber);
        EXPECT_EQ(cutter.CutterClass, serial.CutterClass);
        EXPECT_EQ(cutter.BrandName, serial.BrandName);
        EXPECT_EQ(cutter.MediaLoaded, serial.MediaLoaded);
        EXPECT_EQ(cutter.MediaLength, serial.MediaLength);
        EXPECT_EQ(cutter.MediaWidth, serial.MediaWidth);
        EXPECT_EQ(cutter.XCalibration, serial.XCalibration);
        EXPECT_EQ(cutter.YCalibration, serial.YCalibration);
        EXPECT_EQ(cutter.NTValue, serial.NTValue);
        EXPECT_EQ(cutter.StatusWord, serial.StatusWord);
        EXPECT_EQ(cutter.NvramAvailable, serial.NvramAvailable);
        EXPECT_TRUE(errors.isEmpty());
        // Stops the USB simulator so the next profile can start again in the same folder.
        sim.Stop();
    }
}

TEST_F(UsbOnSim, AFileOfMegabytesArrivesByteForByteWithinTheReportedRoom)
{
    Start();
    TRecordingProgress progress;
    usb.SetProgressBar(&progress);
    usb.SetShowProgress(true);
    // A small buffer that empties at a cutting pace: the status pipe must hold the program back.
    sim.SetReceiveBuffer(8192);
    sim.SetCutRate(1024 * 1024);
    // Two MiB plus 123 bytes, far more than the 8192-byte buffer.
    const QByteArray data = AllByteValues(2 * 1024 * 1024 + 123);
    QTemporaryFile file;
    ASSERT_TRUE(WriteTemp(file, data));
    cutter.Open();
    ASSERT_TRUE(cutter.Connected()) << cutter.LastFailure().Text().toStdString();
    // WriteFile must report every byte of the file as sent, and progress must reach 100 on the
    // way.
    EXPECT_EQ(cutter.WriteFile(file.fileName()), data.size());
    EXPECT_FALSE(cutter.LastFailure().Failed()) << cutter.LastFailure().Text().toStdString();
    EXPECT_FALSE(usb.Connected()) << "closed after the file";
    EXPECT_EQ(progress.Highest, 100);
    ASSERT_TRUE(sim.WaitForPlotBytes(data.size(), kDeadlineMs)) << sim.PlotBytesTotal();
    EXPECT_TRUE(sim.PlotData() == data) << "plot data differs from the file";
    // Over ten status reports, free room below half the buffer at some point and never more than
    // 8192 bytes outstanding show the transport waited for room.
    EXPECT_GT(sim.StatusReports(), 10);
    EXPECT_LT(sim.MinFreeReported(), 8192 / 2) << "the buffer filled while it cut";
    EXPECT_LE(sim.PeakOutstanding(), 8192) << "never more sent than the cutter had room for";
    EXPECT_TRUE(errors.isEmpty());
}

// A FIFO chosen as the file: while a program writes into it every byte goes out; with nobody
// writing the transfer fails at once, naming why, instead of waiting in the open for ever.
TEST_F(UsbOnSim, AFifoIsSentWhileAProgramWritesIntoItAndFailsWhenNobodyDoes)
{
    Start();
    QTemporaryDir dir;
    const QString fifo = QDir(dir.path()).filePath("job.plt");
    // The FIFO lives in its own temporary folder and serves both rounds.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray data = AllByteValues(100000);
    for (const bool writer : {true, false}) {
        SCOPED_TRACE(writer ? "a program writes" : "nobody writes");
        // Plot data is cleared and the running total noted, so the second round counts from where
        // the first ended.
        sim.ClearPlotData();
        const qint64 before = sim.PlotBytesTotal();
        std::unique_ptr<TFifoWriter> program;
        if (writer)
            program = std::make_unique<TFifoWriter>(fifo, data);
        const qint64 sent = cutter.WriteFile(fifo);
        if (writer) {
            EXPECT_EQ(sent, data.size());
            EXPECT_FALSE(cutter.LastFailure().Failed()) << cutter.LastFailure().Text().toStdString();
            ASSERT_TRUE(sim.WaitForPlotBytes(before + data.size(), kDeadlineMs));
            EXPECT_TRUE(sim.PlotData() == data);
        } else {
            // Without a writer WriteFile returns 0 with a file-read failure whose text says
            // nothing was written.
            EXPECT_EQ(sent, 0);
            EXPECT_EQ(cutter.LastFailure().Cause, fcFileRead);
            EXPECT_TRUE(cutter.LastFailure().Text().contains("nothing was written")) << cutter.LastFailure().Text().toStdString();
        }
    }
}

TEST_F(UsbOnSim, WithoutFlowControlTheProgramOverrunsTheBuffer)
{
    // The measure above would catch a transport that ignores the status pipe.
    Start();
    // With flow control off and a fast cut rate the whole file still arrives, but more than the
    // buffer is outstanding at the peak and no status report is read.
    usb.SetFlowControl(TUSB::fcNone);
    sim.SetReceiveBuffer(8192);
    sim.SetCutRate(4 * 1024 * 1024);
    const QByteArray data = AllByteValues(512 * 1024);
    QTemporaryFile file;
    ASSERT_TRUE(WriteTemp(file, data));
    EXPECT_EQ(usb.WriteFile(file.fileName()), data.size());
    ASSERT_TRUE(sim.WaitForPlotBytes(data.size(), kDeadlineMs));
    EXPECT_GT(sim.PeakOutstanding(), 8192);
    EXPECT_EQ(sim.StatusReports(), 0);
}

TEST_F(UsbOnSim, TheFirstOfTwoCuttersThatOpensIsUsed)
{
    TVirtualUsbCutter second;
    Start(QStringLiteral("a"));
    ASSERT_TRUE(second.Start(QStringLiteral("older"), root.filePath(QStringLiteral("b"))));
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    ASSERT_TRUE(cutter.SendPromptedData(CutterCommands::Opener()));
    ASSERT_TRUE(cutter.SendPromptedData("END."));
    cutter.Close();
    EXPECT_FALSE(sim.Commands().isEmpty());
    EXPECT_TRUE(second.Commands().isEmpty());
    // Only the first cutter's reply pipe was opened; the second saw neither a command nor a
    // connection.
    EXPECT_EQ(sim.ReplyConnections(), 1);
    EXPECT_EQ(second.ReplyConnections(), 0);

    // Once the first is gone the second answers.
    sim.Stop();
    // After the first stops, a new Open reaches the second, which records just END.
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    ASSERT_TRUE(cutter.SendPromptedData(CutterCommands::Opener()));
    ASSERT_TRUE(cutter.SendPromptedData("END."));
    EXPECT_EQ(second.Commands(), QList<QByteArray>({"END"}));
}

TEST_F(UsbOnSim, ACutterUnpluggedMidFileEndsWithAnError)
{
    Start();
    sim.SetCutRate(4 * 1024 * 1024);
    const QByteArray data = AllByteValues(2 * 1024 * 1024);
    QTemporaryFile file;
    ASSERT_TRUE(WriteTemp(file, data));
    // The simulator disappears after 300000 plot bytes, well inside the 2 MiB file.
    sim.UnplugAfterPlotBytes(300000);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    const qint64 sent = cutter.WriteFile(file.fileName());
    EXPECT_LT(sent, data.size());
    EXPECT_EQ(cutter.LastFailure().Cause, fcLineFailed) << cutter.LastFailure().Text().toStdString();
    EXPECT_TRUE(sim.Unplugged());
    // Opening again finds nothing and says so.
    cutter.Open();
    EXPECT_FALSE(cutter.Connected());
    // errors holds only the open failure; the line failure during the file raised no error code.
    EXPECT_EQ(errors, QList<int>({TVarnoCutter::errUSBOpen}));
    EXPECT_EQ(cutter.LastFailure().Cause, fcUSBOpen);
    EXPECT_TRUE(cutter.LastFailure().Text().contains(QStringLiteral("no cutter found"))) << cutter.LastFailure().Text().toStdString();
}

TEST_F(UsbOnSim, ACutterUnpluggedWhileAnsweringEndsTheExchange)
{
    Start();
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    ASSERT_TRUE(cutter.SendPromptedData(CutterCommands::Opener()));
    sim.Unplug();
    // The unplug is waited for before the next exchange, so that exchange sees a line failure
    // rather than a time-out.
    ASSERT_TRUE(sim.WaitForUnplugged(kDeadlineMs));
    EXPECT_FALSE(cutter.SendPromptedData(CutterCommands::Menu()));
    EXPECT_EQ(cutter.LastFailure().Cause, fcLineFailed) << cutter.LastFailure().Text().toStdString();
}

TEST_F(UsbOnSim, ASilentCutterTimesOut)
{
    Start();
    // A 300 ms time-out on the transport; the failure text gives it in seconds, 0.3 s.
    usb.SetReadWriteTimeOut(300);
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    sim.SetSilent(true);
    EXPECT_FALSE(cutter.SendPromptedData(CutterCommands::Opener()));
    EXPECT_EQ(cutter.LastFailure().Cause, fcTimeOut);
    EXPECT_TRUE(cutter.LastFailure().Text().contains(QStringLiteral("0.3 s"))) << cutter.LastFailure().Text().toStdString();
}

// The cutter pulled, or its device folder changed, at each step of the transport: the call ends
// with the line's failure (never a time-out, never a success), and opening again finds what is
// there now.
TEST_F(UsbOnSim, UnpluggedOrReplacedAtAnyStepEndsTheCallWithALineFailure)
{
    const QString folder = root.filePath(QStringLiteral("cutter"));
    // More than the room reported at opening: the rest waits for the cutter.
    const QByteArray big(2 * TVirtualUsbCutter::kDefaultReceiveBuffer, 'b');
    // "PA0,0;PD10,10;" is 14 bytes, the whole result a successful write returns.
    const auto write = [&] { return usb.WriteStr("PA0,0;PD10,10;"); };
    const auto writeBig = [&] { return usb.Write(big.constData(), int(big.size())); };
    const auto read = [&] {
        QByteArray reply;
        return usb.ReadStr(&reply);
    };
    const auto unplugNow = [&] {
        sim.Unplug();
        ASSERT_TRUE(sim.WaitForUnplugged(kDeadlineMs));
    };
    // Pulled once the cutter has reported a full buffer: the program is waiting for room.
    const auto unplugWhenFull = [&] {
        sim.SetReceiveBuffer(1024);
        sim.SetCutRate(1);
        // A 1024-byte buffer at cut rate 1 runs out of room during writeBig. When unplugs from
        // inside the write's wait once the cutter has reported no free room.
        When([&] { return sim.MinFreeReported() == 0; }, [&] { sim.Unplug(); });
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<int()> call;
        int whole; // what the call gives when nothing fails
        TFailureCause cause;
        bool foundAgain;
    };
    // Each case gives the disturbance after opening, the call to run, its full result, the
    // expected failure cause and whether a fresh Open finds a cutter. The read case posts its
    // unplug to run once ReadStr spins the event loop.
    const Case cases[] = {
        {"between opening and the first write", unplugNow, write, 14, fcLineFailed, false},
        {"during a read", [&] { QTimer::singleShot(0, [&] { sim.Unplug(); }); }, read, -1, fcLineFailed, false},
        {"while waiting for room", unplugWhenFull, writeBig, int(big.size()), fcLineFailed, false},
        {"replaced by another cutter in its folder", [&] { ASSERT_TRUE(sim.Start(QStringLiteral("current"), folder)); }, write, 14,
            fcLineFailed, true},
        // The pipes already open still reach the cutter; a new opening finds nothing.
        {"its folder removed", [&] { ASSERT_TRUE(QDir(folder).removeRecursively()); }, write, 14, fcNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        usb.Open();
        ASSERT_TRUE(usb.Connected()) << usb.LastFailure().Text().toStdString();
        c.arrange();
        const int n = c.call();
        EXPECT_EQ(usb.LastFailure().Cause, c.cause) << usb.LastFailure().Text().toStdString();
        // A failing call must return less than the whole: under 14 or under the big buffer for
        // writes, negative for the read.
        if (c.cause == fcNone)
            EXPECT_EQ(n, c.whole);
        else
            EXPECT_LT(n, c.whole == -1 ? 0 : c.whole);
        // Reopening shows what is there now: only the replacement cutter is found.
        usb.Close();
        usb.Open();
        EXPECT_EQ(usb.Connected(), c.foundAgain) << usb.LastFailure().Text().toStdString();
        usb.Close();
        // The simulator is stopped and its buffer and cut rate reset before the next case's Start.
        sim.Stop();
        sim.SetReceiveBuffer(TVirtualUsbCutter::kDefaultReceiveBuffer);
        sim.SetCutRate(0);
    }
}
