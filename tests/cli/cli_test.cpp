// orvanta-cli as users run it: the built program against the virtual cutter on a
// pseudo-terminal, checking what it prints, its exit status and the bytes the cutter received.
#include "cutterengine.h"
#include "cuttercommands.h"
#include "pdftext.h"
#include "programsettings.h"
#include "settingsstore.h"
#include "testsupport.h"
#include "virtualcutter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

namespace {

// Only a safety net: every run ends by itself well before this.
constexpr int kSafetyNetMs = 120000;
// Bounds the waits on the virtual cutter's engine, not the runs themselves.
constexpr int kDeadlineMs = 10000;

// Finished stays false if the program never started or had to be killed. Status stays -1 unless it
// exited normally.
struct TRun {
    bool Finished = false;
    int Status = -1;
    QByteArray Out;
    QByteArray Err;
};

// Streamed after failed expectations, so the report shows everything the program printed.
std::ostream& operator<<(std::ostream& os, const TRun& r)
{
    return os << "status " << r.Status << "\n--- stdout\n" << r.Out.constData() << "--- stderr\n" << r.Err.constData();
}

// Ends every line with a newline, the last one too. For example, {"a","b"} gives "a\nb\n", the
// form the program's output takes.
QByteArray Lines(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + '\n';
    return out;
}

class Cli : public ::testing::Test {
protected:
    void Start(const QString& profile = QStringLiteral("current")) { Start(Profile(profile)); }

    void Start(const TCutterProfile& profile)
    {
        ASSERT_TRUE(config.isValid());
        ASSERT_TRUE(sim.Start(profile)) << sim.ErrorString().toStdString();
    }

    // This helper returns a value and gtest's ASSERT macros need a void function, so a failed load
    // is recorded with EXPECT and an empty profile is returned.
    static TCutterProfile Profile(const QString& name)
    {
        TCutterProfile p;
        QString error;
        EXPECT_TRUE(p.Load(name, &error)) << error.toStdString();
        return p;
    }

    // The cutter's own port and speed, as a user who knows them passes them.
    QStringList Link() const
    {
        // Every Run passes these options first, so they come before the command.
        return {QStringLiteral("--port"), sim.SlavePath(), QStringLiteral("--baud"), QString::number(sim.Speed())};
    }

    TRun Run(const QStringList& args) { return RunPlain(Link() + args); }

    // ORVANTA_CONFIG_DIR points the program at the fixture's config folder, the same one Store
    // writes to. A run that does not finish is killed and waited for again, so its output can
    // still be read below.
    TRun RunPlain(const QStringList& args, const QString& workingFolder = QString())
    {
        QProcess p;
        if (!workingFolder.isEmpty())
            p.setWorkingDirectory(workingFolder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANTA_CONFIG_DIR"), config.path());
        p.setProcessEnvironment(env);
        p.start(QDir(BinDir()).filePath(QStringLiteral("orvanta-cli")), args);
        TRun r;
        // If the program never starts, Finished stays false, Status stays -1 and the output is
        // empty.
        if (!p.waitForStarted(kSafetyNetMs))
            return r;
        r.Finished = p.waitForFinished(kSafetyNetMs);
        if (!r.Finished) {
            p.kill();
            p.waitForFinished(kSafetyNetMs);
        }
        // A crash or kill gives -1, which no expected status uses.
        r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.Out = p.readAllStandardOutput();
        r.Err = p.readAllStandardError();
        return r;
    }

    // Orvanta's settings, as the main window stores them.
    void Store(const std::function<void(TSettingsStore&)>& write)
    {
        // The test process's config root is switched to the temporary folder only while writing,
        // then restored. The store is flushed inside its scope, before it is destroyed.
        const QString previous = TSettingsStore::ConfigRoot();
        TSettingsStore::SetConfigRoot(config.path());
        {
            TSettingsStore store(TProgramSettings::BuiltInKey());
            write(store);
            ASSERT_TRUE(store.Flush());
        }
        TSettingsStore::SetConfigRoot(previous);
    }

    // Everything the program sent, in order.
    QByteArray Received() const
    {
        // Only bytes in the direction toward the cutter count. The transcript runs across every
        // Run since Start.
        QByteArray out;
        for (const TTranscriptEntry& e : sim.Transcript()) {
            if (e.Direction == TTranscriptEntry::ToCutter)
                out += e.Bytes;
        }
        return out;
    }

    // The last sequence is closed and the cutter back in plot mode; the closing "END." goes out
    // without waiting for its answer, so the cutter may still be at it when the program ends.
    bool BackInPlotMode()
    {
        // Commands arrive without their full stop, so the closing "END." shows up as "END".
        return sim.WaitUntil(
            [](const TCutterEngine& e) {
                return !e.Commands().isEmpty() && e.Commands().last() == "END" && !e.InCommandMode();
            },
            kDeadlineMs);
    }

    std::string Dump() const { return sim.TranscriptText().toStdString(); }

    QTemporaryDir config;
    TVirtualCutter sim;
};

// --- usage ---

struct UsageCase {
    // The name serves both as the test name and as the text printed on failure.
    const char* Name;
    QStringList Args;
    const char* Says; // part of the one error line
};

std::ostream& operator<<(std::ostream& os, const UsageCase& c)
{
    return os << c.Name;
}

class UsageError : public Cli, public ::testing::WithParamInterface<UsageCase> { };

// A usage error is one line on stderr, status 2, and nothing reaches the cutter: the next
// command's bytes are the first the cutter sees.
TEST_P(UsageError, EndsWithStatus2AndSendsNothing)
{
    // After the refused run, a valid get is run. Received then starts with its opener, which
    // proves the refused run sent no bytes at all.
    const UsageCase& c = GetParam();
    Start();
    const TRun r = Run(c.Args);
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 2) << r;
    EXPECT_TRUE(r.Out.isEmpty()) << r;
    // Exactly one newline means the error is a single line.
    EXPECT_EQ(r.Err.count('\n'), 1) << r;
    EXPECT_TRUE(r.Err.startsWith("orvanta-cli: ")) << r;
    EXPECT_TRUE(r.Err.contains(c.Says)) << r;

    const TRun next = Run({QStringLiteral("get"), QStringLiteral("VELOCITY")});
    ASSERT_EQ(next.Status, 0) << next;
    EXPECT_TRUE(Received().startsWith(CutterCommands::Opener() + "MENU VELOCITY.")) << Dump();
}

const QString kNoFile = QStringLiteral("/nonexistent/cut.plt");

// For example, NameLongerThanACommand is 507 "A"s plus "QUERY", 512 characters.
// SettingLongerThanACommand is 9 + 505 = 514. Escape and line-feed characters are echoed in the
// error as \x1b and \x0a.
INSTANTIATE_TEST_SUITE_P(Cases, UsageError,
    ::testing::Values(UsageCase {"NoCommand", {}, "no command"},
        UsageCase {"UnknownCommand", {"cut"}, "unknown command"},
        UsageCase {"UnknownOption", {"--fast", "identify"}, "--fast"},
        UsageCase {"OptionOfAnotherCommand", {"identify", "--system"}, "--system"},
        UsageCase {"OptionWithoutValue", {"identify", "--service-code"}, "needs a value"},
        UsageCase {"BadSpeed", {"--baud", "fast", "identify"}, "--baud"},
        UsageCase {"BadServiceCode", {"--service-code", "12345", "nvram", "read"}, "8 hexadecimal digits"},
        UsageCase {"ArgumentsToIdentify", {"identify", "now"}, "no arguments"},
        UsageCase {"GetWithoutName", {"get"}, "item name"},
        // Names and values that would carry more commands are refused before anything is sent.
        UsageCase {"NameWithFullStop", {"get", "VELOCITY.END"}, "no item name"},
        UsageCase {"SetWithoutValue", {"set", "VELOCITY"}, "NAME=VALUE"},
        UsageCase {"ValueCarryingACommand", {"set", "VELOCITY=500. STORE NVRAM"}, "NAME=VALUE"},
        UsageCase {"ValueWithEscape", {"set", QStringLiteral("TOOL=POUNCER\x1b")}, "TOOL=POUNCER\\x1b"},
        // The cutter drops a command over 512 bytes and reads on: the tail would run.
        UsageCase {"NameLongerThanACommand", {"get", QString(507, QLatin1Char('A')) + "QUERY"}, "no item name"},
        UsageCase {"SettingLongerThanACommand", {"set", "VELOCITY=" + QString(505, QLatin1Char('9'))}, "at most 512"},
        UsageCase {"NameWithFinalLineFeed", {"get", "VELOCITY\n"}, "VELOCITY\\x0a"},
        UsageCase {"SendWithoutFile", {"send"}, "at least one file"},
        UsageCase {"SendMissingFile", {"send", kNoFile}, "cannot read the file /nonexistent/cut.plt"},
        UsageCase {"NvramWrite", {"nvram", "write"}, "nvram read"},
        UsageCase {"CalibrationWithoutWhat", {"calibration"}, "calibration read"},
        UsageCase {"CalibrationWriteOneValue", {"calibration", "write", "12"}, "calibration write"},
        UsageCase {"CalibrationOutOfRange", {"calibration", "write", "40000", "0"}, "-32768 to 32767"},
        UsageCase {"CalibrationNotANumber", {"calibration", "write", "x", "y"}, "whole numbers"},
        UsageCase {"UnknownTest", {"test", "tracking"}, "test confidence"},
        // Operations that arrive with later work.
        UsageCase {"RecutWithoutCount", {"recut"}, "recut N"},
        UsageCase {"RecutNone", {"recut", "0"}, "N from 1 to 255"},
        UsageCase {"RecutBadGap", {"recut", "3", "--gap", "5."}, "--gap"},
        UsageCase {"FlashWithoutFile", {"flash"}, "exactly one firmware file"},
        UsageCase {"FlashMissingFile", {"flash", kNoFile}, "cannot read the file /nonexistent/cut.plt"},
        UsageCase {"BarcodeServeWithoutFolder", {"barcode-serve", "--ext", ".plt"}, "needs the folder"},
        UsageCase {"BarcodeServeBadExtension", {"barcode-serve", "/tmp", "--ext", "../x"}, "--ext needs a file extension"},
        UsageCase {"UsbWithAPort", {"--usb", "identify"}, "--usb and --port, --baud or --autobaud exclude each other"},
        UsageCase {"ReportWithoutFile", {"report"}, "report needs --pdf FILE"},
        UsageCase {"PdfOfAnotherCommand", {"identify", "--pdf", "out.pdf"}, "belong to report"},
        UsageCase {"UnknownPaper", {"report", "--pdf", "out.pdf", "--paper", "a5"}, "a4 or letter"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Help works without a port, since RunPlain passes no link options. Both --help and a command's -h
// print the same usage to stdout with status 0.
TEST_F(Cli, HelpListsEveryCommandAndTheExitStatuses)
{
    for (const QStringList& args : {QStringList {"--help"}, QStringList {"identify", "-h"}}) {
        const TRun r = RunPlain(args);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.Status, 0) << r;
        EXPECT_TRUE(r.Err.isEmpty()) << r;
        EXPECT_TRUE(r.Out.startsWith("Usage: orvanta-cli [OPTIONS] COMMAND [ARGS]\n")) << r;
        for (const char* word : {"--port", "--baud", "--autobaud", "--usb", "--service-code", "--quiet", "identify",
                 "menu [--system]", "get NAME", "set NAME=VALUE", "send FILE", "nvram read", "calibration read",
                 "calibration write X Y", "test confidence|din", "recut N", "flash FILE", "barcode-serve",
                 "report --pdf FILE", "3 the link could not be opened"})
            EXPECT_TRUE(r.Out.contains(word)) << word;
    }
}

// --- identify ---

struct IdentifyCase {
    const char* Profile;
    QList<QByteArray> Lines;
};

std::ostream& operator<<(std::ostream& os, const IdentifyCase& c)
{
    return os << c.Profile;
}

// The whole output is compared, so the key order and spelling of each line are fixed.
class Identify : public Cli, public ::testing::WithParamInterface<IdentifyCase> { };

TEST_P(Identify, PrintsTheMachineAsKeyValueLines)
{
    Start(QString::fromLatin1(GetParam().Profile));
    const TRun r = Run({QStringLiteral("identify")});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 0) << r << Dump();
    EXPECT_EQ(r.Out, Lines(GetParam().Lines));
    EXPECT_TRUE(r.Err.isEmpty()) << r;
    EXPECT_TRUE(BackInPlotMode());
}

INSTANTIATE_TEST_SUITE_P(Profiles, Identify,
    ::testing::Values(
        IdentifyCase {"current",
            {"model=Varno CX 1300", "firmware=9987-CX13 231", "serial=104233-00871", "class=A", "brand=Varno",
                "media=yes", "media_length_mm=25000", "media_width_mm=1220", "x_calibration=82",
                "y_calibration=-80"}},
        // Factors from memory words 23 and 27, read as the signed numbers they are.
        IdentifyCase {"older",
            {"model=Varno LX 1000", "firmware=9910 LX1000 ROM V1.08", "serial=009187-00412", "class=A",
                "brand=Varno", "media=yes", "media_length_mm=18000", "media_width_mm=1020",
                "x_calibration=-32477", "y_calibration=320"}},
        IdentifyCase {"nomedia",
            {"model=Varno CX 900", "firmware=9987-CX09 231", "serial=120045-00077", "class=A", "brand=Varno",
                "media=no", "media_length_mm=0", "media_width_mm=0", "x_calibration=0", "y_calibration=0"}},
        IdentifyCase {"classf",
            {"model=Varno FX 1800", "firmware=9985-FX18 305", "serial=511020-04410", "class=F", "brand=Varno",
                "media=yes", "media_length_mm=40000", "media_width_mm=1780", "x_calibration=-40",
                "y_calibration=33"}}),
    [](const auto& info) { return std::string(info.param.Profile); });

// The identification's own exchange, found with speed detection from another speed.
TEST_F(Cli, IdentifyDetectsTheSpeedAndSendsTheIdentification)
{
    // The program starts at 2400 and must find the virtual cutter's real speed. The expected
    // commands therefore begin with the END of the probe.
    Start();
    const TRun r = RunPlain({"--port", sim.SlavePath(), "--baud", "2400", "--autobaud", "identify"});
    ASSERT_TRUE(r.Finished);
    ASSERT_EQ(r.Status, 0) << r << Dump();
    EXPECT_TRUE(r.Out.startsWith("model=Varno CX 1300\n")) << r;
    const QList<QByteArray> expected {"END", "MENU FRONT_SENSOR_LEVEL", "READ_MEDIA_SENSORS", "MENU TANG_ORIGIN",
        "MENU TANG_ORIGIN_F", "MENU TANG_LAT", "MENU TANG_LONG", "MENU 40G_PRESSURE", "MENU 400G_PRESSURE",
        "MENU DRAG_LANDING", "MENU PEN_LANDING", "MENU TANG_LANDING", "MENU X_CALIBRATION", "MENU Y_CALIBRATION",
        "MENU TOOL", "SYS_MENU SERIAL_NUMBER", "MENU SERIAL_NUMBER", "QUERY", "END"};
    EXPECT_EQ(sim.Commands(), expected) << "the probe's END first";
    // The service code goes out in plot-mode data, after NT and after NR.
    const QByteArray code = CutterCommands::DefaultServiceCode();
    EXPECT_TRUE(sim.PlotData().contains(";: ECM ER")) << Dump();
    EXPECT_TRUE(sim.PlotData().contains("NT" + code)) << Dump();
    EXPECT_TRUE(sim.PlotData().contains("NR" + code)) << Dump();
}

// --- menu, get, set ---

// The expected menu lines come from the cutter's own values, in its order.
QByteArray MenuLines(const TVirtualCutter& sim, const TCutterProfile& p, bool system)
{
    // Takes the items of the requested menu in profile order, with the virtual cutter's current
    // values.
    QByteArray out;
    for (const TSimItem& item : p.Items) {
        if (item.System == system)
            out += item.Key + '=' + sim.Value(item.Key, system) + '\n';
    }
    return out;
}

TEST_F(Cli, MenuPrintsEveryItemInTheCuttersOrder)
{
    const TCutterProfile p = Profile(QStringLiteral("current"));
    Start(p);
    // Both runs use the same virtual cutter. Its command list accumulates, so the final check
    // covers the user menu run followed by the system menu run.
    for (const bool system : {false, true}) {
        SCOPED_TRACE(system ? "system" : "user");
        QStringList args {QStringLiteral("menu")};
        if (system)
            args << QStringLiteral("--system");
        const TRun r = Run(args);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.Status, 0) << r;
        EXPECT_EQ(r.Out, MenuLines(sim, p, system));
        EXPECT_GT(r.Out.count('\n'), 5);
        EXPECT_TRUE(r.Err.isEmpty()) << r;
        EXPECT_TRUE(BackInPlotMode());
    }
    EXPECT_EQ(sim.Commands(), QList<QByteArray>({"MENU", "END", "SYS_MENU", "END"}));
}

TEST_F(Cli, GetPrintsTheNamedItems)
{
    Start();
    // One MENU per item, then a single END. On the wire the commands are joined by full stops
    // after the opener.
    const TRun r = Run({"get", "VELOCITY", "TOOL", "USER01NAME"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 0) << r;
    EXPECT_EQ(r.Out, Lines({"VELOCITY=400", "TOOL=DRAG_KNIFE", "USER01NAME=" + sim.Value("USER01NAME")}));
    ASSERT_TRUE(BackInPlotMode()) << Dump();
    EXPECT_EQ(sim.Commands(), QList<QByteArray>({"MENU VELOCITY", "MENU TOOL", "MENU USER01NAME", "END"}));
    EXPECT_TRUE(Received().startsWith(CutterCommands::Opener() + "MENU VELOCITY.MENU TOOL.")) << Dump();
}

// An unknown item ends the reading: what came before is printed, the sequence is closed.
TEST_F(Cli, GetOfAnUnknownItemFailsNamingIt)
{
    Start();
    // TOOL is never asked for, because reading stops at the unknown item. The error names the
    // port, then the command.
    const TRun r = Run({"get", "VELOCITY", "NO_SUCH_ITEM", "TOOL"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 1) << r;
    EXPECT_EQ(r.Out, "VELOCITY=400\n");
    ASSERT_TRUE(BackInPlotMode()) << Dump();
    EXPECT_EQ(r.Err, "orvanta-cli: " + sim.SlavePath().toLocal8Bit() + ": get: the cutter has no item NO_SUCH_ITEM\n");
    EXPECT_EQ(sim.Commands(), QList<QByteArray>({"MENU VELOCITY", "MENU NO_SUCH_ITEM", "END"}));
}

TEST_F(Cli, SetSendsEveryValueThenStoresThemInOneSequence)
{
    Start();
    // All values are sent first, then one STORE NVRAM and END close the sequence. The stored TOOL
    // comes back upper-cased, and the -5 pressure is stored as 0.
    const TRun r = Run({"set", "VELOCITY=500", "TOOL=pouncer", "KNIFE_PRESSURE=-5"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(r.Out.isEmpty()) << r;
    EXPECT_TRUE(r.Err.isEmpty()) << r;
    ASSERT_TRUE(BackInPlotMode()) << Dump();
    EXPECT_EQ(sim.Commands(),
        QList<QByteArray>({"SET VELOCITY=500", "SET TOOL=pouncer", "SET KNIFE_PRESSURE=-5", "STORE NVRAM", "END"}));
    EXPECT_EQ(Received(),
        CutterCommands::Opener() + "SET VELOCITY=500.SET TOOL=pouncer.SET KNIFE_PRESSURE=-5.STORE NVRAM.      END.");
    EXPECT_EQ(sim.StoredValue("VELOCITY"), "500");
    EXPECT_EQ(sim.StoredValue("TOOL"), "POUNCER");
    EXPECT_EQ(sim.StoredValue("KNIFE_PRESSURE"), "0") << "the cutter clamps to its range";
}

// A refused value leaves the cutter as it was: the earlier values are discarded, not stored.
TEST_F(Cli, SetWithARefusedValueChangesNothing)
{
    Start();
    // ACCELERATION=LOW is never sent. RESTORE NVRAM takes the place of STORE NVRAM, so VELOCITY
    // goes back to 400 both live and stored.
    const TRun r = Run({"set", "VELOCITY=500", "TOOL=SPOON", "ACCELERATION=LOW"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 1) << r;
    EXPECT_EQ(r.Err.count('\n'), 1) << r;
    EXPECT_TRUE(r.Err.contains(sim.SlavePath().toLocal8Bit() + ": set: the cutter refused TOOL=SPOON")) << r;
    ASSERT_TRUE(BackInPlotMode()) << Dump();
    EXPECT_EQ(sim.Commands(), QList<QByteArray>({"SET VELOCITY=500", "SET TOOL=SPOON", "RESTORE NVRAM", "END"}));
    EXPECT_EQ(sim.Value("VELOCITY"), "400");
    EXPECT_EQ(sim.StoredValue("VELOCITY"), "400");
    EXPECT_EQ(sim.Value("ACCELERATION"), "MEDIUM");
}

// A value holding the word ERROR is a value, not the cutter's error line.
TEST_F(Cli, AValueSpellingErrorIsNoRefusal)
{
    // The value contains "ERROR" as a substring. It must survive a set, a get and a menu listing.
    Start();
    ASSERT_EQ(Run({"set", "USER01NAME=NO_ERRORS"}).Status, 0);
    const TRun get = Run({"get", "USER01NAME"});
    EXPECT_EQ(get.Status, 0) << get;
    EXPECT_EQ(get.Out, "USER01NAME=NO_ERRORS\n");
    const TRun menu = Run({"menu"});
    EXPECT_EQ(menu.Status, 0) << menu;
    EXPECT_TRUE(menu.Out.contains("USER01NAME=NO_ERRORS\n")) << menu;
}

// A relative --port names a path from the working folder, as any other path argument does.
TEST_F(Cli, ARelativePortIsTakenFromTheWorkingFolder)
{
    Start();
    // The file name alone is relative. The run's working folder is set to the pseudo-terminal's
    // own folder.
    const QFileInfo pty(sim.SlavePath());
    const TRun r = RunPlain({"--port", pty.fileName(), "--baud", QString::number(sim.Speed()), "get", "VELOCITY"},
        pty.absolutePath());
    EXPECT_EQ(r.Status, 0) << r;
    EXPECT_EQ(r.Out, "VELOCITY=400\n");
}

// --verbose: every command and reply on stderr, with the line speed.
TEST_F(Cli, VerboseShowsTheLineTraffic)
{
    Start();
    // "MENU VELOCITY" is 13 characters; with its full stop it makes the 14 bytes shown.
    const TRun r = Run({"--verbose", "get", "VELOCITY"});
    ASSERT_EQ(r.Status, 0) << r;
    EXPECT_EQ(r.Out, "VELOCITY=400\n");
    EXPECT_TRUE(r.Err.contains(QByteArray::number(sim.Speed()) + " bit/s > MENU VELOCITY. (14 bytes)")) << r;
    EXPECT_TRUE(r.Err.contains(" < VELOCITY")) << r;
}

// --- send ---

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    // Write failures are recorded as non-fatal, and the path is returned either way.
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_EQ(f.write(bytes), bytes.size());
    return path;
}

// A file that tells no size (a pseudo-file) is sent to its end; the count is what was sent.
TEST_F(Cli, AFileWithoutASizeIsSentToItsEnd)
{
    Start();
    // Linux reports a size of 0 for files under /proc, and /proc/self/status begins with "Name:".
    // The regular expression takes the byte count from the progress line.
    const TRun r = Run({"send", "/proc/self/status"});
    ASSERT_EQ(r.Status, 0) << r;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("status: 100% \\((\\d+) bytes\\)")).match(QString::fromLatin1(r.Err));
    ASSERT_TRUE(m.hasMatch()) << r;
    const qint64 sent = m.captured(1).toLongLong();
    EXPECT_GT(sent, 100);
    ASSERT_TRUE(sim.WaitForPlotBytes(sent, kDeadlineMs)) << Dump();
    EXPECT_TRUE(sim.PlotData().startsWith("Name:")) << Dump();
}

TEST_F(Cli, SendPassesFilesByteForByteWithProgressUnlessQuiet)
{
    Start();
    QTemporaryDir dir;
    // Every byte value, so that no conversion could go unnoticed; several slices long.
    QByteArray big;
    for (int i = 0; i < 9000; ++i)
        big += char(i % 253);
    // A small job in the cutter's plot language.
    const QByteArray small(";: ECM U A 0,0 D 1000,0 1000,1000 0,1000 0,0 U Z ");
    const QString a = WriteFile(dir, QStringLiteral("big job.plt"), big);
    const QString b = WriteFile(dir, QStringLiteral("small.dmp"), small);

    // Both files go in one run, in argument order. Progress goes to stderr and stdout stays empty.
    // The empty command list shows that nothing entered command mode.
    const TRun r = Run({"send", a, b});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(r.Out.isEmpty()) << r;
    ASSERT_TRUE(sim.WaitForPlotBytes(big.size() + small.size(), kDeadlineMs)) << Dump();
    EXPECT_EQ(sim.PlotData(), big + small);
    EXPECT_TRUE(sim.Commands().isEmpty()) << "plot mode only";
    // 9000 is the size of big, so 100% means every byte of it.
    EXPECT_TRUE(r.Err.contains("big job.plt: 100% (9000 bytes)\n")) << r;
    EXPECT_TRUE(r.Err.contains("small.dmp: 100% (" + QByteArray::number(small.size()) + " bytes)\n")) << r;

    // The count WaitForPlotBytes waits for carries on across ClearPlotData. The total here
    // includes both runs, while PlotData afterwards holds only small.
    sim.ClearPlotData();
    const TRun quiet = Run({"--quiet", "send", b});
    ASSERT_TRUE(quiet.Finished);
    EXPECT_EQ(quiet.Status, 0) << quiet;
    EXPECT_TRUE(quiet.Err.isEmpty()) << quiet;
    ASSERT_TRUE(sim.WaitForPlotBytes(big.size() + 2 * small.size(), kDeadlineMs)) << Dump();
    EXPECT_EQ(sim.PlotData(), small);
}

// --- memory image ---

struct NvramCase {
    // Used as the test name.
    const char* Name;
    QByteArray CutterCode; // empty: the profile's
    QByteArray Option;     // --service-code
    QByteArray Stored;     // the "Service", "Access Code" setting
};

std::ostream& operator<<(std::ostream& os, const NvramCase& c)
{
    return os << c.Name;
}

class NvramRead : public Cli, public ::testing::WithParamInterface<NvramCase> { };

// Each memory word must print as four upper-case hex digits. For example, 0x1a prints as "001A".
TEST_P(NvramRead, PrintsEveryWordInFourHexDigits)
{
    const NvramCase& c = GetParam();
    TCutterProfile p = Profile(QStringLiteral("current"));
    // The virtual cutter then accepts only this code. A run that sent any other code would not
    // pass the checks below.
    if (!c.CutterCode.isEmpty())
        p.ServiceCode = QByteArray::fromHex(c.CutterCode);
    Start(p);
    if (!c.Stored.isEmpty())
        Store([&](TSettingsStore& s) { s.WriteString("Service", "Access Code", QString::fromLatin1(c.Stored)); });
    QStringList args;
    if (!c.Option.isEmpty())
        args << QStringLiteral("--service-code") << QString::fromLatin1(c.Option);
    args << QStringLiteral("nvram") << QStringLiteral("read");

    const TRun r = Run(args);
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 0) << r << Dump();
    QList<QByteArray> words;
    for (const quint16 w : sim.Memory())
        words << QByteArray::number(w, 16).rightJustified(4, '0').toUpper();
    EXPECT_EQ(words.size(), p.Memory.size());
    EXPECT_EQ(r.Out, Lines(words));
    // The code after NR shows which source the program took its code from. In OptionBeforeSetting,
    // the option wins over the stored setting.
    EXPECT_TRUE(Received().contains(";: NR" + p.ServiceCode)) << Dump();
    ASSERT_TRUE(BackInPlotMode()) << Dump();
    EXPECT_EQ(sim.Commands(), QList<QByteArray>({"STORE RAM", "SET EMULATION=DMPL", "END", "RESTORE NVRAM", "END"}));
}

// The option given in lower case still matches a code written in upper case.
INSTANTIATE_TEST_SUITE_P(Codes, NvramRead,
    ::testing::Values(NvramCase {"BuiltInCode", {}, {}, {}},
        NvramCase {"CodeFromTheOption", "A1B2C3D4", "a1b2c3d4", {}},
        NvramCase {"CodeFromTheSettings", "0F1E2D3C", {}, "0F1E2D3C"},
        NvramCase {"OptionBeforeSetting", "55AA55AA", "55AA55AA", "0F1E2D3C"}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- report ---

TEST_F(Cli, ReportWritesThePdfWithoutADisplay)
{
    // The environment is cleared only around the run and restored afterwards. DISPLAY is set back
    // only if it had a value.
    Start();
    // No display and no platform chosen: the program draws off screen by itself.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    const QString file = QDir(config.path()).filePath(QStringLiteral("settings.pdf"));
    const TRun r = Run({QStringLiteral("report"), QStringLiteral("--pdf"), file, QStringLiteral("--paper=letter")});
    qputenv("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    ASSERT_TRUE(r.Finished);
    ASSERT_EQ(r.Status, 0) << r << Dump();
    EXPECT_TRUE(r.Out.isEmpty()) << r;
    // The paper was given as --paper=letter, in the form with an equals sign.
    EXPECT_TRUE(PdfText::Info(file).contains("(letter)")) << PdfText::Info(file).toStdString();

    const QStringList pages = PdfText::Pages(file);
    ASSERT_GE(pages.size(), 2) << "the whole memory image does not fit one page";
    const QStringList first = PdfText::Lines(pages.first());
    for (const char* line : {"Machine Settings : Varno CX 1300", "Machine type : Varno CX 1300",
             "Serial Number : 104233-00871", "User menu settings", "NVRAM dump"})
        EXPECT_TRUE(first.contains(QLatin1String(line))) << line << "\n" << pages.first().toStdString();
    EXPECT_TRUE(pages.first().contains("Velocity = 400 mm/s")) << pages.first().toStdString();
    // The cutter's own memory, in decimal, ten words a line.
    QStringList dump {QStringLiteral("0 :")};
    for (int i = 0; i < 10; ++i)
        dump << QString::number(sim.Memory().at(i));
    EXPECT_TRUE(first.contains(dump.join(' '))) << pages.first().toStdString();
    // The last line of every page ends with its page number, counted from 1.
    for (int p = 0; p < pages.size(); ++p)
        EXPECT_TRUE(PdfText::Lines(pages.at(p)).last().endsWith(QStringLiteral("Page %1").arg(p + 1))) << p;
    ASSERT_TRUE(BackInPlotMode()) << Dump();
}

// --- calibration ---

struct CalibrationReadCase {
    const char* Profile;
    QByteArray Out;
    QList<QByteArray> Commands;
};

std::ostream& operator<<(std::ostream& os, const CalibrationReadCase& c)
{
    return os << c.Profile;
}

class CalibrationRead : public Cli, public ::testing::WithParamInterface<CalibrationReadCase> { };

TEST_P(CalibrationRead, PrintsBothFactors)
{
    const CalibrationReadCase& c = GetParam();
    Start(QString::fromLatin1(c.Profile));
    const TRun r = Run({"calibration", "read"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 0) << r << Dump();
    EXPECT_EQ(r.Out, c.Out);
    ASSERT_TRUE(BackInPlotMode()) << Dump();
    EXPECT_EQ(sim.Commands(), c.Commands);
}

// For "older", word 23 is 0x8123 = 33059, which read signed is 33059 − 65536 = -32477. After the
// failed MENU X_CALIBRATION, the program reads the memory image instead.
INSTANTIATE_TEST_SUITE_P(Profiles, CalibrationRead,
    ::testing::Values(
        CalibrationReadCase {"current", "x=82\ny=-80\n", {"MENU X_CALIBRATION", "MENU Y_CALIBRATION", "END"}},
        // No calibration items: memory words 23 (0x8123) and 27 (0x0140).
        CalibrationReadCase {"older", "x=-32477\ny=320\n",
            {"MENU X_CALIBRATION", "END", "STORE RAM", "SET EMULATION=DMPL", "END", "RESTORE NVRAM", "END"}}),
    [](const auto& info) { return std::string(info.param.Profile); });

TEST_F(Cli, CalibrationWriteSetsAndStoresTheItems)
{
    Start();
    // On this profile the factors are set as items, with spaces around the equals sign, and then
    // stored.
    const TRun r = Run({"calibration", "write", "12", "-7"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 0) << r << Dump();
    EXPECT_TRUE(r.Out.isEmpty()) << r;
    ASSERT_TRUE(BackInPlotMode()) << Dump();
    EXPECT_EQ(sim.Commands(), QList<QByteArray>({"MENU X_CALIBRATION", "SET X_CALIBRATION = 12",
                                  "SET Y_CALIBRATION = -7", "STORE NVRAM", "END"}));
    EXPECT_EQ(sim.StoredValue("X_CALIBRATION"), "12");
    EXPECT_EQ(sim.StoredValue("Y_CALIBRATION"), "-7");
}

TEST_F(Cli, CalibrationWriteOnAnOlderCutterWritesTheMemoryImage)
{
    // The expected image is built before the run. -1234 as a 16-bit word is 64302.
    Start(QStringLiteral("older"));
    QVector<quint16> expected = sim.Memory();
    expected[23] = quint16(-1234);
    expected[27] = 77;
    const TRun r = Run({"calibration", "write", "-1234", "77"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 0) << r << Dump();
    ASSERT_TRUE(sim.WaitUntil([](const TCutterEngine& e) { return e.MemoryWrites() == 1 && !e.InCommandMode(); },
        kDeadlineMs));
    EXPECT_EQ(sim.Memory(), expected) << "only the two factor words change";
    // The memory image is written with the default service code after NW.
    EXPECT_TRUE(Received().contains(";: NW" + CutterCommands::DefaultServiceCode())) << Dump();

    // Reading the factors back must give the signed values that were written.
    const TRun back = Run({"calibration", "read"});
    EXPECT_EQ(back.Out, "x=-1234\ny=77\n") << back;
}

// Without media the image is not written, and the program says so instead of claiming success.
TEST_F(Cli, CalibrationWriteOnAnOlderCutterWithoutMediaChangesNothing)
{
    Start(QStringLiteral("older"));
    sim.SetMediaLoaded(false);
    const QVector<quint16> before = sim.Memory();
    const TRun r = Run({"calibration", "write", "5", "6"});
    ASSERT_TRUE(r.Finished);
    // The failure is one line mentioning media, with status 1.
    EXPECT_EQ(r.Status, 1) << r;
    EXPECT_EQ(r.Err.count('\n'), 1) << r;
    EXPECT_TRUE(r.Err.contains("media")) << r;
    EXPECT_TRUE(BackInPlotMode());
    EXPECT_EQ(sim.Memory(), before);
    sim.Inspect([](const TCutterEngine& e) { EXPECT_EQ(e.MemoryWrites(), 0); });
}

// --- recut ---

TEST_F(Cli, RecutRepeatsTheLastJobWithTheGap)
{
    Start();
    // Nothing cut yet: the cutter refuses, and the program says so.
    const TRun none = Run({"recut", "2"});
    ASSERT_TRUE(none.Finished);
    EXPECT_EQ(none.Status, 1) << none;
    EXPECT_TRUE(none.Err.contains("refused to recut")) << none;
    EXPECT_TRUE(BackInPlotMode()) << Dump();

    QTemporaryDir dir;
    QFile job(dir.filePath("job.plt"));
    ASSERT_TRUE(job.open(QIODevice::WriteOnly));
    job.write(";: ECM U A 0,0 D 100,0 U Z ");
    job.close();
    ASSERT_EQ(Run({"--quiet", "send", job.fileName()}).Status, 0);
    // The program ends before the cutter has finished the job, so the test waits for the job's end
    // before recutting.
    ASSERT_TRUE(sim.WaitUntil([](const TCutterEngine& e) { return e.JobsEnded() == 1; }, kDeadlineMs));

    // Each recut runs as its own program. Only the first run gives a gap.
    for (const QStringList& args : {QStringList {"recut", "3", "--gap", "10"}, QStringList {"recut", "1"}}) {
        const TRun r = Run(args);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.Status, 0) << r << Dump();
        EXPECT_TRUE(r.Out.isEmpty()) << r;
    }
    ASSERT_TRUE(BackInPlotMode()) << Dump();
    QList<TRecut> recuts;
    sim.Inspect([&](const TCutterEngine& e) { recuts = e.Recuts(); });
    ASSERT_EQ(recuts.size(), 2) << Dump();
    EXPECT_EQ(recuts[0].Count, 3);
    EXPECT_EQ(recuts[0].Offset, "10");
    EXPECT_EQ(recuts[1].Count, 1);
    EXPECT_EQ(recuts[1].Offset, "10") << "without --gap the cutter's offset stays";
    // Two STORE RAM commands across all the recut runs.
    EXPECT_EQ(sim.Commands().count("STORE RAM"), 2);
}

// --- built-in tests ---

struct TestCutCase {
    const char* Name;
    int Cut;
    QByteArray Plot;
};

std::ostream& operator<<(std::ostream& os, const TestCutCase& c)
{
    return os << c.Name;
}

class TestCut : public Cli, public ::testing::WithParamInterface<TestCutCase> { };

// The case name is also the test argument passed to the program.
TEST_P(TestCut, StartsTheCuttersOwnTest)
{
    const TestCutCase& c = GetParam();
    Start();
    const TRun r = Run({"test", QString::fromLatin1(c.Name)});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 0) << r << Dump();
    ASSERT_TRUE(sim.WaitUntil([](const TCutterEngine& e) { return !e.TestCuts().isEmpty(); }, kDeadlineMs)) << Dump();
    ASSERT_TRUE(BackInPlotMode()) << Dump();
    EXPECT_EQ(sim.TestCuts(), QList<int>({c.Cut}));
    // Here the command puts spaces around the equals sign, unlike the "SET EMULATION=DMPL" of the
    // memory read.
    EXPECT_EQ(sim.Commands(), QList<QByteArray>({"STORE RAM", "SET EMULATION = DMPL", "END"}));
    EXPECT_EQ(Received(), CutterCommands::Opener() + "STORE RAM. SET EMULATION = DMPL.END." + c.Plot);
}

// The confidence test starts as T(0) and the DIN test as T(1).
INSTANTIATE_TEST_SUITE_P(Cuts, TestCut,
    ::testing::Values(TestCutCase {"confidence", 0, ";: ECM U A T(0) Z "}, TestCutCase {"din", 1, ";: ECM U A T(1) Z "}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- failures of the link ---

struct LinkFailureCase {
    const char* Name;
    QStringList Args; // after --port
    // Applied to the virtual cutter before the program starts.
    std::function<void(TVirtualCutter&)> Fault;
    int Status;
    const char* Says;
};

std::ostream& operator<<(std::ostream& os, const LinkFailureCase& c)
{
    return os << c.Name;
}

class LinkFailure : public Cli, public ::testing::WithParamInterface<LinkFailureCase> { };

// Each ends by itself within the link's time-outs with one line naming the port.
TEST_P(LinkFailure, EndsWithOneLineNamingThePort)
{
    // Only --port is passed ahead of the case's own arguments, so each case chooses its speed
    // options itself.
    const LinkFailureCase& c = GetParam();
    Start();
    c.Fault(sim);
    const TRun r = RunPlain(QStringList {"--port", sim.SlavePath()} + c.Args);
    ASSERT_TRUE(r.Finished) << "the program hung";
    EXPECT_EQ(r.Status, c.Status) << r;
    EXPECT_EQ(r.Err.count('\n'), 1) << r;
    EXPECT_TRUE(r.Err.startsWith("orvanta-cli: " + sim.SlavePath().toLocal8Bit() + ": ")) << r;
    EXPECT_TRUE(r.Err.contains(c.Says)) << r;
}

// Status 3 marks a failed speed detection. Status 1 marks a failure once the link is open.
INSTANTIATE_TEST_SUITE_P(Cases, LinkFailure,
    ::testing::Values(
        // Speed detection: seven probes of 750 ms.
        LinkFailureCase {"SilentWhileDetecting", {"--autobaud", "identify"},
            [](TVirtualCutter& s) { s.SetSilent(true); }, 3, "no answer to the probe"},
        // A speed outside the table has the shortest reply time-out (10 s).
        LinkFailureCase {"SilentAfterOpening", {"--baud", "115200", "identify"},
            [](TVirtualCutter& s) { s.SetSilent(true); }, 1, "identify: no reply to ESC ;@: within 10 s"},
        LinkFailureCase {"LineLostMidReply", {"--baud", "9600", "get", "VELOCITY"},
            [](TVirtualCutter& s) { s.DropLineMidReply(); }, 1, "get: the line failed"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Cli, APortThatCannotBeOpenedEndsWithStatus3)
{
    // Both a port that cannot be opened and a missing port end with status 3. In the second run
    // the config folder holds no stored port.
    const TRun r = RunPlain({"--port", "/nonexistent/ttyS9", "identify"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 3) << r;
    EXPECT_EQ(r.Err.count('\n'), 1) << r;
    EXPECT_TRUE(r.Err.startsWith("orvanta-cli: /nonexistent/ttyS9: cannot open the serial port")) << r;

    const TRun none = RunPlain({"identify"});
    EXPECT_EQ(none.Status, 3) << none;
    EXPECT_TRUE(none.Err.contains("no serial port given")) << none;
}

// Without options the port and speed are Orvanta's stored ones (this cutter is not at 9600).
TEST_F(Cli, PortAndSpeedDefaultToTheStoredSettings)
{
    // The speed is checked to differ from 9600, so a program falling back to 9600 would fail this
    // run.
    Start(QStringLiteral("older"));
    ASSERT_NE(sim.Speed(), 9600);
    Store([&](TSettingsStore& s) {
        s.WriteString("ComPort1", "Port", sim.SlavePath());
        s.WriteString("ComPort1", "BaudRate", QString::number(sim.Speed()));
    });
    const TRun r = RunPlain({"get", "VELOCITY"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 0) << r << Dump();
    EXPECT_EQ(r.Out, "VELOCITY=" + sim.Value("VELOCITY") + "\n");
}

} // namespace

// A firmware image: the old revision is printed, the cutter takes the image and restarts on it.
// (At the speed of the switch, so that the line's speed does not change under the image; the
// switch itself is the window's test.)
TEST_F(Cli, FlashLoadsTheImageAndPrintsTheOldRevision)
{
    // The virtual cutter is started at 38400, the speed the program switches the line to.
    ASSERT_TRUE(sim.Start(Profile(QStringLiteral("current")), 38400)) << sim.ErrorString().toStdString();
    const QByteArray old = sim.Firmware();
    // The image carries the version the virtual cutter takes on, followed by 3000 filler bytes.
    const QByteArray image = TCutterEngine::FirmwareImage("V9.001", QByteArray(3000, '\x5a'));
    const QString path = QDir(config.path()).filePath("MD9001.000");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(image), image.size());
    }
    const TRun r = Run({"--quiet", "flash", path});
    ASSERT_EQ(r.Status, 0) << r << Dump();
    EXPECT_TRUE(r.Out.startsWith("firmware=" + old + "\n")) << r;
    EXPECT_TRUE(sim.Commands().contains("SET BAUD_RATE = 38400")) << Dump();
    EXPECT_EQ(sim.Firmware(), QByteArray("V9.001")) << Dump();
}

// A cut file previewed without any cutter: its figures on stdout, its paths as SVG; a file that
// is no plot file is refused with the reason and writes nothing.
TEST_F(Cli, PreviewPrintsTheFiguresAndWritesTheSvg)
{
    // No virtual cutter is started. The preview runs on the file alone.
    const QDir folder(config.path());
    const QString job = folder.filePath("job.plt");
    const QString svg = folder.filePath("job.svg");
    {
        QFile f(job);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Units map at 40 to a millimetre, so 4000 → 100.0 mm. Cut length: the 100 × 50
        // rectangle's perimeter of 300 mm plus the 400-unit second stroke (10 mm) gives 310.0.
        // Moved: from 0,0 to 400,400 is 565.7 units, which is 14.1 mm.
        f.write("IN;SP1;PU0,0;PD4000,0,4000,2000,0,2000,0,0;SP2;PU400,400;PD800,400;");
    }
    const TRun r = RunPlain({"preview", job, "--svg", svg});
    ASSERT_EQ(r.Status, 0) << r;
    // Scripts read these lines: their words and units stay as they are, whatever the window shows.
    EXPECT_EQ(r.Out,
        "language=HPGL\nwidth_mm=100.0\nheight_mm=50.0\nbounds_mm=0.0,0.0,100.0,50.0\ncut_mm=310.0\n"
        "moved_mm=14.1\nstrokes=2\ntools=1,2\nlabels=0\nunknown_commands=0\nestimate_s=0.9\nestimate=0.9 s\n"
        "speed=400 mm/s (default speed, no cutter read)\n")
        << r;
    QFile written(svg);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("<path id=\"tool1\"")) << text.constData();
    EXPECT_TRUE(text.contains("M0 0 L100 0 L100 -50 L0 -50 L0 0")) << text.constData();
    EXPECT_TRUE(text.contains("<path id=\"tool2\"")) << text.constData();

    const QString noise = folder.filePath("noise.plt");
    {
        QFile f(noise);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The noise bytes come from a formula, so the file has the same contents on every run.
        QByteArray bytes(4096, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 251);
        f.write(bytes);
    }
    const QString noiseSvg = folder.filePath("noise.svg");
    const TRun refused = RunPlain({"preview", noise, "--svg", noiseSvg});
    EXPECT_EQ(refused.Status, 1) << refused;
    EXPECT_TRUE(QRegularExpression("^orvanta-cli: .*noise\\.plt: binary data \\(\\d+ control bytes in the first 4096\\), "
                                   "not a plot file\n$")
                    .match(QString::fromUtf8(refused.Err))
                    .hasMatch())
        << refused;
    // A refused file leaves no SVG behind.
    EXPECT_FALSE(QFileInfo::exists(noiseSvg));
}

// --- barcode-serve ---

TEST_F(Cli, BarcodeServeSendsTheFileOfAReadBarcodeAndEndsCleanlyOnSigterm)
{
    Start();
    QTemporaryDir jobs;
    ASSERT_TRUE(jobs.isValid());
    const QByteArray job = "IN;PU;PD20,20;";
    const QString path = jobs.filePath(QStringLiteral("123.hpgl"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(job);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANTA_CONFIG_DIR"), config.path());
    p.setProcessEnvironment(env);
    // waitForReadyRead then waits on stderr, where the server prints its progress.
    p.setReadChannel(QProcess::StandardError);
    // The extension is given without a dot, which is accepted. The "../x" usage case is refused.
    p.start(QDir(BinDir()).filePath(QStringLiteral("orvanta-cli")), Link() + QStringList {"barcode-serve", jobs.path(), "--ext", "hpgl"});
    ASSERT_TRUE(p.waitForStarted(kDeadlineMs));
    QByteArray err;
    // Keeps reading until the text appears or a single wait times out, then reports whether the
    // text was seen.
    const auto awaitErr = [&](const QByteArray& text) {
        while (!err.contains(text) && p.waitForReadyRead(kDeadlineMs))
            err += p.readAllStandardError();
        return err.contains(text);
    };
    // From its announcement on, whatever the cutter reports waits for the server.
    ASSERT_TRUE(awaitErr("until interrupted\n")) << err.constData() << Dump();
    sim.InjectMessage("noise<BC>123</BC>more<EC>READY</EC>");
    EXPECT_TRUE(awaitErr("sent ")) << err.constData() << Dump();
    // On Unix terminate sends SIGTERM. The expectations below require a normal exit with status 0
    // and a final "stopped" line.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(kDeadlineMs));
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.constData();
    EXPECT_EQ(p.exitCode(), 0) << err.constData();
    EXPECT_EQ(sim.PlotData(), job) << Dump();
    EXPECT_TRUE(err.contains("orvanta-cli: barcode 123\n")) << err.constData();
    EXPECT_TRUE(err.contains("orvanta-cli: CUTTER: READY\n")) << err.constData();
    EXPECT_TRUE(err.contains(QStringLiteral("orvanta-cli: sent %1 (%2 bytes)\n").arg(path).arg(job.size()).toLocal8Bit()))
        << err.constData();
    EXPECT_TRUE(err.endsWith("orvanta-cli: stopped\n")) << err.constData();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

TEST_F(Cli, BarcodeServeOnACutterWithoutBarcodeModeEndsWithStatus1)
{
    Start(QStringLiteral("older"));
    // The stored options are not needed, because the start is refused before any folder is served.
    const TRun r = Run({"barcode-serve", config.path()});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Status, 1) << r;
    EXPECT_TRUE(r.Err.startsWith("orvanta-cli: SERVER: Cutter does not support ZILO Barcode!\n")) << r;
}
