#include "singleinstance.h"

#include "messagepump.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The one message a later instance sends.
const QByteArray kMessage = QByteArrayLiteral("OrvantaParam\n");

// Far more than any command line; a larger hand-off file is not ours.
constexpr qint64 kMaxHandOffSize = 1024 * 1024;

// The hand-off file's text: a regular file only (no symlink, device or pipe), at most
// kMaxHandOffSize bytes. Empty when there is no such file.
QByteArray ReadHandOffText(const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxHandOffSize
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return file.read(kMaxHandOffSize);
#else
    QFile file(path);
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxHandOffSize)
        return {};
    return file.read(kMaxHandOffSize);
#endif
}

} // namespace

TSingleInstance::TSingleInstance(const QString& name, const QString& folder)
    : FName(name)
    , FFolder(folder.isEmpty() ? DefaultFolder() : folder)
{
    // Only a folder made here is made private: an existing one may be shared on purpose.
    const bool existed = QFileInfo::exists(FFolder);
    QDir().mkpath(FFolder);
    if (!existed)
        QFile::setPermissions(FFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TSingleInstance::~TSingleInstance()
{
    if (FServer)
        FServer->close();
}

QString TSingleInstance::DefaultFolder()
{
    // A folder of our own inside the one named: that one may be shared by everybody.
    const QString env = qEnvironmentVariable("ORVANTA_RUNTIME_DIR");
    if (!env.isEmpty())
        return QDir(env).filePath(QStringLiteral("orvanta"));
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir(base).filePath(QStringLiteral("orvanta"));
}

QString TSingleInstance::ServerName() const
{
#ifdef Q_OS_WIN
    return FName + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#else
    return QDir(FFolder).filePath(FName + QStringLiteral(".sock"));
#endif
}

QString TSingleInstance::HandOffFile() const
{
    return QDir(FFolder).filePath(QStringLiteral("Param.dat"));
}

bool TSingleInstance::TryBecomeFirst()
{
    if (FFirst)
        return true;
    auto lock = std::make_unique<QLockFile>(QDir(FFolder).filePath(FName + QStringLiteral(".lock")));
    // Only a lock whose owner has ended counts as stale, never an old one.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // Only a lock held by a running instance makes this one a later start; a folder that
        // cannot hold a lock must not keep the program from starting at all.
        if (lock->error() == QLockFile::LockFailedError)
            return false;
    } else {
        FLock = std::move(lock);
    }
    FFirst = true;
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by an instance that crashed is ours to replace: we hold the lock.
    QLocalServer::removeServer(ServerName());
    FServer->listen(ServerName());
    QObject::connect(FServer.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = FServer->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto pending = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, pending] {
                *pending += socket->readAll();
                // Anything but the message itself is ignored.
                for (qsizetype end = pending->indexOf('\n'); end >= 0; end = pending->indexOf('\n')) {
                    if (pending->left(end + 1) == kMessage)
                        QueueMessage();
                    pending->remove(0, end + 1);
                }
                if (pending->size() > kMessage.size())
                    pending->clear();
            });
        }
    });
    return true;
}

// The message is handled once the socket's signal has returned: what the handler starts may
// wait in the event loop, where the socket can be disconnected and deleted.
void TSingleInstance::QueueMessage()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnMessage)
                OnMessage();
        },
        Qt::QueuedConnection);
}

bool TSingleInstance::HandOff(const QStringList& params, int ms)
{
    WriteParams(params);
    QLocalSocket socket;
    bool failed = false;
    QObject::connect(&socket, &QLocalSocket::errorOccurred, [&failed](QLocalSocket::LocalSocketError) { failed = true; });
    // The first instance may hold the lock but not listen yet: try again until the deadline.
    QDeadlineTimer deadline(ms);
    for (;;) {
        failed = false;
        socket.connectToServer(ServerName());
        MessagePump::PumpUntil([&] { return failed || socket.state() == QLocalSocket::ConnectedState; },
            int(deadline.remainingTime()));
        if (socket.state() == QLocalSocket::ConnectedState)
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        MessagePump::PumpDelay(int(std::min<qint64>(100, deadline.remainingTime())));
    }
    socket.write(kMessage);
    MessagePump::PumpUntil([&] { return failed || socket.bytesToWrite() == 0; }, ms);
    const bool sent = !failed && socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        MessagePump::PumpUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, ms);
    return sent;
}

bool TSingleInstance::WriteParams(const QStringList& params) const
{
    QSaveFile file(HandOffFile());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    for (const QString& p : params)
        text += p.toUtf8() + "\r\n";
    file.write(text);
    return file.commit();
}

QStringList TSingleInstance::ReadParams() const
{
    QStringList params;
    const QList<QByteArray> lines = ReadHandOffText(HandOffFile()).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        // The last line ends with its line break: nothing follows it.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        params << QString::fromUtf8(line);
    }
    return params;
}
