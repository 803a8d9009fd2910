#include "queuewatcher.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QTimer>

TQueueWatcher::TQueueWatcher(QObject* parent)
    : QObject(parent)
    , FWatcher(new QFileSystemWatcher(this))
    , FQuiet(new QTimer(this))
    , FRescan(new QTimer(this))
{
    FQuiet->setSingleShot(true);
    FQuiet->setInterval(DefaultQuietMs);
    FRescan->setInterval(DefaultRescanMs);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { Notified(); });
    connect(FQuiet, &QTimer::timeout, this, [this] { Compare(); });
    // A rescan that finds a difference waits for quiet like a notification: the file may
    // still be arriving over the network. It starts the wait but never prolongs it, or a
    // rescan shorter than the quiet time would put the report off for as long as the
    // difference lasts.
    connect(FRescan, &QTimer::timeout, this, [this] {
        if (!FActive || FQuiet->isActive())
            return;
        const QStringList now = List();
        if (now == FListing)
            return;
        FSeen = now;
        FQuiet->start();
    });
}

void TQueueWatcher::SetTiming(int quietMs, int rescanMs)
{
    FQuiet->setInterval(qMax(0, quietMs));
    FRescan->setInterval(qMax(1, rescanMs));
}

void TQueueWatcher::SetActive(bool active)
{
    if (active == FActive)
        return;
    FActive = active;
    Restart();
}

void TQueueWatcher::SetFolder(const QString& folder)
{
    if (folder == FFolder)
        return;
    FFolder = folder;
    Restart();
}

void TQueueWatcher::SetFilter(const QString& filter)
{
    FFilter = filter;
}

bool TQueueWatcher::Passes(const QString& fileName, const QString& filter)
{
    if (filter.isEmpty())
        return true;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A name without an extension has nothing that could occur in the filter.
    return dot >= 0 && filter.contains(fileName.mid(dot), Qt::CaseSensitive);
}

QStringList TQueueWatcher::List() const
{
    QStringList names;
    if (FFolder.isEmpty())
        return names;
    const QStringList all = QDir(FFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : all)
        if (Passes(name, FFilter))
            names << name;
    return names;
}

void TQueueWatcher::Restart()
{
    FQuiet->stop();
    FRescan->stop();
    if (!FWatcher->directories().isEmpty())
        FWatcher->removePaths(FWatcher->directories());
    FListing.clear();
    FSeen.clear();
    if (!FActive || FFolder.isEmpty())
        return;
    FWatcher->addPath(FFolder);
    FListing = List();
    FSeen = FListing;
    FRescan->start();
}

void TQueueWatcher::Forget(const QString& fileName)
{
    FListing.removeAll(fileName);
    FSeen.removeAll(fileName);
}

void TQueueWatcher::Notified()
{
    // Only a change of names restarts the wait: not a removal the program made itself, not a
    // change of a file's attributes.
    if (!FActive)
        return;
    const QStringList now = List();
    if (now == FSeen)
        return;
    FSeen = now;
    FQuiet->start();
}

void TQueueWatcher::Compare()
{
    const QStringList now = List();
    QStringList added;
    QStringList removed;
    for (const QString& name : now)
        if (!FListing.contains(name))
            added << name;
    for (const QString& name : FListing)
        if (!now.contains(name))
            removed << name;
    FListing = now;
    FSeen = now;
    // The folder may have been made again since it was first watched.
    if (FWatcher->directories().isEmpty())
        FWatcher->addPath(FFolder);
    if ((!added.isEmpty() || !removed.isEmpty()) && OnFilesChanged)
        OnFilesChanged(added, removed);
}
