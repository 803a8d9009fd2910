/*
 * Carries out one command on the cutter: Run calls Configure to set up the serial port, USB and
 * cutter from the stored settings and the options, Execute dispatches to one handler, and the link
 * is closed afterwards. Each handler opens the link in the mode it needs through OpenLink, works
 * through the cutter's own operations, prints results with Out and reports failures with Fail,
 * which returns the exit status. Reason gives the most specific cause it can find: the cutter's
 * recorded failure, then the port's error, then a generic text. FProgress is shared by the send
 * and flash transfers and, with --usb, by the USB link.
 */
#include "clisession.h"

#include "barcodeserver.h"
#include "cutfile.h"
#include "cuttercommands.h"
#include "menuparameter.h"
#include "menuparameters.h"
#include "programsettings.h"
#include "reportdata.h"
#include "reportform.h"
#include "resourcelibrary.h"
#include "settingsstore.h"
#include "messagepump.h"
#include "terminaltext.h"
#include "terminationsignals.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVector>

#include <cstdio>
#include <memory>

namespace {

// The section Configure loads the serial port from and whose Port value decides whether a port is
// stored.
const QString kPortSection = QStringLiteral("ComPort1");

// Every stdout line passes through TerminalText, so text from the cutter cannot carry control
// characters to the terminal.
void Out(const QString& line)
{
    std::fputs((TerminalText(line) + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
}

// stdout is flushed before and stderr after, so the two streams keep the order they were written
// in on one terminal.
void Err(const QString& line)
{
    std::fflush(stdout);
    std::fputs((QStringLiteral("orvanta-cli: ") + TerminalText(line) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The letter is 'A' offset by the enum value; any value outside ccClassA..ccClassF prints as
// "invalid".
QString ClassLetter(TCutterClass c)
{
    if (c >= ccClassA && c <= ccClassF)
        return QString(QChar(QLatin1Char('A').unicode() + int(c)));
    return QStringLiteral("invalid");
}

// An item as a native settings line: the cutter's own key and value words.
QString SettingLine(const TMenuParameter& item)
{
    const QString& name = item.NativeParam();
    // A numeric item prints its value, an enum item the option word at its value, a string item
    // its first option and an array all options joined by commas; emInvalid gives an empty line,
    // which PrintItems leaves out.
    switch (item.Mode()) {
    case emNumeric:
        return name + QLatin1Char('=') + QString::number(item.Value());
    case emEnumText:
        return name + QLatin1Char('=') + item.NativeOptionAtValue();
    case emString:
        return name + QLatin1Char('=') + item.NativeOptions().value(0);
    case emArray:
        return name + QLatin1Char('=') + item.NativeOptions().join(QLatin1Char(','));
    case emInvalid:
        break;
    }
    return {};
}

// The branding's program name.
constexpr int kAppNameText = 1001;

// Lets the unique_ptr in Configure release the branding library through FreeResourceLibrary on
// every return path.
struct TLibraryDeleter {
    void operator()(TResourceLibrary* library) const { FreeResourceLibrary(library); }
};

} // namespace

// Only a reference to the arguments is kept, so they must outlive the session.
TCliSession::TCliSession(const TCliArguments& args)
    : FArgs(args)
{
}

// A failed Configure returns stNoLink before anything is opened. After Execute the link is closed
// when either the cutter or the port still reports a connection, including after a handler
// returned early.
int TCliSession::Run()
{
    if (!Configure())
        return stNoLink;
    const int status = Execute();
    // Whatever happened, the port is not left open.
    if (FCutter.Connected() || FPort.Connected())
        FCutter.Close();
    return status;
}

// Stored port settings are loaded first so that --port and --baud override them. The cutter is
// given the serial port and prtSerial in every case and switched to prtUSB only with --usb, which
// also skips the stored-port check below. A non-empty --service-code wins over the stored code.
bool TCliSession::Configure()
{
    std::unique_ptr<TResourceLibrary, TLibraryDeleter> branding(LoadResourceLibrary(QStringLiteral("CompanyInfo.dll")));
    FAppName = LoadText(branding.get(), kAppNameText);
    if (FArgs.Verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("orvanta.line.debug=true"));
    // The settings key is the one Orvanta itself uses (the branding library may name another).
    const TSettingsStore store(TProgramSettings::SettingsKey(branding.get()));
    FPort.LoadSettings(store, kPortSection);
    if (!FArgs.Port.isEmpty())
        FPort.SetPort(FArgs.Port);
    if (FArgs.Baud > 0)
        FPort.SetBaudRate(FArgs.Baud);
    FCutter.SetComPort(&FPort);
    FCutter.SetAutoUSB(false);
    FCutter.SetPort(prtSerial);
    FCutter.SetAutoDetectBaudrate(FArgs.AutoBaud);
    FCutter.SetServiceCode(FArgs.ServiceCode.isEmpty() ? CutterCommands::LoadServiceCode(store) : FArgs.ServiceCode);
    if (FArgs.Usb) {
        // Where to look for the cutter is Orvanta's setting too.
        FUsb.LoadSettings(store, QStringLiteral("USB"));
        FUsb.SetProgressBar(&FProgress);
        FCutter.SetUSB(&FUsb);
        FCutter.SetPort(prtUSB);
        return true;
    }
    // The port component has a designed default device; a script must not reach it by accident.
    const bool stored = !store.ReadString(kPortSection, QStringLiteral("Port"), QString()).trimmed().isEmpty();
    // A stored Port of blanks counts as none: without --port the run then ends with stNoLink and
    // no device is opened.
    if (FArgs.Port.isEmpty() && !stored) {
        Err(QStringLiteral("no serial port given (--port) and none stored in the settings"));
        return false;
    }
    return true;
}

// The language is set before Open so the link opens in that mode; the failure is reported here, so
// callers only return stNoLink.
bool TCliSession::OpenLink(TLanguage language)
{
    FCutter.SetLanguage(language);
    FCutter.Open();
    if (FCutter.Connected())
        return true;
    Fail(stNoLink, Reason());
    return false;
}

int TCliSession::Execute()
{
    // Each handler returns its own exit status; cmdNone and cmdPreview fall through to stUsage.
    switch (FArgs.Command) {
    case TCliArguments::cmdIdentify:
        return Identify();
    case TCliArguments::cmdMenu:
        return Menu();
    case TCliArguments::cmdGet:
        return Get();
    case TCliArguments::cmdSet:
        return Set();
    case TCliArguments::cmdSend:
        return Send();
    case TCliArguments::cmdNvramRead:
        return NvramRead();
    case TCliArguments::cmdCalibrationRead:
        return CalibrationRead();
    case TCliArguments::cmdCalibrationWrite:
        return CalibrationWrite();
    case TCliArguments::cmdTest:
        return Test();
    case TCliArguments::cmdReport:
        return Report();
    case TCliArguments::cmdRecut:
        return Recut();
    case TCliArguments::cmdFlash:
        return Flash();
    case TCliArguments::cmdBarcodeServe:
        return BarcodeServe();
    case TCliArguments::cmdNone:
    case TCliArguments::cmdPreview: // run without a session
        break;
    }
    return stUsage;
}

QString TCliSession::Reason() const
{
    // The link tells what failed and why; only an operation that recorded nothing falls back.
    if (FCutter.LastFailure().Failed())
        return FCutter.LastFailure().Text();
    if (!FPort.LastError().isEmpty())
        return QStringLiteral("the line failed (%1)").arg(FPort.LastError());
    return QStringLiteral("the operation failed without a reply to tell why");
}

// The link name goes first so a script can tell which device failed.
int TCliSession::Fail(int status, const QString& what)
{
    Err(LinkName() + QStringLiteral(": ") + what);
    return status;
}

QString TCliSession::LinkName() const
{
    return FArgs.Usb ? QStringLiteral("USB") : FPort.Port();
}

// QueryMachine fills the cutter's fields, printed one key per line. A refused service code does
// not fail the command: the values that were read still print, a warning goes to stderr and the
// status stays stOk.
int TCliSession::Identify()
{
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    if (!FCutter.QueryMachine())
        return Fail(stFailed, QStringLiteral("identify: ") + Reason());
    const TVarnoCutter& c = FCutter;
    Out(QStringLiteral("model=") + c.ModelName);
    Out(QStringLiteral("firmware=") + c.Firmware);
    Out(QStringLiteral("serial=") + c.SerialNumber);
    Out(QStringLiteral("class=") + ClassLetter(c.CutterClass));
    Out(QStringLiteral("brand=") + c.BrandName);
    Out(QStringLiteral("media=") + (c.MediaLoaded ? QStringLiteral("yes") : QStringLiteral("no")));
    Out(QStringLiteral("media_length_mm=%1").arg(c.MediaLength));
    Out(QStringLiteral("media_width_mm=%1").arg(c.MediaWidth));
    // The factors are signed 16-bit numbers, whether they came from an item or a memory word.
    Out(QStringLiteral("x_calibration=%1").arg(qint16(c.XCalibration)));
    Out(QStringLiteral("y_calibration=%1").arg(qint16(c.YCalibration)));
    if (c.ServiceCodeRefused)
        Err(LinkName()
            + QStringLiteral(": identify: %1; the memory-image values are unavailable. Give the cutter's code "
                             "with --service-code, or store it in Orvanta's settings (section Service, value "
                             "Access Code).")
                  .arg(FCutter.LastFailure().Text()));
    return stOk;
}

void TCliSession::PrintItems(const TMenuParameters& items)
{
    for (int i = 0; i < items.Count(); ++i) {
        const QString line = SettingLine(*items.Item(i));
        if (!line.isEmpty())
            Out(line);
    }
}

// Three failures are told apart: an explicit refusal, a failed exchange explained by Reason, and a
// list with no items, which also counts as a failure.
int TCliSession::Menu()
{
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    TMenuParameters items;
    const QString what = FArgs.System ? QStringLiteral("menu --system: ") : QStringLiteral("menu: ");
    bool refused = false;
    if (!FCutter.ReadMenu(FArgs.System, &items, &refused)) {
        if (refused)
            return Fail(stFailed, what + QStringLiteral("the cutter refused the request"));
        return Fail(stFailed, what + Reason());
    }
    if (items.Count() == 0)
        return Fail(stFailed, what + QStringLiteral("the cutter listed no items"));
    PrintItems(items);
    return stOk;
}

// refused comes back naming an item the cutter does not have; a failure without one is explained
// by Reason.
int TCliSession::Get()
{
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    TMenuParameters items;
    QString refused;
    const bool ok = FCutter.ReadMenuItems(FArgs.Items, &items, &refused);
    // What was read before a failure is still worth printing.
    PrintItems(items);
    if (ok)
        return stOk;
    if (!refused.isEmpty())
        return Fail(stFailed, QStringLiteral("get: the cutter has no item %1").arg(refused));
    return Fail(stFailed, QStringLiteral("get: ") + Reason());
}

// The NAME=VALUE lines go to ApplySettings as given; a refusal names the setting the cutter
// refused.
int TCliSession::Set()
{
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    QString refused;
    if (FCutter.ApplySettings(FArgs.Items, &refused))
        return stOk;
    if (!refused.isEmpty())
        return Fail(stFailed, QStringLiteral("set: the cutter refused %1; nothing was changed (%2)")
                                  .arg(refused, Reason()));
    return Fail(stFailed, QStringLiteral("set: ") + Reason());
}

int TCliSession::Send()
{
    // Cut files go in plot mode; the cutter's replies are not awaited.
    if (!OpenLink(lngNormal))
        return stNoLink;
    // Progress shows on stderr unless --quiet; the USB link gets the same flag because it holds
    // FProgress since Configure. Files go in the order given and the first failure stops the rest.
    FCutter.SetProgressBar(&FProgress);
    FCutter.SetShowProgress(!FArgs.Quiet);
    FUsb.SetShowProgress(!FArgs.Quiet);
    for (const QString& file : FArgs.Items) {
        if (!SendFile(file))
            return stFailed;
    }
    return stOk;
}

// The progress line is named by the file name without its folder. A failure is explained by the
// cutter's recorded failure first, then by a file that is gone, then by a short transfer with the
// file's size; a negative Written prints as 0 bytes sent.
bool TCliSession::SendFile(const QString& file)
{
    FProgress.SetName(QFileInfo(file).fileName());
    const CutFile::TResult result = CutFile::Send(FCutter, file);
    if (!result.Complete()) {
        if (!FArgs.Quiet)
            FProgress.Finish(QStringLiteral("stopped"));
        const QString why = FCutter.LastFailure().Failed() ? Reason()
            : !result.Exists ? QStringLiteral("the file is gone")
                             : QStringLiteral("the transfer ended short of the file's %1 bytes").arg(result.Size);
        Fail(stFailed, QStringLiteral("send %1: %2 bytes sent: %3").arg(file).arg(qMax<qint64>(0, result.Written)).arg(why));
        return false;
    }
    if (!FArgs.Quiet)
        FProgress.Finish(QStringLiteral("100% (%1 bytes)").arg(result.Written));
    return true;
}

// After identification the link is closed and reopened with baud-rate detection off before the
// transfer. The firmware file is the first of Items, and SendFirmware runs SendFile as its
// transfer step, so its failures are reported there.
int TCliSession::Flash()
{
    // The cutter is identified first: what it runs now is printed before it is replaced.
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    if (!FCutter.QueryMachine())
        return Fail(stFailed, QStringLiteral("flash: the cutter could not be identified: ") + Reason());
    FCutter.Close();
    Out(QStringLiteral("firmware=%1").arg(FCutter.Firmware));
    FCutter.SetAutoDetectBaudrate(false);
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    FCutter.SetProgressBar(&FProgress);
    FCutter.SetShowProgress(!FArgs.Quiet);
    const bool sent = CutFile::SendFirmware(FCutter, [&] { return SendFile(FArgs.Items.value(0)); });
    if (!sent)
        return stFailed;
    Out(QStringLiteral("sent; wait until the cutter has restarted before you use it again"));
    return stOk;
}

int TCliSession::NvramRead()
{
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    // The buffer holds NvramWords words; count goes in as that capacity and comes back as the
    // number read.
    QVector<quint16> words(TVarnoCutter::NvramWords, 0);
    int count = TVarnoCutter::NvramWords;
    if (!FCutter.ReadNvram(words.data(), &count))
        return Fail(stFailed, QStringLiteral("nvram read: ") + Reason());
    // Each word prints as four uppercase hex digits, e.g. 42 prints 002A.
    for (int i = 0; i < count; ++i)
        Out(QStringLiteral("%1").arg(words.at(i), 4, 16, QLatin1Char('0')).toUpper());
    return stOk;
}

int TCliSession::CalibrationRead()
{
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    qint16 x = 0;
    qint16 y = 0;
    if (!FCutter.ReadCalibration(&x, &y))
        return Fail(stFailed, QStringLiteral("calibration read: ") + Reason());
    Out(QStringLiteral("x=%1").arg(x));
    Out(QStringLiteral("y=%1").arg(y));
    return stOk;
}

// The option values are converted to qint16. A cancelled write makes WriteCalibration return true,
// yet it is reported here as a failure, since nothing was written.
int TCliSession::CalibrationWrite()
{
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    bool cancelled = false;
    // No question is asked: without media the write simply does not happen.
    if (!FCutter.WriteCalibration(qint16(FArgs.CalibrationX), qint16(FArgs.CalibrationY), &cancelled))
        return Fail(stFailed, QStringLiteral("calibration write: ") + Reason());
    if (cancelled)
        return Fail(stFailed,
            QStringLiteral("calibration write: this cutter keeps its factors in its memory image, "
                           "which is written only with media loaded; nothing was changed"));
    return stOk;
}

// --din picks the din test, otherwise the confidence cut runs.
int TCliSession::Test()
{
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    if (!FCutter.InternalTest(FArgs.DinTest ? TVarnoCutter::itDin : TVarnoCutter::itConfidence))
        return Fail(stFailed, QStringLiteral("test %1: ").arg(FArgs.DinTest ? "din" : "confidence") + Reason());
    return stOk;
}

// The operation guard is held for the whole sequence; when it cannot be taken nothing is sent. The
// sequence is the opener, RECUT_OFFSET only when a gap was given (-1 leaves the cutter's own), the
// recut with its count, then the store to RAM and the end; the reply is checked after each set and
// recut.
int TCliSession::Recut()
{
    namespace C = CutterCommands;
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    TVarnoCutter::TOperation op(&FCutter, lsWaiting, "recut");
    if (!op)
        return Fail(stFailed, QStringLiteral("recut: ") + Reason());
    // A refusal ends the sequence so that the cutter leaves command mode.
    auto refused = [this](const QString& what) {
        const QString reply = QString::fromLatin1(C::TrimReply(FCutter.Report()));
        FCutter.WriteStr(C::End());
        return Fail(stFailed, QStringLiteral("recut: the cutter refused %1 (%2)").arg(what, reply));
    };
    if (!FCutter.SendPromptedData(C::Opener()))
        return Fail(stFailed, QStringLiteral("recut: ") + Reason());
    if (FArgs.RecutGap >= 0) {
        if (!FCutter.SendPromptedData(C::Set("RECUT_OFFSET", FArgs.RecutGap)))
            return Fail(stFailed, QStringLiteral("recut: ") + Reason());
        if (C::IsError(FCutter.Report()))
            return refused(QStringLiteral("the gap %1").arg(FArgs.RecutGap));
    }
    if (!FCutter.SendPromptedData(C::Recut(FArgs.RecutCount)))
        return Fail(stFailed, QStringLiteral("recut: ") + Reason());
    if (C::IsError(FCutter.Report()))
        return refused(QStringLiteral("to recut"));
    // The working settings (with the gap) are kept for the copies, as after the recut button.
    if (FCutter.WriteStr(C::StoreRam() + C::End()) <= 0)
        return Fail(stFailed, QStringLiteral("recut: ") + Reason());
    return stOk;
}

// ReadReportData fills the menu items and the memory image words. The PDF gets the branding name,
// or "Orvanta" when it is empty, today's date, the menu in English and only the words actually
// read.
int TCliSession::Report()
{
    if (!OpenLink(lngEncapsulated))
        return stNoLink;
    TMenuParameters items;
    QVector<quint16> words(TVarnoCutter::NvramWords, 0);
    int count = TVarnoCutter::NvramWords;
    if (!ReadReportData(FCutter, &items, words.data(), &count))
        return Fail(stFailed, QStringLiteral("report: ") + Reason());
    TReportContent content;
    content.AppName = FAppName.isEmpty() ? QStringLiteral("Orvanta") : FAppName;
    content.Model = FCutter.ModelName;
    content.SerialNumber = FCutter.SerialNumber;
    content.Firmware = FCutter.Firmware;
    content.Brand = FCutter.BrandName;
    content.Date = QDate::currentDate();
    content.MenuLines = items.GetAllItems(mlEnglish);
    content.Nvram = words.mid(0, count);
    // "a4" and "letter" choose the size; any other value, the empty one included, takes
    // TPrintForm's default.
    const QPageSize paper = FArgs.Paper == QLatin1String("a4") ? QPageSize(QPageSize::A4)
        : FArgs.Paper == QLatin1String("letter")               ? QPageSize(QPageSize::Letter)
                                                               : TPrintForm::DefaultPageSize();
    QString error;
    if (!TPrintForm(content).ExportPdf(FArgs.PdfFile, paper, &error)) {
        // No link name here: this failure is the file's, not the cutter's.
        Err(QStringLiteral("report: cannot write %1: %2").arg(FArgs.PdfFile, error));
        return stFailed;
    }
    return stOk;
}

// No OpenLink here: the server is given the cutter with its language set. Every barcode, message
// and file outcome is written to stderr, so stdout stays empty.
int TCliSession::BarcodeServe()
{
    FCutter.SetLanguage(lngEncapsulated);
    BarcodeServer server(FCutter);
    server.SetFolder(FArgs.BarcodeFolder);
    server.SetExtension(FArgs.BarcodeExtension);
    bool refused = false;
    bool lost = false;
    int interrupts = 0;
    server.OnBarcode = [](const QString& barcode) { Err(QStringLiteral("barcode ") + barcode); };
    server.OnMessage = [&refused](const QString& line) {
        // refused stays true once this exact server line has been seen; StartServer's failure is
        // then reported as a missing barcode mode.
        refused = refused || line == QLatin1String("SERVER: Cutter does not support ZILO Barcode!");
        Err(line);
    };
    server.OnFileSent = [](const QString& path, qint64 written, bool complete) {
        Err(QStringLiteral("%1 %2 (%3 bytes)").arg(complete ? QStringLiteral("sent") : QStringLiteral("not completely sent"), path).arg(written));
    };
    // A lost link wakes the pump so the wait below ends at once.
    server.OnStopped = [&lost] {
        lost = true;
        MessagePump::Wake();
    };
    // The first signal ends serving once a transfer under way is done; a second one stops it.
    TTerminationSignals terminate;
    // The first signal sets interrupts to 1 and the wait ends as soon as the server is not busy; a
    // second calls Abort to cut the transfer short.
    terminate.OnSignal = [&](int) {
        if (++interrupts > 1)
            FCutter.Abort();
        MessagePump::Wake();
    };
    if (server.StartServer() != 0) {
        if (refused)
            return Fail(stFailed, QStringLiteral("barcode-serve: the cutter has no barcode load mode"));
        const TFailureCause cause = FCutter.LastFailure().Cause;
        // These causes mean the link never opened and give stNoLink; any other cause gives
        // stFailed.
        const bool opened = cause != fcPortOpen && cause != fcNoCTS && cause != fcNoBaudrate && cause != fcUSBOpen;
        return Fail(opened ? stFailed : stNoLink, QStringLiteral("barcode-serve: ") + Reason());
    }
    Err(QStringLiteral("serving %1 until interrupted").arg(QDir(FArgs.BarcodeFolder).filePath(QStringLiteral("*") + FArgs.BarcodeExtension)));
    // Runs until the link is lost, or until a signal came and no transfer is busy.
    MessagePump::PumpUntil([&] { return lost || (interrupts > 0 && !server.Busy()); }, -1);
    // The server is stopped on both ways out; a lost link then still returns stFailed.
    server.StopServer();
    if (lost)
        return Fail(stFailed, QStringLiteral("barcode-serve: the link was lost after a transfer"));
    Err(QStringLiteral("stopped"));
    return stOk;
}
