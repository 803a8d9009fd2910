/*
 * Drives a cutter over USB through a driver library loaded at run time, or through an entry point
 * the caller supplies, which opens named pipes for writing, reading and status reports. Open
 * resets the stop flags and the failure record, then opens either the three pipes or an output
 * file chosen by the caller. Write, Read and WriteFile run their loops on the calling thread,
 * pumping events, until done or until Stopped() turns true. A single-shot timer sets FTimedOut,
 * Abort sets FAborted and a pipe error sets FPipeFailed, and every wait checks these. Each failure
 * is recorded in FFailure through SetFailure.
 */
#include "usb.h"

#include "filesource.h"
#include "linetraffic.h"
#include "messagepump.h"
#include "progressdisplay.h"
#include "progresslabel.h"
#include "settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <utility>

namespace {

// OpenPipes opens these by name; when FBulkTransfer is set, kBulkPipe takes the write pipe's
// place.
const char* const kReadPipe = "PIPE00";
const char* const kWritePipe = "PIPE01";
const char* const kStatusPipe = "PIPE02";
const char* const kBulkPipe = "PIPE03";

// Enough for one status report.
constexpr int kStatusBytes = 64;
// What a device that answers nothing more may take for one status report, when no time-out of
// a call is running.
constexpr int kStatusWaitMs = 2000;

// Four lowercase hexadecimal digits, zero-padded: 0x1a gives "001a". Used as the default text when
// reading an ID setting.
QString Hex(quint16 id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

} // namespace

// The timer is single-shot so that each call arms its own time-out through EnableTimer. Loading
// the driver here means that a freshly built object is already able to Open.
TUSB::TUSB(QObject* parent)
    : TUSBLink(parent)
    , FTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("USB1"));
    FTimer->setSingleShot(true);
    FTimer->setInterval(FReadWriteTimeOut);
    connect(FTimer, &QTimer::timeout, this, [this] { TimeOutTimer(); });
    FLastPump.start();
    Loaded();
}

// UnloadDriver closes an open connection first, so OnClose can still fire during destruction.
TUSB::~TUSB()
{
    UnloadDriver();
}

void TUSB::Loaded()
{
    LoadDriver(FDriver);
}

// --- the driver library ---

QString TUSB::DriverFileName(TDriver driver)
{
    // Only two library names exist; every driver other than drvPrinter maps to the same file.
    return driver == drvPrinter ? QStringLiteral("VarnoDC3.dll") : QStringLiteral("VarnoUSB.dll");
}

// All three pipes are closed before anything else, because they came from the entry point being
// replaced. With a caller's entry point, no library is touched and the result only reports whether
// that entry point is set.
bool TUSB::LoadDriver(TDriver driver)
{
    FWritePipe.Close();
    FReadPipe.Close();
    FStatusPipe.Close();
    if (FOwnEntryPoint) {
        FDriverLoaded = bool(FOpenFile);
        return FDriverLoaded;
    }
    if (!FLibrary) {
        // "Name.dll" in the platform's form, beside the program first, then where the system looks.
        QString base = DriverFileName(driver);
        // Drops the four-character ".dll" so that QLibrary can add the platform's own prefix and
        // suffix.
        base.chop(4);
        for (const QString& name : {QDir(QCoreApplication::applicationDirPath()).filePath(base), base}) {
            auto library = std::make_unique<QLibrary>(name);
            if (library->load()) {
                FLibrary = std::move(library);
                break;
            }
        }
        if (!FLibrary) {
            qCDebug(lcLineTraffic).noquote() << "USB driver" << DriverFileName(driver) << "not found";
            return false;
        }
    }
    using TRawOpenFile = int (*)(const char*, uint32_t);
    // open_file is the only required symbol; without it the library is released. set_search and
    // last_error may be missing and stay null, and their callers check for that.
    const auto openFile = reinterpret_cast<TRawOpenFile>(FLibrary->resolve("open_file"));
    if (!openFile) {
        FLibrary->unload();
        FLibrary.reset();
        return false;
    }
    FOpenFile = openFile;
    FSetSearch = reinterpret_cast<void (*)(const char*, unsigned, unsigned)>(FLibrary->resolve("set_search"));
    FLastError = reinterpret_cast<const char* (*)()>(FLibrary->resolve("last_error"));
    FDriverLoaded = true;
    return true;
}

// A caller's entry point survives unloading; only the library's resolved entry point is dropped.
bool TUSB::UnloadDriver()
{
    if (FConnected)
        Close();
    if (FLibrary) {
        FLibrary->unload();
        FLibrary.reset();
    }
    if (!FOwnEntryPoint)
        FOpenFile = nullptr;
    FSetSearch = nullptr;
    FLastError = nullptr;
    FConnected = false;
    FDriverLoaded = false;
    return true;
}

// FDriver changes only when the new library loads. If loading fails, the old driver has already
// been unloaded and stays unloaded.
void TUSB::SetDriver(TDriver driver)
{
    if (driver == FDriver)
        return;
    UnloadDriver();
    if (LoadDriver(driver))
        FDriver = driver;
}

// A null entry clears FOwnEntryPoint, so the next LoadDriver goes back to searching for the
// library.
void TUSB::SetEntryPoint(TOpenFile entry)
{
    UnloadDriver();
    FOwnEntryPoint = bool(entry);
    FOpenFile = std::move(entry);
    FDriverLoaded = bool(FOpenFile);
}

void TUSB::LoadSettings(const TSettingsStore& store, const QString& section)
{
    // A value that is not hexadecimal, or that is above 0xFFFF, falls back to the default: "12345"
    // parses as 0x12345 and is rejected.
    const auto id = [&](const QString& name, quint16 def) {
        bool ok = false;
        const uint value = store.ReadString(section, name, Hex(def)).trimmed().toUInt(&ok, 16);
        return ok && value <= 0xFFFF ? quint16(value) : def;
    };
    FDeviceFolders = store.ReadString(section, QStringLiteral("Device Folders"), FDeviceFolders);
    FVendorID = id(QStringLiteral("Vendor ID"), kDefaultVendorID);
    FProductID = id(QStringLiteral("Product ID"), kDefaultProductID);
}

void TUSB::ConfigureDriver()
{
    if (!FSetSearch)
        return;
    const QByteArray folders = QFile::encodeName(FDeviceFolders);
    // An empty folder list is passed as null so the driver uses its default. folders stays alive
    // until the call returns.
    FSetSearch(FDeviceFolders.isEmpty() ? nullptr : folders.constData(), FVendorID, FProductID);
}

// --- time-out, abort, waits ---

void TUSB::SetReadWriteTimeOut(int ms)
{
    // Values are capped at kMaxReadWriteTimeOut. Zero or a negative value means no time-out,
    // because EnableTimer arms only positive values. A running timer restarts with the new
    // interval.
    ms = std::min(ms, kMaxReadWriteTimeOut);
    if (ms == FReadWriteTimeOut)
        return;
    FReadWriteTimeOut = ms;
    FTimer->setInterval(std::max(0, ms));
    if (FTimer->isActive())
        FTimer->start();
}

void TUSB::EnableTimer()
{
    if (FReadWriteTimeOut > 0)
        FTimer->start(FReadWriteTimeOut);
}

void TUSB::DisableTimer()
{
    FTimer->stop();
}

// Wakes the message pump so that a wait blocked in it returns and notices the flag.
void TUSB::TimeOutTimer()
{
    DisableTimer();
    FTimedOut = true;
    MessagePump::Wake();
}

void TUSB::Abort()
{
    FAborted = true;
    MessagePump::Wake();
}

void TUSB::DiscardInput()
{
    char scratch[4096];
    // Stops at the first read that returns 0 (nothing pending) or a negative value (an error,
    // which is not reported).
    while (FReadPipe.ReadNow(scratch, int(sizeof scratch)) > 0) {
    }
}

void TUSB::DelayMS(double ms)
{
    // Rounded up, so 0.2 ms still waits 1 ms.
    MessagePump::PumpDelay(int(std::ceil(ms)));
}

void TUSB::Pump()
{
    // Events are delivered at most once every 5 ms, however often loops call this.
    if (FLastPump.elapsed() < 5)
        return;
    MessagePump::ProcessMessages();
    FLastPump.restart();
}

void TUSB::SetFailure(TFailureCause cause, const QByteArray& step, const QString& detail)
{
    FFailure.Cause = cause;
    FFailure.Step = step;
    FFailure.Reply.clear();
    FFailure.Detail = detail;
    // Records the time-out that was in force, so a failure text can say how long was allowed.
    FFailure.TimeOutMs = FReadWriteTimeOut;
    qCDebug(lcLineTraffic).noquote() << "USB:" << FFailure.Text();
}

void TUSB::PipeFailed(int error, const QByteArray& step)
{
    FPipeFailed = true;
    DisableTimer();
    SetFailure(fcLineFailed, step, TUSBPipe::ErrorText(error));
    // OnError fires only when the evError bit is set in FEvents.
    if ((FEvents & EventBit(evError)) && OnError)
        OnError(error);
}

// --- open and close ---

void TUSB::Open()
{
    // The stop flags and the failure record are cleared before the connected check, so reopening
    // an open link still starts with a clean record.
    FAborted = false;
    FTimedOut = false;
    FPipeFailed = false;
    FTxFree = 0;
    FBadStatus.clear();
    FFailure = TLinkFailure();
    if (!FOpenFile) {
        SetFailure(fcUSBOpen, "open", QStringLiteral("the USB driver %1 is not loaded").arg(DriverFileName(FDriver)));
        return;
    }
    if (FConnected)
        return;
    if (FWriteToFile) {
        if (!OpenOutputFile())
            return;
    } else {
        // Every platform this runs on supports USB: no system version to turn away.
        if (!OpenPipes())
            return;
    }
    ShowProgressControls(FShowProgress);
    FConnected = true;
    if (OnOpen)
        OnOpen();
}

bool TUSB::OpenOutputFile()
{
    const QString path = OnChooseOutputFile ? OnChooseOutputFile() : QString();
    if (path.isEmpty()) {
        SetFailure(fcUSBOpen, "open", QStringLiteral("no output file chosen"));
        return false;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        SetFailure(fcUSBOpen, "open", QStringLiteral("cannot create %1: %2").arg(path, file->errorString()));
        return false;
    }
    FOutputFile = std::move(file);
    return true;
}

bool TUSB::OpenPipes()
{
    ConfigureDriver();
    const char* const names[3] = {FBulkTransfer ? kBulkPipe : kWritePipe, kReadPipe, kStatusPipe};
    TUSBPipe* const pipes[3] = {&FWritePipe, &FReadPipe, &FStatusPipe};
    for (int i = 0; i < 3; ++i) {
        // errno is cleared so that a failed open reports its own error and not a leftover one.
        errno = 0;
        *pipes[i] = TUSBPipe(FOpenFile(names[i], 0));
        if (pipes[i]->Valid())
            continue;
        const int error = errno;
        QString detail = FLastError && *FLastError() ? QString::fromLocal8Bit(FLastError()) : TUSBPipe::ErrorText(error);
        // Permission denied gets the hint about device permissions appended to the driver's or the
        // system's text.
        if (error == EACCES)
            detail += QStringLiteral("; see the udev rule 60-varno-cutter.rules (README, USB permissions)");
        FConnected = false;
        // Close also closes the pipes already opened in earlier iterations and fires OnClose.
        Close();
        SetFailure(fcUSBOpen, QByteArray("open ") + names[i], detail);
        return false;
    }
    qCDebug(lcLineTraffic).noquote() << "USB: pipes" << names[0] << names[1] << names[2] << "open";
    // The first free-space figure is read only after stale input has been cleared, so that an old
    // status report is not taken as current.
    if (DiscardStaleInput() && FFlowControl == fcSoftware)
        FTxFree = GetTxBufferFree();
    if (FAborted && !FFailure.Failed())
        SetFailure(fcAborted, "open", QStringLiteral("opening aborted"));
    if (!FFailure.Failed())
        return true;
    FConnected = false;
    // A copy of the failure is restored after Close, so that neither Close nor its OnClose handler
    // replaces it. A pipe error that PipeFailed recorded as fcLineFailed is reported as an open
    // failure.
    const TLinkFailure failure = FFailure;
    Close();
    FFailure = failure;
    if (FPipeFailed)
        FFailure.Cause = fcUSBOpen;
    return false;
}

// Replies left over from an earlier program are not ours: all there is goes at once, then the
// line must stay silent for a poll. A device that keeps talking for a whole time-out is not one
// we can use.
bool TUSB::DiscardStaleInput()
{
    char scratch[4096];
    // The timer bounds the whole drain: a device that never falls silent ends with FTimedOut and
    // the "does not stop sending" failure.
    EnableTimer();
    DelayMS(kPollMs);
    for (;;) {
        int n = 0;
        int total = 0;
        while ((n = FReadPipe.ReadNow(scratch, int(sizeof scratch))) > 0)
            total += n;
        if (n < 0) {
            // PipeFailed sets FPipeFailed, which makes the later FFailure check in OpenPipes fail
            // the open.
            PipeFailed(FReadPipe.Error(), "open");
            FFailure.Cause = fcUSBOpen;
            return false;
        }
        if (total == 0 || Stopped())
            break;
        DelayMS(kPollMs);
    }
    DisableTimer();
    if (FTimedOut) {
        SetFailure(fcUSBOpen, "open", QStringLiteral("the cutter does not stop sending"));
        return false;
    }
    // An abort during the drain returns false without a failure of its own; OpenPipes then records
    // fcAborted.
    return !FAborted;
}

void TUSB::ShowProgressControls(bool visible)
{
    if (FProgressBar)
        FProgressBar->SetVisible(visible);
    if (FProgressLabel)
        FProgressLabel->SetVisible(visible);
}

void TUSB::Close()
{
    DisableTimer();
    // In write-to-file mode, closing the file ends the output. Close runs whether or not the link
    // was connected, and always fires OnClose.
    if (FOutputFile) {
        FOutputFile->close();
        FOutputFile.reset();
    }
    FWritePipe.Close();
    FReadPipe.Close();
    FStatusPipe.Close();
    FConnected = false;
    ShowProgressControls(false);
    if (OnClose)
        OnClose();
}

// --- flow control ---

int TUSB::ReadStatus()
{
    // Asks the device for a report first. A refused request counts as a pipe failure and stops
    // every loop.
    if (!FStatusPipe.RequestReport()) {
        PipeFailed(FStatusPipe.Error(), "status");
        return -1;
    }
    // Under a call's time-out that time-out decides; otherwise a bounded wait, no longer than
    // the time-out a call would have.
    const int bound = FReadWriteTimeOut > 0 ? std::min(kStatusWaitMs, FReadWriteTimeOut) : kStatusWaitMs;
    const int ms = FTimer->isActive() ? -1 : bound;
    const auto stop = [this] { return Stopped(); };
    if (!FStatusPipe.WaitReadable(ms, stop))
        return -1;
    // A report may come in pieces: it ends with its line, or when the pipe falls silent.
    QByteArray text;
    // The size cap of kStatusBytes * 4 = 256 bytes ends a report that never sends its newline.
    while (!text.endsWith('\n') && text.size() < kStatusBytes * 4) {
        char piece[kStatusBytes];
        const int n = FStatusPipe.ReadNow(piece, kStatusBytes);
        if (n < 0) {
            PipeFailed(FStatusPipe.Error(), "status");
            return -1;
        }
        // An empty first read, or one poll of silence after partial data, ends the report.
        if (n == 0 && (text.isEmpty() || !FStatusPipe.WaitReadable(kPollMs, stop)))
            break;
        text.append(piece, n);
    }
    return text.isEmpty() ? -1 : ParseStatus(text);
}

int TUSB::ParseStatus(const QByteArray& text)
{
    // Only the last non-blank line counts: "120\n80\n" splits into "120", "80" and "", which gives
    // 80.
    QByteArray newest;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.trimmed().isEmpty())
            newest = line.trimmed();
    }
    bool ok = false;
    const qlonglong free = newest.toLongLong(&ok);
    if (!ok) {
        // A report that is not a number gives 0 free, so writing waits. The text is kept so that
        // Write can quote it.
        FBadStatus = newest;
        return 0;
    }
    FBadStatus.clear();
    // Negative values are clamped to 0 and oversized ones to INT_MAX.
    return int(std::clamp<qlonglong>(free, 0, INT_MAX));
}

int TUSB::GetTxBufferFree()
{
    // After a time-out no new report is requested; 0 makes WaitForRoom's loop end on Stopped().
    if (!FStatusPipe.Valid() || FTimedOut)
        return 0;
    Pump();
    // Reports nobody asked for (or that came too late) are stale.
    char stale[kStatusBytes];
    int n = 0;
    while ((n = FStatusPipe.ReadNow(stale, kStatusBytes)) > 0) {
    }
    if (n < 0) {
        PipeFailed(FStatusPipe.Error(), "status");
        return 0;
    }
    Pump();
    const int free = ReadStatus();
    if (FTimedOut || free < 0)
        return 0;
    Pump();
    // Reporting less than one output slice means WaitForRoom will ask again, so a poll's pause
    // keeps that loop from spinning.
    if (free < FBuffer.OutputSize())
        DelayMS(kPollMs);
    return free;
}

// Waits until the device has room for a slice (flow control), or the call ends.
bool TUSB::WaitForRoom(int slice)
{
    // Without software flow control there is nothing to wait for and the answer is always yes.
    if (FFlowControl != fcSoftware)
        return true;
    while (FTxFree < slice && !Stopped())
        FTxFree = GetTxBufferFree();
    return !Stopped();
}

// --- writing ---

int TUSB::WriteSlice(const char* data, int count)
{
    int done = 0;
    while (done < count) {
        const int n = FWritePipe.WriteNow(data + done, count - done);
        // On failure the bytes already sent are encoded as -1 - done: after 10 bytes the result is
        // -11, and Write recovers 10 from it.
        if (n < 0)
            return -1 - done;
        done += n;
        // Blocks until the pipe can take more; a stop ends the slice short, which Write treats as
        // the end.
        if (done < count && !FWritePipe.WaitWritable(-1, [this] { return Stopped(); }))
            break;
    }
    return done;
}

// The whole slices the reported free space admits (at least one) leave in one system call: the
// cutter receives the same bytes in the same order, at a fraction of the calls per megabyte.
int TUSB::AdmittedBytes(int slice, int left) const
{
    if (FFlowControl != fcSoftware)
        return slice;
    // Example with an output size of 64: FTxFree 300 gives 4 whole slices, so 256 bytes when at
    // least that many are left. FTxFree 10 still admits one slice of 64.
    const int wholeSlices = std::max(1, FTxFree / std::max(1, FBuffer.OutputSize()));
    return std::min(left, std::max(slice, wholeSlices * FBuffer.OutputSize()));
}

int TUSB::Write(const char* data, int count)
{
    if (!FConnected)
        return 0;
    count = std::max(0, count);
    // Output to a file bypasses flow control, the timer and the events. A short write records
    // fcWrite, and a negative result counts as 0.
    if (FOutputFile) {
        const qint64 n = FOutputFile->write(data, count);
        if (n != count)
            SetFailure(fcWrite, "write", FOutputFile->errorString());
        return int(std::max<qint64>(0, n));
    }
    if (!FWritePipe.Valid())
        return 0;
    const TSigPipeGuard guard;
    int written = 0;
    // A single timer covers the whole call, including each wait for room.
    EnableTimer();
    WaitForRoom(std::min(count, FBuffer.OutputSize()));
    while (written < count && !Stopped()) {
        Pump();
        const int slice = std::min(FBuffer.OutputSize(), count - written);
        if (Stopped())
            break;
        const int chunk = AdmittedBytes(slice, count - written);
        const int n = WriteSlice(data + written, chunk);
        if (n < 0) {
            written += -1 - n;
            PipeFailed(FWritePipe.Error(), QByteArray(data, std::min(count, 64)));
            return written;
        }
        written += n;
        // The local count of free space drops by what was sent, so the next WaitForRoom asks the
        // device again only once it runs short.
        FTxFree -= n;
        if (n < chunk)
            break; // stopped while the pipe was full
        Pump();
        WaitForRoom(slice);
    }
    DisableTimer();
    if (written < count && !FFailure.Failed()) {
        const QByteArray step(data, std::min(count, 64));
        QString detail = QStringLiteral("%1 of %2 bytes written").arg(written).arg(count);
        if (!FBadStatus.isEmpty())
            detail += QStringLiteral("; the cutter's status report is no number: ") + PrintableBytes(FBadStatus);
        // A shortfall without an earlier failure is blamed on the time-out, if one fired, and
        // otherwise on an abort.
        SetFailure(FTimedOut ? fcTimeOut : fcAborted, step, detail);
    }
    // Only one event fires: the time-out takes precedence over an abort, and OnTxEmpty fires only
    // after a complete write with the evTxEmpty bit set.
    if (FTimedOut && OnTimeOut)
        OnTimeOut();
    else if (FAborted && OnAbort)
        OnAbort();
    else if (written == count && (FEvents & EventBit(evTxEmpty)) && OnTxEmpty)
        OnTxEmpty();
    return written;
}

int TUSB::WriteStr(const QByteArray& text)
{
    return Write(text.constData(), int(text.size()));
}

// Written is not yet received: bytes may still wait in the pipe, and a device unplugged now
// never gets them. The call's time-out and Abort end the wait.
bool TUSB::WaitTaken(const QByteArray& step, qint64* total)
{
    if (!FWritePipe.Valid())
        return false;
    // A stop that came before this call has had its handler already, so the handlers below fire
    // only for a stop that happens during the wait.
    const bool stoppedBefore = Stopped();
    EnableTimer();
    int unsent = FWritePipe.Unsent();
    while (unsent > 0 && !Stopped() && !FWritePipe.HungUp()) {
        DelayMS(kPollMs);
        unsent = FWritePipe.Unsent();
    }
    DisableTimer();
    if (!stoppedBefore && FTimedOut && OnTimeOut)
        OnTimeOut();
    else if (!stoppedBefore && FAborted && OnAbort)
        OnAbort();
    const qint64 written = *total;
    // A socket counts its queue with overhead: the total left is at most what the cutter took.
    if (unsent > 0)
        *total -= std::min<qint64>(unsent, *total);
    if (FFailure.Failed())
        return false;
    // A device that hung up may have dropped what it had not taken: no success then.
    if (FWritePipe.HungUp()) {
        PipeFailed(FWritePipe.Error(), step);
        FFailure.Detail += QStringLiteral("; %1 bytes written, the last of them perhaps lost").arg(written);
    } else if (unsent > 0) {
        SetFailure(FTimedOut ? fcTimeOut : fcAborted, step, QStringLiteral("%1 bytes written, not all taken by the cutter").arg(written));
    }
    return !FFailure.Failed();
}

// --- reading ---

// Waits up to one poll for data and reads what came: bytes read (0: silence), or -1 after a
// failure (reported).
int TUSB::ReadPoll(char* data, int capacity, bool* failed)
{
    // The wait's own result is ignored: a read that finds nothing returns 0, which callers treat
    // as silence.
    FReadPipe.WaitReadable(kPollMs, [this] { return Stopped(); });
    if (Stopped())
        return 0;
    const int n = FReadPipe.ReadNow(data, capacity);
    if (n < 0) {
        *failed = true;
        PipeFailed(FReadPipe.Error(), "read");
        return -1;
    }
    return n;
}

int TUSB::Read(char* buffer, int capacity)
{
    if (!FReadPipe.Valid() || !buffer || capacity < 1)
        return -1;
    // Even the early returns leave an empty, zero-terminated text.
    buffer[0] = 0;
    if (capacity < 2)
        return 0; // no room for a byte beside the terminating zero
    MessagePump::ProcessMessages();
    if (FAborted) {
        if (OnAbort)
            OnAbort();
        return -1;
    }
    EnableTimer();
    // Every read leaves room for the terminating zero.
    const auto room = [&](int total) { return std::min(FBuffer.InputSize(), capacity - 1 - total); };
    bool failed = false;
    int total = 0;
    // The first loop waits as long as the time-out allows for the first byte; after that, one
    // silent poll ends the reply.
    do {
        const int n = ReadPoll(buffer, room(0), &failed);
        if (failed)
            return -1;
        total = n;
    } while (total == 0 && !Stopped());
    // More is read only while a full input-sized read still fits: with a capacity of 8192 and an
    // input size of 4096, a first read of 4096 bytes ends it, since 4096 + 4096 is not less than
    // 8192.
    while (total > 0 && total + FBuffer.InputSize() < capacity && !Stopped()) {
        const int n = ReadPoll(buffer + total, room(total), &failed);
        if (failed)
            return -1;
        if (n == 0)
            break; // the line fell silent: the reply is complete
        total += n;
    }
    DisableTimer();
    if (total < capacity)
        buffer[total] = 0;
    buffer[capacity - 1] = 0;
    // A reply the time-out or Abort cut short is a failure too, with the bytes that came.
    if (FTimedOut) {
        SetFailure(fcTimeOut, "read", total > 0 ? QStringLiteral("%1 bytes came").arg(total) : QString());
        // A time-out with nothing received returns -1. With some bytes received, their count is
        // returned, but the failure stays recorded.
        if (total == 0)
            total = -1;
        if (OnTimeOut)
            OnTimeOut();
    } else if (FAborted) {
        SetFailure(fcAborted, "read", total > 0 ? QStringLiteral("%1 bytes came").arg(total) : QString());
        if (OnAbort)
            OnAbort();
    }
    return total;
}

int TUSB::ReadStr(QByteArray* out, int capacity)
{
    out->clear();
    if (!FReadPipe.Valid() || capacity <= 0)
        return 0;
    QByteArray buffer(capacity, '\0');
    // A result of -1 is passed through and leaves out empty.
    const int n = Read(buffer.data(), capacity);
    if (n > 0)
        *out = buffer.left(n);
    return n;
}

int TUSB::LookStr(QByteArray* out, int capacity, int ms)
{
    // The look's own time-out ends it like a silent line; one that was there before stays.
    const bool timedOut = FTimedOut;
    const TLinkFailure failure = FFailure;
    const int timeOut = FReadWriteTimeOut;
    const auto onTimeOut = std::exchange(OnTimeOut, nullptr);
    SetReadWriteTimeOut(std::max(1, ms));
    const int n = ReadStr(out, capacity);
    SetReadWriteTimeOut(timeOut);
    OnTimeOut = onTimeOut;
    if (FTimedOut && !timedOut) {
        FTimedOut = false;
        FFailure = failure;
    }
    // Only a pipe failure gives -1; silence and the look's own time-out give 0.
    return FPipeFailed ? -1 : std::max(0, n);
}

// --- whole files ---

qint64 TUSB::FileSize(const QString& path)
{
    // Only a regular file tells its size; opening a FIFO nobody writes into would block.
    if (!QFileInfo(path).isFile())
        return -1;
    QFile file(path);
    // A sequential device has no meaningful size, so -1 is returned for it.
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        return -1;
    return file.size();
}

void TUSB::UpdateProgress(qint64 total, qint64 sizeKiB, int* shown)
{
    if (!FShowProgress || sizeKiB <= 0)
        return;
    const int minimum = FProgressBar ? FProgressBar->Minimum() : 0;
    const int maximum = FProgressBar ? FProgressBar->Maximum() : 100;
    // Example: 51200 bytes sent gives 50 blocks; on a 0–100 bar with sizeKiB 200, that is 50 * 100
    // / 200 + 0 = 25.
    const int p = int((total / kFileBlock) * (maximum - minimum) / sizeKiB + minimum);
    if (p == *shown)
        return;
    *shown = p;
    if (FProgressBar)
        FProgressBar->SetPosition(p);
    if (FProgressLabel)
        FProgressLabel->SetText(QString::number(p) + QLatin1Char('%'));
}

int TUSB::WriteFile(const QString& path)
{
    const QByteArray step = QFile::encodeName(path);
    // An unknown size (-1) becomes 0, and UpdateProgress then shows nothing.
    const qint64 sizeKiB = std::max<qint64>(0, FileSize(path)) / kFileBlock;
    // The file is read as it is; a file another program changes meanwhile is its business.
    QFile file;
    QString fileError;
    // The source is opened before the link, so a file that cannot be read never opens the pipes.
    if (!FileSource::Open(file, path, &fileError)) {
        SetFailure(fcFileOpen, step, fileError);
        return 0;
    }
    Open();
    if (!FConnected)
        return 0;
    if (FShowProgress) {
        const int minimum = FProgressBar ? FProgressBar->Minimum() : 0;
        if (FProgressBar) {
            FProgressBar->SetPosition(minimum);
            FProgressBar->SetVisible(true);
        }
        if (FProgressLabel) {
            FProgressLabel->SetText(QString::number(minimum) + QLatin1Char('%'));
            FProgressLabel->SetVisible(true);
        }
    }
    qCDebug(lcLineTraffic).noquote() << "USB: file" << path << "of" << file.size() << "bytes";
    const TSigPipeGuard guard;
    qint64 total = 0;
    int shown = -1;
    char block[kFileBlock];
    const auto next = [&] { return FileSource::Read(file, block, kFileBlock, [this] { return Stopped(); }, &fileError); };
    qint64 got = next();
    while (!Stopped() && got > 0) {
        Pump();
        const int w = Write(block, int(got));
        total += w;
        if (w != got) {
            if (!FFailure.Failed())
                SetFailure(fcWrite, step, QStringLiteral("%1 of %2 bytes").arg(w).arg(got));
            // A short write sets FAborted so that the loop ends. The fcWrite failure recorded just
            // before takes precedence over the abort.
            FAborted = true;
        }
        UpdateProgress(total, sizeKiB, &shown);
        Pump();
        if (!Stopped())
            got = next();
    }
    // Only the first cause is recorded: a read error, then an empty pipe source, then the stop.
    if (got < 0 && !FFailure.Failed())
        SetFailure(fcFileRead, step, fileError);
    else if (got == 0 && total == 0 && file.isSequential() && !Stopped() && !FFailure.Failed())
        SetFailure(fcFileRead, step, QStringLiteral("nothing was written into it"));
    else if (Stopped() && !FFailure.Failed())
        SetFailure(FTimedOut ? fcTimeOut : fcAborted, step, QStringLiteral("%1 bytes sent").arg(total));
    // Counted are the bytes the cutter took, whatever ended the file.
    if (!FOutputFile)
        WaitTaken(step, &total);
    Close();
    file.close();
    if (FShowProgress) {
        if (FProgressBar)
            FProgressBar->SetPosition(0);
        if (FProgressLabel)
            FProgressLabel->SetText(QString());
    }
    // Totals above INT_MAX are capped at INT_MAX.
    return int(std::min<qint64>(total, INT_MAX));
}
