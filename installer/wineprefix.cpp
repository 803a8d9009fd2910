/*
 * Maps the Windows view of a Wine prefix onto this machine's files. Registry lookups go through
 * Candidates, which lists the file and key spelling to try in order, and FindKey, which takes the
 * first one that exists. Windows paths become Unix paths through SplitWindowsPath, DriveRoot and
 * ResolveCase. The reverse direction matches a file against the prefix's drive folders. Load fills
 * FMachine and FUser from system.reg and user.reg; WriteUserString rereads and rewrites user.reg,
 * then replaces FUser.
 */
#include "wineprefix.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Inserted after "Software", or after "Software\Classes", to form the 32-bit view that is tried
// before the plain key.
const QString Wow64 = QStringLiteral("Wow6432Node");

QStringList KeyParts(const QString& key)
{
    // Empty parts are dropped, so "\SOFTWARE\X\" and "SOFTWARE\X" give the same parts.
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool Is(const QString& part, const char* name)
{
    return part.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// "C:\a\..\b\." -> drive 'c' and {"b"}; false without a drive letter.
bool SplitWindowsPath(QString path, QChar* drive, QStringList* names)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (path.startsWith(QLatin1String("\\\\?\\")))
        path = path.mid(4);
    // Paths such as "\\server\share" or "dir\file" are refused, as is a drive letter outside
    // ASCII.
    if (path.size() < 2 || path[1] != QLatin1Char(':') || !path[0].isLetter() || path[0].unicode() > 127)
        return false;
    if (path.size() > 2 && path[2] != QLatin1Char('\\'))
        return false; // "C:name" is relative to the drive's current folder
    *drive = path[0].toLower();
    names->clear();
    // Example: "C:\a\..\..\b" gives {"b"}, because a ".." at the drive root is dropped rather than
    // leaving the drive.
    for (const QString& part : path.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!names->isEmpty())
                names->removeLast();
            continue;
        }
        names->append(part);
    }
    return true;
}

} // namespace

TWinePrefix::TWinePrefix(const QString& folder)
    : FFolder(QDir::cleanPath(folder))
{
}

QString TWinePrefix::DefaultFolder()
{
    const QString env = qEnvironmentVariable("WINEPREFIX");
    // An empty WINEPREFIX counts as unset.
    return env.isEmpty() ? QDir::home().filePath(QStringLiteral(".wine")) : env;
}

void TWinePrefix::Load()
{
    FMachine.Load(QDir(FFolder).filePath(QStringLiteral("system.reg")));
    FUser.Load(QDir(FFolder).filePath(QStringLiteral("user.reg")));
}

QList<TWinePrefix::TLocation> TWinePrefix::Candidates(TRoot root, const QString& key) const
{
    // Example for HKLM "\SOFTWARE\Vendor\App": the candidates are
    // "SOFTWARE\Wow6432Node\Vendor\App" and then "SOFTWARE\Vendor\App", both in FMachine.
    const QStringList parts = KeyParts(key);
    const QString path = parts.join(QLatin1Char('\\'));
    auto join = [](const QStringList& p) { return p.join(QLatin1Char('\\')); };
    QList<TLocation> out;
    switch (root) {
    case HKCU:
        // HKCU has no 32-bit view here; only the key as given is tried.
        out.append({&FUser, path});
        break;
    case HKLM:
        if (parts.size() >= 2 && Is(parts[0], "Software") && Is(parts[1], "Classes")) {
            // Shared between both views; class IDs and the like of 32-bit programs lie below
            // its own Wow6432Node.
            if (parts.size() > 2 && !Is(parts[2], "Wow6432Node"))
                out.append({&FMachine, join(parts.mid(0, 2) + QStringList{Wow64} + parts.mid(2))});
        } else if (parts.size() >= 2 && Is(parts[0], "Software") && !Is(parts[1], "Wow6432Node")) {
            // Keeps the caller's spelling of "Software" and puts Wow6432Node after it; a key that
            // already names Wow6432Node gets no second one.
            out.append({&FMachine, join(QStringList{parts[0], Wow64} + parts.mid(1))});
        }
        // The plain key always comes last, so the 32-bit view wins when both exist.
        out.append({&FMachine, path});
        break;
    case HKCR: {
        // For a key X this gives four candidates: user then machine under
        // Software\Classes\Wow6432Node\X, then user then machine under Software\Classes\X. A
        // 32-bit entry in either file therefore wins over a plain one, and within a view the
        // user's entry wins.
        QStringList views;
        if (!parts.isEmpty() && !Is(parts[0], "Wow6432Node"))
            views << join(QStringList{Wow64} + parts);
        views << path;
        for (const QString& view : views) {
            out.append({&FUser, QStringLiteral("Software\\Classes\\") + view});
            out.append({&FMachine, QStringLiteral("Software\\Classes\\") + view});
        }
        break;
    }
    }
    return out;
}

const TWinePrefix::TLocation* TWinePrefix::FindKey(const QList<TLocation>& candidates) const
{
    // The returned pointer points into candidates, so the list must outlive its use; ReadString
    // keeps it in a local for that reason.
    for (const TLocation& c : candidates) {
        // Keys that are only implied by a deeper key also count, so a found key may hold no
        // values; ReadString then gives an empty text.
        if (c.File->KeyExists(c.Key))
            return &c;
    }
    return nullptr;
}

bool TWinePrefix::KeyExists(TRoot root, const QString& key) const
{
    return FindKey(Candidates(root, key)) != nullptr;
}

QString TWinePrefix::ReadString(TRoot root, const QString& key, const QString& name) const
{
    const QList<TLocation> candidates = Candidates(root, key);
    const TLocation* found = FindKey(candidates);
    return found ? found->File->String(found->Key, name) : QString();
}

bool TWinePrefix::WriteUserString(const QString& key, const QString& name, const QString& text)
{
    const QString file = QDir(FFolder).filePath(QStringLiteral("user.reg"));
    // Work on the file as it is now, not as it was when the prefix was read.
    TWineRegFile current;
    if (!current.Load(file) || !current.SetString(key, name, text, QDateTime::currentMSecsSinceEpoch())
        || !current.Save(file))
        return false;
    // FUser is replaced only after the save has succeeded, so a failed write leaves the loaded
    // registry as it was.
    FUser = current;
    return true;
}

QString TWinePrefix::ResolveCase(const QString& base, const QStringList& names)
{
    // Example: base "/p" with names {"Program Files", "x"}, where "/p/program files" exists, gives
    // "/p/program files/x", or "/p/program files/X" when that is the spelling on disk.
    QString path = base;
    bool resolving = true;
    for (const QString& name : names) {
        QString actual = name;
        // An exact-case hit skips the folder listing. When several entries differ only in case,
        // the first in name order is taken.
        if (resolving && !QFileInfo::exists(QDir(path).filePath(name))) {
            QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                QDir::Name);
            const auto match = std::find_if(entries.cbegin(), entries.cend(),
                [&](const QString& e) { return e.compare(name, Qt::CaseInsensitive) == 0; });
            if (match != entries.cend())
                actual = *match;
            else
                resolving = false; // nothing below a missing folder can be found
        }
        path = QDir(path).filePath(actual);
    }
    return path;
}

QString TWinePrefix::DriveRoot(const QString& windowsPath) const
{
    QChar drive;
    QStringList names;
    if (!SplitWindowsPath(windowsPath, &drive, &names))
        return QString();
    const QDir prefix(FFolder);
    // Drive C maps straight to drive_c and any other letter to its dosdevices entry, for example
    // "D:\x" gives <prefix>/dosdevices/d:. Only the letter is taken from the path.
    return drive == QLatin1Char('c') ? prefix.filePath(QStringLiteral("drive_c"))
                                     : prefix.filePath(QStringLiteral("dosdevices/") + drive + QLatin1Char(':'));
}

QString TWinePrefix::ToUnixPath(const QString& windowsPath) const
{
    QChar drive;
    QStringList names;
    if (!SplitWindowsPath(windowsPath, &drive, &names))
        return QString();
    // DriveRoot splits the path a second time only to get its letter; the names from the first
    // split are resolved below that root.
    return ResolveCase(DriveRoot(windowsPath), names);
}

QString TWinePrefix::ToWindowsPath(const QString& unixPath) const
{
    // The longest drive folder that contains the file wins. Paths are compared in canonical form,
    // so drive links are followed. Example: if z: links to "/", then <prefix>/drive_c/a/b gives
    // "C:\a\b".
    const QFileInfo info(unixPath);
    const QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    QString bestDrive;
    QString bestRoot;
    auto consider = [&](const QString& letter, const QString& folder) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // On a tie the drive found first is kept, and drive_c is considered last.
        if (root.isEmpty() || root.size() <= bestRoot.size())
            return;
        // The added '/' stops a root "/a/b" from matching a sibling such as "/a/bc"; the root "/"
        // already ends in '/'.
        if (path == root || path.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'))) {
            bestDrive = letter;
            bestRoot = root;
        }
    };
    const QDir dosdevices(QDir(FFolder).filePath(QStringLiteral("dosdevices")));
    // Only two-character entries made of a letter and a colon count as drives; other names are
    // skipped.
    for (const QString& entry : dosdevices.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.size() == 2 && entry[0].isLetter() && entry[1] == QLatin1Char(':'))
            consider(entry.toUpper(), dosdevices.filePath(entry));
    }
    consider(QStringLiteral("C:"), QDir(FFolder).filePath(QStringLiteral("drive_c")));
    QString rest = path;
    // With no containing drive, Z: is used and the whole absolute path follows it, for example
    // "/tmp/x" gives "Z:\tmp\x".
    if (bestDrive.isEmpty())
        bestDrive = QStringLiteral("Z:");
    else
        rest = path.mid(bestRoot == QLatin1String("/") ? 0 : bestRoot.size());
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // A path equal to a drive root gives the bare root, for example "C:\".
    return bestDrive + (rest.isEmpty() ? QStringLiteral("\\") : rest);
}
