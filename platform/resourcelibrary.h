#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// A resource-only library: a string table, named bitmaps and raw resources by type and name.
// Each library is a binary resource bundle built from readable sources; it is found by its
// library file name with the extension replaced by ".rcc" ("menu_e.dll" -> "menu_e.rcc"),
// searched beside the program first.
class TResourceLibrary {
public:
    ~TResourceLibrary();
    TResourceLibrary(const TResourceLibrary&) = delete;
    TResourceLibrary& operator=(const TResourceLibrary&) = delete;

    // Loads the library; nullptr when no bundle of that name is found, it cannot be read or it
    // is damaged (error, when given, says which and why). The bundle is checked in full before
    // use and kept in memory, so neither a damaged nor a changing file reaches the reader.
    static TResourceLibrary* Load(const QString& libraryFileName, QString* error = nullptr);

    // Why a bundle's bytes cannot be used; empty when they are sound.
    static QString CheckBundle(const QByteArray& bundle);
    // Bundles are small; anything beyond this is not one of ours.
    static constexpr qint64 MaxBundleBytes = 64 * 1024 * 1024;

    // Where a library of that name would be loaded from; empty when none is found.
    static QString Locate(const QString& libraryFileName);

    // Folders searched after the program's own folder and, for an installed program, its
    // private library folder (tests and the build tree add theirs; ORVANTA_RESOURCE_PATH adds
    // a colon-separated list).
    static void SetExtraSearchPath(const QStringList& dirs);
    static QStringList SearchPath();

    QString FileName() const { return FFileName; }
    QString Name() const { return FName; }

    bool HasText(int number) const { return FStrings.contains(number); }
    QString Text(int number) const { return FStrings.value(number); }
    QList<int> TextNumbers() const { return FStrings.keys(); }

    // The encoded image (PNG or BMP) of a bitmap, by name (case-insensitive); empty when
    // missing. Decoding is left to the user-interface side (QImage::fromData).
    QByteArray BitmapData(const QString& name) const;

    // A raw resource by type and name (both names or decimal numbers, case-insensitive);
    // an empty array and found=false when missing.
    QByteArray Raw(const QString& type, const QString& name, bool* found = nullptr) const;
    QByteArray Raw(int type, int number, bool* found = nullptr) const;
    QByteArray Raw(const QString& type, int number, bool* found = nullptr) const;
    // Names (or numbers) of the raw resources of one type.
    QStringList RawNames(const QString& type) const;

    // Parses a string table source: number<TAB>text lines with \n, \t and \\ escapes.
    static QHash<int, QString> ParseStringTable(const QByteArray& source);

private:
    TResourceLibrary() = default;

    QString FFileName;
    QString FName;
    QString FRoot;
    QByteArray FBundle; // registered from memory: must live as long as the registration
    QHash<int, QString> FStrings;
};

// Library handles as the rest of the program passes them around: nullptr means none.
TResourceLibrary* LoadResourceLibrary(const QString& libraryFileName);
void FreeResourceLibrary(TResourceLibrary* library);

// A text by number: at most 255 characters; the empty text when the number is missing or no
// library is loaded.
QString LoadText(const TResourceLibrary* library, int number);
