// The barcode server against the virtual cutter: what it takes out of the cutter's reports,
// which files it sends for them, what it refuses, and what it logs.
#include "barcodeserver.h"
#include "cutterengine.h"
#include "cuttercommands.h"
#include "messagepump.h"
#include "simcutter.h"
#include "usb.h"
#include "virtualusbcutter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using TMessage = BarcodeServer::TMessage;

// Builds an expected message of the barcode kind, so the case table below reads as Barcode("123")
// instead of a brace pair.
TMessage Barcode(const QByteArray& text)
{
    return {TMessage::mkBarcode, text};
}

// Builds an expected message of the cutter's kind. In the server tests such a message, sent as
// "<EC>MEDIA END</EC>", is logged as "CUTTER: MEDIA END".
TMessage Cutter(const QByteArray& text)
{
    return {TMessage::mkCutter, text};
}

// One parse scenario. Each entry of Reads is appended to a single buffer, and TakeMessages runs
// once after each append. Expected lists every message taken over all passes, in order. Left is
// what the buffer must still hold at the end.
struct ParseCase {
    const char* Name;
    QList<QByteArray> Reads; // one parse pass after each
    QList<TMessage> Expected;
    QByteArray Left;
};

// Prints only the name, so a failed case is named in the output instead of having its byte lists
// dumped.
std::ostream& operator<<(std::ostream& os, const ParseCase& c)
{
    return os << c.Name;
}

class Parse : public ::testing::TestWithParam<ParseCase> { };

// Messages are gathered across all passes. A message split over two reads must therefore come out
// exactly once, after the pass that completes it, and never as a fragment from the earlier pass.
TEST_P(Parse, TakesCompleteMessagesAndKeepsWhatMayStillComplete)
{
    const ParseCase& c = GetParam();
    QByteArray buffer;
    QList<TMessage> taken;
    for (const QByteArray& read : c.Reads) {
        // TakeMessages gets the buffer by pointer and removes what it consumes. Whatever it leaves
        // is carried into the next read's append.
        buffer += read;
        taken += BarcodeServer::TakeMessages(&buffer);
    }
    // The sizes are asserted first so that the index loop never reads past the shorter list.
    ASSERT_EQ(taken.size(), c.Expected.size());
    for (qsizetype i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken.at(i).Kind, c.Expected.at(i).Kind) << i;
        EXPECT_EQ(taken.at(i).Text, c.Expected.at(i).Text) << i;
    }
    // The remainder shows what the parser decided may still become a message. For "xx<B" that is
    // "<B", because it could still turn into "<BC>".
    EXPECT_EQ(buffer, c.Left);
}

// An opening tag followed by MaxMessageBytes filler bytes and no closing tag. The case that uses
// it expects the later "<EC>m</EC>" to be taken and nothing left, so an opening whose content
// grows past the limit is abandoned instead of being held.
const QByteArray kLongOpen = "<BC>" + QByteArray(BarcodeServer::MaxMessageBytes, 'x');

// The generator lambda gives each case its Name as the test name, which gtest requires to be
// letters, digits and underscores only. For example, "EmptyAndConsecutive" takes three messages,
// including an empty barcode, and keeps the final "<" because it could still start a tag.
INSTANTIATE_TEST_SUITE_P(Cases, Parse,
    ::testing::Values(ParseCase {"NoiseBarcodeNoiseMessage", {"\r>noise<BC>123</BC>more>\r<EC>MEDIA END</EC>\r"},
                          {Barcode("123"), Cutter("MEDIA END")}, ""},
        ParseCase {"TextWithoutATagIsDropped", {"READY >\r\n"}, {}, ""},
        ParseCase {"SplitInsideTheBarcode", {"<BC>12", "3</BC>"}, {Barcode("123")}, ""},
        ParseCase {"SplitInsideTheOpeningTag", {"xx<B", "C>9</BC>"}, {Barcode("9")}, ""},
        ParseCase {"UnknownTagsAreSkipped", {"<XY>1</XY><BC>5</BC>"}, {Barcode("5")}, ""},
        ParseCase {"AnOpenMessageWaits", {"<EC>half"}, {}, "<EC>half"},
        ParseCase {"AClosingTagThatNeverComesHoldsNothingBack", {kLongOpen + "<EC>m</EC>"}, {Cutter("m")}, ""},
        ParseCase {"EmptyAndConsecutive", {"<EC>a</EC><BC></BC><BC>7</BC><"}, {Cutter("a"), Barcode(""), Barcode("7")},
            "<"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.Name); });

// The accepted names include a dot inside a name ("job.v2") and a non-ASCII letter. The refused
// ones cover the empty name, "..", both slash kinds, an absolute path, and control characters:
// newline, tab and DEL.
TEST(BarcodeNames, OnlyAPlainFileNameOfTheFolderPasses)
{
    for (const char* good : {"123", "A-7_x", "job.v2", "Ä12"})
        EXPECT_TRUE(BarcodeServer::IsFileName(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", "..", "../etc/passwd", "a/b", "/abs", "a\\b", "..\\x", "12\n", "1\t2", "x\x7f"})
        EXPECT_FALSE(BarcodeServer::IsFileName(QString::fromLatin1(bad))) << bad;
    // FilterExtension turns a browser filter into the dotted extension that SetExtension takes in
    // a later test.
    EXPECT_EQ(BarcodeServer::FilterExtension(QStringLiteral("*.hpgl")), QStringLiteral(".hpgl"));
}

// The server on a virtual cutter, with a folder of cut files.
class Server : public CutterOnSim {
protected:
    // The order matters. The jobs subfolder is made before the server gets it as its folder, and
    // the language is set on the cutter before the server is built on it. Every test calls Serve
    // before StartServer, so the intervals and callbacks are in place when serving begins.
    void Serve(const QString& profile = QStringLiteral("current"))
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("jobs")));
        Start(profile);
        cutter.SetLanguage(lngEncapsulated);
        server = std::make_unique<BarcodeServer>(cutter);
        server->SetIntervals(10, 30);
        server->SetFolder(Jobs());
        server->OnBarcode = [this](const QString& b) { barcodes << b; };
        server->OnMessage = [this](const QString& line) { messages << line; };
        // Only the file name is recorded, so the expectations do not depend on the temporary
        // folder's path.
        server->OnFileSent = [this](const QString& path, qint64, bool complete) {
            sent << QFileInfo(path).fileName();
            // Every file in these tests must arrive whole, so a partial send fails the test where
            // it happens.
            EXPECT_TRUE(complete) << path.toStdString();
        };
    }

    // The server is stopped only if a test built one, so a test that never calls Serve ends
    // without a null dereference.
    void TearDown() override
    {
        if (server)
            server->StopServer();
    }

    QString Jobs() const { return folder.filePath(QStringLiteral("jobs")); }

    // Each file carries 40 copies of its own tag byte. Because of this, the plot data shows whose
    // bytes reached the cutter. If the open fails, a non-fatal failure is recorded and the content
    // is still returned.
    QByteArray File(const QString& path, char tag)
    {
        QByteArray content = "IN;PU0,0;PD" + QByteArray(40, tag) + ";";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return content;
    }

    // Pumps events until done holds or kDeadlineMs runs out, and returns whether done held.
    bool Until(const std::function<bool()>& done) { return MessagePump::PumpUntil(done, kDeadlineMs); }
    // Matches a whole logged line, not a part of one.
    bool Logged(const QString& line) const { return messages.contains(line); }

    QTemporaryDir folder;
    std::unique_ptr<BarcodeServer> server;
    QStringList barcodes;
    QStringList messages;
    QStringList sent;
};

TEST_F(Server, OneReadWithNoiseSendsTheBarcodesFileAndLogsTheCuttersMessage)
{
    Serve();
    const QByteArray content = File(Jobs() + "/123.plt", 'a');
    // The two files share a base name. Since only 123.plt may be sent, the server picks the file
    // by its extension, not by any file starting with the barcode.
    File(Jobs() + "/123.dmp", 'b'); // another extension: not this one
    ASSERT_EQ(server->StartServer(), 0) << Dump();
    // The control byte and the noise around the tags must be skipped. One read carries both a
    // barcode and a cutter message.
    sim.InjectMessage("\x01noise<BC>123</BC>more noise<EC>MEDIA END</EC>\r\n");

    // The wait covers all three conditions. A wait on the sent list alone could end before the
    // cutter's message is logged or before the transfer finishes.
    ASSERT_TRUE(Until([&] { return !sent.isEmpty() && Logged("CUTTER: MEDIA END") && !server->Busy(); })) << Dump();
    EXPECT_EQ(barcodes, QStringList {"123"});
    EXPECT_EQ(sent, QStringList {"123.plt"});
    // The sent callback can come before the bytes reach the virtual cutter, so the test waits for
    // the byte count first.
    ASSERT_TRUE(sim.WaitForPlotBytes(content.size(), kDeadlineMs)) << Dump();
    EXPECT_TRUE(sim.PlotData().contains(content));
    // Serving goes on after the transfer, on the link opened again.
    EXPECT_TRUE(server->Running());
    EXPECT_TRUE(cutter.Connected());
    // Any line starting with "SERVER: " is a report from the server itself, and none is expected
    // on this path.
    const QStringList unexpected = messages.filter(QStringLiteral("SERVER: "));
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('\n').toStdString();
}

TEST_F(Server, ABarcodeSplitOverTwoReadsIsHandledOnce)
{
    Serve();
    File(Jobs() + "/123.plt", 'c');
    ASSERT_EQ(server->StartServer(), 0) << Dump();
    sim.InjectMessage("<BC>12");
    // The test waits until the first half sits in the server's buffer before injecting the rest.
    // Without this wait, both halves could arrive in one read and the split would go untested.
    ASSERT_TRUE(Until([&] { return server->Buffer().endsWith("<BC>12"); }));
    sim.InjectMessage("3</BC>");
    ASSERT_TRUE(Until([&] { return !sent.isEmpty() && !server->Busy(); })) << Dump();
    // Later passes find nothing more of it.
    sim.InjectMessage("<EC>after</EC>");
    // The logged line proves a later pass ran. The unchanged barcode list proves that pass did not
    // take "123" again from leftovers.
    ASSERT_TRUE(Until([&] { return Logged("CUTTER: after"); }));
    EXPECT_EQ(barcodes, QStringList {"123"});
    EXPECT_EQ(sent, QStringList {"123.plt"});
}

// secret.hpgl lies outside the jobs folder and sub.hpgl inside it. The barcodes reaching them are
// refused as no plain file names before any lookup, so they never reach OnBarcode. "404" is a
// plain name with no file, which is logged as not found. "77" still goes out after all three.
TEST_F(Server, EscapingAndMissingBarcodesSendNothingAndServingGoesOn)
{
    Serve();
    File(folder.filePath("secret.hpgl"), 's');
    File(Jobs() + "/sub.hpgl", 'u');
    const QByteArray wanted = File(Jobs() + "/77.hpgl", 'w');
    // The extension is set after Serve, which has already set the folder, and before StartServer.
    server->SetExtension(BarcodeServer::FilterExtension(QStringLiteral("*.hpgl")));
    ASSERT_EQ(server->StartServer(), 0) << Dump();
    sim.InjectMessage("<BC>../secret</BC><BC>x/../sub</BC><BC>404</BC><BC>77</BC>");

    ASSERT_TRUE(Until([&] { return !sent.isEmpty() && !server->Busy(); })) << Dump();
    EXPECT_EQ(sent, QStringList {"77.hpgl"});
    EXPECT_EQ(barcodes, (QStringList {"404", "77"}));
    EXPECT_TRUE(Logged("SERVER: Barcode refused, it is no file name: ../secret"));
    EXPECT_TRUE(Logged("SERVER: Barcode refused, it is no file name: x/../sub"));
    EXPECT_TRUE(Logged("SERVER: File not found!"));
    ASSERT_TRUE(sim.WaitForPlotBytes(wanted.size(), kDeadlineMs));
    // The plot data equals the wanted file exactly, so no bytes of the refused or missing files
    // went out.
    EXPECT_EQ(sim.PlotData(), wanted);
    EXPECT_TRUE(server->Running());
}

// No barcode is injected here. The "1001" expected comes from the virtual cutter itself after the
// start command, and the SPECIAL_LOAD value shows the command arrived.
TEST_F(Server, TheStartCutterCommandMakesTheCutterReadItsBarcode)
{
    Serve();
    const QByteArray content = File(Jobs() + "/1001.plt", 'm');
    ASSERT_EQ(server->StartServer(), 0) << Dump();
    ASSERT_EQ(server->SendRaw(BarcodeServer::StartCutterCommand()), 0);
    ASSERT_TRUE(Until([&] { return !sent.isEmpty() && !server->Busy(); })) << Dump();
    EXPECT_EQ(barcodes, QStringList {"1001"});
    EXPECT_EQ(sim.Value("SPECIAL_LOAD"), "ZILO_BARCODE");
    ASSERT_TRUE(sim.WaitForPlotBytes(content.size(), kDeadlineMs));
}

TEST_F(Server, ACutterWithoutBarcodeModeIsRefused)
{
    Serve(QStringLiteral("older"));
    // With the "older" profile StartServer returns -1 and logs exactly one line. It also leaves
    // the cutter unconnected, so nothing is held.
    EXPECT_EQ(server->StartServer(), -1);
    EXPECT_EQ(messages, QStringList {"SERVER: Cutter does not support ZILO Barcode!"});
    EXPECT_FALSE(server->Running());
    EXPECT_FALSE(cutter.Connected());
    // After a failed start, raw sends are refused with -1 and logged as not running.
    EXPECT_EQ(server->SendRaw(BarcodeServer::StartCutterCommand()), -1);
    EXPECT_EQ(messages.last(), QStringLiteral("SERVER: Server not running!"));
}

TEST_F(Server, StoppingGivesTheLinkBackAndEndsServing)
{
    Serve();
    File(Jobs() + "/5.plt", 'z');
    ASSERT_EQ(server->StartServer(), 0) << Dump();
    // While the server holds the link, the port's receive-flag event is off. The check after
    // StopServer shows that stopping turns it back on.
    EXPECT_FALSE(port.Events() & evRxFlag);
    server->StopServer();
    EXPECT_FALSE(cutter.Connected());
    // Replies are taken as they come again.
    EXPECT_TRUE(port.Events() & evRxFlag);
    // Even with the file present, sending after a stop returns -1, logs the refusal and puts no
    // bytes on the cutter.
    EXPECT_EQ(server->SendBarcodeFile(Jobs() + "/5.plt"), -1);
    EXPECT_EQ(messages.last(), QStringLiteral("SERVER: Server not running!"));
    EXPECT_EQ(sim.PlotData(), QByteArray());
}

// The server over USB, through the driver library, on a virtual cutter.
class BarcodeOverUsb : public ::testing::Test {
protected:
    // This deadline also bounds the unplug test's one-megabyte transfer and the cutter returning
    // to idle after a read.
    static constexpr int kDeadlineMs = 20000;

    // The last test calls SetUp again from its body to rebuild the server after one case destroys
    // it, so every step here runs a second time on the same members.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid() && jobs.isValid());
        ASSERT_TRUE(usb.DriverLoaded());
        // The search looks here only; no USB device on the machine can answer for the cutter.
        usb.SetDeviceFolders(root.path());
        usb.SetVendorID(0xFFFF);
        usb.SetProductID(0xFFFF);
        cutter.SetUSB(&usb);
        cutter.SetAutoUSB(false);
        cutter.SetPort(prtUSB);
        cutter.SetLanguage(lngEncapsulated);
        // The virtual cutter must be running before the server is built on the cutter object.
        ASSERT_TRUE(sim.Start(QStringLiteral("current"), root.filePath(QStringLiteral("cutter")))) << sim.ErrorString().toStdString();
        server = std::make_unique<BarcodeServer>(cutter);
        server->SetIntervals(10, 30);
        server->SetFolder(jobs.path());
        // Here only complete sends are recorded. The unplug test replaces this callback to see
        // incomplete ones as well.
        server->OnFileSent = [this](const QString& path, qint64, bool complete) {
            if (complete)
                sent << QFileInfo(path).fileName();
        };
        server->OnMessage = [this](const QString& line) { messages << line; };
        // Counts OnStopped calls. Tests expect a nonzero count only when the server ends by
        // itself.
        server->OnStopped = [this] { ++stopped; };
    }

    // Runs action from the event loop once condition holds (checked at every turn of it).
    void When(const std::function<bool()>& condition, const std::function<void()>& action)
    {
        // A zero-delay single shot is re-armed on every event-loop turn until condition holds. The
        // action therefore runs inside the loop, between other events, as it would while a read is
        // under way. Capturing by value gives each re-arm its own copies of both functions, so
        // they outlive the caller's frame.
        QTimer::singleShot(0, [=, this] {
            if (condition())
                action();
            else
                When(condition, action);
        });
    }

    // A read of the server holds the link while it waits for the cutter.
    bool Reading() const { return server && server->Running() && !server->Busy() && cutter.State() != lsIdle; }

    // root holds both the device search folder and the virtual cutter's folder. jobs holds the
    // files to send.
    QTemporaryDir root;
    QTemporaryDir jobs;
    TVirtualUsbCutter sim;
    TUSB usb;
    TVarnoCutter cutter;
    std::unique_ptr<BarcodeServer> server;
    QStringList sent;
    QStringList messages;
    int stopped = 0;
};

// Over USB the collect timer only looks for what has come, outside its own event; looks that
// find nothing keep the server listening.
TEST_F(BarcodeOverUsb, TheBarcodesFileGoesOutAndStoppingClosesTheLink)
{
    const QByteArray job = "IN;PU;PD5,5;";
    {
        QFile f(jobs.filePath(QStringLiteral("123.plt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(job);
    }
    // StartServer returns 0 on success. Otherwise the cutter's last failure text explains why.
    ASSERT_EQ(server->StartServer(), 0) << cutter.LastFailure().Text().toStdString();
    // A few looks that find nothing first.
    int looks = 0;
    bool reading = false;
    QTimer sampler;
    // A look is counted on each change from not reading to reading. Three rises mean the server
    // began a read that found nothing, then began another, at least twice.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        looks += !reading && Reading();
        reading = Reading();
    });
    // A zero interval makes the sampler fire on every event-loop turn, so a short read is not
    // missed.
    sampler.start(0);
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return looks >= 3; }, kDeadlineMs));
    sampler.stop();
    // The barcode comes only after the empty looks, which shows that looks finding nothing leave
    // the server listening.
    sim.InjectMessage("noise<BC>123</BC>");
    // The plot data is checked as well, because the bytes can reach the virtual cutter after
    // OnFileSent has fired.
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !sent.isEmpty() && !server->Busy() && sim.PlotData() == job; }, kDeadlineMs))
        << sim.PlotData().constData();
    EXPECT_EQ(sent, QStringList {"123.plt"});
    EXPECT_TRUE(server->Running());
    server->StopServer();
    // Closing the USB link can finish on a later event-loop turn, so the test pumps until it
    // reports disconnected.
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return !usb.Connected(); }, kDeadlineMs));
    EXPECT_FALSE(cutter.Connected());
}

// The cutter pulled while a barcode's file goes out: the file is reported incomplete and the
// server stops by itself, saying so.
TEST_F(BarcodeOverUsb, UnpluggedWhileSendingAFileStopsTheServer)
{
    // The job is grown past one MiB from distinct PD commands. The unplug after 100000 plot bytes
    // then falls well inside the transfer. On the first round the size is 3, which appends
    // "PD3,5;".
    QByteArray job = "IN;";
    while (job.size() < 1024 * 1024)
        job += "PD" + QByteArray::number(job.size() % 9973) + ",5;";
    {
        QFile f(jobs.filePath(QStringLiteral("77.plt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(job) == job.size());
    }
    qint64 written = -1;
    bool complete = true;
    // complete starts true, so the later EXPECT_FALSE passes only if the callback reported an
    // incomplete send.
    server->OnFileSent = [&](const QString&, qint64 n, bool c) {
        written = n;
        complete = c;
    };
    ASSERT_EQ(server->StartServer(), 0) << cutter.LastFailure().Text().toStdString();
    // The rate and the unplug point are set before the barcode is injected, so both are in force
    // when the transfer starts.
    sim.SetCutRate(4 * 1024 * 1024);
    sim.UnplugAfterPlotBytes(100000);
    sim.InjectMessage("<BC>77</BC>");
    // The wait is on OnStopped, since the server must end on its own without a StopServer call.
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return stopped > 0; }, kDeadlineMs)) << messages.join('\n').toStdString();
    EXPECT_FALSE(complete);
    EXPECT_LT(written, job.size());
    EXPECT_FALSE(server->Running());
    EXPECT_FALSE(usb.Connected());
    EXPECT_TRUE(messages.contains(QStringLiteral("SERVER: Cutter link lost, server stopped!"))) << messages.join('\n').toStdString();
    // The text is matched as the server logs it.
    EXPECT_FALSE(messages.filter(QStringLiteral("File not completely send")).isEmpty()) << messages.join('\n').toStdString();
}

// Whatever ends the server while one of its reads waits on the link, the read ends, nothing of
// the server is touched after it is gone, and the link is closed or left usable.
TEST_F(BarcodeOverUsb, EndedWhileAReadWaitsTheReadEndsCleanly)
{
    // end is what ends the server. closes says whether the USB link must be closed afterwards.
    // unplugged says whether the server must report that it stopped by itself.
    struct Case {
        const char* name;
        std::function<void()> end;
        bool closes;
        bool unplugged;
    };
    // A destroyed server leaves the link open. That case checks the link is still usable instead
    // of closed.
    const Case cases[] = {
        {"stopped", [this] { server->StopServer(); }, true, false},
        {"destroyed", [this] { server.reset(); }, false, false},
        {"unplugged", [this] { sim.Unplug(); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the fixture's server. Each later case rebuilds it, because the end
        // of every iteration resets it.
        if (!server)
            SetUp();
        ASSERT_EQ(server->StartServer(), 0) << cutter.LastFailure().Text().toStdString();
        bool ended = false;
        // The action runs on the first loop turn on which a read holds the link. The message is
        // injected before the end, so the read has something to return once its server is gone.
        When([this] { return Reading(); }, [&] {
            // Something for the read to bring back after the end.
            sim.InjectMessage("<EC>late</EC>");
            c.end();
            ended = true;
        });
        // The first wait shows the pending read finished and the cutter went idle. The second
        // covers an unplugged server, which may stop a little later.
        ASSERT_TRUE(MessagePump::PumpUntil([&] { return ended && cutter.State() == lsIdle; }, kDeadlineMs));
        ASSERT_TRUE(MessagePump::PumpUntil([&] { return !server || !server->Running(); }, kDeadlineMs));
        if (c.closes) {
            EXPECT_FALSE(usb.Connected());
        } else {
            // A prompted command must still get through on the link the destroyed server left
            // open. Closing it afterwards gives the next case a closed link to start from.
            EXPECT_TRUE(cutter.SendPromptedData(CutterCommands::Opener())) << cutter.LastFailure().Text().toStdString();
            cutter.Close();
        }
        if (c.unplugged) {
            // The server says that and why it stopped by itself.
            EXPECT_EQ(stopped, 1);
            EXPECT_TRUE(messages.contains(QStringLiteral("SERVER: Cutter link lost, server stopped!"))) << messages.join('\n').toStdString();
            EXPECT_FALSE(messages.filter(QStringLiteral("unplugged")).isEmpty()) << messages.join('\n').toStdString();
        } else {
            EXPECT_EQ(stopped, 0);
        }
        // Resetting here makes the next iteration call SetUp and start from a new server.
        server.reset();
    }
}

} // namespace
