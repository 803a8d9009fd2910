/*
 * Drives the slave end of a pseudo-terminal as a raw serial line for tests, with non-blocking I/O
 * bounded by deadlines. Open opens the path non-blocking and can also apply a speed. Write and
 * Read loop over poll() until a steady-clock deadline that is set once per call, so retries never
 * stretch the total wait. WaitReadable, ReadPending and Read set the shared FClosed flag on
 * hangup, end of file or a hard error, and the reading loops stop once it is set.
 */
#include "simclient.h"

#include "serialspeeds.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Returns the milliseconds left before the deadline, clamped to 0 so that poll() returns at once;
// a negative timeout would make it block with no limit.
int MsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left < 0 ? 0 : int(left);
}

} // namespace

TSimClient::~TSimClient()
{
    Close();
}

bool TSimClient::Open(const QString& path, int baud)
{
    Close();
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
    // O_NONBLOCK makes every read and write return at once and leaves all waiting to poll().
    FFd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    FClosed = false;
    return FFd >= 0 && (baud == 0 || SetSpeed(baud));
}

void TSimClient::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

bool TSimClient::SetSpeed(int baud)
{
    const speed_t code = TSerialSpeeds::Code(baud);
    termios t{};
    if (code == 0 || tcgetattr(FFd, &t) != 0)
        return false;
    // Raw mode turns off line editing, echo and CR/LF translation, so bytes pass through
    // unchanged. CLOCAL ignores the modem lines and CREAD turns on the receiver.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    return tcsetattr(FFd, TCSANOW, &t) == 0;
}

int TSimClient::Speed() const
{
    termios t{};
    if (FFd < 0 || tcgetattr(FFd, &t) != 0)
        return 0;
    return TSerialSpeeds::Baud(cfgetospeed(&t));
}

bool TSimClient::Write(const QByteArray& bytes, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(FFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{FFd, POLLOUT, 0};
        // A timeout, a poll error or a peer that has hung up all fail the write, and the bytes
        // already written are not reported.
        if (::poll(&p, 1, MsLeft(deadline)) <= 0 || (p.revents & (POLLHUP | POLLERR)))
            return false;
    }
    return true;
}

bool TSimClient::WaitReadable(int ms)
{
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    if (p.revents & POLLIN)
        return true;
    // Readiness without POLLIN means hangup or error. A plain timeout returns earlier and leaves
    // FClosed as it was.
    FClosed = (p.revents & (POLLHUP | POLLERR)) != 0;
    return false;
}

QByteArray TSimClient::ReadPending()
{
    QByteArray out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(FFd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, n);
            continue;
        }
        // EAGAIN only means the line is drained; end of file or any other error marks the line
        // closed.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            FClosed = true;
        return out;
    }
}

QByteArray TSimClient::Read(int n, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QByteArray out;
    while (out.size() < n && !FClosed) {
        if (!WaitReadable(MsLeft(deadline)))
            break;
        char c[4096];
        // Never asks for more than is still needed, so bytes past n stay on the line for the next
        // call.
        const ssize_t got = ::read(FFd, c, size_t(qMin<qsizetype>(sizeof c, n - out.size())));
        if (got > 0)
            out.append(c, got);
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            FClosed = true;
    }
    return out;
}

QByteArray TSimClient::ReadUntil(char end, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QByteArray out;
    while (!out.endsWith(end) && !FClosed) {
        // Reads one byte at a time so that nothing after the end byte is consumed; each call gets
        // only what is left of the shared deadline.
        const QByteArray one = Read(1, MsLeft(deadline));
        if (one.isEmpty())
            break;
        out += one;
    }
    return out;
}

QByteArray TSimClient::ReadUntilClosed(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QByteArray out;
    while (!FClosed && WaitReadable(MsLeft(deadline)))
        out += ReadPending();
    // A final drain picks up bytes that arrived together with the hangup.
    out += ReadPending();
    return out;
}
