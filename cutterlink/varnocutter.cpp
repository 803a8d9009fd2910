#include "varnocutter.h"

#include "comport.h"
#include "messagepump.h"
#include "progressdisplay.h"
#include "usblink.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>

using MessagePump::ProcessMessages;

// Buffers are cleared on the receiving side only. Purging the output would throw away bytes
// already reported as written: on a pseudo-terminal or a USB adapter "sent" means handed to a
// queue beyond the port, and a purge empties that queue too (a file would end short).

namespace {

// Files go out in slices of the port's output buffer, at most this many bytes.
constexpr int kFileSlice = 2048;
// Commands go out in slices of at most this many bytes, with events processed between.
constexpr int kCommandSlice = 512;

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
    FComPort->OnAfterOpen = [this] {
        if (OnOpen)
            OnOpen();
    };
    FComPort->OnAfterClose = [this] {
        if (OnClose)
            OnClose();
    };
    FComPort->OnBeforeOpen = nullptr;
    FComPort->OnBeforeClose = [this] { ComPortBeforeClose(); };
    FComPort->OnError = [this](const QString&) { ComPortError(); };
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
        FUSB->OnOpen = [this] {
            if (OnOpen)
                OnOpen();
        };
        FUSB->OnClose = [this] {
            if (OnClose)
                OnClose();
        };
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

void TVarnoCutter::Error(int number)
{
    if (OnError)
        OnError(number);
}

// The time-out timer: an interval of 0 means no time-out at all.
void TVarnoCutter::SetTimerInterval(int ms)
{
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
    FReplyDone = true;
    FAborted = true;
}

void TVarnoCutter::Abort()
{
    FAborted = true;
    FAbortRequested = true;
    if (FUSB)
        FUSB->Abort();
    MessagePump::Wake();
}

void TVarnoCutter::DelayMS(double ms)
{
    MessagePump::PumpDelay(int(std::ceil(ms)));
}

void TVarnoCutter::SetPortEvents(char eventChar)
{
    FComPort->SetEventChar(eventChar);
    FComPort->SetEvents((FComPort->Events() & ~TComEvents(evRxChar)) | evRxFlag | evTxEmpty);
}

void TVarnoCutter::ComPortTxEmpty()
{
    FTxDone = true;
    ProcessMessages();
}

void TVarnoCutter::ComPortRxFlag()
{
    DisableTimer();
    ProcessMessages();
    if (!FComPort)
        return;
    SetReport(FComPort->ReadAll());
    ProcessMessages();
    if (FComPort)
        FComPort->ClearBuffer(true, false);
    SetReport(CutterCommands::TrimReply(FReport));
    FReplyDone = true;
    ProcessMessages();
}

void TVarnoCutter::ComPortBeforeClose()
{
    while (FComPort && FComPort->InputCount() > 0) {
        SetReport(FComPort->ReadAll());
        SetReport(QByteArray());
        ProcessMessages();
        if (!FComPort)
            break;
        FComPort->ClearBuffer(true, false);
        ProcessMessages();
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

void TVarnoCutter::Open()
{
    if (!FUSB && !FComPort) {
        FConnected = false;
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
        FUSB->Open();
        FConnected = FUSB->Connected();
        if (!FConnected) {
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
    ProcessMessages();
    if (OnOpen)
        OnOpen();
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
    ProcessMessages();
    FConnected = FComPort->Open();
    if (!FConnected) {
        Error(errPortOpen);
        return;
    }
    ProcessMessages();
    if (!FComPort || !FComPort->CTS()) {
        if (FComPort)
            FComPort->Close();
        FConnected = false;
        Error(errNoCTS);
        return;
    }
    if (!FAutoDetectBaudrate) {
        FComPort->ReadAll();
        FComPort->ClearBuffer(true, false);
        SetReport(QByteArray());
        FConnected = true;
        if (OnOpen)
            OnOpen();
        EnableTimer();
        return;
    }
    FConnected = DetectSpeed(position);
}

// Probes the table's speeds from the given position on, wrapping; a seventh probe is made at
// the starting place but its answer is not used. True when the port is open again at the
// speed that answered.
bool TVarnoCutter::DetectSpeed(int position)
{
    int k = 1;
    DisableTimer();
    SetTimerInterval(DetectionTimeOut);
    ProcessMessages();
    for (;;) {
        const bool found = SendPromptedData(CutterCommands::Opener()) && CutterCommands::IsAlive(FReport);
        if (found || k >= 7 || FAbortRequested)
            break;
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
            Error(errPortOpen);
            return false;
        }
        ++k;
    }
    const bool aborted = FAborted || FAbortRequested;
    // A probe leaves the cutter in command mode: close the sequence.
    if (k <= 6 && !aborted)
        SendData(CutterCommands::End());
    if (FComPort)
        FComPort->Close();
    FConnected = false;
    ProcessMessages();
    if (k > 6 || aborted || !FComPort) {
        DisableTimer();
        Error(errNoBaudrate);
        ProcessMessages();
        return false;
    }
    SetPortEvents(FLanguage == lngEncapsulated ? CutterCommands::Prompt : CutterCommands::CR);
    if (!FComPort->Open()) {
        DisableTimer();
        Error(errPortOpen);
        return false;
    }
    ProcessMessages();
    SetTimerInterval(SerialTimeOut(SpeedPosition(FComPort->BaudRate())));
    EnableTimer();
    if (FComPort->InputCount() > 0) {
        FComPort->ReadAll();
        FComPort->ClearBuffer(true, false);
        SetReport(QByteArray());
    }
    return true;
}

void TVarnoCutter::Close()
{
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
    if (OnClose)
        OnClose();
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

bool TVarnoCutter::SendPromptedData(const QByteArray& text)
{
    FReplyDone = false;
    FTxDone = false;
    SetReport(QByteArray());
    FAborted = false;
    FLineFailed = false;
    if (!FConnected)
        return false;

    if (FPort == prtUSB) {
        if (!FUSB)
            return false;
        EnableTimer();
        FUSB->WriteStr(text);
        ProcessMessages();
        if (!FAborted) {
            QByteArray reply;
            FUSB->ReadStr(&reply, 8192);
            SetReport(reply);
        }
        DisableTimer();
        return !FAborted;
    }

    if (!FComPort)
        return false;
    EnableTimer();
    // Stale bytes go before the request.
    while (!FAborted && FComPort && FComPort->InputCount() > 0) {
        FComPort->ReadAll();
        SetReport(QByteArray());
        ProcessMessages();
        if (FComPort)
            FComPort->ClearBuffer(true, false);
        ProcessMessages();
    }
    if (FAborted || !FComPort || !FComPort->Connected()) {
        // A closed port (a lost line, a finished file) answers nothing: fail at once.
        if (FComPort)
            FComPort->Close();
        return false;
    }
    FReplyDone = false;
    SetReport(QByteArray());
    FWaitingReply = true;
    FComPort->WriteStr(text);
    ProcessMessages();
    MessagePump::PumpUntil([this] { return FReplyDone || FAborted; }, -1);
    FWaitingReply = false;
    DisableTimer();
    if (FAborted && FComPort) {
        // Keep whatever part of the reply arrived.
        const QByteArray partial = FComPort->ReadAll();
        if (!partial.isEmpty())
            SetReport(CutterCommands::TrimReply(FReport + partial));
        FComPort->Close();
    }
    return !FAborted;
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
    FReplyDone = false;
    FTxDone = false;
    if (FPort == prtUSB)
        return FUSB ? FUSB->Write(data, count) : -1;
    if (!FComPort)
        return -1;
    count = std::max(0, count);
    int chunk = std::min(kCommandSlice, count);
    int written = 0;
    ProcessMessages();
    if (FAborted || !FComPort) {
        if (FComPort)
            FComPort->Close();
        DisableTimer();
        return -1;
    }
    EnableTimer();
    do {
        // Only the transmit-empty of the last slice ends the wait below.
        FTxDone = false;
        const int n = FComPort->Write(data + written, chunk);
        if (n <= 0)
            break; // closed, failed or the write time-out passed: nothing more will go
        written += n;
        chunk = std::min(kCommandSlice, count - written);
        ProcessMessages();
    } while (written < count && !FAborted && FComPort);
    // A closed port reports nothing more.
    MessagePump::PumpUntil([this] { return FTxDone || FAborted || !FComPort || !FComPort->Connected(); }, -1);
    DisableTimer();
    if (FAborted) {
        if (FComPort)
            FComPort->Close();
        if (OnClose)
            OnClose();
    }
    if (written != count)
        Error(errWrite);
    return written;
}

qint64 TVarnoCutter::WriteFile(const QString& path)
{
    if (FPort == prtUSB)
        return FUSB ? FUSB->WriteFile(path) : -1;
    if (!FComPort)
        return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Error(errFileOpen);
        return -1;
    }
    const qint64 blocks = file.size() / kFileSlice;
    const int chunk = std::clamp(FComPort->OutputBufferSize(), 1, kFileSlice);
    FTxDone = false;
    FAborted = false;
    FAbortRequested = false;
    FLineFailed = false;
    DisableTimer();
    const int interval = FTimeOutInterval;
    SetTimerInterval(0); // no time-out during a file
    ProcessMessages();
    // Replies are ignored while the file goes out.
    FComPort->SetEvents(FComPort->Events() & ~TComEvents(evRxChar | evRxFlag));
    FComPort->Open();
    if (!FComPort || !FComPort->Connected()) {
        SetTimerInterval(interval);
        file.close();
        Error(errPortOpen);
        return -1;
    }

    const bool progress = FShowProgress && FProgressBar;
    int minimum = 0;
    int maximum = 0;
    if (progress) {
        FProgressBar->SetPosition(0);
        FProgressBar->SetVisible(true);
        minimum = FProgressBar->Minimum();
        maximum = FProgressBar->Maximum();
    }

    QByteArray slice(chunk, Qt::Uninitialized);
    qint64 total = 0;
    bool failed = false;
    while (!FAborted) {
        const qint64 got = file.read(slice.data(), chunk);
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        const int n = FComPort ? FComPort->Write(slice.constData(), int(got)) : -1;
        if (n > 0)
            total += n;
        if (progress && FProgressBar && blocks > 0)
            FProgressBar->SetPosition(int((total / kFileSlice) * (maximum - minimum) / blocks + minimum));
        ProcessMessages();
        if (n != got) {
            // Skipping the rest of a slice would corrupt the plot: stop here.
            failed = true;
            break;
        }
    }

    // Closing a port drops what it still holds: let every accepted byte leave first.
    if (FComPort && FComPort->Connected()) {
        const qint64 queued = std::max<qint64>(0, FComPort->OutputCount());
        FComPort->Drain(int(std::min<qint64>(
            qint64(FComPort->WriteTimeoutMultiplier()) * queued + FComPort->WriteTimeoutConstant(), 600000)));
    }
    SetTimerInterval(interval);
    file.close();
    if (FComPort)
        FComPort->Close();
    if (progress && FProgressBar)
        FProgressBar->SetVisible(false);
    if (failed || FLineFailed)
        Error(errWrite);
    return total;
}
