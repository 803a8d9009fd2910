// The connection against the virtual cutter over real pseudo-terminals.
#include "recordingprogress.h"
#include "comport.h"
#include "fifowriter.h"
#include "messagepump.h"
#include "progressdisplay.h"
#include "varnocutter.h"
#include "virtualcutter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SimConnection : public ::testing::Test {
protected:
    // The virtual cutter listens at cutterBaud while the port starts at portBaud. Unequal speeds
    // make the opener search for the right one.
    void StartCutter(int cutterBaud, int portBaud)
    {
        ASSERT_TRUE(sim.Start(QStringLiteral("current"), cutterBaud)) << sim.ErrorString().toStdString();
        port.SetPort(sim.SlavePath());
        port.SetBaudRate(portBaud);
        cutter.SetComPort(&port);
        cutter.OnError = [this](int e) { errors << e; };
    }

    // Speeds at which the opener reached the line, in order.
    QList<int> ProbeSpeeds() const
    {
        // Each probe found in the transcript adds the line speed it was sent at, in order.
        QList<int> speeds;
        for (const TTranscriptEntry& e : sim.Transcript()) {
            if (e.Direction == TTranscriptEntry::ToCutter && e.Bytes.contains(";@:"))
                speeds << e.Speed;
        }
        return speeds;
    }

    bool EndReachedCutter() const
    {
        for (const TTranscriptEntry& e : sim.Transcript()) {
            if (e.Direction == TTranscriptEntry::ToCutter && e.Bytes.contains("END."))
                return true;
        }
        return false;
    }

    static QByteArray AllByteValues(int size)
    {
        // Byte i is i & 0xFF, so every value 0..255 appears. A dropped or inserted byte shifts
        // everything after it and fails the comparison.
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char(i & 0xFF);
        return data;
    }

    bool WriteTemp(QTemporaryFile& file, const QByteArray& data)
    {
        return file.open() && file.write(data) == data.size() && file.flush();
    }

    TVirtualCutter sim;
    TComPort port;
    TVarnoCutter cutter;
    QList<int> errors;
};

// portBaud is where the search starts, cutterBaud is where the cutter answers, and probes lists
// the speeds expected to be tried.
struct ProbeCase {
    int portBaud;
    int cutterBaud;
    QList<int> probes;
};

class ProbeOrder : public SimConnection, public ::testing::WithParamInterface<ProbeCase> { };

} // namespace

TEST_P(ProbeOrder, FindsTheCutterAndClosesTheSequence)
{
    const ProbeCase& c = GetParam();
    StartCutter(c.cutterBaud, c.portBaud);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected()) << sim.TranscriptText().toStdString();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(ProbeSpeeds(), c.probes) << sim.TranscriptText().toStdString();
    // The found speed must stay on the port. The time-out must follow that speed's place in the
    // table, and the sequence must be ended with END so the cutter leaves command mode.
    EXPECT_EQ(port.BaudRate(), c.cutterBaud) << "the speed found stays set";
    EXPECT_EQ(cutter.TimeOutInterval(), TVarnoCutter::SerialTimeOut(TVarnoCutter::SpeedPosition(c.cutterBaud)));
    ASSERT_TRUE(sim.WaitForCommand("END", 5000));
    EXPECT_FALSE(sim.InCommandMode());

    // The link works at that speed.
    cutter.SetLanguage(lngEncapsulated);
    // Prompted requests at the found speed must bring back the ready report and a TOOL menu ending
    // in the prompt. Close must clear the report.
    ASSERT_TRUE(cutter.SendPromptedData(CutterCommands::Opener()));
    EXPECT_TRUE(CutterCommands::IsReady(cutter.Report()));
    ASSERT_TRUE(cutter.SendPromptedData(CutterCommands::Menu("TOOL")));
    EXPECT_TRUE(cutter.Report().startsWith("TOOL")) << cutter.Report().toStdString();
    EXPECT_TRUE(cutter.Report().endsWith('>'));
    EXPECT_TRUE(cutter.SendData(CutterCommands::End()));
    cutter.Close();
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(cutter.Report().isEmpty());
}

// Going by the expected probes, the table runs 2400, 4800, 9600, 19200, 38400, 57600 from position
// 0. For example, 19200 starts at position 3 and wraps round to 2400.
INSTANTIATE_TEST_SUITE_P(Speeds, ProbeOrder,
    ::testing::Values(
        // Found at once.
        ProbeCase {9600, 9600, {9600}},
        // From position 3 onwards, wrapping to the start of the table.
        ProbeCase {19200, 2400, {19200, 38400, 57600, 2400}},
        // A speed outside the table is tried first; the next one is 4800.
        ProbeCase {115200, 4800, {115200, 4800}},
        ProbeCase {115200, 19200, {115200, 4800, 9600, 19200}}));

TEST_F(SimConnection, SevenFailedProbesGiveNoBaudrateAndNoEnd)
{
    StartCutter(9600, 9600);
    // A silent cutter answers no probe. The opening must end with errNoBaudrate, the port closed,
    // and no END sent.
    sim.SetSilent(true);
    int opens = 0;
    cutter.OnOpen = [&] { ++opens; };
    cutter.Open();
    EXPECT_FALSE(cutter.Connected());
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(errors, QList<int>({TVarnoCutter::errNoBaudrate}));
    // Six places of the table, then the starting speed once more.
    EXPECT_EQ(ProbeSpeeds(), QList<int>({9600, 19200, 38400, 57600, 2400, 4800, 9600}));
    EXPECT_FALSE(EndReachedCutter());
}

TEST_F(SimConnection, AbortStopsSpeedDetection)
{
    // Stop is pressed the moment the first probe reaches the cutter.
    sim.OnTraffic = [this](const TTranscriptEntry& e) {
        // The Abort is queued instead of called here, so it runs in the event loop the opener
        // waits in, after the first probe has gone out.
        if (e.Direction == TTranscriptEntry::ToCutter && e.Bytes.contains(";@:"))
            QMetaObject::invokeMethod(qApp, [this] { cutter.Abort(); }, Qt::QueuedConnection);
    };
    StartCutter(9600, 9600);
    sim.SetSilent(true);
    cutter.Open();
    EXPECT_FALSE(cutter.Connected());
    EXPECT_EQ(errors, QList<int>({TVarnoCutter::errNoBaudrate}));
    EXPECT_EQ(ProbeSpeeds(), QList<int>({9600})) << "no further speeds after the stop";
}

TEST_F(SimConnection, TimeOutClosesAndKeepsThePartialReply)
{
    StartCutter(38400, 38400);
    cutter.SetAutoDetectBaudrate(false);
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    // 38400 is position 4 of the table, so SerialTimeOut(4) applies when detection is off.
    EXPECT_EQ(cutter.TimeOutInterval(), TVarnoCutter::SerialTimeOut(4));
    cutter.SetTimeOutInterval(500);
    // A plot-mode report ends with a carriage return, never with the prompt awaited here.
    EXPECT_FALSE(cutter.SendPromptedData(CutterCommands::Dmpl::ReportRequest()));
    EXPECT_FALSE(port.Connected());
    // The time-out closes the port but keeps what arrived: a report beginning with '(' that still
    // scans to 8 numbers.
    EXPECT_TRUE(cutter.Report().startsWith('(')) << cutter.Report().toStdString();
    QList<qint64> numbers;
    EXPECT_EQ(CutterCommands::ScanReport(cutter.Report(), 8, &numbers, CutterCommands::TReportForm::WithParen), 8);
}

TEST_F(SimConnection, FileReachesAPacedCutterByteForByte)
{
    StartCutter(57600, 57600);
    cutter.SetAutoDetectBaudrate(false);
    TRecordingProgress progress;
    cutter.SetProgressBar(&progress);
    cutter.SetShowProgress(true);
    // The cutter finds DMPL queries in these bytes and answers them while the file goes out;
    // nothing done about those replies may cost plot bytes.
    const QByteArray data = AllByteValues(3 * 1024 * 1024 + 123);
    QTemporaryFile file;
    ASSERT_TRUE(WriteTemp(file, data));
    // The cutter consumes more slowly than the line could deliver, so the transfer has to be paced
    // by the cutter. 3 MiB + 123 bytes does not end on a slice boundary.
    sim.SetConsumeRate(2 * 1024 * 1024);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    EXPECT_EQ(cutter.WriteFile(file.fileName()), data.size());
    EXPECT_FALSE(port.Connected()) << "closed after the file";
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_GE(progress.Highest, 99);
    EXPECT_FALSE(progress.Visible);
    // WriteFile has already closed the port. The check waits up to 30000 ms for the cutter to
    // finish consuming, then compares every byte.
    ASSERT_TRUE(sim.WaitForPlotBytes(data.size(), 30000)) << sim.PlotData().size();
    EXPECT_TRUE(sim.PlotData() == data) << "plot data differs from the file";
}

TEST_F(SimConnection, AbortStopsAfterTheCurrentSlice)
{
    StartCutter(9600, 9600);
    cutter.SetAutoDetectBaudrate(false);
    TRecordingProgress progress;
    // Abort is requested from inside the progress callback once 10% is shown.
    progress.OnPosition = [&](int p) {
        if (p >= 10)
            cutter.Abort();
    };
    cutter.SetProgressBar(&progress);
    cutter.SetShowProgress(true);
    const QByteArray data = AllByteValues(1024 * 1024);
    QTemporaryFile file;
    ASSERT_TRUE(WriteTemp(file, data));
    sim.SetConsumeRate(400 * 1024);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    const qint64 sent = cutter.WriteFile(file.fileName());
    EXPECT_GT(sent, 0);
    // The stop must come before half the file, on a 2048-byte slice boundary, with no error. The
    // cutter must have received exactly that prefix.
    EXPECT_LT(sent, data.size() / 2);
    EXPECT_EQ(sent % 2048, 0) << "whole slices only";
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(errors.isEmpty()) << "a requested stop is no error";
    ASSERT_TRUE(sim.WaitForPlotBytes(sent, 10000));
    EXPECT_TRUE(sim.PlotData() == data.left(sent));
}

TEST_F(SimConnection, LineDroppedMidReplyEndsTheWait)
{
    StartCutter(19200, 19200);
    cutter.SetAutoDetectBaudrate(false);
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    ASSERT_TRUE(cutter.SendPromptedData(CutterCommands::Opener()));
    // No time-out at all: only noticing the lost line can end this wait.
    cutter.SetTimeOutInterval(0);
    // The line drops partway through the next reply. With a time-out of 0, only detecting the drop
    // can end the wait.
    sim.DropLineMidReply();
    EXPECT_FALSE(cutter.SendPromptedData(CutterCommands::Menu()));
    EXPECT_FALSE(port.Connected());
    // Further requests fail at once instead of waiting for a reply that cannot come.
    EXPECT_FALSE(cutter.SendPromptedData(CutterCommands::Opener()));
    EXPECT_FALSE(cutter.SendData(CutterCommands::End()));
}

TEST_F(SimConnection, LineDroppedMidTransferIsAnError)
{
    StartCutter(9600, 9600);
    cutter.SetAutoDetectBaudrate(false);
    const QByteArray data = AllByteValues(2 * 1024 * 1024);
    QTemporaryFile file;
    ASSERT_TRUE(WriteTemp(file, data));
    sim.SetConsumeRate(1024 * 1024);
    // The line drops after 300000 plot bytes. The transfer must stop short, report errWrite
    // exactly once, and leave the port closed.
    sim.DropLineAfterPlotBytes(300000);
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    const qint64 sent = cutter.WriteFile(file.fileName());
    EXPECT_LT(sent, data.size());
    EXPECT_EQ(errors, QList<int>({TVarnoCutter::errWrite}));
    EXPECT_FALSE(port.Connected());
}

// A FIFO chosen as the file: while a program writes into it every byte goes out; with nobody
// writing the transfer fails at once, naming why, instead of waiting in the open for ever.
TEST_F(SimConnection, AFifoIsSentWhileAProgramWritesIntoItAndFailsWhenNobodyDoes)
{
    StartCutter(57600, 57600);
    cutter.SetAutoDetectBaudrate(false);
    QTemporaryDir dir;
    const QString fifo = QDir(dir.path()).filePath("job.plt");
    // A named pipe with owner-only rights stands in for the job file. Both rounds use the same
    // FIFO.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray data = AllByteValues(40000);
    for (const bool writer : {true, false}) {
        SCOPED_TRACE(writer ? "a program writes" : "nobody writes");
        // Errors and plot data are cleared so each round is judged on its own transfer.
        errors.clear();
        sim.ClearPlotData();
        std::unique_ptr<TFifoWriter> program;
        if (writer)
            program = std::make_unique<TFifoWriter>(fifo, data, [&] { return sim.PlotBytesTotal() >= data.size(); });
        cutter.Open();
        ASSERT_TRUE(cutter.Connected());
        const qint64 sent = cutter.WriteFile(fifo);
        if (writer) {
            EXPECT_EQ(sent, data.size());
            EXPECT_FALSE(cutter.LastFailure().Failed()) << cutter.LastFailure().Text().toStdString();
            ASSERT_TRUE(sim.WaitForPlotBytes(data.size(), 10000));
            EXPECT_TRUE(sim.PlotData() == data);
        } else {
            EXPECT_EQ(sent, 0);
            // With no writer, nothing is read from the FIFO. The failure is fcFileRead, its text
            // says nothing was written, and errWrite is reported once.
            EXPECT_EQ(cutter.LastFailure().Cause, fcFileRead);
            EXPECT_TRUE(cutter.LastFailure().Text().contains("nothing was written")) << cutter.LastFailure().Text().toStdString();
            EXPECT_EQ(errors, QList<int>({TVarnoCutter::errWrite}));
        }
    }
}
