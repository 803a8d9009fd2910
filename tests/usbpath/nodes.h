#pragma once

#include "fd.h"

#include <QDir>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Pipe nodes of a device folder as a test makes them.
namespace TestNodes {

inline VarnoUsb::TFd Listen(const QString& path, int type = SOCK_STREAM)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(a.sun_path, p.constData(), std::min<std::size_t>(std::size_t(p.size()) + 1, sizeof a.sun_path - 1));
    VarnoUsb::TFd fd(::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd.Get(), 8) != 0)
        return VarnoUsb::TFd();
    return fd;
}

// A socket node that nobody listens on any more (a device that went away without cleaning up).
inline bool StaleSocket(const QString& path)
{
    VarnoUsb::TFd fd = Listen(path);
    return fd.Valid();
}

inline bool Fifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Waits up to ms for the descriptor to become readable.
inline bool Readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

inline std::string ReadSome(int fd, int ms)
{
    if (!Readable(fd, ms))
        return "(nothing)";
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n < 0 ? "(error)" : std::string(buffer, std::size_t(n));
}

// The connection a listening node has waiting, if any.
inline bool Accepts(int listener, int ms)
{
    if (!Readable(listener, ms))
        return false;
    VarnoUsb::TFd c(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    return c.Valid();
}

} // namespace TestNodes
