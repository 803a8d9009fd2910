/*
 * Wraps a replaceable serial transport in a port object holding its settings, an input buffer and
 * blocking writes that keep the event loop running. Settings reach the transport only while
 * connected; Open and Close reset the input buffer, the pending event flags and the drain state,
 * and FOpenCount lets a wait or deferred callback tell whether the port was reopened meanwhile.
 * Input is pulled into FInput on the transport's ready-read callback and before each read call;
 * RxChar and RxFlag events are posted to the event loop, at most one of each pending. Write and
 * Drain pump messages until their condition holds, the wait is cancelled, the port closes or time
 * runs out; failures and input overflow are reported and close the port from the event loop.
 */
#include "comport.h"

#include "messagepump.h"
#include "serialtransport.h"
#include "settingsstore.h"

#include <QDeadlineTimer>
#include <QSerialPortInfo>
#include <QTimer>

#include <algorithm>

namespace {

// Position i stands for enum value i both ways: ParseText casts the matching index to the enum and
// the ...Text functions index by int(value), so each table's order must follow its enum.
const char* const kParityTexts[] = {"None", "Odd", "Even", "Mark", "Space"};
const char* const kStopBitsTexts[] = {"1", "1.5", "2"};
const char* const kFlowTexts[] = {"Hardware", "Software", "None", "Custom"};

// Compares the trimmed text case-insensitively with each entry and takes the first match, so "
// even " gives index 2; with no match *out is left untouched and false is returned.
template <typename E, std::size_t N>
bool ParseText(const QString& text, const char* const (&texts)[N], E* out)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text.trimmed().compare(QLatin1String(texts[i]), Qt::CaseInsensitive) == 0) {
            *out = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

// The port used until SetPort or LoadSettings names another.
QString DefaultPortName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM1");
#else
    return QStringLiteral("/dev/ttyS0");
#endif
}

} // namespace

// The single-shot precise timer drives CheckTxEmpty, which re-arms it while bytes remain queued.
TComPort::TComPort(QObject* parent)
    : QObject(parent)
    , FTransport(std::make_unique<TSerialTransport>())
    , FTxTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("ComPort1"));
    FSettings.Port = DefaultPortName();
    FTxTimer->setSingleShot(true);
    FTxTimer->setTimerType(Qt::PreciseTimer);
    connect(FTxTimer, &QTimer::timeout, this, [this] { CheckTxEmpty(); });
    BindTransport();
}

TComPort::~TComPort()
{
    // No events into owners that may already be half destroyed.
    OnBeforeClose = nullptr;
    OnAfterClose = nullptr;
    // The transport is closed directly instead of through Close, so no events fire and no pump is
    // woken.
    if (FConnected)
        FTransport->Close();
}

void TComPort::SetTransport(std::unique_ptr<TComTransport> transport)
{
    // Close first so the old transport shuts down with the usual close events; the new one gets
    // its callbacks here and the settings at the next Open.
    Close();
    FTransport = std::move(transport);
    BindTransport();
}

void TComPort::BindTransport()
{
    FTransport->OnReadyRead = [this] { PullInput(); };
    FTransport->OnWritable = [this] {
        FWritable = true;
        // Left on by the last write; with nobody waiting it would fire in every loop.
        if (!FAwaitingWritable)
            FTransport->NotifyWritable(false);
    };
    FTransport->OnFailure = [this](const QString& message) { TransportFailed(message); };
}

void TComPort::SetPort(const QString& port)
{
    FSettings.Port = port;
}

void TComPort::SetBaudRate(int baud)
{
    // Zero or negative rates are ignored, and an unchanged rate is not re-applied to the
    // transport.
    if (baud <= 0 || baud == FSettings.BaudRate)
        return;
    FSettings.BaudRate = baud;
    ApplySettings();
}

void TComPort::SetDataBits(int bits)
{
    if (bits < 5 || bits > 8 || bits == FSettings.DataBits)
        return;
    FSettings.DataBits = bits;
    ApplySettings();
}

void TComPort::SetParity(TParity parity)
{
    if (parity == FSettings.Parity)
        return;
    FSettings.Parity = parity;
    ApplySettings();
}

void TComPort::SetStopBits(TStopBits stopBits)
{
    if (stopBits == FSettings.StopBits)
        return;
    FSettings.StopBits = stopBits;
    ApplySettings();
}

void TComPort::SetFlowControl(TFlowControl flow)
{
    if (flow == FSettings.FlowControl)
        return;
    FSettings.FlowControl = flow;
    ApplySettings();
}

void TComPort::SetWriteTimeouts(int multiplier, int constant)
{
    // Negative values count as 0. Write allows multiplier x bytes + constant milliseconds in
    // total, so multiplier 2 and constant 100 give 50 bytes 200 ms.
    FWriteTimeoutMultiplier = std::max(0, multiplier);
    FWriteTimeoutConstant = std::max(0, constant);
}

void TComPort::ApplySettings()
{
    // While closed, changes only wait in FSettings; Open passes them all at once.
    if (FConnected)
        FTransport->Apply(FSettings);
}

bool TComPort::Open()
{
    // An open port returns true at once, without raising OnBeforeOpen again.
    if (FConnected)
        return true;
    FLastError.clear();
    if (OnBeforeOpen)
        OnBeforeOpen();
    QString error;
    if (!FTransport->Open(FSettings, &error)) {
        FLastError = error.isEmpty() ? QStringLiteral("The port could not be opened.") : error;
        return false;
    }
    FInput.clear();
    FOverflow = false;
    FConnected = true;
    // Counts successful opens; waits and deferred callbacks compare a captured copy to ignore a
    // port that was closed and reopened meanwhile.
    ++FOpenCount;
    FDrained = true;
    FWritable = false;
    FRxCharPending = FRxFlagPending = false;
    if (OnAfterOpen)
        OnAfterOpen();
    return true;
}

void TComPort::Close()
{
    // FClosing stops a Close called again from OnBeforeClose.
    if (!FConnected || FClosing)
        return;
    FClosing = true;
    if (OnBeforeClose)
        OnBeforeClose();
    // Stops writable notifications a waiting Write may have asked for.
    FTransport->NotifyWritable(false);
    FTransport->Close();
    FConnected = false;
    FClosing = false;
    FInput.clear();
    FOverflow = false;
    FTxTimer->stop();
    FDrained = true;
    FRxCharPending = FRxFlagPending = false;
    if (OnAfterClose)
        OnAfterClose();
    // Lets a Write or Drain waiting in PumpUntil see the closed port.
    MessagePump::Wake();
}

// Returns the bytes the transport accepted: -1 when closed, fewer than count after a failure,
// time-out, cancel or close.
int TComPort::Write(const char* data, int count)
{
    if (!FConnected)
        return -1;
    if (count < 0)
        count = 0;
    const quint64 opening = FOpenCount;
    // One deadline covers the whole call, not each chunk that had to wait.
    QDeadlineTimer deadline(qint64(FWriteTimeoutMultiplier) * count + FWriteTimeoutConstant);
    int done = 0;
    FDrained = false;
    FWaitCancelled = false;
    while (done < count) {
        const qint64 n = FTransport->Write(data + done, count - done);
        if (n < 0)
            break; // the failure is reported through OnError
        done += int(n);
        if (done == count)
            break;
        // The operating system's queue is full: sleep until it takes more.
        FWritable = false;
        FAwaitingWritable = true;
        FTransport->NotifyWritable(true);
        // The wait gets what remains of the deadline, 0 once it has passed.
        MessagePump::PumpUntil([&] { return FWritable || FWaitCancelled || !FConnected || FOpenCount != opening; },
            int(std::max<qint64>(0, deadline.remainingTime())));
        FAwaitingWritable = false;
        if (!FConnected || FOpenCount != opening || FWaitCancelled)
            break;
        // The transport did not become writable in time: the partial count is returned.
        if (!FWritable)
            break; // write time-out
    }
    // Starts drain polling on the next loop pass so FDrained and OnTxEmpty follow once the queue
    // empties.
    if (FConnected && FOpenCount == opening && !FTxTimer->isActive())
        FTxTimer->start(0);
    return done;
}

int TComPort::WriteStr(const QByteArray& text)
{
    return Write(text.constData(), int(text.size()));
}

qint64 TComPort::OutputCount() const
{
    if (!FConnected)
        return 0;
    return FTransport->OutputQueue();
}

bool TComPort::Drain(int ms)
{
    if (!FConnected)
        return false;
    // An empty queue is drained at once, without pumping.
    const qint64 queued = FTransport->OutputQueue();
    if (queued <= 0) {
        FDrained = true;
        return true;
    }
    FDrained = false;
    FWaitCancelled = false;
    // Checking now re-arms the timer when bytes remain, so the wait below gets updates.
    if (!FTxTimer->isActive())
        CheckTxEmpty();
    const quint64 opening = FOpenCount;
    MessagePump::PumpUntil([&] { return FDrained || FWaitCancelled || !FConnected || FOpenCount != opening; }, ms);
    // True only when the queue emptied on the same connection within ms.
    return FDrained && FConnected && FOpenCount == opening;
}

void TComPort::CancelWaits()
{
    // A waiting Write returns its partial count and a waiting Drain returns false.
    FWaitCancelled = true;
    MessagePump::Wake();
}

void TComPort::CheckTxEmpty()
{
    if (!FConnected)
        return;
    const qint64 queued = FTransport->OutputQueue();
    if (queued > 0) {
        // Look again when those bytes should have gone at the line's speed.
        int bits = 1 + FSettings.DataBits + (FSettings.Parity == TParity::None ? 0 : 1)
            + (FSettings.StopBits == TStopBits::One ? 1 : 2);
        const qint64 ms = queued * bits * 1000 / std::max(1, FSettings.BaudRate);
        // Re-checks after at least 1 ms and at most 200 ms, whatever the estimate; std::max guards
        // against a zero rate.
        FTxTimer->start(int(std::clamp<qint64>(ms, 1, 200)));
        return;
    }
    FDrained = true;
    // OnTxEmpty fires only when evTxEmpty is set in FEvents.
    if ((FEvents & evTxEmpty) && OnTxEmpty)
        OnTxEmpty();
}

void TComPort::PullInput()
{
    if (!FConnected)
        return;
    const QByteArray data = FTransport->ReadAll();
    if (data.isEmpty() || FOverflow)
        return; // after an overflow nothing that comes is anyone's reply
    // The limit is on the whole unread buffer, not on one arrival.
    if (FInput.size() + data.size() > MaxInputBytes) {
        InputOverflow();
        return;
    }
    FInput += data;
    if (FEvents & evRxChar)
        ScheduleRxChar();
    // RxFlag is scheduled only when the newly arrived bytes contain FEventChar.
    if ((FEvents & evRxFlag) && data.contains(FEventChar))
        ScheduleRxFlag();
}

void TComPort::ScheduleRxChar()
{
    if (FRxCharPending)
        return;
    // Many arrivals before the loop runs yield a single OnRxChar with the buffer size at that
    // moment.
    FRxCharPending = true;
    QTimer::singleShot(0, this, [this] { FireRxChar(); });
}

void TComPort::ScheduleRxFlag()
{
    if (FRxFlagPending)
        return;
    FRxFlagPending = true;
    QTimer::singleShot(0, this, [this] { FireRxFlag(); });
}

void TComPort::FireRxChar()
{
    if (!FRxCharPending || FInRxChar)
        return; // a running handler re-fires when it returns
    FRxCharPending = false;
    if (!FConnected || !(FEvents & evRxChar) || FInput.isEmpty() || !OnRxChar)
        return;
    // While the handler runs, a nested fire is refused; data arriving meanwhile leaves
    // FRxCharPending set, and the event is posted again after the handler returns.
    FInRxChar = true;
    OnRxChar(int(FInput.size()));
    FInRxChar = false;
    if (FRxCharPending)
        QTimer::singleShot(0, this, [this] { FireRxChar(); });
}

void TComPort::FireRxFlag()
{
    if (!FRxFlagPending || FInRxFlag)
        return;
    FRxFlagPending = false;
    // The bytes that raised the event may have been read or cleared meanwhile: then there is
    // nothing to report.
    if (!FConnected || !(FEvents & evRxFlag) || !FInput.contains(FEventChar) || !OnRxFlag)
        return;
    FInRxFlag = true;
    OnRxFlag();
    FInRxFlag = false;
    if (FRxFlagPending)
        QTimer::singleShot(0, this, [this] { FireRxFlag(); });
}

void TComPort::TransportFailed(const QString& message)
{
    // The message is kept even when closed, but OnError and the close happen only for an open
    // port.
    FLastError = message;
    if (!FConnected)
        return;
    // The deferred close compares this count so it cannot close a later connection.
    const quint64 opening = FOpenCount;
    if (OnError)
        OnError(message);
    // Close from the event loop: the device may be inside its own notification.
    QTimer::singleShot(0, this, [this, opening] {
        if (FConnected && FOpenCount == opening)
            Close();
    });
    MessagePump::Wake();
}

void TComPort::InputOverflow()
{
    // A flood, not a reply: dropped, and the line fails.
    FOverflow = true;
    // FOverflow stays set until Open or Close, so PullInput discards everything that arrives in
    // between.
    FInput.clear();
    FTransport->Purge(true, false);
    const QString message = QStringLiteral("The device sent more than %1 bytes without ending its reply.")
                                .arg(MaxInputBytes);
    // Reported from the event loop: this may run inside a read called from an event handler.
    const quint64 opening = FOpenCount;
    // The deferred report is dropped if the port was closed or reopened in the meantime.
    QTimer::singleShot(0, this, [this, opening, message] {
        if (FConnected && FOpenCount == opening)
            TransportFailed(message);
    });
    MessagePump::Wake();
}

int TComPort::InputCount()
{
    // Pulling first makes the count include bytes still held by the transport.
    PullInput();
    return int(FInput.size());
}

QByteArray TComPort::ReadAll()
{
    PullInput();
    QByteArray data;
    // Swapping hands over the buffer and leaves FInput empty.
    data.swap(FInput);
    return data;
}

QByteArray TComPort::ReadStr(int count)
{
    PullInput();
    // A count beyond the buffer returns all of it; a negative count returns nothing and removes
    // nothing.
    const QByteArray data = FInput.left(std::max(0, count));
    FInput.remove(0, data.size());
    return data;
}

void TComPort::ClearBuffer(bool input, bool output)
{
    if (!FConnected)
        return;
    if (input) {
        // Bytes still in the transport are pulled and dropped too, then both sides of the
        // transport are purged as asked.
        PullInput();
        FInput.clear();
    }
    FTransport->Purge(input, output);
}

bool TComPort::CTS() const
{
    if (!FConnected)
        return false;
    const std::optional<bool> cts = FTransport->Cts();
    // When the transport cannot tell, CTS is reported as asserted.
    return cts.value_or(true);
}

QStringList TComPort::EnumPorts()
{
    QStringList ports;
    // Full system locations, sorted, as the transport is expected to accept them as a port name.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    ports.sort();
    return ports;
}

void TComPort::StoreSettings(TSettingsStore& store, const QString& section) const
{
    // Each value is stored as text in the form LoadSettings parses back.
    store.WriteString(section, QStringLiteral("Port"), FSettings.Port);
    store.WriteString(section, QStringLiteral("BaudRate"), BaudRateText(FSettings.BaudRate));
    store.WriteString(section, QStringLiteral("DataBits"), DataBitsText(FSettings.DataBits));
    store.WriteString(section, QStringLiteral("Parity"), ParityText(FSettings.Parity));
    store.WriteString(section, QStringLiteral("StopBits"), StopBitsText(FSettings.StopBits));
    store.WriteString(section, QStringLiteral("FlowControl"), FlowControlText(FSettings.FlowControl));
}

void TComPort::LoadSettings(const TSettingsStore& store, const QString& section)
{
    // A missing or unreadable value keeps the current one.
    const QString port = store.ReadString(section, QStringLiteral("Port"), QString());
    if (!port.trimmed().isEmpty())
        SetPort(port.trimmed());
    bool ok = false;
    const int baud = store.ReadString(section, QStringLiteral("BaudRate"), QString()).trimmed().toInt(&ok);
    // Each setter below also applies the value to an open port.
    if (ok && baud > 0)
        SetBaudRate(baud);
    const int bits = store.ReadString(section, QStringLiteral("DataBits"), QString()).trimmed().toInt(&ok);
    // SetDataBits drops numbers outside 5 to 8.
    if (ok)
        SetDataBits(bits);
    TParity parity;
    if (ParseParity(store.ReadString(section, QStringLiteral("Parity"), QString()), &parity))
        SetParity(parity);
    TStopBits stopBits;
    if (ParseStopBits(store.ReadString(section, QStringLiteral("StopBits"), QString()), &stopBits))
        SetStopBits(stopBits);
    TFlowControl flow;
    if (ParseFlowControl(store.ReadString(section, QStringLiteral("FlowControl"), QString()), &flow))
        SetFlowControl(flow);
}

QString TComPort::BaudRateText(int baud)
{
    return QString::number(baud);
}

QString TComPort::ParityText(TParity parity)
{
    return QLatin1String(kParityTexts[int(parity)]);
}

QString TComPort::DataBitsText(int bits)
{
    return QString::number(bits);
}

QString TComPort::StopBitsText(TStopBits stopBits)
{
    return QLatin1String(kStopBitsTexts[int(stopBits)]);
}

QString TComPort::FlowControlText(TFlowControl flow)
{
    return QLatin1String(kFlowTexts[int(flow)]);
}

bool TComPort::ParseParity(const QString& text, TParity* parity)
{
    return ParseText(text, kParityTexts, parity);
}

bool TComPort::ParseStopBits(const QString& text, TStopBits* stopBits)
{
    return ParseText(text, kStopBitsTexts, stopBits);
}

bool TComPort::ParseFlowControl(const QString& text, TFlowControl* flow)
{
    return ParseText(text, kFlowTexts, flow);
}
