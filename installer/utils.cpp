/*
 * File and program helpers for the installation steps. Each failure goes through Fail, which
 * stores a message, often ending in the error number in parentheses, for LastErrorText. Copies go
 * through CopyReplacing: a temporary file beside the target is written and then renamed over it.
 * Start runs native programs directly and Windows programs through the Wine loader with WINEPREFIX
 * set, both via ProcessLayer. Files beginning with PlaceholderLine count as missing and give
 * ENOENT.
 */
#include "utils.h"

#include "processlayer.h"
#include "wineprefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Number(int error)
{
    // For example, Number(2) gives " (2)", appended to a message such as "Could not start
    // setup.exe (2)".
    return QStringLiteral(" (") + QString::number(error) + QLatin1Char(')');
}

bool IsWindowsPath(const QString& path)
{
    // A drive letter and colon: "C:\Corel" is a Windows path, "/home" is not.
    return path.size() >= 2 && path[1] == QLatin1Char(':');
}

// One open file descriptor, closed when it goes.
class TFd {
public:
    explicit TFd(int fd)
        : FFd(fd)
    {
    }
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    // Hands the descriptor over so that the destructor does not close it; used where the close
    // result must be checked.
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};

// Copies source to target through a temporary file beside the target, which then replaces it:
// a failed copy never leaves a half-written target. 0 or the error number.
int CopyReplacing(const QString& source, const QString& target)
{
    TFd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return errno;
    // Only regular files are copied; a folder or device given as source yields EISDIR.
    struct stat st {};
    if (::fstat(in.Get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EISDIR;
    const QByteArray temp = QFile::encodeName(target) + ".corvel-XXXXXX";
    QByteArray name = temp;
    // The temporary file is created beside the target so that rename stays on one file system,
    // since rename cannot cross file systems. mkostemp fills in the XXXXXX and creates the file
    // with mode 0600.
    TFd out(::mkostemp(name.data(), O_CLOEXEC));
    if (out.Get() < 0)
        return errno;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved before unlink, which may change it.
            const int e = errno;
            ::unlink(name.constData());
            return e;
        }
        // write may write fewer bytes than asked; the loop continues from done until the whole
        // chunk is out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.Get(), buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                const int e = errno;
                ::unlink(name.constData());
                return e;
            }
            done += w;
        }
    }
    ::fchmod(out.Get(), st.st_mode & 07777);
    // The copy takes the source's permission bits. A failing close or rename removes the temporary
    // file, so the old target stays as it was.
    if (::close(out.Release()) != 0 || ::rename(name.constData(), QFile::encodeName(target).constData()) != 0) {
        const int e = errno;
        ::unlink(name.constData());
        return e;
    }
    return 0;
}

} // namespace

const char* const TUtils::PlaceholderLine = "CORVEL PLACEHOLDER";

TUtils::TUtils(const TWinePrefix& prefix)
    : FPrefix(prefix)
{
}

bool TUtils::Fail(const QString& reason)
{
    FLastError = reason;
    return false;
}

bool TUtils::Enterable(const QString& folder)
{
    const QFileInfo info(folder);
    // An empty name is refused explicitly, before the QFileInfo checks.
    return !folder.isEmpty() && info.isDir() && info.isExecutable();
}

QString TUtils::ExtractFilePath(const QString& path)
{
    qsizetype i = path.size() - 1;
    // Scans back to the last "\", "/" or ":": "C:\Corel\x.exe" gives "C:\Corel\", "C:x.exe" gives
    // "C:", and "x.exe" gives "".
    while (i >= 0 && path[i] != QLatin1Char('\\') && path[i] != QLatin1Char('/') && path[i] != QLatin1Char(':'))
        --i;
    return path.left(i + 1);
}

bool TUtils::IsPlaceholder(const QString& file)
{
    QFile f(file);
    // Only the first line counts, with surrounding blanks ignored; an unreadable file is not a
    // placeholder.
    return f.open(QIODevice::ReadOnly) && f.readLine().trimmed() == PlaceholderLine;
}

bool TUtils::FindFile(const QString& folder, const QString& name, QString* found)
{
    if (!Enterable(folder))
        return Fail(QStringLiteral("Could not acces ") + folder);
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // Linked folders lead out of the tree (a prefix links the user's own folders): not searched.
        if (entry.isDir() && !entry.isSymLink()) {
            // A failed sub-folder search leaves its own reason in FLastError but does not stop the
            // search; the final failure below replaces it.
            if (FindFile(entry.filePath(), name, found))
                return true;
        } else if (entry.isFile() && entry.fileName() == name) {
            *found = folder;
            return true;
        }
    }
    return Fail(QStringLiteral("Could not find ") + name + QStringLiteral(" in ") + folder);
}

bool TUtils::CopyFileOver(const QString& source, const QString& target)
{
    const QByteArray path = QFile::encodeName(target);
    struct stat st {};
    // lstat does not follow a link, so a linked target is not made writable; rename then replaces
    // the link itself.
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        // A read-only target is made writable for its owner first, as a normal file is.
        if (::chmod(path.constData(), (st.st_mode & 07777) | S_IWUSR) != 0)
            return Fail(QStringLiteral("Could not overwrite ") + target + Number(errno));
    }
    // A placeholder source fails as ENOENT, and the target is left untouched.
    const int error = IsPlaceholder(source) ? ENOENT : CopyReplacing(source, target);
    if (error)
        return Fail(QStringLiteral("Could not copy ") + source + Number(error));
    return true;
}

bool TUtils::FindAndCopy(const QString& root, const QString& lookFor, const QString& source, const QString& targetName)
{
    QString folder;
    return FindFile(root, lookFor, &folder) && CopyFileOver(source, QDir(folder).filePath(targetName));
}

bool TUtils::CopyFiles(const QString& sourceFolder, const QString& targetFolder, const QString& mask)
{
    if (!QFileInfo(targetFolder).isDir()) {
        // errno is cleared first so that a stale value is not reported; when mkpath fails without
        // setting errno, EACCES is used instead.
        errno = 0;
        if (!QDir().mkpath(targetFolder))
            return Fail(QStringLiteral("Could not create ") + targetFolder + Number(errno ? errno : EACCES));
    }
    if (!Enterable(sourceFolder))
        return Fail(QStringLiteral("Could not acces ") + sourceFolder);
    // The mask becomes a whole-name pattern: "*.cfg" matches "Setup.CFG" but not "a.cfg.bak".
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask),
        QRegularExpression::CaseInsensitiveOption);
    const QFileInfoList files = QDir(sourceFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        // Sub-folders are not copied. The first failing copy stops the loop, and files copied
        // before it stay.
        if (pattern.match(file.fileName()).hasMatch()
            && !CopyFileOver(file.filePath(), QDir(targetFolder).filePath(file.fileName())))
            return false;
    }
    return true;
}

QString TUtils::WineProgram()
{
    const QString env = qEnvironmentVariable("WINE");
    if (!env.isEmpty())
        return env;
    for (const QString& name : {QStringLiteral("wine"), QStringLiteral("wine64")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    for (const QString& path : {QStringLiteral("/usr/lib/wine/wine"), QStringLiteral("/usr/lib/wine/wine64")}) {
        if (QFileInfo(path).isExecutable())
            return path;
    }
    // Falls back to the bare name: posix_spawnp then searches PATH, and a missing loader is
    // reported by Start as error 2.
    return QStringLiteral("wine");
}

bool TUtils::Start(const QString& folder, const QString& program, const QString& arguments, bool wait)
{
    const QString path = folder.isEmpty() ? program : QDir(folder).filePath(program);
    QStringList args;
    // arguments is passed as one argument, spaces included.
    if (!arguments.isEmpty())
        args << arguments;
    QString executable = path;
    QStringList environment;
    if (path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) || IsWindowsPath(path)) {
        // Wine would start, then fail: a missing program is told here, with its number.
        const QString file = IsWindowsPath(path) ? FPrefix.ToUnixPath(path) : path;
        if (!QFileInfo(file).isFile() || IsPlaceholder(file))
            return Fail(QStringLiteral("Could not start ") + program + Number(ENOENT));
        args.prepend(path);
        executable = WineProgram();
        environment << QStringLiteral("WINEPREFIX=") + FPrefix.Folder();
    } else if (IsPlaceholder(path)) {
        return Fail(QStringLiteral("Could not start ") + program + Number(ENOENT));
    }
    qint64 pid = 0;
    if (const int error = ProcessLayer::Start(executable, args, environment, &pid))
        return Fail(QStringLiteral("Could not start ") + program + Number(error));
    if (!wait) {
        // Nobody waits for this child, so Release reaps it when it ends. LastExitCode is set only
        // by the waiting path.
        ProcessLayer::Release(pid);
        return true;
    }
    if (OnWaiting)
        OnWaiting(true);
    // Events keep flowing during the wait, so OnWaiting brackets it to keep the window from taking
    // input.
    FLastExitCode = ProcessLayer::WaitForEnd(pid);
    if (OnWaiting)
        OnWaiting(false);
    return true;
}

bool TUtils::StartProgram(const QString& folder, const QString& program, const QString& arguments)
{
    return Start(folder, program, arguments, false);
}

bool TUtils::StartProgramAndWait(const QString& folder, const QString& program, const QString& arguments)
{
    return Start(folder, program, arguments, true);
}
