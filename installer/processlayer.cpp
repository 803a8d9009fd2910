/*
 * Starts child processes with posix_spawn and keeps track of them through the Qt event loop
 * without blocking it. Start turns program, arguments and extra environment entries into the
 * null-ended arrays exec wants and returns the spawn error number itself. WaitForEnd keeps a
 * TChildWatch on the stack and pumps events until it reports the end. Release leaves a watch
 * parented to the application that deletes itself once the child has been reaped. Exit codes are
 * the process's own, or 128 plus the signal's number.
 */
#include "processlayer.h"

#include "messagepump.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <vector>
#include <memory>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Watches one child: a pidfd turns readable when it ends (no polling); where the kernel offers
// none, a slow timer asks instead. Collects the exit status and then reports it ended.
class TChildWatch : public QObject {
public:
    explicit TChildWatch(pid_t pid)
        : FPid(pid)
    {
#ifdef SYS_pidfd_open
        // Without SYS_pidfd_open at build time, FFd stays -1 and the timer is used.
        FFd = int(syscall(SYS_pidfd_open, pid, 0));
#endif
        if (FFd >= 0) {
            FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
            connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Check(); });
        } else {
            FTimer.setInterval(100);
            connect(&FTimer, &QTimer::timeout, this, [this] { Check(); });
            FTimer.start();
        }
        // A child that ended before the watch existed is caught at once; Release relies on Ended()
        // being true right after construction.
        Check();
    }

    ~TChildWatch() override
    {
        // The notifier is destroyed before the descriptor it listens on is closed.
        FNotifier.reset();
        if (FFd >= 0)
            ::close(FFd);
    }

    bool Ended() const { return FEnded; }
    int ExitCode() const { return FExitCode; }
    std::function<void()> OnEnded;

private:
    void Check()
    {
        if (FEnded)
            return;
        int status = 0;
        // WNOHANG: 0 means still running. -1 (for example ECHILD) also ends the watch, and
        // FExitCode then stays 0.
        const pid_t r = ::waitpid(FPid, &status, WNOHANG);
        if (r == 0)
            return;
        // Reaped now, or by someone else (ECHILD): either way it is gone.
        FEnded = true;
        if (r == FPid)
            FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
        if (FNotifier)
            FNotifier->setEnabled(false);
        FTimer.stop();
        MessagePump::Wake();
        if (OnEnded)
            OnEnded();
    }

    pid_t FPid;
    int FFd = -1;
    bool FEnded = false;
    int FExitCode = 0;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FTimer;
};

QList<QByteArray> Environment(const QStringList& extra)
{
    QList<QByteArray> env;
    for (char** e = environ; e && *e; ++e)
        env << QByteArray(*e);
    for (const QString& entry : extra) {
        const QByteArray bytes = QFile::encodeName(entry);
        // The name keeps its "=": for "WINEPREFIX=/x" it is "WINEPREFIX=", so an inherited
        // "WINEPREFIX=..." is dropped while a longer name such as "WINEPREFIXES=..." is kept.
        const QByteArray name = bytes.left(bytes.indexOf('=') + 1);
        env.removeIf([&](const QByteArray& e) { return e.startsWith(name); });
        env << bytes;
    }
    return env;
}

// Pointers into a list of byte arrays, ended by a null pointer, as exec wants them.
std::vector<char*> Pointers(QList<QByteArray>& list)
{
    std::vector<char*> out;
    for (QByteArray& b : list)
        out.push_back(b.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

namespace ProcessLayer {

int Start(const QString& program, const QStringList& arguments, const QStringList& environment, qint64* pid)
{
    if (program.isEmpty())
        return ENOENT;
    QList<QByteArray> argv{QFile::encodeName(program)};
    for (const QString& a : arguments)
        argv << a.toLocal8Bit();
    QList<QByteArray> envp = Environment(environment);
    // The pointers point into argv and envp, so both lists must stay alive and unchanged until the
    // spawn call returns.
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> env = Pointers(envp);
    pid_t child = 0;
    // A name with a folder is used as given; a bare name such as "wine" is searched on PATH.
    const int rc = program.contains(QLatin1Char('/'))
        ? ::posix_spawn(&child, args[0], nullptr, nullptr, args.data(), env.data())
        : ::posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), env.data());
    // posix_spawn returns the error number itself rather than setting errno; pid is left untouched
    // on failure.
    if (rc != 0)
        return rc;
    *pid = child;
    return 0;
}

int WaitForEnd(qint64 pid)
{
    TChildWatch watch{pid_t(pid)};
    MessagePump::PumpUntil([&] { return watch.Ended(); }, -1);
    return watch.ExitCode();
}

void Release(qint64 pid)
{
    // The watch is created before parenting so that an already-reaped child costs no heap object
    // beyond this call.
    auto* watch = new TChildWatch(pid_t(pid));
    if (watch->Ended()) {
        delete watch;
        return;
    }
    // Parenting to the application keeps the watch alive after this function returns and deletes
    // it at shutdown if the child never ends.
    watch->setParent(QCoreApplication::instance());
    QPointer<TChildWatch> guard(watch);
    // deleteLater rather than delete, because OnEnded runs inside Check on this very object; the
    // QPointer skips deletion if the application already destroyed it.
    watch->OnEnded = [guard] {
        if (guard)
            guard->deleteLater();
    };
}

} // namespace ProcessLayer
