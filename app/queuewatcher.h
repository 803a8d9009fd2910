#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QFileSystemWatcher;
class QTimer;

// Watches one folder (not its sub-folders) for files that come and go. A change is reported
// once the folder has been quiet for QuietMs (every notification restarts the wait), as the
// names new and gone since the previous listing. Folders written from another machine (a
// network share) raise no local notification, so the folder is also listed again every
// RescanMs; a difference found so starts the same quiet wait as a notification.
class TQueueWatcher : public QObject {
public:
    explicit TQueueWatcher(QObject* parent = nullptr);

    static constexpr int DefaultQuietMs = 5000;
    static constexpr int DefaultRescanMs = 3000;
    void SetTiming(int quietMs, int rescanMs);

    // Switching on lists the folder as the baseline and reports nothing for those files.
    bool Active() const { return FActive; }
    void SetActive(bool active);
    QString Folder() const { return FFolder; }
    // A new folder while active starts over with a new baseline.
    void SetFolder(const QString& folder);
    // Not empty: a file is listed only if its extension, dot included, occurs in this text
    // (case-sensitive).
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& filter);

    // The current listing (file names, in name order).
    QStringList Listing() const { return FListing; }
    // The folder's files as the filter lets them through, in name order.
    QStringList List() const;
    static bool Passes(const QString& fileName, const QString& filter);

    // The program removed this file itself: it leaves the listing unreported, and the
    // notification of its removal starts no wait (a busy queue would otherwise keep putting
    // off the report of new files for as long as it deletes sent ones).
    void Forget(const QString& fileName);

    // New names and gone names, without the folder.
    std::function<void(const QStringList& added, const QStringList& removed)> OnFilesChanged;

private:
    void Restart();
    void Notified();
    void Compare();

    QFileSystemWatcher* FWatcher;
    QTimer* FQuiet;
    QTimer* FRescan;
    bool FActive = false;
    QString FFolder;
    QString FFilter;
    QStringList FListing;
    QStringList FSeen; // the names at the last notification that restarted the wait
};
