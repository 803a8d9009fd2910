#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The version block of a program or library in the layout of the desktop platform's version
// resource (VS_VERSIONINFO: a tree of length-prefixed nodes with UTF-16 keys, a fixed file-info
// record, a StringFileInfo table per translation and a VarFileInfo translation list).
// Blocks are read from PE files (their resource section), from our own ELF programs and
// libraries (the section ".orvanta_version" into which the build embeds a block) and from our
// resource bundles (raw resource of type 16, number 1).
class TVersionInfo {
public:
    struct TFields {
        quint16 Version[4] = {1, 0, 0, 0};  // file and product version
        quint16 Language = 0x0409;
        quint16 CodePage = 1200;
        QList<QPair<QString, QString>> Strings;  // CompanyName, FileDescription, FileVersion, ...
    };

    // Builds a block from its fields.
    static QByteArray Build(const TFields& fields);

    // Finds the version block of a file; empty when the file has none or cannot be read.
    static QByteArray ReadBlock(const QString& fileName);
    static QByteArray BlockFromPe(const QByteArray& image);
    static QByteArray BlockFromElf(const QByteArray& image);

    // Parses a block; false when it is malformed.
    bool Parse(const QByteArray& block);
    bool IsValid() const { return FValid; }

    // A value by its path, as the platform's version query takes it: "\" for the fixed
    // record, "\VarFileInfo\Translation" for the translation list,
    // "\StringFileInfo\040904b0\FileVersion" for a text. found=false when missing.
    QByteArray Query(const QString& path, bool* found = nullptr) const;

    // Where the value of a path lies inside the parsed block: its byte offset and length, and
    // the node's type (1 for text, whose value is UTF-16). False when the path is missing.
    bool Locate(const QString& path, qsizetype* offset, qsizetype* length, quint16* type) const;

    // The first translation entry (language, code page); false when there is none.
    bool Translation(quint16* language, quint16* codePage) const;

    // A text of the first translation (e.g. "FileVersion"); empty when missing.
    QString Value(const QString& key) const;

    // The file version of the fixed record as "a.b.c.d"; empty when missing.
    QString FixedFileVersion() const;

private:
    QByteArray FBlock;
    bool FValid = false;
};
