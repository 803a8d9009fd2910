#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QFileSystemWatcher;
class QTimer;

// Watches one folder (not its sub-folders) for files that come and go. A change is reported
// once the folder has been quiet for QuietMs (every notification restarts the wait), as the
// names new and gone since the previous listing. Folders shared over a network raise no
// local notification, so the folder is also listed again every RescanMs.
class TQueueWatcher : public QObject {
public:
    explicit TQueueWatcher(QObject* parent = nullptr);

    static constexpr int DefaultQuietMs = 5000;
    static constexpr int DefaultRescanMs = 15000;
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
};
