#include "filesource.h"

#include "messagepump.h"

#include <QFileInfo>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace FileSource {

// Opens a file to send. A FIFO or a device is opened without blocking: one that nothing writes
// into would otherwise hold the program in the open for ever.
bool Open(QFile& file, const QString& path, QString* error)
{
    const QFileInfo info(path);
#ifdef Q_OS_UNIX
    if (info.exists() && !info.isFile() && !info.isDir()) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        file.setFileName(path);
        if (file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
        *error = file.errorString();
        return false;
    }
#endif
    file.setFileName(path);
    if (file.open(QIODevice::ReadOnly))
        return true;
    *error = file.errorString();
    return false;
}

// Up to max bytes of a file; 0 at its end. A pipe or device (opened without blocking) may have
// nothing for now: the wait for more runs in the event loop, where Stop reaches it (0 then too).
qint64 Read(QFile& file, char* data, qint64 max, const std::function<bool()>& stopped, QString* error)
{
#ifdef Q_OS_UNIX
    if (file.isSequential()) {
        const int fd = file.handle();
        for (;;) {
            const ssize_t n = ::read(fd, data, size_t(max));
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                *error = QString::fromLocal8Bit(std::strerror(errno));
                return -1;
            }
            QSocketNotifier readable(fd, QSocketNotifier::Read);
            bool ready = false;
            QObject::connect(&readable, &QSocketNotifier::activated, [&ready] { ready = true; });
            MessagePump::PumpUntil([&] { return ready || stopped(); }, -1);
            if (!ready)
                return 0;
        }
    }
#endif
    const qint64 n = file.read(data, max);
    if (n < 0)
        *error = file.errorString();
    return n;
}

} // namespace FileSource
