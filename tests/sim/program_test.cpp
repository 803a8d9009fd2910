#include "simclient.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

QString Program() { return BinDir() + QStringLiteral("/varno-cutter-sim"); }

} // namespace

// The program prints only the slave path first, serves the profile at its speed and ends
// cleanly on SIGTERM.
TEST(CutterSimProgram, ServesUntilTerminated)
{
    QProcess sim;
    sim.start(Program(), {QStringLiteral("--profile"), QStringLiteral("older")});
    ASSERT_TRUE(sim.waitForStarted(10000));
    ASSERT_TRUE(sim.waitForReadyRead(20000)) << sim.readAllStandardError().toStdString();
    QByteArray first = sim.readLine();
    ASSERT_TRUE(first.endsWith('\n'));
    const QString path = QString::fromLocal8Bit(first.trimmed());
    EXPECT_TRUE(path.startsWith(QStringLiteral("/dev/pts/"))) << path.toStdString();

    TSimClient client;
    ASSERT_TRUE(client.Open(path, 19200));
    ASSERT_TRUE(client.Write("\x1b;@:\nQUERY."));
    const QByteArray expected = "READY.\r\n>Varno_LX_1000\r\n9910 LX1000 ROM V1.08\r\n>";
    EXPECT_EQ(client.Read(int(expected.size()), 10000), expected);
    client.Close();

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(20000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << "nothing but the path on standard output";
}

TEST(CutterSimProgram, RefusesAnUnknownProfile)
{
    QProcess sim;
    sim.start(Program(), {QStringLiteral("--profile"), QStringLiteral("no-such-cutter")});
    ASSERT_TRUE(sim.waitForFinished(20000));
    EXPECT_NE(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
    EXPECT_FALSE(sim.readAllStandardError().isEmpty());
}

// Bad arguments and profiles end the program at once with a message that names the fault.
TEST(CutterSimProgram, RefusesBadArgumentsAndProfiles)
{
    QTemporaryDir dir;
    const auto profile = [&](const char* name, const QByteArray& json) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        return path;
    };
    struct TCase {
        QStringList Arguments;
        QByteArray Message;
    };
    const TCase cases[] = {
        {{QStringLiteral("--profile"), profile("huge.json", R"({"userConfigurations": 2000000000})")}, "userConfigurations"},
        {{QStringLiteral("--profile"), profile("list.json", "[1]")}, "JSON object"},
        {{QStringLiteral("--keep"), QStringLiteral("-1")}, "--keep"},
        {{QStringLiteral("--keep"), QStringLiteral("lots")}, "--keep"},
        {{QStringLiteral("--baud"), QStringLiteral("fast")}, "--baud"},
    };
    for (const TCase& c : cases) {
        QProcess sim;
        sim.start(Program(), c.Arguments);
        ASSERT_TRUE(sim.waitForFinished(20000)) << c.Arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(sim.exitCode(), 0);
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
        const QByteArray err = sim.readAllStandardError();
        EXPECT_TRUE(err.contains(c.Message)) << err.toStdString();
    }
}

// A stop signal that is already waiting when the program begins ends it cleanly.
TEST(CutterSimProgram, StopsCleanlyWhenSignalledAtOnce)
{
    QProcess sim;
    // Blocked across the exec, the signal stays pending until the program takes it.
    sim.setChildProcessModifier([] {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGTERM);
        sigprocmask(SIG_BLOCK, &s, nullptr);
    });
    sim.start(Program(), {QStringLiteral("--profile"), QStringLiteral("older")});
    ASSERT_TRUE(sim.waitForStarted(10000));
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(20000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
}

// On USB the program makes the device folder's pipe nodes, prints the folder first, answers
// on them and takes them away again when terminated.
TEST(CutterSimProgram, ServesADeviceFolderOfUsbPipes)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cutter"));
    QProcess sim;
    sim.start(Program(), {QStringLiteral("--usb"), folder, QStringLiteral("--receive-buffer"), QStringLiteral("4096")});
    ASSERT_TRUE(sim.waitForStarted(10000));
    ASSERT_TRUE(sim.waitForReadyRead(20000)) << sim.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromLocal8Bit(sim.readLine().trimmed()), folder);
    for (const char* node : {"PIPE00", "PIPE01", "PIPE02", "PIPE03"})
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(node))) << node;

    // The status pipe answers a request with the free room, as decimal text.
    QProcess status;
    status.start(QStringLiteral("socat"), {QStringLiteral("-"), QStringLiteral("UNIX-CONNECT:") + folder + QStringLiteral("/PIPE02")});
    ASSERT_TRUE(status.waitForStarted(10000));
    status.write("?");
    ASSERT_TRUE(status.waitForReadyRead(20000));
    EXPECT_EQ(status.readAll(), QByteArray("4096\r\n"));
    status.closeWriteChannel();
    status.waitForFinished(20000);

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(20000));
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the folder it made goes with its nodes";

    // A folder holding something else under a pipe's name is not taken over.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile other(folder + QStringLiteral("/PIPE01"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QProcess refused;
    refused.start(Program(), {QStringLiteral("--usb"), folder});
    ASSERT_TRUE(refused.waitForFinished(20000));
    EXPECT_NE(refused.exitCode(), 0);
    EXPECT_TRUE(refused.readAllStandardError().contains("not a pipe node"));
    EXPECT_TRUE(QFileInfo::exists(other.fileName()));
}
