/*
 * Wraps a descriptor as a non-blocking pipe whose reads and writes both run through Transfer.
 * Transfer retries on EINTR, turns would-block into 0 and keeps any other errno in FError for
 * Error() and ErrorText. Writes to a socket use MSG_NOSIGNAL, and other writes run under a
 * TSigPipeGuard, so a reader that has gone away shows up as EPIPE rather than a signal. Waits
 * first poll for at most a millisecond, then hand the descriptor to a QSocketNotifier and pump
 * events until it is ready, stop() is true or the time runs out. Guards nest per thread through
 * tGuardDepth, and only the outermost one changes the signal mask.
 */
#include "usbpipe.h"

#include "messagepump.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

sigset_t PipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

} // namespace

// Guards alive on this thread: only the outermost one touches the signal mask.
thread_local int tGuardDepth = 0;

TSigPipeGuard::TSigPipeGuard()
{
    // The depth is raised even for nested guards, because the destructor always lowers it.
    if (tGuardDepth++ > 0)
        return;
    const sigset_t pipeSignal = PipeSignal();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    // If SIGPIPE was already blocked, someone else owns that block, so this guard neither drains
    // nor unblocks it.
    FActive = !sigismember(&previous, SIGPIPE);
    if (!FActive)
        return;
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending was not caused by these writes, so the destructor must leave it
    // pending.
    FWasPending = sigismember(&pending, SIGPIPE);
}

TSigPipeGuard::~TSigPipeGuard()
{
    --tGuardDepth;
    if (!FActive)
        return;
    // The caller reads errno from the write after this guard is gone, and the signal calls below
    // may change it.
    const int error = errno;
    const sigset_t pipeSignal = PipeSignal();
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !FWasPending) {
        const timespec none{};
        // With a zero timeout the call returns at once, taking the pending SIGPIPE so unblocking
        // does not deliver it.
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    errno = error;
}

TUSBPipe::TUSBPipe(int fd)
    : FFd(fd)
{
    if (FFd < 0)
        return;
    ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) | O_NONBLOCK);
    struct stat st{};
    const bool known = ::fstat(FFd, &st) == 0;
    FSocket = known && S_ISSOCK(st.st_mode);
    FFifo = known && S_ISFIFO(st.st_mode);
}

TUSBPipe::~TUSBPipe()
{
    Close();
}

// Leaving other at -1 keeps its destructor from closing the descriptor this object now owns.
TUSBPipe::TUSBPipe(TUSBPipe&& other) noexcept
    : FFd(std::exchange(other.FFd, -1))
    , FSocket(other.FSocket)
    , FFifo(other.FFifo)
    , FError(other.FError)
{
}

TUSBPipe& TUSBPipe::operator=(TUSBPipe&& other) noexcept
{
    if (this != &other) {
        Close();
        FFd = std::exchange(other.FFd, -1);
        FSocket = other.FSocket;
        FFifo = other.FFifo;
        FError = other.FError;
    }
    return *this;
}

void TUSBPipe::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

// One read or write that never blocks: its bytes, 0 when the pipe would block, or -1 with
// FError set. A read of nothing means the device closed its end.
template <typename TCall>
int TUSBPipe::Transfer(int count, bool reading, TCall call)
{
    if (FFd < 0) {
        FError = EBADF;
        return -1;
    }
    if (count <= 0)
        return 0;
    for (;;) {
        const ssize_t n = call();
        if (n > 0 || (n == 0 && !reading))
            return int(n);
        // A read of 0 reports EPIPE, the same number a write to a closed pipe gives, so both map
        // to one message.
        if (n == 0) {
            FError = EPIPE;
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        FError = errno;
        return -1;
    }
}

int TUSBPipe::ReadNow(char* data, int capacity)
{
    return Transfer(capacity, true, [&] { return ::read(FFd, data, size_t(capacity)); });
}

int TUSBPipe::WriteNow(const char* data, int count)
{
    return Transfer(count, false, [&] {
        if (FSocket)
            return ::send(FFd, data, size_t(count), MSG_NOSIGNAL);
        const TSigPipeGuard guard;
        return ::write(FFd, data, size_t(count));
    });
}

bool TUSBPipe::Wait(bool write, int ms, const std::function<bool()>& stop)
{
    if (FFd < 0)
        return false;
    // Ready already, or within a millisecond (a status report usually is): no notifier and no
    // turn of the event loop needed, and the window is held up no longer than that.
    pollfd p{FFd, short(write ? POLLOUT : POLLIN), 0};
    // With ms 0 this is only a check. Otherwise it waits at most 1 ms before falling back to the
    // notifier.
    if (::poll(&p, 1, ms == 0 ? 0 : 1) > 0)
        return true;
    bool ready = false;
    QSocketNotifier notifier(qintptr(FFd), write ? QSocketNotifier::Write : QSocketNotifier::Read);
    // Readiness persists, so the notifier is switched off after its first signal to stop it firing
    // again and again while the pump runs.
    QObject::connect(&notifier, &QSocketNotifier::activated, [&ready, &notifier] {
        ready = true;
        notifier.setEnabled(false);
    });
    MessagePump::PumpUntil([&] { return ready || stop(); }, ms);
    return ready;
}

bool TUSBPipe::WaitReadable(int ms, const std::function<bool()>& stop)
{
    return Wait(false, ms, stop);
}

bool TUSBPipe::WaitWritable(int ms, const std::function<bool()>& stop)
{
    return Wait(true, ms, stop);
}

bool TUSBPipe::RequestReport()
{
    // Only a socket needs the request byte. For any other pipe the answer depends only on whether
    // it is open.
    if (!FSocket)
        return FFd >= 0;
    return WriteNow("?", 1) == 1;
}

int TUSBPipe::Unsent() const
{
    // A socket's queue counts until the far end has read; a FIFO holds what its reader has not.
    int n = 0;
    // A pipe that is neither a socket nor a FIFO, or an ioctl that fails, gives 0, as the header
    // promises.
    if (FFd < 0 || !(FSocket || FFifo) || ::ioctl(FFd, FSocket ? SIOCOUTQ : FIONREAD, &n) != 0)
        return 0;
    return std::max(0, n);
}

bool TUSBPipe::HungUp()
{
    if (FFd < 0)
        return true;
    pollfd p{FFd, POLLOUT, 0};
    // POLLERR and POLLHUP are reported even though only POLLOUT is asked for, and the zero timeout
    // keeps this a check.
    if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLERR | POLLHUP)))
        return false;
    FError = EPIPE;
    return true;
}

QString TUSBPipe::ErrorText(int error)
{
    switch (error) {
    case EPIPE:
    case ECONNRESET:
        return QStringLiteral("the cutter closed the pipe (unplugged or switched off)");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case ENODEV:
    case ENOENT:
    case ENXIO:
        return QStringLiteral("no cutter found");
    default:
        return QString::fromLocal8Bit(strerror(error));
    }
}
