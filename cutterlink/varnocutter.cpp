#include "varnocutter.h"

#include "comport.h"
#include "filesource.h"
#include "linetraffic.h"
#include "messagepump.h"
#include "progressdisplay.h"
#include "usblink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

using MessagePump::ProcessMessages;

// Buffers are cleared on the receiving side only. Purging the output would throw away bytes
// already reported as written: on a pseudo-terminal or a USB adapter "sent" means handed to a
// queue beyond the port, and a purge empties that queue too (a file would end short).

namespace {

// Files go out in slices of the port's output buffer, at most this many bytes.
constexpr int kFileSlice = 2048;
// Commands go out in slices of at most this many bytes, with events processed between.
constexpr int kCommandSlice = 512;
// On a line that carries far more than its nominal speed (a USB adapter, a pseudo-terminal) a
// slice is what the line has carried in about kSliceMs, up to kLargestFileSlice: a fast line
// then costs no more calls than a slow one, and Stop, seen between slices, still acts soon.
constexpr int kLargestFileSlice = 64 * 1024;
constexpr qint64 kSliceMs = 20;
constexpr qint64 kRateSampleMs = 100; // the rate is trusted once the line has been fed this long
constexpr qint64 kProgressMs = 250;

// Always whole multiples of the port's buffer.
int FileSlice(int smallest, qint64 sent, qint64 elapsedMs)
{
    if (elapsedMs < kRateSampleMs)
        return smallest;
    const qint64 slice = std::clamp<qint64>(sent * kSliceMs / elapsedMs, smallest, std::max(smallest, kLargestFileSlice));
    return int(slice / smallest * smallest);
}

} // namespace

int TVarnoCutter::SpeedPosition(int baud)
{
    for (int i = 0; i < 6; ++i) {
        if (SpeedTable[i] == baud)
            return i;
    }
    return 6;
}

TVarnoCutter::TVarnoCutter(QObject* parent)
    : QObject(parent)
    , FServiceCode(CutterCommands::DefaultServiceCode())
    , FTimeOutTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("VarnoCutter1"));
    FTimeOutTimer->setSingleShot(true);
    FTimeOutTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimeOutTimer, &QTimer::timeout, this, [this] { TimeOutTimer(); });
}

TVarnoCutter::~TVarnoCutter()
{
    UnbindComPort();
    // The transport may outlive the connection: its events must not reach it any more.
    if (FUSB) {
        FUSB->OnOpen = nullptr;
        FUSB->OnClose = nullptr;
    }
}

void TVarnoCutter::SetComPort(TComPort* port)
{
    if (port == FComPort)
        return;
    UnbindComPort();
    FComPort = port;
    BindComPort();
}

void TVarnoCutter::BindComPort()
{
    if (!FComPort)
        return;
    FComPort->OnTxEmpty = [this] { ComPortTxEmpty(); };
    FComPort->OnRxFlag = [this] { ComPortRxFlag(); };
    // The port's own open and close reach the window like ours: a file transfer opens and
    // closes the port without changing Connected.
    FComPort->OnAfterOpen = [this] { NotifyOpen(); };
    FComPort->OnAfterClose = [this] { NotifyClose(); };
    FComPort->OnBeforeOpen = nullptr;
    FComPort->OnBeforeClose = [this] { ComPortBeforeClose(); };
    FComPort->OnError = [this](const QString& message) {
        FLineError = message;
        ComPortError();
    };
}

void TVarnoCutter::UnbindComPort()
{
    if (!FComPort)
        return;
    FComPort->OnTxEmpty = nullptr;
    FComPort->OnRxFlag = nullptr;
    FComPort->OnAfterOpen = nullptr;
    FComPort->OnAfterClose = nullptr;
    FComPort->OnBeforeClose = nullptr;
    FComPort->OnError = nullptr;
}

void TVarnoCutter::SetUSB(TUSBLink* usb)
{
    FUSB = usb;
    if (FUSB) {
        FUSB->OnOpen = [this] { NotifyOpen(); };
        FUSB->OnClose = [this] { NotifyClose(); };
    }
}

void TVarnoCutter::SetShowProgress(bool value)
{
    FShowProgress = value;
    if (FProgressBar)
        FProgressBar->SetVisible(value);
}

void TVarnoCutter::SetReport(const QByteArray& value)
{
    if (FReport != value)
        FReport = value;
}

// --- one operation at a time ---

TVarnoCutter::TOperation::TOperation(TVarnoCutter* cutter, TLinkState state, const QByteArray& step)
    : FCutter(cutter)
{
    const int depth = MessagePump::Depth();
    if (cutter->FOperationDepth >= 0 && depth > cutter->FOperationDepth) {
        // Reached from an event delivered while the running operation waits. Its record of
        // failure is left alone: it is still running.
        qCDebug(lcLineTraffic).noquote() << "refused while another operation runs:" << PrintableBytes(step);
        cutter->Error(errBusy);
        return;
    }
    FAdmitted = true;
    FPrevious = cutter->FState;
    FOutermost = cutter->FOperationDepth < 0;
    if (FOutermost) {
        cutter->FOperationDepth = depth;
        cutter->ClearFailure();
    }
    cutter->FState = state;
}

TVarnoCutter::TOperation::~TOperation()
{
    if (!FAdmitted)
        return;
    FCutter->FState = FPrevious;
    if (FOutermost)
        FCutter->FOperationDepth = -1;
}

bool TVarnoCutter::Fail(TFailureCause cause, const QByteArray& step, const QByteArray& reply, const QString& detail)
{
    FFailure.Cause = cause;
    // The access code is not shown to anyone.
    FFailure.Step = LineTraffic::MaskServiceCode(step, FServiceCode);
    FFailure.Reply = reply;
    FFailure.Detail = detail;
    FFailure.TimeOutMs = FTimeOutInterval;
    qCDebug(lcLineTraffic).noquote() << "failed:" << FFailure.Text();
    return false;
}

bool TVarnoCutter::UsbFailure(const QByteArray& step, TFailureCause fallback, const QString& detail)
{
    if (FTimedOut)
        return Fail(fcTimeOut, step);
    const TLinkFailure usb = FUSB ? FUSB->LastFailure() : TLinkFailure();
    if (!usb.Failed())
        return Fail(fallback, step, QByteArray(), detail);
    // A file's name is the step of a failure to open or read it.
    const bool file = usb.Cause == fcFileOpen || usb.Cause == fcFileRead;
    Fail(usb.Cause, file ? usb.Step : step, QByteArray(), usb.Detail);
    if (usb.Cause == fcTimeOut)
        FFailure.TimeOutMs = usb.TimeOutMs;
    return false;
}

bool TVarnoCutter::WaitFailure(const QByteArray& step)
{
    if (FLineFailed)
        return Fail(fcLineFailed, step, QByteArray(), FLineError);
    if (FTimedOut)
        return Fail(fcTimeOut, step);
    return Fail(fcAborted, step);
}

void TVarnoCutter::Error(int number)
{
    if (OnError)
        OnError(number);
}

void TVarnoCutter::NotifyOpen()
{
    if (OnOpen)
        OnOpen();
}

void TVarnoCutter::NotifyClose()
{
    if (OnClose)
        OnClose();
}

// --- the time-out ---

// The time-out timer: an interval of 0 means no time-out at all.
void TVarnoCutter::SetTimerInterval(int ms)
{
    if (FMaxTimeOut > 0 && (ms <= 0 || ms > FMaxTimeOut))
        ms = ms <= 0 ? 0 : FMaxTimeOut;
    FTimeOutInterval = ms;
    if (FTimeOutTimer->isActive()) {
        if (ms > 0)
            FTimeOutTimer->start(ms);
        else
            FTimeOutTimer->stop();
    }
}

void TVarnoCutter::EnableTimer()
{
    // Every wait gets the whole interval from its own start.
    if (FTimeOutInterval > 0)
        FTimeOutTimer->start(FTimeOutInterval);
}

void TVarnoCutter::DisableTimer()
{
    FTimeOutTimer->stop();
}

void TVarnoCutter::TimeOutTimer()
{
    DisableTimer();
    FTimedOut = true;
    FReplyDone = true;
    FAborted = true;
    // A USB call waits in the transport: it ends there too.
    if (FPort == prtUSB && FUSB)
        FUSB->Abort();
}

void TVarnoCutter::Abort()
{
    FAborted = true;
    FAbortRequested = true;
    if (FUSB)
        FUSB->Abort();
    // A write or drain waiting for a cutter that takes nothing ends now.
    if (FComPort)
        FComPort->CancelWaits();
    MessagePump::Wake();
}

void TVarnoCutter::DelayMS(double ms)
{
    if (FMaxDelay >= 0)
        ms = std::min(ms, double(FMaxDelay));
    MessagePump::PumpDelay(int(std::ceil(ms)));
}

// --- port events: they only note what happened; the waiting operation acts on it ---

void TVarnoCutter::SetPortEvents(char eventChar)
{
    FComPort->SetEventChar(eventChar);
    FComPort->SetEvents((FComPort->Events() & ~TComEvents(evRxChar)) | evRxFlag | evTxEmpty);
}

void TVarnoCutter::ComPortTxEmpty()
{
    // A file reports this after nearly every slice: only the change wakes a wait.
    if (FTxDone)
        return;
    FTxDone = true;
    MessagePump::Wake();
}

void TVarnoCutter::ComPortRxFlag()
{
    DisableTimer();
    SetReport(FComPort->ReadAll());
    FComPort->ClearBuffer(true, false);
    SetReport(CutterCommands::TrimReply(FReport));
    FReplyDone = true;
    MessagePump::Wake();
}

void TVarnoCutter::ComPortBeforeClose()
{
    // Whatever is still unread belongs to no one.
    if (FComPort && FComPort->InputCount() > 0) {
        FComPort->ReadAll();
        FComPort->ClearBuffer(true, false);
        SetReport(QByteArray());
    }
}

void TVarnoCutter::ComPortError()
{
    // The line is gone: whatever waits must end now. A reply cut short stays in Report.
    FLineFailed = true;
    if (FWaitingReply && FComPort) {
        const QByteArray partial = FComPort->ReadAll();
        if (!partial.isEmpty())
            SetReport(CutterCommands::TrimReply(FReport + partial));
    }
    DisableTimer();
    FAborted = true;
    FReplyDone = true;
    FTxDone = true;
    MessagePump::Wake();
}

// --- open and close ---

bool TVarnoCutter::OpenIn(TLanguage language)
{
    SetLanguage(language);
    if (!Connected())
        Open();
    return Connected();
}

void TVarnoCutter::Open()
{
    TOperation op(this, lsOpening, "open");
    if (!op)
        return;
    if (!FUSB && !FComPort) {
        FConnected = false;
        Fail(fcPortOpen, "open", QByteArray(), QStringLiteral("no port"));
        return;
    }
    if (!FUSB)
        FPort = prtSerial;
    else if (!FComPort)
        FPort = prtUSB;

    if (FAutoUSB && FUSB) {
        FUSB->Open();
        if (FUSB->Connected()) {
            FPort = prtUSB;
            FUSB->Close();
        } else if (FComPort) {
            FPort = prtSerial;
        }
    }

    if (FPort == prtUSB) {
        // Opened again from the start, as the serial port is: what is left unread goes.
        if (FUSB->Connected())
            FUSB->Close();
        FUSB->Open();
        FConnected = FUSB->Connected();
        if (!FConnected) {
            Fail(fcUSBOpen, "open", QByteArray(), FUSB->LastFailure().Detail);
            Error(errUSBOpen);
            return;
        }
        SetTimerInterval(USBTimeOut);
    } else {
        FAbortRequested = false;
        FLineFailed = false;
        OpenSerial();
        if (!FConnected)
            return;
        if (!FAutoDetectBaudrate)
            return; // OpenSerial has fired OnOpen already
    }
    FConnected = true;
    NotifyOpen();
}

// Opens the serial port and, when asked, finds the cutter's speed. Leaves FConnected false
// after a failure (reported through OnError).
void TVarnoCutter::OpenSerial()
{
    if (FComPort->Connected())
        Close();
    const int position = SpeedPosition(FComPort->BaudRate());
    SetTimerInterval(SerialTimeOut(position));
    SetPortEvents(FAutoDetectBaudrate || FLanguage == lngEncapsulated ? CutterCommands::Prompt : CutterCommands::CR);
    FConnected = FComPort->Open();
    if (!FConnected) {
        Fail(fcPortOpen, "open", QByteArray(), FComPort->LastError());
        Error(errPortOpen);
        return;
    }
    if (!FComPort->CTS()) {
        FComPort->Close();
        FConnected = false;
        Fail(fcNoCTS, "open");
        Error(errNoCTS);
        return;
    }
    if (!FAutoDetectBaudrate) {
        FComPort->ReadAll();
        FComPort->ClearBuffer(true, false);
        SetReport(QByteArray());
        FConnected = true;
        NotifyOpen();
        EnableTimer();
        return;
    }
    FConnected = DetectSpeed(position);
}

// Probes the table's speeds from the given position on, wrapping, at most seven probes (the
// seventh at the starting place, or at 2400 bit/s for a speed outside the table). Any probe
// that is answered has found the cutter. True when the port is open again at that speed.
bool TVarnoCutter::DetectSpeed(int position)
{
    DisableTimer();
    SetTimerInterval(DetectionTimeOut);
    bool found = false;
    if (!ProbeSpeeds(position, &found))
        return false;
    const bool aborted = FAbortRequested;
    // A probe leaves the cutter in command mode: close the sequence.
    if (found && !aborted)
        SendData(CutterCommands::End());
    if (FComPort)
        FComPort->Close();
    FConnected = false;
    if (!found || aborted || !FComPort) {
        DisableTimer();
        Fail(aborted ? fcAborted : fcNoBaudrate, "speed detection");
        Error(errNoBaudrate);
        return false;
    }
    return ReopenAtFoundSpeed();
}

bool TVarnoCutter::ProbeSpeeds(int position, bool* found)
{
    for (int k = 1;; ++k) {
        *found = SendPromptedData(CutterCommands::Opener()) && CutterCommands::IsAlive(FReport);
        if (*found || k >= 7 || FAbortRequested)
            return true;
        DisableTimer();
        FComPort->Close();
        DelayMS(100);
        FConnected = false;
        if (!FComPort)
            return false;
        FComPort->SetBaudRate(SpeedTable[(k + position) % 6]);
        FConnected = FComPort->Open();
        if (!FConnected) {
            DisableTimer();
            Fail(fcPortOpen, "speed detection", QByteArray(), FComPort->LastError());
            Error(errPortOpen);
            return false;
        }
    }
}

bool TVarnoCutter::ReopenAtFoundSpeed()
{
    SetPortEvents(FLanguage == lngEncapsulated ? CutterCommands::Prompt : CutterCommands::CR);
    if (!FComPort->Open()) {
        DisableTimer();
        Fail(fcPortOpen, "open", QByteArray(), FComPort->LastError());
        Error(errPortOpen);
        return false;
    }
    SetTimerInterval(SerialTimeOut(SpeedPosition(FComPort->BaudRate())));
    EnableTimer();
    if (FComPort->InputCount() > 0) {
        FComPort->ReadAll();
        FComPort->ClearBuffer(true, false);
        SetReport(QByteArray());
    }
    qCDebug(lcLineTraffic).noquote() << "cutter found at" << FComPort->BaudRate() << "bit/s";
    return true;
}

void TVarnoCutter::Close()
{
    TOperation op(this, lsClosing, "close");
    if (!op)
        return;
    if (FPort == prtUSB) {
        if (FUSB)
            FUSB->Close();
    } else if (FComPort && FComPort->Connected()) {
        FComPort->ClearBuffer(true, false);
        FComPort->Close();
    }
    // A closed link has nothing left to time out.
    DisableTimer();
    SetReport(QByteArray());
    FReplyDone = true;
    FTxDone = true;
    FConnected = false;
    NotifyClose();
}

void TVarnoCutter::SetLanguage(TLanguage value)
{
    if (value == FLanguage)
        return;
    FLanguage = value;
    if (FConnected) {
        const bool detect = FAutoDetectBaudrate;
        FAutoDetectBaudrate = false;
        Open();
        FAutoDetectBaudrate = detect;
    }
}

// --- exchanges ---

bool TVarnoCutter::SendPromptedData(const QByteArray& text)
{
    TOperation op(this, lsWaiting, text);
    if (!op)
        return false;
    FReplyDone = false;
    FTxDone = false;
    SetReport(QByteArray());
    FAborted = false;
    FTimedOut = false;
    FLineFailed = false;
    if (!FConnected)
        return Fail(fcNotConnected, text);

    if (FPort == prtUSB) {
        if (!FUSB)
            return Fail(fcNotConnected, text);
        EnableTimer();
        // Stale bytes go before the request.
        FUSB->DiscardInput();
        LineTraffic::Log('>', text, 0, true, FServiceCode);
        const int written = FUSB->WriteStr(text);
        if (written != text.size() && !FAborted) {
            DisableTimer();
            return UsbFailure(text, fcWrite, QStringLiteral("%1 of %2 bytes").arg(std::max(0, written)).arg(text.size()));
        }
        ProcessMessages();
        if (!FAborted) {
            QByteArray reply;
            const int n = FUSB->ReadStr(&reply, 8192);
            SetReport(reply);
            LineTraffic::Log('<', reply, 0, true, FServiceCode);
            if (n < 0 && !FAborted) {
                DisableTimer();
                return UsbFailure(text, fcTimeOut);
            }
        }
        DisableTimer();
        return FAborted ? WaitFailure(text) : true;
    }

    if (!FComPort)
        return Fail(fcNotConnected, text);
    EnableTimer();
    // Stale bytes go before the request.
    if (FComPort->InputCount() > 0) {
        FComPort->ReadAll();
        FComPort->ClearBuffer(true, false);
    }
    if (!FComPort->Connected()) {
        // A closed port (a lost line, a finished file) answers nothing: fail at once.
        DisableTimer();
        return Fail(fcNotConnected, text);
    }
    return WaitForReply(text);
}

bool TVarnoCutter::WaitForReply(const QByteArray& text)
{
    FReplyDone = false;
    SetReport(QByteArray());
    FWaitingReply = true;
    LineTraffic::Log('>', text, FComPort->BaudRate(), false, FServiceCode);
    const int written = FComPort->WriteStr(text);
    if (written != text.size()) {
        FWaitingReply = false;
        DisableTimer();
        return Fail(FLineFailed ? fcLineFailed : fcWrite, text, QByteArray(),
            FLineFailed ? FLineError : QStringLiteral("%1 of %2 bytes").arg(std::max(0, written)).arg(text.size()));
    }
    MessagePump::PumpUntil([this] { return FReplyDone || FAborted; }, -1);
    FWaitingReply = false;
    DisableTimer();
    if (!FAborted) {
        LineTraffic::Log('<', FReport, FComPort ? FComPort->BaudRate() : 0, false, FServiceCode);
        return true;
    }
    if (FComPort) {
        // Keep whatever part of the reply arrived.
        const QByteArray partial = FComPort->ReadAll();
        if (!partial.isEmpty())
            SetReport(CutterCommands::TrimReply(FReport + partial));
        FComPort->Close();
    }
    if (!FReport.isEmpty())
        LineTraffic::Log('<', FReport, FComPort ? FComPort->BaudRate() : 0, false, FServiceCode);
    return WaitFailure(text);
}

bool TVarnoCutter::SendData(const QByteArray& text)
{
    return Write(text.constData(), int(text.size())) == text.size();
}

bool TVarnoCutter::SendData(const char* data, int count)
{
    return Write(data, count) == count;
}

int TVarnoCutter::WriteStr(const QByteArray& text)
{
    return Write(text.constData(), int(text.size()));
}

int TVarnoCutter::Write(const char* data, int count)
{
    const QByteArray step(data, std::clamp(count, 0, 64));
    TOperation op(this, lsSending, step);
    if (!op)
        return -1;
    FReplyDone = false;
    FTxDone = false;
    if (FPort == prtUSB) {
        LineTraffic::Log('>', QByteArray(data, std::max(0, count)), 0, true, FServiceCode);
        const int n = FUSB ? FUSB->Write(data, count) : -1;
        if (n != count)
            UsbFailure(step, fcWrite, QStringLiteral("%1 of %2 bytes").arg(std::max(0, n)).arg(count));
        return n;
    }
    if (!FComPort)
        return -1;
    count = std::max(0, count);
    if (FAborted) {
        FComPort->Close();
        DisableTimer();
        Fail(fcAborted, step);
        return -1;
    }
    if (!FComPort->Connected()) {
        if (count > 0) {
            Error(errWrite);
            Fail(fcNotConnected, step);
        }
        return 0;
    }
    FTimedOut = false;
    LineTraffic::Log('>', QByteArray(data, count), FComPort->BaudRate(), false, FServiceCode);
    EnableTimer();
    int written = 0;
    do {
        // Only the transmit-empty of the last slice ends the wait below.
        FTxDone = false;
        const int n = FComPort->Write(data + written, std::min(kCommandSlice, count - written));
        if (n <= 0)
            break; // closed, failed or the write time-out passed: nothing more will go
        written += n;
    } while (written < count && !FAborted && FComPort);
    // A closed port reports nothing more.
    MessagePump::PumpUntil([this] { return FTxDone || FAborted || !FComPort || !FComPort->Connected(); }, -1);
    DisableTimer();
    if (FAborted && FComPort) {
        // Bytes still queued are dropped by the close: they were not sent.
        written -= int(std::clamp<qint64>(FComPort->OutputCount(), 0, written));
        FComPort->Close();
        NotifyClose();
    }
    if (written != count) {
        Error(errWrite);
        if (FAborted)
            WaitFailure(step);
        else
            Fail(fcWrite, step, QByteArray(), QStringLiteral("%1 of %2 bytes").arg(written).arg(count));
    }
    return written;
}

// --- whole files ---

qint64 TVarnoCutter::WriteFile(const QString& path)
{
    const QByteArray step = QFile::encodeName(path);
    TOperation op(this, lsSending, step);
    if (!op)
        return -1;
    // Without a USB transport the file goes over the serial line, as Open chooses.
    if (FPort == prtUSB && FUSB) {
        FAborted = false;
        FTimedOut = false;
        FAbortRequested = false;
        qCDebug(lcLineTraffic).noquote() << "file" << path << "over USB";
        const int n = FUSB->WriteFile(path);
        if (FUSB->LastFailure().Failed())
            UsbFailure(step, fcWrite);
        return n;
    }
    if (!FComPort)
        return -1;
    QFile file;
    QString openError;
    if (!FileSource::Open(file, path, &openError)) {
        Error(errFileOpen);
        Fail(fcFileOpen, step, QByteArray(), openError);
        return -1;
    }
    FTxDone = false;
    FAborted = false;
    FTimedOut = false;
    FAbortRequested = false;
    FLineFailed = false;
    DisableTimer();
    const int interval = FTimeOutInterval;
    SetTimerInterval(0); // no time-out during a file
    // Replies are ignored while the file goes out.
    FComPort->SetEvents(FComPort->Events() & ~TComEvents(evRxChar | evRxFlag));
    FComPort->Open();
    if (!FComPort || !FComPort->Connected()) {
        SetTimerInterval(interval);
        Error(errPortOpen);
        Fail(fcPortOpen, step, QByteArray(), FComPort ? FComPort->LastError() : QString());
        return -1;
    }
    qCDebug(lcLineTraffic).noquote() << "file" << path << "of" << file.size() << "bytes";

    bool failed = false;
    qint64 total = SendFileSlices(file, &failed);
    DrainBeforeClose(&total, &failed);
    SetTimerInterval(interval);
    if (FComPort)
        FComPort->Close();
    if (FShowProgress && FProgressBar)
        FProgressBar->SetVisible(false);
    if (failed || FLineFailed) {
        Error(errWrite);
        if (!FFailure.Failed())
            FLineFailed ? WaitFailure(step) : Fail(fcWrite, step);
    }
    return total;
}

// The file's bytes in slices of the port's buffer. The size is taken once at the start: a
// file that grows meanwhile is sent as it was, one that shrinks ends short and fails. A file
// that tells no size (a pipe, a pseudo-file) is sent to its end; a pipe that gives nothing at
// all has nobody writing into it.
qint64 TVarnoCutter::SendFileSlices(QFile& file, bool* failed)
{
    const QByteArray step = QFile::encodeName(file.fileName());
    const qint64 size = file.size();
    const bool sized = size > 0 && !file.isSequential();
    const qint64 blocks = size / kFileSlice;
    const int smallest = std::clamp(FComPort->OutputBufferSize(), 1, kFileSlice);
    int chunk = smallest;
    const bool progress = FShowProgress && FProgressBar;
    int minimum = 0;
    int maximum = 0;
    if (progress) {
        FProgressBar->SetPosition(0);
        FProgressBar->SetVisible(true);
        minimum = FProgressBar->Minimum();
        maximum = FProgressBar->Maximum();
    }
    QByteArray slice(std::max(smallest, kLargestFileSlice), Qt::Uninitialized);
    QElapsedTimer sending;
    sending.start();
    QElapsedTimer shown;
    qint64 total = 0;
    bool ended = false; // the file's bytes are all taken
    while (!FAborted) {
        const qint64 want = sized ? std::min<qint64>(chunk, size - total) : chunk;
        QString readError;
        const qint64 got = FileSource::Read(file, slice.data(), want, [this] { return FAborted; }, &readError);
        if (got <= 0) {
            if (FAborted)
                break;
            ended = got == 0 && !sized;
            if (!ended || (file.isSequential() && total == 0)) {
                *failed = true;
                Fail(fcFileRead, step, QByteArray(),
                    got < 0 ? readError
                    : ended ? QStringLiteral("nothing was written into it")
                            : QStringLiteral("it ended after %1 of its %2 bytes").arg(total).arg(size));
            }
            break;
        }
        const int n = FComPort ? FComPort->Write(slice.constData(), int(got)) : -1;
        if (n > 0)
            total += n;
        chunk = FileSlice(smallest, total, sending.elapsed());
        // A progress bar paints at once when its value changes: a fast line would spend more
        // time painting it than sending, so it moves four times a second at most.
        if (progress && FProgressBar && blocks > 0 && (total >= size || !shown.isValid() || shown.elapsed() >= kProgressMs)) {
            FProgressBar->SetPosition(int((total / kFileSlice) * (maximum - minimum) / blocks + minimum));
            shown.start();
        }
        if (n != got) {
            // Skipping the rest of a slice would corrupt the plot: stop here. A stop ends
            // the write early and is told below.
            *failed = !FAborted;
            if (*failed && !FLineFailed && n >= 0)
                Fail(fcWrite, step, QByteArray(),
                    QStringLiteral("the line took no more within the write time-out; %1 bytes sent").arg(total));
            break;
        }
        if (sized && total >= size) {
            ended = true;
            break;
        }
    }
    // A requested stop is no error, but the transfer did not end. A stop that came after the
    // last byte was taken cut nothing short.
    if (FAborted && !ended && !FLineFailed)
        Fail(fcAborted, step, QByteArray(), QStringLiteral("%1 bytes sent").arg(total));
    return total;
}

// Closing a port drops what it still holds: every accepted byte must leave first. Bytes still
// queued at the deadline are lost and not counted as sent.
void TVarnoCutter::DrainBeforeClose(qint64* total, bool* failed)
{
    if (!FComPort || !FComPort->Connected())
        return;
    const qint64 queued = std::max<qint64>(0, FComPort->OutputCount());
    const int ms = int(std::min<qint64>(
        qint64(FComPort->WriteTimeoutMultiplier()) * queued + FComPort->WriteTimeoutConstant(), 600000));
    if (FComPort->Drain(ms) || !FComPort || !FComPort->Connected())
        return;
    const qint64 left = std::clamp<qint64>(FComPort->OutputCount(), 0, *total);
    *total -= left;
    if (FAborted && !FLineFailed) {
        // Stopped while the last bytes were leaving: those still queued are dropped.
        FComPort->ClearBuffer(false, true);
        Fail(fcAborted, QFile::encodeName(FComPort->Port()), QByteArray(), QStringLiteral("%1 bytes sent").arg(*total));
        return;
    }
    *failed = true;
    if (!FFailure.Failed())
        Fail(fcDrain, QFile::encodeName(FComPort->Port()), QByteArray(),
            QStringLiteral("%1 bytes were still queued after %2 s; %3 bytes were sent")
                .arg(left)
                .arg(ms / 1000.0)
                .arg(*total));
}
