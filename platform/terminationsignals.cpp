/*
 * Turns SIGTERM, SIGINT and SIGHUP into OnSignal calls on the event loop. The handler writes the
 * signal number into one end of a socket pair. A notifier on the other end runs Deliver(). The
 * destructor restores default handling.
 */
#include "terminationsignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// The handler only writes the signal's number into a socket; the event loop reads it.
int gSignalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnTerminationSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[0], &number, 1);
}
#endif

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    // An open pair means another instance exists; this one then stays inert, with FNotifier null.
    if (gSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return;
    ::fcntl(gSignalPipe[0], F_SETFL, O_NONBLOCK);
    FNotifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Deliver(); });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
#endif
}

TTerminationSignals::~TTerminationSignals()
{
#ifdef Q_OS_UNIX
    if (!FNotifier)
        return;
    // Default handling comes back before the sockets close, so no handler writes into a closed
    // descriptor.
    for (const int s : kSignals)
        ::signal(s, SIG_DFL);
    delete FNotifier;
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
#endif
}

void TTerminationSignals::Deliver()
{
#ifdef Q_OS_UNIX
    unsigned char number = 0;
    if (::read(gSignalPipe[1], &number, 1) == 1 && OnSignal)
        OnSignal(number);
#endif
}
