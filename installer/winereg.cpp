/*
 * Reads and edits Wine's text registry files while keeping every other line as it was. Parse
 * stores the raw lines in FLines and records, for each key and value, the line it starts on and
 * how many lines a value spans. Lookups use FKeyIndex, which Reindex builds from case-folded
 * names, together with FImpliedKeys for parent keys that have no section of their own. SetString
 * rewrites or inserts one value line in FLines, moves the recorded line numbers with ShiftLines,
 * and updates the key's time stamps. Text and Save write FLines back out.
 */
#include "winereg.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

// The first line must equal this after trimming; otherwise Parse treats the file as unreadable and
// keeps nothing.
const QByteArray Header = QByteArrayLiteral("WINE REGISTRY Version 2");

// Seconds between 1601 and 1970, the two epochs of the key time stamps.
constexpr qint64 EpochDifference = 11644473600LL;

bool IsHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool IsOctal(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('7');
}

// Control characters with a letter escape; the rest are written in octal.
char ControlEscape(char16_t c)
{
    switch (c) {
    case 7: return 'a';
    case 8: return 'b';
    case 9: return 't';
    case 10: return 'n';
    case 11: return 'v';
    case 12: return 'f';
    case 13: return 'r';
    case 27: return 'e';
    default: return 0;
    }
}

// The reverse of ControlEscape. Any other character after a backslash, such as '"' or '\', stands
// for itself.
char16_t FromLetterEscape(QChar c)
{
    switch (c.unicode()) {
    case 'a': return 7;
    case 'b': return 8;
    case 't': return 9;
    case 'n': return 10;
    case 'v': return 11;
    case 'f': return 12;
    case 'r': return 13;
    case 'e': return 27;
    default: return c.unicode();
    }
}

// "01,02,ab" -> bytes; false on anything else.
bool ParseHexBytes(const QString& text, QByteArray* out)
{
    out->clear();
    const QString trimmed = text.trimmed();
    // An empty list is a valid zero-length value, as in "hex:" with no bytes after it.
    if (trimmed.isEmpty())
        return true;
    for (const QString& part : trimmed.split(QLatin1Char(','))) {
        bool ok = false;
        const uint b = part.trimmed().toUInt(&ok, 16);
        // Each part must be one byte: "1ff", or an empty part between two commas, fails the whole
        // value.
        if (!ok || b > 0xff)
            return false;
        out->append(char(b));
    }
    return true;
}

// Each UTF-16 unit is written low byte first, so "A" gives 41 00; two zero bytes are added when
// terminate is set.
QByteArray Utf16Of(const QString& text, bool terminate)
{
    QByteArray d;
    for (QChar c : text) {
        d.append(char(c.unicode() & 0xff));
        d.append(char(c.unicode() >> 8));
    }
    if (terminate)
        d.append(2, '\0');
    return d;
}

} // namespace

QString TWineRegFile::NormalizeKey(const QString& key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Stops at the first zero unit, so the terminator and any text after an embedded zero are dropped;
// an odd trailing byte is ignored.
QString TWineRegFile::DecodeString(const QByteArray& utf16)
{
    QString s;
    for (qsizetype i = 0; i + 1 < utf16.size(); i += 2) {
        const char16_t c = char16_t(uchar(utf16[i]) | (uchar(utf16[i + 1]) << 8));
        if (!c)
            break;
        s += QChar(c);
    }
    return s;
}

QByteArray TWineRegFile::EncodeString(const QString& text)
{
    return Utf16Of(text, true);
}

QString TWineRegFile::Escape(const QString& text, QChar quote1, QChar quote2)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hasNext = i + 1 < text.size();
        if (c > 127) {
            // Four digits when a hex digit follows, so that it is not read as part of the escape.
            const bool pad = hasNext && IsHex(text[i + 1]);
            // Example: "é1" becomes "\x00e91", because Unescape reads up to four hex digits and
            // "\xe91" would come back as a single character.
            out += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(pad ? 4 : 0, QLatin1Char('0'));
        } else if (c < 32) {
            if (const char letter = ControlEscape(c)) {
                out += QLatin1Char('\\');
                out += QLatin1Char(letter);
            } else {
                const bool pad = hasNext && IsOctal(text[i + 1]);
                // Example: character 1 followed by '7' becomes "\0017", because Unescape reads at
                // most three octal digits.
                out += QStringLiteral("\\") + QString::number(c, 8).rightJustified(pad ? 3 : 0, QLatin1Char('0'));
            }
        } else {
            // Backslashes and the given quote characters get a backslash; SetString passes '"' for
            // both quote characters.
            if (c == '\\' || c == quote1.unicode() || c == quote2.unicode())
                out += QLatin1Char('\\');
            out += QChar(c);
        }
    }
    return out;
}

// Reads from *pos up to the unescaped end character and leaves *pos just past it. Returns false
// when the line ends first; *pos then stays unchanged and text holds what was read so far.
bool TWineRegFile::Unescape(const QString& line, qsizetype* pos, QChar end, QString* text)
{
    text->clear();
    qsizetype p = *pos;
    while (p < line.size()) {
        const QChar c = line[p++];
        if (c == end) {
            *pos = p;
            return true;
        }
        // A backslash as the last character is kept as it is.
        if (c != QLatin1Char('\\') || p >= line.size()) {
            *text += c;
            continue;
        }
        const QChar e = line[p++];
        // "\x" with no hex digit after it gives a plain 'x'.
        if (e == QLatin1Char('x')) {
            uint v = 0;
            int digits = 0;
            for (; digits < 4 && p < line.size() && IsHex(line[p]); ++digits, ++p)
                v = v * 16 + uint(QString(line[p]).toUInt(nullptr, 16));
            *text += digits ? QChar(char16_t(v)) : QChar(QLatin1Char('x'));
        } else if (IsOctal(e)) {
            uint v = uint(e.unicode() - '0');
            for (int digits = 1; digits < 3 && p < line.size() && IsOctal(line[p]); ++digits, ++p)
                v = v * 8 + uint(line[p].unicode() - '0');
            *text += QChar(char16_t(v));
        } else {
            *text += QChar(FromLetterEscape(e));
        }
    }
    return false;
}

bool TWineRegFile::Load(const QString& fileName)
{
    // A missing or unreadable file still goes through Parse with nothing, so the object becomes an
    // empty registry and keys from an earlier load are dropped.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Parse(QByteArray());
        return false;
    }
    return Parse(f.readAll());
}

bool TWineRegFile::ParseValue(const QString& line, TKey& key, int lineIndex, int lineCount)
{
    // The line given is the whole value with its continuation lines joined. A value that cannot be
    // parsed returns false, which Parse ignores, so the key keeps its other values.
    TValueEntry entry;
    entry.Line = lineIndex;
    entry.LineCount = lineCount;
    qsizetype pos = 0;
    // "@=" marks the default value: its name stays empty and pos points at the '='.
    if (line.startsWith(QLatin1String("@="))) {
        pos = 1;
    } else if (line.startsWith(QLatin1Char('"'))) {
        pos = 1;
        if (!Unescape(line, &pos, QLatin1Char('"'), &entry.Name))
            return false;
    } else {
        return false;
    }
    if (pos >= line.size() || line[pos] != QLatin1Char('='))
        return false;
    const QString data = line.mid(pos + 1);
    TValue& v = entry.Value;
    auto quoted = [&](qsizetype start, quint32 type) {
        qsizetype p = start + 1;
        QString text;
        if (start >= data.size() || data[start] != QLatin1Char('"') || !Unescape(data, &p, QLatin1Char('"'), &text))
            return false;
        v.Type = type;
        v.Data = Utf16Of(text, true);
        return true;
    };
    bool ok = false;
    if (data.startsWith(QLatin1Char('"'))) {
        ok = quoted(0, RegSz);
    } else if (data.startsWith(QLatin1String("str("))) {
        const qsizetype close = data.indexOf(QLatin1String("):"));
        bool typeOk = false;
        // The type is the hex number between "str(" and "):", and the quoted text after it is
        // stored as terminated UTF-16.
        const quint32 type = close > 4 ? data.mid(4, close - 4).toUInt(&typeOk, 16) : 0;
        ok = typeOk && quoted(close + 2, type);
    } else if (data.startsWith(QLatin1String("dword:"))) {
        // Stored as four bytes, low byte first: "dword:00000102" gives 02 01 00 00.
        const quint32 d = data.mid(6).trimmed().toUInt(&ok, 16);
        v.Type = RegDword;
        v.Data.clear();
        for (int b = 0; b < 4; ++b)
            v.Data.append(char((d >> (8 * b)) & 0xff));
        // More than eight hex digits is refused, since a dword holds four bytes.
        ok = ok && data.mid(6).trimmed().size() <= 8;
    } else if (data.startsWith(QLatin1String("hex:"))) {
        v.Type = RegBinary;
        ok = ParseHexBytes(data.mid(4), &v.Data);
    } else if (data.startsWith(QLatin1String("hex("))) {
        const qsizetype close = data.indexOf(QLatin1String("):"));
        bool typeOk = false;
        v.Type = close > 4 ? data.mid(4, close - 4).toUInt(&typeOk, 16) : 0;
        ok = typeOk && ParseHexBytes(data.mid(close + 2), &v.Data);
    }
    if (!ok)
        return false;
    // A repeated name, compared after folding, replaces the earlier entry, so the last line for a
    // name wins.
    for (TValueEntry& existing : key.Values) {
        if (Fold(existing.Name) == Fold(entry.Name)) {
            existing = entry;
            return true;
        }
    }
    key.Values.append(entry);
    return true;
}

bool TWineRegFile::Parse(const QByteArray& text)
{
    // FLines keeps raw bytes. The final newline is not kept as an empty last line; Text adds it
    // back.
    FLines = text.split('\n');
    if (text.endsWith('\n'))
        FLines.removeLast();
    FKeys.clear();
    if (FLines.isEmpty() || FLines.first().trimmed() != Header) {
        FLines.clear();
        Reindex();
        return false;
    }
    TKey* current = nullptr;
    // Starts at 1 to skip the header. All recorded indices point into FLines, as ShiftLines and
    // SetString expect.
    for (int i = 1; i < FLines.size(); ++i) {
        QString line = QString::fromUtf8(FLines[i]);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('['))) {
            qsizetype pos = 1;
            TKey key;
            // A key line with no closing ']' is skipped together with the values under it, since
            // current becomes null.
            if (!Unescape(line, &pos, QLatin1Char(']'), &key.Name)) {
                current = nullptr;
                continue;
            }
            key.Name = NormalizeKey(key.Name);
            key.Line = i;
            FKeys.append(key);
            // current is taken after the append, because appending may move the keys already in
            // the list.
            current = &FKeys.last();
        } else if (current && line.startsWith(QLatin1String("#time="))) {
            current->TimeLine = i;
        } else if (current && (line.startsWith(QLatin1Char('@')) || line.startsWith(QLatin1Char('"')))) {
            // A hex value goes on over lines ending in "\".
            const int first = i;
            // Example: "hex:01,02,\" followed by "  03" becomes "hex:01,02,03", and the value
            // records two lines.
            while (line.endsWith(QLatin1Char('\\')) && i + 1 < FLines.size()) {
                line.chop(1);
                QString next = QString::fromUtf8(FLines[++i]);
                if (next.endsWith(QLatin1Char('\r')))
                    next.chop(1);
                line += next.trimmed();
            }
            ParseValue(line, *current, first, i - first + 1);
        }
        // Comments, options, "#class" and "#link" lines and blank lines carry nothing read here.
    }
    Reindex();
    return true;
}

void TWineRegFile::Reindex()
{
    FKeyIndex.clear();
    FImpliedKeys.clear();
    // A key section that appears twice maps to its last occurrence in FKeyIndex.
    for (int k = 0; k < FKeys.size(); ++k) {
        const QString folded = Fold(FKeys[k].Name);
        FKeyIndex.insert(folded, k);
        // Every proper parent of a key counts as existing: "a\b\c" adds "a\b" and then "a".
        for (qsizetype p = folded.lastIndexOf(QLatin1Char('\\')); p > 0; p = folded.lastIndexOf(QLatin1Char('\\'), p - 1))
            FImpliedKeys.insert(folded.left(p), true);
    }
}

bool TWineRegFile::KeyExists(const QString& key) const
{
    // Empty parts are removed and the name is folded, so "\Software\X\" finds the section
    // [Software\X].
    const QString folded = Fold(NormalizeKey(key));
    return FKeyIndex.contains(folded) || FImpliedKeys.contains(folded);
}

const TWineRegFile::TValueEntry* TWineRegFile::FindValue(const QString& key, const QString& name) const
{
    const auto k = FKeyIndex.constFind(Fold(NormalizeKey(key)));
    if (k == FKeyIndex.constEnd())
        return nullptr;
    for (const TValueEntry& v : FKeys[*k].Values) {
        if (Fold(v.Name) == Fold(name))
            return &v;
    }
    return nullptr;
}

bool TWineRegFile::Value(const QString& key, const QString& name, TValue* value) const
{
    const TValueEntry* v = FindValue(key, name);
    if (v && value)
        *value = v->Value;
    return v != nullptr;
}

QString TWineRegFile::String(const QString& key, const QString& name) const
{
    TValue v;
    // Only the two text types give a result; dword and binary values give an empty string, as a
    // missing value does.
    if (!Value(key, name, &v) || (v.Type != RegSz && v.Type != RegExpandSz))
        return QString();
    return DecodeString(v.Data);
}

QStringList TWineRegFile::ValueNames(const QString& key) const
{
    QStringList names;
    const auto k = FKeyIndex.constFind(Fold(NormalizeKey(key)));
    if (k != FKeyIndex.constEnd()) {
        for (const TValueEntry& v : FKeys[*k].Values)
            names << v.Name;
    }
    return names;
}

void TWineRegFile::ShiftLines(int from, int delta)
{
    // Moves every recorded start line at or after from by delta, after lines have been inserted
    // into or removed from FLines. A negative TimeLine is never moved, because SetString always
    // passes a from of at least 1.
    for (TKey& key : FKeys) {
        if (key.Line >= from)
            key.Line += delta;
        if (key.TimeLine >= from)
            key.TimeLine += delta;
        for (TValueEntry& v : key.Values) {
            if (v.Line >= from)
                v.Line += delta;
        }
    }
}

bool TWineRegFile::SetString(const QString& keyName, const QString& name, const QString& text, qint64 nowMSecs)
{
    // Only a key with its own section can take the value; a key that is merely implied by a deeper
    // one fails here.
    const auto k = FKeyIndex.constFind(Fold(NormalizeKey(keyName)));
    if (k == FKeyIndex.constEnd())
        return false;
    const int keyIndex = *k;
    TKey& key = FKeys[keyIndex];
    TValueEntry* entry = nullptr;
    for (TValueEntry& v : key.Values) {
        if (Fold(v.Name) == Fold(name))
            entry = &v;
    }
    // A value written again under another case keeps the name it has.
    const QString stored = entry ? entry->Name : name;
    const QString nameText = stored.isEmpty() ? QStringLiteral("@")
                                              : QLatin1Char('"') + Escape(stored, QLatin1Char('"'), QLatin1Char('"')) + QLatin1Char('"');
    const QByteArray line = (nameText + QStringLiteral("=\"") + Escape(text, QLatin1Char('"'), QLatin1Char('"'))
        + QLatin1Char('"')).toUtf8();
    if (entry) {
        // Rewriting replaces the value's first line and deletes its continuation lines. Example: a
        // three-line hex value becomes one string line, and every later recorded line moves up by
        // two.
        const int first = entry->Line;
        const int extra = entry->LineCount - 1;
        FLines[first] = line;
        FLines.remove(first + 1, extra);
        entry->LineCount = 1;
        entry->Value = {RegSz, EncodeString(text)};
        ShiftLines(first + 1, -extra);
    } else {
        // Wine keeps the values of a key in the order of their names, the default value first.
        int at = key.TimeLine >= 0 ? key.TimeLine + 1 : key.Line + 1;
        while (at < FLines.size() && !FLines[at].startsWith('[') && !FLines[at].trimmed().isEmpty()) {
            const TValueEntry* here = nullptr;
            for (const TValueEntry& v : key.Values) {
                if (v.Line == at)
                    here = &v;
            }
            // Lines are passed while they hold the default value or a name that sorts earlier
            // ignoring case. Example: adding "B" to the lines @, "A", "C" inserts it before "C". A
            // new default value stops at the first value line.
            if (here && !name.isEmpty() && (here->Name.isEmpty() || here->Name.toUpper() < name.toUpper())) {
                at += here->LineCount;
                continue;
            }
            if (!here) {
                ++at; // "#class", "#link" and the like stay above the values
                continue;
            }
            break;
        }
        FLines.insert(at, line);
        ShiftLines(at, 1);
        FKeys[keyIndex].Values.append({name, {RegSz, EncodeString(text)}, at, 1});
    }
    // The key's time stamps: seconds since 1970 on the key line, 100 ns since 1601 in "#time=".
    TKey& stamped = FKeys[keyIndex];
    const qint64 seconds = nowMSecs / 1000;
    QByteArray keyLine = FLines[stamped.Line];
    const qsizetype close = keyLine.lastIndexOf(']');
    // Whatever followed ']' on the key line is replaced by the seconds; for example, nowMSecs 5000
    // gives " 5".
    keyLine = keyLine.left(close + 1) + ' ' + QByteArray::number(seconds);
    FLines[stamped.Line] = keyLine;
    if (stamped.TimeLine >= 0) {
        // The result is written in lowercase hex without a prefix; nowMSecs 0 gives
        // EpochDifference times 10000000 ticks.
        const quint64 ticks = quint64(nowMSecs + EpochDifference * 1000) * 10000u;
        FLines[stamped.TimeLine] = "#time=" + QByteArray::number(ticks, 16);
    }
    return true;
}

QByteArray TWineRegFile::Text() const
{
    // An empty line list, as left after a failed parse, gives empty text; otherwise every line
    // ends in '\n', the last one included.
    QByteArray text = FLines.join('\n');
    if (!FLines.isEmpty())
        text += '\n';
    return text;
}

bool TWineRegFile::Save(const QString& fileName) const
{
    // QSaveFile replaces the target only on commit, so a failed or short write leaves the old file
    // in place.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = Text();
    return f.write(text) == text.size() && f.commit();
}
