/*
 * Runs the barcode server. StartServer opens the cutter link, checks that the SPECIAL_LOAD report
 * names ZILO_BARCODE, saves the serial port's notifications before quieting them, and starts two
 * timers. The collect timer appends what arrives on the link to FBuffer. The parse timer splits
 * FBuffer into tagged messages; Handle logs cutter text or turns a barcode into a path queued in
 * FPending. SendPending sends the queued files one at a time through SendBarcodeFile, which
 * suspends serving for the transfer and resumes it afterwards unless a stop was asked. The flags
 * FSending, FReading, FParsing and FStopRequested keep the timers, the queued calls and StopServer
 * from overlapping an operation on the link.
 */
#include "barcodeserver.h"

#include "cutfile.h"
#include "cuttercommands.h"
#include "linkfailure.h"
#include "programsettings.h"
#include "settingsstore.h"
#include "usblink.h"
#include "varnocutter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// How soon a waiting file looks again while another exchange holds the link.
constexpr int kLinkRetryMs = 100;
// What one USB read may bring, and how long it waits for a first byte: a tick only looks.
constexpr int kUsbReadBytes = 8192;
constexpr int kUsbLookMs = 50;

// An opening and closing tag and the kind of message between them; TakeMessages tries the entries
// of kTags in order.
struct TTag {
    QByteArray Open;
    QByteArray Close;
    BarcodeServer::TMessage::TKind Kind;
};

const TTag kTags[] = {
    {QByteArrayLiteral("<BC>"), QByteArrayLiteral("</BC>"), BarcodeServer::TMessage::mkBarcode},
    {QByteArrayLiteral("<EC>"), QByteArrayLiteral("</EC>"), BarcodeServer::TMessage::mkCutter},
};

// True for C0 controls below 0x20 and for 0x7F up to 0x9F; IsFileName refuses a barcode that
// contains any of them.
bool IsControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

} // namespace

// Both timers are created stopped. SetRunning(false) also writes "not running" to the settings
// store when a key is given, so the stored state starts as not running.
BarcodeServer::BarcodeServer(TVarnoCutter& cutter, const QString& settingsKey, QObject* parent)
    : QObject(parent)
    , FCutter(cutter)
    , FSettingsKey(settingsKey)
    , FCollectTimer(new QTimer(this))
    , FParseTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("BarcodeServer"));
    FCollectTimer->setInterval(CollectIntervalMs);
    FParseTimer->setInterval(ParseIntervalMs);
    connect(FCollectTimer, &QTimer::timeout, this, [this] { CollectTimer(); });
    connect(FParseTimer, &QTimer::timeout, this, [this] { ParseTimer(); });
    SetRunning(false);
}

BarcodeServer::~BarcodeServer() = default;

void BarcodeServer::SetIntervals(int collectMs, int parseMs)
{
    FCollectTimer->setInterval(collectMs);
    FParseTimer->setInterval(parseMs);
}

// Everything from the last dot on, trimmed: "*.plt " gives ".plt". A filter with no dot gives an
// empty extension, and barcodes then name files without one.
QString BarcodeServer::FilterExtension(const QString& shown)
{
    const qsizetype dot = shown.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : shown.mid(dot).trimmed();
}

QString BarcodeServer::BarcodePath(const QString& barcode) const
{
    return QDir(FFolder).filePath(barcode + FExtension);
}

// "A12" passes. "../x" and "a/b" are refused, and so is "a..b", because any ".." is refused and
// not only a path step.
bool BarcodeServer::IsFileName(const QString& barcode)
{
    if (barcode.isEmpty() || barcode.contains(QLatin1Char('/')) || barcode.contains(QLatin1Char('\\'))
        || barcode.contains(QLatin1String("..")))
        return false;
    return std::none_of(barcode.cbegin(), barcode.cend(), IsControl);
}

// The Direct opener, the ZILO_BARCODE special load, the marker load and End make one byte string,
// which the view sends through SendRaw.
QByteArray BarcodeServer::StartCutterCommand()
{
    namespace C = CutterCommands;
    return C::Opener(C::TOpener::Direct) + C::SetSpecialLoad("ZILO_BARCODE", false) + C::LoadMarkers() + C::End();
}

// Example: the buffer "xx<BC>123</BC><E" yields one barcode "123". The leading "xx" is dropped,
// and "<E" stays because it may still become "<EC>". Text with no '<' at all is cleared.
QList<BarcodeServer::TMessage> BarcodeServer::TakeMessages(QByteArray* buffer)
{
    QList<TMessage> messages;
    QByteArray& b = *buffer;
    for (;;) {
        const qsizetype start = b.indexOf('<');
        if (start < 0) {
            b.clear();
            break;
        }
        // Text before the first '<' can be no message and is discarded.
        b.remove(0, start);
        bool waiting = false;
        bool taken = false;
        for (const TTag& tag : kTags) {
            // A tag cut off by the end of a read is completed by the next one.
            if (b.size() < tag.Open.size() && tag.Open.startsWith(b)) {
                waiting = true;
                break;
            }
            if (!b.startsWith(tag.Open))
                continue;
            const qsizetype end = b.indexOf(tag.Close, tag.Open.size());
            if (end < 0) {
                // A closing tag that never comes must not hold back every later message.
                waiting = b.size() <= MaxMessageBytes;
                break;
            }
            // Only the bytes between the tags are kept, and the buffer then continues after the
            // closing tag.
            messages.append({tag.Kind, b.mid(tag.Open.size(), end - tag.Open.size())});
            b.remove(0, end + tag.Close.size());
            taken = true;
            break;
        }
        if (taken)
            continue;
        if (waiting)
            break;
        // This is neither a tag nor the start of one. Only the '<' is dropped, so a tag inside the
        // skipped text is still found on the next turn.
        b.remove(0, 1);
    }
    return messages;
}

void BarcodeServer::Message(const QString& line)
{
    if (OnMessage)
        OnMessage(line);
}

void BarcodeServer::SetRunning(bool running)
{
    FRunning = running;
    if (FSettingsKey.isEmpty())
        return;
    TSettingsStore store(FSettingsKey);
    TProgramSettings::SetBarcodeServerRunning(store, running);
}

// A USB link, or a cutter without a COM port, is left unchanged. Suspend restores the values
// StartServer saved.
void BarcodeServer::QuietPort()
{
    TComPort* port = FCutter.ComPort();
    if (!port || FCutter.Port() == prtUSB)
        return;
    port->SetEvents(port->Events() & ~TComEvents(evRxChar | evRxFlag));
    port->SetEventChar('\0');
}

// clearLogs is true only from StartServer; ResumeServer keeps both logs.
void BarcodeServer::Serve(bool clearLogs)
{
    FBuffer.clear();
    SetRunning(true);
    FCollectTimer->start();
    FParseTimer->start();
    if (clearLogs && OnClearLogs)
        OnClearLogs();
}

// Returns 0 at once when already running. The operation holds the link in the waiting state for
// the whole check. If it cannot be taken, nothing is opened. Every failure closes the link again
// before returning -1.
int BarcodeServer::StartServer()
{
    if (FRunning)
        return 0;
    TVarnoCutter::TOperation op(&FCutter, lsWaiting, "barcode server start");
    if (!op)
        return -1;
    FCutter.Open();
    if (!FCutter.Connected()) {
        FCutter.Close();
        return -1;
    }
    if (!FCutter.SendPromptedData(CutterCommands::Opener())
        || !FCutter.SendPromptedData(CutterCommands::Menu("SPECIAL_LOAD") + CutterCommands::End())) {
        FCutter.Close();
        return -1;
    }
    if (!FCutter.Report().contains("ZILO_BARCODE")) {
        Message(QStringLiteral("SERVER: Cutter does not support ZILO Barcode!"));
        FCutter.Close();
        return -1;
    }
    // The port's events are saved before QuietPort changes them, and only here, so that a resume
    // after a transfer does not overwrite them with the quieted values.
    if (TComPort* port = FCutter.ComPort()) {
        FSavedEvents = port->Events();
        FSavedEventChar = port->EventChar();
        FSaved = true;
    }
    QuietPort();
    FStopRequested = false;
    Serve(true);
    return 0;
}

// The timers stop before the link closes, so no tick reads from a closed link. The events are
// restored only if they were saved. Runs both at a stop and before every transfer.
void BarcodeServer::Suspend()
{
    FCollectTimer->stop();
    FParseTimer->stop();
    FCutter.Close();
    if (TComPort* port = FCutter.ComPort(); port && FSaved) {
        port->SetEvents(FSavedEvents);
        port->SetEventChar(FSavedEventChar);
    }
    SetRunning(false);
}

// The queue is always emptied. While a deferred USB read holds the link, only the timers and the
// running state are stopped, and the read calls Suspend when it ends.
void BarcodeServer::StopServer()
{
    // A transfer under way finishes; the server does not take up serving after it.
    if (FSending)
        FStopRequested = true;
    FPending.clear();
    if (FReading) {
        // The read holds the link: it closes once the read has ended.
        FStopRequested = true;
        FCollectTimer->stop();
        FParseTimer->stop();
        SetRunning(false);
        return;
    }
    Suspend();
}

// Automatic baud detection is off for this one Open and put back afterwards, whatever Open did.
// The capability check of StartServer is not repeated.
int BarcodeServer::ResumeServer()
{
    const bool detect = FCutter.AutoDetectBaudrate();
    FCutter.SetAutoDetectBaudrate(false);
    FCutter.Open();
    FCutter.SetAutoDetectBaudrate(detect);
    if (!FCutter.Connected()) {
        FCutter.Close();
        return -1;
    }
    QuietPort();
    Serve(false);
    return 0;
}

// --- collecting and parsing ---

void BarcodeServer::CollectTimer()
{
    // Nothing is read while another exchange (or a transfer of ours) holds the link.
    if (FParsing || !FRunning || FSending || FCutter.State() != lsIdle)
        return;
    // A serial link is read directly within the tick.
    if (FCutter.Port() != prtUSB || !FCutter.USB()) {
        Collect();
        return;
    }
    // A USB read waits for the line to fall silent: not inside the timer's own event.
    if (FReadScheduled)
        return;
    // Only one deferred read is queued, however many ticks fire before it runs.
    FReadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        FReadScheduled = false;
        // These conditions can change between the tick and the queued call, so they are checked
        // again.
        if (!FRunning || FSending || FCutter.State() != lsIdle)
            return;
        TVarnoCutter::TOperation op(&FCutter, lsWaiting, "barcode read");
        if (!op)
            return;
        const QPointer<BarcodeServer> self(this);
        FReading = true;
        Collect();
        if (!self)
            return;
        FReading = false;
        // Stopped while the read waited: the link is closed now that it is free.
        if (std::exchange(FStopRequested, false))
            Suspend();
        else if (const TUSBLink* link = FCutter.USB(); link && link->LastFailure().Cause == fcLineFailed)
            LinkLost(link->LastFailure());
    });
}

// USB asks for up to 8192 bytes and looks for at most 50 ms; a serial port gives all its waiting
// input. Only the newest MaxBufferBytes are kept: with 64 KiB held and 100 more bytes received,
// the oldest 100 bytes go.
void BarcodeServer::Collect()
{
    QByteArray received;
    if (FCutter.Port() == prtUSB && FCutter.USB()) {
        TUSBLink* link = FCutter.USB();
        // The read delivers events: the server may be gone when it returns.
        const QPointer<BarcodeServer> self(this);
        if (link->Connected())
            link->LookStr(&received, kUsbReadBytes, kUsbLookMs);
        if (!self)
            return;
    } else if (TComPort* port = FCutter.ComPort(); port && port->Connected() && port->InputCount() > 0) {
        // Everything there is taken; no purge after it, which would throw away what came
        // between the read and the purge (a barcode, in a busy moment).
        received = port->ReadAll();
    }
    if (received.isEmpty())
        return;
    FBuffer += received;
    if (FBuffer.size() > MaxBufferBytes)
        FBuffer.remove(0, FBuffer.size() - MaxBufferBytes);
}

// The cutter went away while served (unplugged, switched off): serving ends and says why.
void BarcodeServer::LinkLost(const TLinkFailure& failure)
{
    // Suspend restores the port and clears the running state before the queue is dropped. The
    // second log line carries the failure's own text.
    Suspend();
    FPending.clear();
    Message(QStringLiteral("SERVER: Cutter link lost, server stopped!"));
    Message(QStringLiteral("SERVER: ") + failure.Text());
    if (OnStopped)
        OnStopped();
}

// FParsing keeps a second pass from starting while handlers run, and CollectTimer skips its tick
// while it is set.
void BarcodeServer::ParseTimer()
{
    if (FParsing || FBuffer.isEmpty())
        return;
    FParsing = true;
    const QList<TMessage> messages = TakeMessages(&FBuffer);
    for (const TMessage& message : messages)
        Handle(message);
    FParsing = false;
}

// Each byte becomes one Latin-1 character. OnBarcode fires before the file is queued, so a barcode
// is logged even when the queue refuses it.
void BarcodeServer::Handle(const TMessage& message)
{
    const QString text = QString::fromLatin1(message.Text);
    if (message.Kind == TMessage::mkCutter) {
        Message(QStringLiteral("CUTTER: ") + text);
        return;
    }
    // The barcode comes from the media: it may name a file of the folder and nothing else.
    if (!IsFileName(text)) {
        Message(QStringLiteral("SERVER: Barcode refused, it is no file name: ") + PrintableBytes(message.Text));
        return;
    }
    if (OnBarcode)
        OnBarcode(text);
    QueueFile(BarcodePath(text));
}

// --- sending ---

void BarcodeServer::QueueFile(const QString& path)
{
    // With 64 files waiting, the 65th is refused and logged by its file name only.
    if (FPending.size() >= size_t(MaxPendingFiles)) {
        Message(QStringLiteral("SERVER: Too many files waiting, %1 not sent!").arg(QFileInfo(path).fileName()));
        return;
    }
    FPending.push_back(path);
    ScheduleSend(0);
}

// While a call is queued, later requests fold into it, even those with other delays; SendPending
// queues the next call itself.
void BarcodeServer::ScheduleSend(int delayMs)
{
    if (FSendScheduled)
        return;
    FSendScheduled = true;
    // A transfer waits in the event loop: never inside the parse pass or a button's click.
    QTimer::singleShot(delayMs, this, [this] {
        FSendScheduled = false;
        SendPending();
    });
}

void BarcodeServer::SendPending()
{
    if (FSending || FPending.empty())
        return;
    // Another operation holds the link, so this retries every 100 ms. The file stays at the head
    // of the queue.
    if (FCutter.State() != lsIdle) {
        ScheduleSend(kLinkRetryMs);
        return;
    }
    // The file leaves the queue before the transfer, so a failed file is not tried again.
    const QString path = FPending.front();
    FPending.pop_front();
    const QPointer<BarcodeServer> self(this);
    SendBarcodeFile(path);
    if (self && !FPending.empty())
        ScheduleSend(0);
}

// Returns -1 when the server is not running, the file is missing, the link is busy or the transfer
// is incomplete. The transfer holds one lsSending operation across Suspend, CutFile::Send and
// ResumeServer, so no other exchange reaches the cutter until serving has resumed.
int BarcodeServer::SendBarcodeFile(const QString& path)
{
    if (!FRunning) {
        Message(QStringLiteral("SERVER: Server not running!"));
        return -1;
    }
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        Message(QStringLiteral("SERVER: File not found!"));
        return -1;
    }
    const qint64 size = info.size();
    if (FSending || FCutter.State() != lsIdle) {
        Message(QStringLiteral("SERVER: Cutter link busy, %1 not sent!").arg(info.fileName()));
        return -1;
    }
    // What has arrived already would be dropped when the link closes for the transfer.
    if (FCutter.Port() != prtUSB || !FCutter.USB())
        Collect();
    const QPointer<BarcodeServer> self(this);
    FSending = true;
    // Cleared here so that only a StopServer during this transfer keeps serving from resuming.
    FStopRequested = false;
    CutFile::TResult result;
    int resumed = -1;
    {
        TVarnoCutter::TOperation op(&FCutter, lsSending, QFile::encodeName(path));
        if (!op) {
            FSending = false;
            Message(QStringLiteral("SERVER: Cutter link busy, %1 not sent!").arg(info.fileName()));
            return -1;
        }
        Suspend();
        result = CutFile::Send(FCutter, path);
        if (!self)
            return -1;
        if (!FStopRequested)
            resumed = ResumeServer();
    }
    FSending = false;
    // A negative Written is reported as 0.
    const qint64 written = qMax<qint64>(0, result.Written);
    if (OnFileSent)
        OnFileSent(path, written, result.Complete());
    if (!self)
        return -1;
    // The resume failed and no stop was asked, so the queue is dropped and the stop is reported.
    // After a requested stop, resumed stays -1 and nothing is logged.
    if (resumed != 0 && !FStopRequested) {
        FPending.clear();
        Message(QStringLiteral("SERVER: Cutter link lost, server stopped!"));
        if (OnStopped)
            OnStopped();
    }
    if (!result.Complete()) {
        Message(QStringLiteral("SERVER: File not completely send (%1-%2)!").arg(written).arg(size));
        return -1;
    }
    return 0;
}

// The operation's label carries at most the first 64 bytes. A USB link is opened when needed. A
// cutter with neither a USB link nor a COM port leaves written at -1, which is logged as "0-N".
int BarcodeServer::SendRaw(const QByteArray& text)
{
    if (!FRunning) {
        Message(QStringLiteral("SERVER: Server not running!"));
        return -1;
    }
    TVarnoCutter::TOperation op(&FCutter, lsSending, text.left(64));
    if (FSending || !op) {
        Message(QStringLiteral("SERVER: Cutter link busy, nothing sent!"));
        return -1;
    }
    int written = -1;
    if (FCutter.Port() == prtUSB && FCutter.USB()) {
        TUSBLink* usb = FCutter.USB();
        if (!usb->Connected())
            usb->Open();
        written = usb->WriteStr(text);
    } else if (TComPort* port = FCutter.ComPort()) {
        written = port->WriteStr(text);
    }
    if (written < text.size()) {
        Message(QStringLiteral("SERVER: Data not completely send (%1-%2)!").arg(qMax(0, written)).arg(text.size()));
        return -1;
    }
    return 0;
}
