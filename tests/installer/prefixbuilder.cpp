/*
 * Builds throwaway prefix folders and install-source folders for the tests. TPrefixBuilder creates
 * drive_c and the dosdevices links at construction and keeps machine and user registry values in
 * memory. It writes system.reg and user.reg only when Write is called; UseCapturedRegistry copies
 * stored files in their place instead. TCorvelFolder fills its folder with shipped data files,
 * writing a marker text for any it cannot read, plus two stub binaries, and WriteProgram adds
 * runnable shell scripts.
 */
#include "prefixbuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString Quote(QString s)
{
    // Backslashes must be escaped before quotes. Otherwise a"b would become a\"b and then a\\"b,
    // doubling the backslash just added.
    s.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    s.replace(QLatin1String("\""), QLatin1String("\\\""));
    return s;
}

} // namespace

TPrefixBuilder::TPrefixBuilder()
{
    MakeDir(QStringLiteral("drive_c"));
    MakeDir(QStringLiteral("dosdevices"));
    // The relative link makes C: paths resolve inside this prefix's drive_c; z: points at the
    // filesystem root.
    QFile::link(QStringLiteral("../drive_c"), QDir(Folder()).filePath(QStringLiteral("dosdevices/c:")));
    QFile::link(QStringLiteral("/"), QDir(Folder()).filePath(QStringLiteral("dosdevices/z:")));
}

QString TPrefixBuilder::DataFolder()
{
    return QStringLiteral(CORVEL_TEST_DATA);
}

void TPrefixBuilder::Add(TKeys& keys, const QString& key, const QString& name, const QString& value)
{
    // operator[] creates the key even when no value follows, so a call with null name and value
    // leaves an empty section.
    auto& values = keys[key];
    // Only a null name together with a null value is skipped. An empty name such as "" is stored
    // and written as the default value.
    if (!name.isNull() || !value.isNull())
        values.insert(name, value);
}

void TPrefixBuilder::Machine(const QString& key, const QString& name, const QString& value)
{
    Add(FMachine, key, name, value);
}

void TPrefixBuilder::User(const QString& key, const QString& name, const QString& value)
{
    Add(FUser, key, name, value);
}

void TPrefixBuilder::WriteFile(const QString& name, const QString& relativeTo, const TKeys& keys) const
{
    // relativeTo is written as given, which is why callers pass it with its backslashes already
    // doubled.
    QByteArray text = "WINE REGISTRY Version 2\n;; All keys relative to " + relativeTo.toUtf8() + "\n\n#arch=win64\n";
    for (auto k = keys.cbegin(); k != keys.cend(); ++k) {
        text += "\n[" + Quote(k.key()).toUtf8() + "] 1700000000\n#time=1da1234567890ab\n";
        for (auto v = k->cbegin(); v != k->cend(); ++v) {
            // An empty name is written as @, which marks the default value, for example
            // @="C:\\..."; any other name is written quoted.
            const QString name = v.key().isEmpty() ? QStringLiteral("@") : QLatin1Char('"') + Quote(v.key()) + QLatin1Char('"');
            text += (name + QStringLiteral("=\"") + Quote(v.value()) + QStringLiteral("\"\n")).toUtf8();
        }
    }
    QFile f(QDir(Folder()).filePath(name));
    // If the file cannot be opened, nothing is written and no error is reported.
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

void TPrefixBuilder::Write() const
{
    WriteFile(QStringLiteral("system.reg"), QStringLiteral("REGISTRY\\\\Machine"), FMachine);
    WriteFile(QStringLiteral("user.reg"), QStringLiteral("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"), FUser);
}

QString TPrefixBuilder::MakeDir(const QString& relative) const
{
    const QString path = QDir(Folder()).filePath(relative);
    QDir().mkpath(path);
    return path;
}

QString TPrefixBuilder::MakeFile(const QString& relative, const QByteArray& content) const
{
    const QString path = QDir(Folder()).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

void TPrefixBuilder::UseCapturedRegistry() const
{
    for (const QString& name : {QStringLiteral("system.reg"), QStringLiteral("user.reg")}) {
        const QString target = QDir(Folder()).filePath(name);
        // The old file is removed first, because QFile::copy does not overwrite an existing file.
        QFile::remove(target);
        QFile::copy(QDir(DataFolder()).filePath(QStringLiteral("wineprefix/") + name), target);
        // Gives the owner read and write access, whatever mode the source file had.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
}

TCorvelFolder::TCorvelFolder()
{
    const QDir shipped(QStringLiteral(CORVEL_SHIPPED));
    for (const char* file : {"Corel/Data/Lumora.gms", "Corel/Data/VarnoScripts.gms", "Corel/LumoraToolbar.dat",
             "Corel/Data/Toolbars/Lumora12.tbr", "Corel/Data/Toolbars/Lumora13.tbr", "Corel/Data/Workspace_11/Varno.CW_",
             "Corel/Data/Workspace_11/Varno/Shortcuts.cfg", "Corel/Data/Workspace_11/Varno/Toolbars.cfg"}) {
        QFile source(shipped.filePath(file));
        // A missing or unreadable shipped file becomes the text "missing source", so the folder
        // layout is complete either way.
        Write(file, source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray("missing source"));
    }
    Write("Adobe/Tessaro.aip", "MZ the plug-in");
    Write("Corel/LumoraCdr10.exe", "MZ the toolbar installer");
}

QString TCorvelFolder::Write(const QString& relative, const QByteArray& content) const
{
    const QString path = QDir(Folder()).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

QString TCorvelFolder::WriteProgram(const QString& relative, const QByteArray& script) const
{
    // The shebang is prepended and the owner gets execute permission, so the script can be started
    // directly as a program.
    const QString path = Write(relative, "#!/bin/sh\n" + script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, so callers cannot tell it apart from an
    // empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
