#pragma once

#include "winereg.h"

#include <QString>
#include <QStringList>

// The Windows side of the design programs, which run under Wine: a prefix folder with its
// registry files and its drives. Corvel reads this registry as a 32-bit program does on a
// 64-bit system (a key under "Software\Wow6432Node" first, then the key itself), and maps the
// Windows paths found there to files in the prefix.
class TWinePrefix {
public:
    enum TRoot { HKLM, HKCU, HKCR };

    explicit TWinePrefix(const QString& folder = DefaultFolder());

    // WINEPREFIX, else ~/.wine.
    static QString DefaultFolder();
    QString Folder() const { return FFolder; }

    // Reads system.reg (HKLM) and user.reg (HKCU); a missing file reads as an empty registry.
    void Load();

    // Keys as the program writes them: "\SOFTWARE\Classes\X", compared without regard to case.
    // HKCR is HKCU's "Software\Classes" over HKLM's.
    bool KeyExists(TRoot root, const QString& key) const;
    // The text of a value (name empty for the default value); empty when it is missing or not
    // a text.
    QString ReadString(TRoot root, const QString& key, const QString& name) const;
    // Writes a text into an existing HKCU key and saves user.reg; false when the key is missing
    // or the file cannot be written.
    bool WriteUserString(const QString& key, const QString& name, const QString& text);

    // "C:\Program Files\X" -> <prefix>/drive_c/Program Files/X, other drive letters through
    // <prefix>/dosdevices/<letter>:; each folder name resolved without regard to case as Wine
    // does. Empty for paths without a drive (relative or network paths).
    QString ToUnixPath(const QString& windowsPath) const;
    // The drive folder of a mapped path (where moving up stops); empty when it has none.
    QString DriveRoot(const QString& windowsPath) const;
    // A file of this machine as Windows programs in the prefix see it (the drive whose folder
    // holds it, else Z:, Wine's drive for the whole file system).
    QString ToWindowsPath(const QString& unixPath) const;

    // base joined with names, each name taken as it is on disk when one matches it without
    // regard to case; names that match nothing are kept as given.
    static QString ResolveCase(const QString& base, const QStringList& names);

private:
    struct TLocation {
        const TWineRegFile* File;
        QString Key;
    };
    QList<TLocation> Candidates(TRoot root, const QString& key) const;
    const TLocation* FindKey(const QList<TLocation>& candidates) const;

    QString FFolder;
    TWineRegFile FMachine;
    TWineRegFile FUser;
};
