// orvanta-cli --usb: every command over the virtual cutter's USB pipes, found through the
// device folders named in Orvanta's settings; what it prints is what the serial line gives.
#include "programsettings.h"
#include "settingsstore.h"
#include "testsupport.h"
#include "virtualcutter.h"
#include "virtualusbcutter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Bound on each wait for the child program to start and to finish; when either wait runs out, the
// child is killed and the run comes back with Status -1 and empty output.
constexpr int kSafetyNetMs = 120000;
// How long a test waits for the virtual USB cutter to show the effect of a command that changes
// it.
constexpr int kDeadlineMs = 10000;

// One orvanta-cli run. Status stays -1 when the program did not start, did not finish in time or
// did not exit normally, so 0 always means a normal exit with code 0.
struct TCliRun {
    int Status = -1;
    QByteArray Out;
    QByteArray Err;
};

// Lets a failed expectation print the whole run, with both streams in full, after gtest's own
// message.
std::ostream& operator<<(std::ostream& os, const TCliRun& r)
{
    return os << "status " << r.Status << "\n--- stdout\n" << r.Out.constData() << "--- stderr\n" << r.Err.constData();
}

class CliUsb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both temporary folders must exist, or the settings below would name a device folder that
        // is not there.
        ASSERT_TRUE(config.isValid() && devices.isValid());
        // Only the test's folders are searched, and no USB device can answer for the cutter.
        const QString previous = TSettingsStore::ConfigRoot();
        // The settings are written under the test's own config folder, which is the folder the
        // child is pointed at through ORVANTA_CONFIG_DIR in Run.
        TSettingsStore::SetConfigRoot(config.path());
        {
            TSettingsStore store(TProgramSettings::BuiltInKey());
            store.WriteString("USB", "Device Folders", devices.path());
            store.WriteString("USB", "Vendor ID", "ffff");
            store.WriteString("USB", "Product ID", "ffff");
            // The child reads these settings from disk, so a failed flush would leave it searching
            // elsewhere.
            ASSERT_TRUE(store.Flush());
        }
        // Restoring the previous root keeps this process's own settings where they were; only the
        // child sees the values written above.
        TSettingsStore::SetConfigRoot(previous);
    }

    TCliRun Run(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANTA_CONFIG_DIR"), config.path());
        p.setProcessEnvironment(env);
        p.start(QDir(BinDir()).filePath(QStringLiteral("orvanta-cli")), args);
        TCliRun r;
        if (!p.waitForStarted(kSafetyNetMs) || !p.waitForFinished(kSafetyNetMs)) {
            p.kill();
            p.waitForFinished(kSafetyNetMs);
            return r;
        }
        // A crash gives -1 rather than whatever exit code Qt reports for it.
        r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.Out = p.readAllStandardOutput();
        r.Err = p.readAllStandardError();
        return r;
    }

    // The same command over the serial line of a cutter like the one on USB.
    TCliRun RunSerial(const QStringList& args)
    {
        TVirtualCutter serial;
        // A serial cutter that fails to start is recorded as a failure, but the command still
        // runs, so both runs appear in the report.
        EXPECT_TRUE(serial.Start(QStringLiteral("current")));
        return Run(QStringList {"--port", serial.SlavePath(), "--baud", QString::number(serial.Speed())} + args);
    }

    // The USB cutter is created as the "cutter" entry inside the device folder that the child
    // searches.
    void StartUsb() { ASSERT_TRUE(usb.Start(QStringLiteral("current"), devices.filePath(QStringLiteral("cutter")))); }

    QTemporaryDir config;
    QTemporaryDir devices;
    TVirtualUsbCutter usb;
};

} // namespace

TEST_F(CliUsb, ReadingCommandsPrintWhatTheSerialLinePrints)
{
    const QList<QStringList> commands = {{"identify"}, {"menu"}, {"menu", "--system"}, {"get", "VELOCITY", "TOOL"},
        {"nvram", "read"}, {"calibration", "read"}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        // Each command gets a freshly started USB cutter, which is stopped again at the end of the
        // pass.
        StartUsb();
        const TCliRun overUsb = Run(QStringList {"--usb"} + command);
        const TCliRun overSerial = RunSerial(command);
        EXPECT_EQ(overUsb.Status, 0) << overUsb;
        EXPECT_EQ(overSerial.Status, 0) << overSerial;
        // Without this check, two empty outputs would pass the comparison below.
        EXPECT_FALSE(overUsb.Out.isEmpty());
        EXPECT_EQ(overUsb.Out, overSerial.Out) << overUsb << overSerial;
        usb.Stop();
    }
}

TEST_F(CliUsb, ChangingCommandsReachTheCutter)
{
    StartUsb();
    TCliRun r = Run({"--usb", "set", "VELOCITY=400"});
    EXPECT_EQ(r.Status, 0) << r;
    // The command can end before the cutter has stored the value, so the test waits on the
    // cutter's state instead of reading it once.
    EXPECT_TRUE(usb.WaitUntil([](const TCutterEngine& e) { return e.StoredValue("VELOCITY") == "400"; }, kDeadlineMs));

    r = Run({"--usb", "calibration", "write", "12", "-7"});
    EXPECT_EQ(r.Status, 0) << r;
    r = Run({"--usb", "calibration", "read"});
    EXPECT_EQ(r.Out, "x=12\ny=-7\n") << r;

    r = Run({"--usb", "test", "din"});
    EXPECT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(usb.WaitUntil([](const TCutterEngine& e) { return !e.TestCuts().isEmpty(); }, kDeadlineMs));

    QTemporaryDir dir;
    QByteArray job;
    // 70000 bytes that cycle through the values 0 to 250, so the data is not uniform and any byte
    // lost or changed shows up in the comparison.
    for (int i = 0; i < 70000; ++i)
        job += char(i % 251);
    QFile file(dir.filePath(QStringLiteral("job.plt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(job) == job.size());
    file.close();
    // The wait counts from the total before sending, so only this job's 70000 bytes are awaited;
    // endsWith then checks that they arrived last and unchanged.
    const qint64 before = usb.PlotBytesTotal();
    r = Run({"--usb", "send", file.fileName()});
    EXPECT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(r.Err.contains("job.plt: 100% (70000 bytes)\n")) << r;
    ASSERT_TRUE(usb.WaitForPlotBytes(before + job.size(), kDeadlineMs));
    EXPECT_TRUE(usb.PlotData().endsWith(job));
}

TEST_F(CliUsb, NoCutterOnUsbEndsWithStatus3AndSaysWhy)
{
    // StartUsb is not called, so the device folder is empty and the search finds nothing.
    const TCliRun r = Run({"--usb", "identify"});
    EXPECT_EQ(r.Status, 3) << r;
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_TRUE(r.Err.startsWith("orvanta-cli: USB: the USB device did not connect")) << r;
    EXPECT_TRUE(r.Err.contains("no cutter found")) << r;
    // The whole reason fits on one line of stderr.
    EXPECT_EQ(r.Err.count('\n'), 1) << r;
}
