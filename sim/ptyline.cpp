/*
 * Manages the cutter's end of a pseudo-terminal: Open makes the master, sets raw 8N1 at a numeric
 * speed through termios2, opens a slave handle and an inotify watch on the slave node, and calls
 * Close if any step fails. Speed and PendingToProgram query the live line, and TakeReads drains
 * the read notices.
 */
#include "ptyline.h"

#include "serialspeeds.h"

// termios2 carries the speed as a number; <termios.h> would clash with these definitions.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A speed without a code of its own is set by number.
unsigned SpeedCode(int baud)
{
    const unsigned code = TSerialSpeeds::Code(baud);
    // When Code returns 0, BOTHER makes the kernel take c_ispeed and c_ospeed as plain numbers.
    return code != 0 ? code : BOTHER;
}

QString Errno(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

TPtyLine::~TPtyLine()
{
    Close();
}

bool TPtyLine::Open(int baud, QString* error)
{
    // Opening again first releases any earlier pty.
    Close();
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0) {
        *error = Errno("posix_openpt");
        return false;
    }
    char name[128] = {};
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0 || ptsname_r(FMaster, name, sizeof name) != 0) {
        *error = Errno("pty set-up");
        Close();
        return false;
    }
    FSlavePath = QString::fromLocal8Bit(name);
    // The master is non-blocking, so reads and writes on it return at once instead of stalling.
    fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);

    termios2 t{};
    if (ioctl(FMaster, TCGETS2, &t) != 0) {
        *error = Errno("TCGETS2");
        Close();
        return false;
    }
    // Raw 8N1: nothing may echo or translate bytes before a client sets the line up.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CBAUD);
    t.c_cflag |= CS8 | CREAD | CLOCAL | SpeedCode(baud);
    t.c_ispeed = t.c_ospeed = unsigned(baud);
    // With VMIN 1 and VTIME 0, a read returns as soon as one byte is there.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (ioctl(FMaster, TCSETS2, &t) != 0) {
        *error = Errno("TCSETS2");
        Close();
        return false;
    }
    FSlave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FSlave < 0) {
        *error = Errno("open slave");
        Close();
        return false;
    }
    FReads = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_ACCESS fires whenever the slave node is read, which shows that the program took bytes.
    if (FReads < 0 || inotify_add_watch(FReads, name, IN_ACCESS) < 0) {
        *error = Errno("inotify");
        Close();
        return false;
    }
    return true;
}

void TPtyLine::Close()
{
    if (FReads >= 0)
        ::close(FReads);
    FReads = -1;
    if (FSlave >= 0)
        ::close(FSlave);
    if (FMaster >= 0)
        ::close(FMaster);
    FSlave = FMaster = -1;
}

int TPtyLine::Speed() const
{
    termios2 t{};
    if (FMaster < 0 || ioctl(FMaster, TCGETS2, &t) != 0)
        return 0;
    return int(t.c_ospeed);
}

int TPtyLine::PendingToProgram() const
{
    int n = 0;
    // FIONREAD on the slave counts the bytes in its input queue, which the master wrote and no one
    // has read yet.
    if (FSlave < 0 || ioctl(FSlave, FIONREAD, &n) != 0)
        return 0;
    return n;
}

bool TPtyLine::TakeReads()
{
    bool any = false;
    alignas(inotify_event) char buf[4096];
    // Reads until the non-blocking descriptor is empty, so many notices collapse into one true.
    while (FReads >= 0 && ::read(FReads, buf, sizeof buf) > 0)
        any = true;
    return any;
}
