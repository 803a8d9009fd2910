#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

// One running instance per user. The first instance holds a lock file and listens on a local
// socket; a later one writes its parameters into the hand-off file and tells the first to
// read it. Lock, socket and hand-off file live in a per-user folder that only that user can
// write (the program's own folder is read-only on an installed system).
class TSingleInstance : public QObject {
public:
    // name: "Orvanta". folder: where lock, socket and hand-off file live; empty for the
    // default (a folder "orvanta" in ORVANTA_RUNTIME_DIR, else in the user's runtime folder).
    explicit TSingleInstance(const QString& name, const QString& folder = QString());
    ~TSingleInstance() override;

    // True when this process is (now) the first instance; also when the folder cannot hold a
    // lock at all (then nothing guards against a second instance).
    bool TryBecomeFirst();
    bool IsFirst() const { return FFirst; }

    // As a later instance: writes the parameters to the hand-off file and notifies the first.
    // Waits (in the event loop) at most ms for the first to take the message. True when the
    // message was delivered.
    bool HandOff(const QStringList& params, int ms = 3000);

    // The hand-off file "Param.dat": one parameter per line, CR LF line ends, rewritten whole
    // by every writer and emptied by the reader once it has acted.
    QString HandOffFile() const;
    bool WriteParams(const QStringList& params) const;
    QStringList ReadParams() const;
    bool ClearParams() const { return WriteParams({}); }

    QString Folder() const { return FFolder; }
    static QString DefaultFolder();

    // The first instance: a later one has handed off its parameters.
    std::function<void()> OnMessage;

private:
    QString ServerName() const;
    void QueueMessage();

    QString FName;
    QString FFolder;
    bool FFirst = false;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
};
