/*
 * Builds and tears down the cutter's side of a device folder: two Unix stream sockets listen for
 * the program's reply and status connections, and two FIFOs carry commands and plot data. Create
 * first drops any earlier descriptors and makes the folder if it is missing. It refuses when a
 * node name is held by something that is neither a socket nor a FIFO, and otherwise unlinks stale
 * nodes before making fresh ones. Remove closes the descriptors and unlinks the nodes; it runs
 * from the destructor and on any failure in Create.
 */
#include "usbpipenodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* const kNodes[4] = {"PIPE00", "PIPE01", "PIPE02", "PIPE03"};

QString Errno(const QString& what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(strerror(errno)));
}

int ListenOn(const QByteArray& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero, so a path of its full length or longer
    // is refused rather than cut short.
    if (size_t(path.size()) >= sizeof a.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(a.sun_path, path.constData(), size_t(path.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        // close may overwrite errno, so the bind or listen error is saved and restored for the
        // caller's message.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// Held for reading and writing: it never reports a hang-up between two programs, and the
// program's writes find a reader as long as the cutter is there.
int OpenFifo(const QByteArray& path)
{
    // mkfifo fails on an existing name, which is why Create unlinks every node name before this.
    if (::mkfifo(path.constData(), 0600) != 0)
        return -1;
    return ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int Pending(int fd)
{
    int n = 0;
    // FIONREAD gives the bytes queued in the FIFO; a closed descriptor or a failing ioctl counts
    // as 0.
    return fd >= 0 && ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

} // namespace

TUsbPipeNodes::~TUsbPipeNodes()
{
    Remove();
}

bool TUsbPipeNodes::Create(const QString& folder, QString* error)
{
    Remove();
    FFolder = QDir(folder).absolutePath();
    const QByteArray dir = QFile::encodeName(FFolder);
    struct stat st{};
    if (::stat(dir.constData(), &st) != 0) {
        QDir().mkpath(QFileInfo(FFolder).absolutePath());
        if (::mkdir(dir.constData(), 0700) != 0) {
            *error = Errno(QStringLiteral("cannot make %1").arg(FFolder));
            return false;
        }
        FMadeFolder = true;
    } else if (!S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(FFolder);
        return false;
    }
    for (const char* name : kNodes) {
        const QByteArray path = dir + '/' + name;
        // lstat does not follow links, so a symlink under a node name is refused as not a pipe
        // node.
        if (::lstat(path.constData(), &st) == 0 && !S_ISSOCK(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            *error = QStringLiteral("%1 holds %2, which is not a pipe node").arg(FFolder, QLatin1String(name));
            return false;
        }
        ::unlink(path.constData());
    }
    FReplyListener = ListenOn(dir + "/PIPE00");
    FStatusListener = ListenOn(dir + "/PIPE02");
    FCommandFifo = OpenFifo(dir + "/PIPE01");
    FBulkFifo = OpenFifo(dir + "/PIPE03");
    // One failure undoes all four, so the folder is not left with only some of the nodes.
    if (FReplyListener < 0 || FStatusListener < 0 || FCommandFifo < 0 || FBulkFifo < 0) {
        *error = Errno(QStringLiteral("cannot make the pipe nodes in %1").arg(FFolder));
        Remove();
        return false;
    }
    return true;
}

void TUsbPipeNodes::Remove()
{
    // Nodes are unlinked only when a descriptor was held, so a second Remove, or one after a
    // failed folder check, leaves the folder alone.
    const bool had = FReplyListener >= 0 || FStatusListener >= 0 || FCommandFifo >= 0 || FBulkFifo >= 0;
    CloseFd(FReplyListener);
    CloseFd(FStatusListener);
    CloseFd(FCommandFifo);
    CloseFd(FBulkFifo);
    if (had) {
        const QByteArray dir = QFile::encodeName(FFolder);
        for (const char* name : kNodes)
            ::unlink((dir + '/' + name).constData());
        // rmdir only removes an empty folder, so a folder that holds anything else stays.
        if (FMadeFolder)
            ::rmdir(dir.constData());
    }
    FMadeFolder = false;
}

int TUsbPipeNodes::Unread() const
{
    return Pending(FCommandFifo) + Pending(FBulkFifo);
}
