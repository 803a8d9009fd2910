#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// One registry file of a Wine prefix ("system.reg", "user.reg") in Wine's own text format:
// a header line, options ("#arch=win64"), comments (";"), and per key a line
// "[Key\\Path] seconds", optional "#time=", "#class=" and "#link" lines, and its values:
//   @="text"  "Name"="text"  "Name"=str(2):"text"  "Name"=dword:0000000a
//   "Name"=hex:01,02,\      (continued on the next line)
//   "Name"=hex(7):...
// Names and texts use C-like escapes (\\ \" \n \t \x20ac \001 ...). Key names and value names
// are compared without regard to case. The file is kept line by line, so that writing a value
// changes only the lines of that value and its key's time stamps.
class TWineRegFile {
public:
    enum TType : quint32 {
        RegNone = 0,
        RegSz = 1,
        RegExpandSz = 2,
        RegBinary = 3,
        RegDword = 4,
        RegMultiSz = 7,
        RegQword = 11,
    };

    // A value as the registry holds it: texts as UTF-16LE with their terminator.
    struct TValue {
        quint32 Type = RegNone;
        QByteArray Data;
    };

    // False when the file cannot be read or is not a Wine registry file; then it reads as empty.
    bool Load(const QString& fileName);
    bool Parse(const QByteArray& text);

    // True for a key listed in the file and for every key above one (Wine does not list a key
    // that holds only sub-keys). key: "Software\Classes\X", leading and doubled "\" ignored.
    bool KeyExists(const QString& key) const;
    // name: empty for the key's default value.
    bool Value(const QString& key, const QString& name, TValue* value) const;
    // The text of a REG_SZ or REG_EXPAND_SZ value; empty for anything else.
    QString String(const QString& key, const QString& name) const;
    QStringList ValueNames(const QString& key) const;

    // Writes a REG_SZ value into a key listed in the file, as Wine writes it, and stamps the key
    // with now (seconds since 1970, UTC). False when the key is not listed.
    bool SetString(const QString& key, const QString& name, const QString& text, qint64 nowMSecs);
    // Writes the file whole, replacing it only once it is complete.
    bool Save(const QString& fileName) const;
    QByteArray Text() const;

    // The texts of a value (decoded from UTF-16LE, up to the first terminator).
    static QString DecodeString(const QByteArray& utf16);
    static QByteArray EncodeString(const QString& text);
    // Wine's escapes; quotes are the two characters escaped besides "\".
    static QString Escape(const QString& text, QChar quote1, QChar quote2);
    // Reads an escaped text from pos up to the unescaped closing character end; pos ends after it.
    // False when the text does not end on that line.
    static bool Unescape(const QString& line, qsizetype* pos, QChar end, QString* text);
    static QString NormalizeKey(const QString& key);

private:
    struct TValueEntry {
        QString Name;
        TValue Value;
        int Line = -1;    // first line of the value
        int LineCount = 1; // lines, continuations included
    };
    struct TKey {
        QString Name;
        int Line = -1;
        int TimeLine = -1; // the "#time=" line, when there is one
        QList<TValueEntry> Values;
    };

    static QString Fold(const QString& s) { return s.toCaseFolded(); }
    bool ParseValue(const QString& line, TKey& key, int lineIndex, int lineCount);
    void Reindex();
    void ShiftLines(int from, int delta);
    const TValueEntry* FindValue(const QString& key, const QString& name) const;

    QList<QByteArray> FLines;
    QList<TKey> FKeys;
    QHash<QString, int> FKeyIndex;      // folded key name -> index in FKeys
    QHash<QString, bool> FImpliedKeys;  // folded names of the keys above listed ones
};
