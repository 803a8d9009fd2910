/*
 * Opens a pseudo-terminal master in raw, non-blocking mode and exposes the slave's path for the
 * code under test to open. The test side writes with Send and reads either synchronously or in the
 * background. ReadExactly pumps the event loop until the read notifier fires or the deadline
 * passes. After StartCollecting, every notifier activation appends to FCollected instead. The
 * notifier stays disabled outside these waits.
 */
#include "ptypair.h"

#include "messagepump.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (FMaster < 0)
        return;
    ::grantpt(FMaster);
    ::unlockpt(FMaster);
    FSlavePath = QString::fromLocal8Bit(::ptsname(FMaster));
    termios t {};
    ::tcgetattr(FMaster, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(FMaster, TCSANOW, &t);
    FNotifier = std::make_unique<QSocketNotifier>(FMaster, QSocketNotifier::Read);
    FNotifier->setEnabled(false);
    // In waiting mode the handler disables the notifier after one wake, so a master that stays
    // readable does not fire again before ReadExactly drains it.
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
        if (FCollecting) {
            FCollected += ReadAvailable();
            return;
        }
        FReadable = true;
        FNotifier->setEnabled(false);
    });
}

PtyPair::~PtyPair()
{
    CloseMaster();
}

void PtyPair::CloseMaster()
{
    FNotifier.reset();
    if (FMaster >= 0)
        ::close(FMaster);
    FMaster = -1;
}

bool PtyPair::Send(const QByteArray& bytes)
{
    if (FMaster < 0)
        return false;
    return ::write(FMaster, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

QByteArray PtyPair::ReadAvailable()
{
    QByteArray all;
    if (FMaster < 0)
        return all;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(FMaster, buf, sizeof buf);
        // The master is non-blocking, so once drained, read returns -1 and the loop ends instead
        // of blocking.
        if (n <= 0)
            break;
        all.append(buf, n);
    }
    return all;
}

QByteArray PtyPair::ReadExactly(qint64 count, int ms)
{
    QByteArray all = ReadAvailable();
    QDeadlineTimer deadline(ms);
    // FNotifier is null when the master failed to open or was closed, so the loop then returns
    // what it has.
    while (all.size() < count && !deadline.hasExpired() && FNotifier) {
        FReadable = false;
        FNotifier->setEnabled(true);
        MessagePump::PumpUntil([this] { return FReadable; }, int(deadline.remainingTime()));
        if (FNotifier)
            FNotifier->setEnabled(false);
        all += ReadAvailable();
    }
    return all;
}

void PtyPair::StartCollecting()
{
    FCollecting = true;
    if (FNotifier)
        FNotifier->setEnabled(true);
}

int PtyPair::Baud() const
{
    termios t {};
    if (FMaster < 0 || ::tcgetattr(FMaster, &t) != 0)
        return 0;
    switch (::cfgetospeed(&t)) {
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    // Any speed not listed gives -1, which differs from 0 for no terminal or a failed tcgetattr.
    default: return -1;
    }
}
