#include "serialtransport.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

QSerialPort::Parity ToQt(TParity p)
{
    switch (p) {
    case TParity::Odd: return QSerialPort::OddParity;
    case TParity::Even: return QSerialPort::EvenParity;
    case TParity::Mark: return QSerialPort::MarkParity;
    case TParity::Space: return QSerialPort::SpaceParity;
    case TParity::None: break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits ToQt(TStopBits s)
{
    switch (s) {
    case TStopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case TStopBits::Two: return QSerialPort::TwoStop;
    case TStopBits::One: break;
    }
    return QSerialPort::OneStop;
}

// A read notification can come for bytes that are gone by the time the port reads (purged in
// between), or late, for a descriptor that was closed and reopened under the same number
// meanwhile. The port then reads nothing and reports whatever errno an earlier call left: a
// read error, or, when that was EAGAIN, a resource error after which it stops reading. A line
// that really failed says so when polled.
bool LineHungUp(qintptr fd)
{
#ifdef Q_OS_UNIX
    if (fd < 0)
        return true;
    pollfd p {int(fd), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(fd);
    return true;
#endif
}

QSerialPort::FlowControl ToQt(TFlowControl f)
{
    switch (f) {
    case TFlowControl::Hardware: return QSerialPort::HardwareControl;
    case TFlowControl::Software: return QSerialPort::SoftwareControl;
    case TFlowControl::None:
    case TFlowControl::Custom: break;
    }
    return QSerialPort::NoFlowControl;
}

} // namespace

TSerialTransport::TSerialTransport()
{
    QObject::connect(&FPort, &QSerialPort::readyRead, [this] {
        if (OnReadyRead)
            OnReadyRead();
    });
    QObject::connect(&FPort, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) { PortError(e); });
#ifndef Q_OS_UNIX
    QObject::connect(&FPort, &QSerialPort::bytesWritten, [this](qint64) {
        if (OnWritable)
            OnWritable();
    });
#endif
}

TSerialTransport::~TSerialTransport()
{
    Close();
}

void TSerialTransport::PortError(QSerialPort::SerialPortError e)
{
    switch (e) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::UnsupportedOperationError:
    case QSerialPort::OpenError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
        // Open failures are reported by Open(); modem-line queries on a pseudo-terminal
        // raise UnsupportedOperationError, which is no failure of the line.
        return;
    default:
        break;
    }
    if (!FPort.isOpen() || FFailed)
        return;
    if ((e == QSerialPort::ReadError || e == QSerialPort::ResourceError) && !LineHungUp(FPort.handle())) {
        FPort.clearError();
        // Setting the read buffer's size starts the port's reading again; queued, so that it
        // comes after the port has finished with the failed read.
        QMetaObject::invokeMethod(&FPort, [this] { FPort.setReadBufferSize(FPort.readBufferSize()); }, Qt::QueuedConnection);
        return;
    }
    FFailed = true;
    const QString text = FPort.errorString();
    if (OnFailure)
        OnFailure(text);
}

bool TSerialTransport::Open(const TComLineSettings& s, QString* error)
{
    Close();
    FFailed = false;
    FPort.setPortName(s.Port);
    if (!FPort.open(QIODevice::ReadWrite)) {
        if (error)
            *error = FPort.errorString();
        FPort.clearError();
        return false;
    }
    if (!Apply(s)) {
        if (error)
            *error = FPort.errorString();
        FPort.close();
        FPort.clearError();
        return false;
    }
#ifdef Q_OS_UNIX
    FWriteNotifier = std::make_unique<QSocketNotifier>(FPort.handle(), QSocketNotifier::Write);
    FWriteNotifier->setEnabled(false);
    // The owner switches it off: a file going out keeps it on from one full queue to the next,
    // sparing two event-loop wake-ups each time.
    QObject::connect(FWriteNotifier.get(), &QSocketNotifier::activated, [this] {
        if (OnWritable)
            OnWritable();
    });
#endif
    return true;
}

void TSerialTransport::Close()
{
    FWriteNotifier.reset();
    if (FPort.isOpen())
        FPort.close();
    FPort.clearError();
}

bool TSerialTransport::IsOpen() const
{
    return FPort.isOpen();
}

bool TSerialTransport::Apply(const TComLineSettings& s)
{
    if (!FPort.isOpen())
        return false;
    bool ok = FPort.setBaudRate(s.BaudRate);
    ok = FPort.setDataBits(static_cast<QSerialPort::DataBits>(s.DataBits)) && ok;
    ok = FPort.setParity(ToQt(s.Parity)) && ok;
    ok = FPort.setStopBits(ToQt(s.StopBits)) && ok;
    ok = FPort.setFlowControl(ToQt(s.FlowControl)) && ok;
    // With hardware handshake the modem lines are the device's business; keep DTR up as a
    // cutter expects of an open port.
    FPort.setDataTerminalReady(true);
    FPort.clearError();
    return ok;
}

qint64 TSerialTransport::Write(const char* data, qint64 count)
{
    if (!FPort.isOpen() || FFailed)
        return -1;
    if (count <= 0)
        return 0;
#ifdef Q_OS_UNIX
    for (;;) {
        const ssize_t n = ::write(FPort.handle(), data, static_cast<size_t>(count));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        FFailed = true;
        if (OnFailure)
            OnFailure(QString::fromLocal8Bit(strerror(errno)));
        return -1;
    }
#else
    // The port's own queue is kept to one output buffer so that a write means "taken".
    if (FPort.bytesToWrite() > 0)
        return 0;
    return FPort.write(data, count);
#endif
}

qint64 TSerialTransport::OutputQueue() const
{
    if (!FPort.isOpen())
        return 0;
#ifdef Q_OS_UNIX
    int queued = 0;
    if (::ioctl(FPort.handle(), TIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
#else
    return FPort.bytesToWrite();
#endif
}

void TSerialTransport::NotifyWritable(bool on)
{
#ifdef Q_OS_UNIX
    if (FWriteNotifier)
        FWriteNotifier->setEnabled(on);
#else
    Q_UNUSED(on);
#endif
}

QByteArray TSerialTransport::ReadAll()
{
    if (!FPort.isOpen())
        return {};
    return FPort.readAll();
}

void TSerialTransport::Purge(bool input, bool output)
{
    if (!FPort.isOpen())
        return;
    QSerialPort::Directions d;
    if (input)
        d |= QSerialPort::Input;
    if (output)
        d |= QSerialPort::Output;
    if (d)
        FPort.clear(d);
    FPort.clearError();
}

std::optional<bool> TSerialTransport::Cts()
{
    if (!FPort.isOpen())
        return false;
    const QSerialPort::PinoutSignals lines = FPort.pinoutSignals();
    if (FPort.error() == QSerialPort::UnsupportedOperationError) {
        FPort.clearError();
        return std::nullopt;
    }
    return lines.testFlag(QSerialPort::ClearToSendSignal);
}
