#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// A small Wine prefix written by a test: registry keys and text values in Wine's file format,
// and folders and files on its drive C.
class TPrefixBuilder {
public:
    TPrefixBuilder();

    QString Folder() const { return FDir.path(); }

    // key as Wine lists it, e.g. "Software\Classes\X"; an empty name is the default value.
    void Machine(const QString& key, const QString& name = QString(), const QString& value = QString());
    void User(const QString& key, const QString& name = QString(), const QString& value = QString());
    // Writes system.reg and user.reg.
    void Write() const;

    // A folder or file below the prefix folder ("drive_c/Program Files/X").
    QString MakeDir(const QString& relative) const;
    QString MakeFile(const QString& relative, const QByteArray& content = "file") const;

    // The captured registry of a real prefix, copied in.
    void UseCapturedRegistry() const;
    static QString DataFolder();

private:
    using TKeys = QMap<QString, QMap<QString, QString>>;
    static void Add(TKeys& keys, const QString& key, const QString& name, const QString& value);
    void WriteFile(const QString& name, const QString& relativeTo, const TKeys& keys) const;

    QTemporaryDir FDir;
    TKeys FMachine;
    TKeys FUser;
};

// A folder in the place of Corvel's own, with the files it ships.
class TCorvelFolder {
public:
    // The shipped files of the source tree, a plug-in and a CorelDRAW 10 toolbar installer.
    TCorvelFolder();
    QString Folder() const { return FDir.path(); }
    QString Write(const QString& relative, const QByteArray& content) const;
    // A shell script, executable.
    QString WriteProgram(const QString& relative, const QByteArray& script) const;

private:
    QTemporaryDir FDir;
};

QByteArray ReadFile(const QString& path);
