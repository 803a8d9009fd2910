/*
 * Writes and reads version blocks laid out as a tree of nodes, each a 6-byte header (total length,
 * value length, type), a zero-terminated UTF-16 key, a 4-byte-aligned value and 4-byte-aligned
 * children. Build assembles the tree from the leaves upward, because a node's length is known only
 * after its children. ReadBlock extracts a block from a PE resource tree, an ELF section or a
 * resource bundle. Parse stores a block, and Query, Translation, Value and FixedFileVersion all
 * walk it through Locate. Every read goes through little-endian helpers that return 0 outside the
 * data.
 */
#include "versioninfo.h"

#include "resourcelibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <memory>

namespace {

constexpr quint32 FixedSignature = 0xFEEF04BD;

quint16 U16(const QByteArray& d, qsizetype off)
{
    // Any offset whose two bytes are not both inside d reads as 0; U32 and U64 build on this.
    if (off < 0 || off + 2 > d.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(d.constData()) + off;
    return quint16(p[0] | (p[1] << 8));
}

quint32 U32(const QByteArray& d, qsizetype off)
{
    return quint32(U16(d, off)) | (quint32(U16(d, off + 2)) << 16);
}

quint64 U64(const QByteArray& d, qsizetype off)
{
    return quint64(U32(d, off)) | (quint64(U32(d, off + 4)) << 32);
}

qsizetype Align4(qsizetype n)
{
    // Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
    return (n + 3) & ~qsizetype(3);
}

void Put16(QByteArray& d, quint16 v)
{
    d.append(char(v & 0xff));
    d.append(char(v >> 8));
}

void Put32(QByteArray& d, quint32 v)
{
    Put16(d, quint16(v & 0xffff));
    Put16(d, quint16(v >> 16));
}

void Pad4(QByteArray& d)
{
    while (d.size() % 4)
        d.append('\0');
}

QByteArray Utf16z(const QString& s)
{
    QByteArray out;
    // Each QChar is one UTF-16 unit, so characters outside the basic plane go out as their
    // surrogate pair.
    for (QChar c : s)
        Put16(out, c.unicode());
    Put16(out, 0);
    return out;
}

// One node: length, value length, type, key, value, children.
QByteArray Node(const QString& key, quint16 type, const QByteArray& value, quint16 valueLength, const QByteArray& children)
{
    // The header is reserved as zeros and filled in once the node's full size is known.
    QByteArray d(6, '\0');
    d += Utf16z(key);
    Pad4(d);
    d += value;
    if (!children.isEmpty()) {
        // Children start 4-aligned after the value; a node without children ends right after its
        // value, so "Translation" gives 6 + 24 = 30, padded to 32, plus 4 value bytes for 36.
        Pad4(d);
        d += children;
    }
    d[0] = char(d.size() & 0xff);
    d[1] = char((d.size() >> 8) & 0xff);
    d[2] = char(valueLength & 0xff);
    d[3] = char(valueLength >> 8);
    d[4] = char(type & 0xff);
    d[5] = char(type >> 8);
    return d;
}

// Value is a copy of the value bytes, ValueStart their offset in the block, ChildStart where the
// children begin and End one past the node.
struct TNode {
    QString Key;
    quint16 Type = 0;
    QByteArray Value;
    qsizetype ValueStart = 0;
    qsizetype ChildStart = 0;
    qsizetype End = 0;
};

// Reads the node at off; false when it does not fit inside [off, limit).
bool ReadNode(const QByteArray& d, qsizetype off, qsizetype limit, TNode& node)
{
    if (off + 6 > limit)
        return false;
    const quint16 length = U16(d, off);
    const quint16 valueLength = U16(d, off + 2);
    node.Type = U16(d, off + 4);
    // A length below 6 or past the parent's limit stops the read, so a corrupt tree cannot loop or
    // escape its parent.
    if (length < 6 || off + length > limit)
        return false;
    node.End = off + length;
    node.Key.clear();
    qsizetype p = off + 6;
    for (;;) {
        if (p + 2 > node.End)
            return false;
        const quint16 c = U16(d, p);
        p += 2;
        if (!c)
            break;
        node.Key += QChar(c);
    }
    p = Align4(p);
    // A text node (type 1) counts its value in UTF-16 units and a binary node counts bytes:
    // "1.2.3" with its terminator is 6 units, or 12 bytes.
    const qsizetype valueBytes = node.Type == 1 ? qsizetype(valueLength) * 2 : valueLength;
    if (p + valueBytes > node.End)
        return false;
    node.Value = d.mid(p, valueBytes);
    node.ValueStart = p;
    // Clamped because aligning a value that ends in the node's last bytes can overshoot: End 38,
    // value ending at 37, aligns to 40, kept at 38.
    node.ChildStart = std::min(Align4(p + valueBytes), node.End);
    return true;
}

bool FindChild(const QByteArray& d, const TNode& parent, const QString& key, TNode& child)
{
    qsizetype off = parent.ChildStart;
    // Siblings are visited at 4-aligned offsets until the parent's end; the first whose key
    // matches regardless of case wins, and a malformed sibling ends the search.
    while (off < parent.End) {
        if (!ReadNode(d, off, parent.End, child))
            return false;
        if (child.Key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
        off = Align4(child.End);
    }
    return false;
}

} // namespace

QByteArray TVersionInfo::Build(const TFields& f)
{
    QByteArray fixed;
    Put32(fixed, FixedSignature);
    Put32(fixed, 0x00010000);
    const quint32 ms = (quint32(f.Version[0]) << 16) | f.Version[1];
    const quint32 ls = (quint32(f.Version[2]) << 16) | f.Version[3];
    Put32(fixed, ms);
    Put32(fixed, ls);
    Put32(fixed, ms);
    Put32(fixed, ls);
    Put32(fixed, 0x3f);       // flags mask
    Put32(fixed, 0);          // flags
    Put32(fixed, 0x00040004); // 32-bit desktop
    Put32(fixed, 1);          // application
    Put32(fixed, 0);
    Put32(fixed, 0);
    Put32(fixed, 0);

    QByteArray strings;
    for (const auto& kv : f.Strings) {
        Pad4(strings);
        const QByteArray value = Utf16z(kv.second);
        // The value length is in UTF-16 units including the terminator: "1.0" gives 4.
        strings += Node(kv.first, 1, value, quint16(value.size() / 2), {});
    }
    // Language, then code page, as four hex digits each: 0x0409 and 1200 (0x04b0) give "040904b0".
    const QString tableKey = QStringLiteral("%1%2").arg(f.Language, 4, 16, QLatin1Char('0')).arg(f.CodePage, 4, 16, QLatin1Char('0'));
    const QByteArray table = Node(tableKey, 1, {}, 0, strings);
    const QByteArray stringInfo = Node(QStringLiteral("StringFileInfo"), 1, {}, 0, table);

    QByteArray translation;
    Put16(translation, f.Language);
    Put16(translation, f.CodePage);
    const QByteArray var = Node(QStringLiteral("Translation"), 0, translation, 4, {});
    const QByteArray varInfo = Node(QStringLiteral("VarFileInfo"), 1, {}, 0, var);

    QByteArray children = stringInfo;
    Pad4(children);
    children += varInfo;
    // The root's value is the 13-word, 52-byte fixed record; its children are StringFileInfo,
    // padding, then VarFileInfo.
    return Node(QStringLiteral("VS_VERSION_INFO"), 0, fixed, quint16(fixed.size()), children);
}

QByteArray TVersionInfo::BlockFromPe(const QByteArray& d)
{
    if (d.size() < 0x40 || !d.startsWith("MZ"))
        return {};
    // In PE images the 32-bit value at 0x3c is the offset of the "PE\0\0" signature, which the
    // COFF header follows.
    const qsizetype pe = U32(d, 0x3c);
    if (pe <= 0 || pe + 24 > d.size() || d.mid(pe, 4) != QByteArray("PE\0\0", 4))
        return {};
    const int sections = U16(d, pe + 6);
    const qsizetype optSize = U16(d, pe + 20);
    const qsizetype opt = pe + 24;
    const quint16 magic = U16(d, opt);
    // Data directories start 112 bytes into a PE32+ optional header (magic 0x20b) and 96 into PE32
    // (0x10b); other magics are refused.
    const qsizetype dirs = magic == 0x20b ? opt + 112 : magic == 0x10b ? opt + 96 : -1;
    if (dirs < 0 || dirs + 3 * 8 > d.size())
        return {};
    // Directory entry 2 is the resource table; only its address is used, and 0 means the image has
    // none.
    const quint32 rsrcRva = U32(d, dirs + 2 * 8);
    if (!rsrcRva)
        return {};
    const qsizetype secTable = opt + optSize;
    // Maps an RVA to a file offset through the section whose virtual range holds it, using the
    // larger of virtual and raw size; -1 when none holds it.
    auto rvaToOffset = [&](quint32 rva) -> qsizetype {
        for (int i = 0; i < sections; ++i) {
            const qsizetype s = secTable + i * 40;
            if (s + 40 > d.size())
                return -1;
            const quint32 va = U32(d, s + 12);
            const quint32 vsize = std::max(U32(d, s + 8), U32(d, s + 16));
            if (rva >= va && rva < va + vsize)
                return qsizetype(U32(d, s + 20)) + (rva - va);
        }
        return -1;
    };
    const qsizetype base = rvaToOffset(rsrcRva);
    if (base < 0)
        return {};
    // Three levels: type (16 = version), name (first), language (first).
    qsizetype dir = base;
    for (int level = 0; level < 3; ++level) {
        if (dir + 16 > d.size())
            return {};
        const int count = U16(d, dir + 12) + U16(d, dir + 14);
        qsizetype chosen = -1;
        for (int i = 0; i < count; ++i) {
            const qsizetype e = dir + 16 + i * 8;
            if (e + 8 > d.size())
                return {};
            const quint32 id = U32(d, e);
            // At the type level only id 16 is taken; at the name and language levels the first
            // entry is taken.
            if (level > 0 || id == 16) {
                chosen = e;
                break;
            }
        }
        if (chosen < 0)
            return {};
        const quint32 target = U32(d, chosen + 4);
        // The high bit marks a subdirectory: levels 0 and 1 must lead to one, level 2 to a data
        // entry, with offsets relative to the resource section.
        const bool isDir = target & 0x80000000u;
        if (level < 2 && !isDir)
            return {};
        if (level == 2 && isDir)
            return {};
        dir = base + (target & 0x7fffffffu);
    }
    if (dir + 8 > d.size())
        return {};
    // The data entry holds the block's RVA and size, so the RVA goes through the section mapping
    // again.
    const qsizetype data = rvaToOffset(U32(d, dir));
    const quint32 size = U32(d, dir + 4);
    if (data < 0 || data + qsizetype(size) > d.size())
        return {};
    return d.mid(data, size);
}

QByteArray TVersionInfo::BlockFromElf(const QByteArray& d)
{
    // Only little-endian ELF (byte 5 equal to 1) is read; byte 4 equal to 2 selects the 64-bit
    // header layout.
    if (d.size() < 0x40 || !d.startsWith("\x7f" "ELF") || d.at(5) != 1)
        return {};
    const bool is64 = d.at(4) == 2;
    const quint64 shoff = is64 ? U64(d, 0x28) : U32(d, 0x20);
    const int shentsize = U16(d, is64 ? 0x3A : 0x2E);
    const int shnum = U16(d, is64 ? 0x3C : 0x30);
    const int shstrndx = U16(d, is64 ? 0x3E : 0x32);
    const quint64 fileSize = quint64(d.size());
    // Offsets and sizes are the file's own 64-bit numbers: compared so that no sum can wrap.
    auto fits = [fileSize](quint64 offset, quint64 size) { return offset <= fileSize && size <= fileSize - offset; };
    auto section = [&](int i, quint64* offset, quint64* size, quint32* name) -> bool {
        if (shoff > fileSize || quint64(i) * shentsize > fileSize - shoff)
            return false;
        const quint64 s = shoff + quint64(i) * shentsize;
        // A section header is 64 bytes in ELF64 and 40 in ELF32; both header and contents must lie
        // within the file.
        if (!fits(s, is64 ? 64 : 40))
            return false;
        *name = U32(d, s);
        *offset = is64 ? U64(d, s + 24) : U32(d, s + 16);
        *size = is64 ? U64(d, s + 32) : U32(d, s + 20);
        return fits(*offset, *size);
    };
    quint64 strOff = 0, strSize = 0;
    quint32 unused = 0;
    if (shstrndx >= shnum || !section(shstrndx, &strOff, &strSize, &unused))
        return {};
    const QByteArray wanted(".orvanta_version");
    for (int i = 0; i < shnum; ++i) {
        quint64 off = 0, size = 0;
        quint32 name = 0;
        // Sections that do not fit, or whose name offset is past the name table, are skipped
        // rather than ending the search.
        if (!section(i, &off, &size, &name) || name >= strSize)
            continue;
        const char* n = d.constData() + strOff + name;
        const qsizetype maxLen = qsizetype(strSize - name);
        // The name must have exactly the wanted length within the name table, so a longer name
        // sharing the prefix does not match.
        if (qsizetype(qstrnlen(n, size_t(maxLen))) == wanted.size() && wanted == QByteArray(n, wanted.size()))
            return d.mid(qsizetype(off), qsizetype(size));
    }
    return {};
}

QByteArray TVersionInfo::ReadBlock(const QString& fileName)
{
    QFile f(fileName);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray head = f.peek(4);
        // Only PE and ELF images are read by content; other files, or files that cannot be opened,
        // go to the resource-bundle loader.
        if (head.startsWith("MZ") || head == QByteArray("\x7f" "ELF")) {
            const qint64 size = f.size();
            const uchar* map = f.map(0, size);
            const QByteArray image = map ? QByteArray::fromRawData(reinterpret_cast<const char*>(map), size) : f.readAll();
            QByteArray block = head.startsWith("MZ") ? BlockFromPe(image) : BlockFromElf(image);
            // The image may wrap the mapping without copying, so detaching makes the returned
            // block own its bytes before f closes.
            block.detach();
            return block;
        }
    }
    // Resource libraries: "menu_e.dll" names the bundle "menu_e.rcc".
    std::unique_ptr<TResourceLibrary, void (*)(TResourceLibrary*)> lib(LoadResourceLibrary(fileName), FreeResourceLibrary);
    return lib ? lib->Raw(16, 1) : QByteArray();
}

bool TVersionInfo::Parse(const QByteArray& block)
{
    FBlock = block;
    TNode root;
    // FBlock is stored even when invalid; validity needs a root that reads within the block and is
    // keyed exactly "VS_VERSION_INFO".
    FValid = ReadNode(FBlock, 0, FBlock.size(), root) && root.Key == QLatin1String("VS_VERSION_INFO");
    return FValid;
}

QByteArray TVersionInfo::Query(const QString& path, bool* found) const
{
    qsizetype offset = 0, length = 0;
    quint16 type = 0;
    const bool ok = Locate(path, &offset, &length, &type);
    if (found)
        *found = ok;
    return ok ? FBlock.mid(offset, length) : QByteArray();
}

bool TVersionInfo::Locate(const QString& path, qsizetype* offset, qsizetype* length, quint16* type) const
{
    TNode node;
    // The root is reread on every call; each part then descends one level, and since empty parts
    // are skipped, "\" ends on the root.
    if (!FValid || !ReadNode(FBlock, 0, FBlock.size(), node))
        return false;
    for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        TNode child;
        if (!FindChild(FBlock, node, part, child))
            return false;
        node = child;
    }
    *offset = node.ValueStart;
    *length = node.Value.size();
    *type = node.Type;
    return true;
}

bool TVersionInfo::Translation(quint16* language, quint16* codePage) const
{
    bool found = false;
    const QByteArray t = Query(QStringLiteral("\\VarFileInfo\\Translation"), &found);
    if (!found || t.size() < 4)
        return false;
    *language = U16(t, 0);
    *codePage = U16(t, 2);
    return true;
}

QString TVersionInfo::Value(const QString& key) const
{
    quint16 lang = 0, cp = 0;
    if (!Translation(&lang, &cp))
        return {};
    const QString path = QStringLiteral("\\StringFileInfo\\%1%2\\%3")
                             .arg(lang, 4, 16, QLatin1Char('0'))
                             .arg(cp, 4, 16, QLatin1Char('0'))
                             .arg(key);
    const QByteArray v = Query(path);
    QString s;
    // Reads UTF-16 units up to the first zero or the end of the value; an odd trailing byte is
    // ignored.
    for (qsizetype i = 0; i + 1 < v.size(); i += 2) {
        const quint16 c = U16(v, i);
        if (!c)
            break;
        s += QChar(c);
    }
    return s;
}

QString TVersionInfo::FixedFileVersion() const
{
    bool found = false;
    const QByteArray f = Query(QStringLiteral("\\"), &found);
    // The record needs its signature and the file version words at offsets 8 and 12, hence at
    // least 16 bytes.
    if (!found || f.size() < 16 || U32(f, 0) != FixedSignature)
        return {};
    const quint32 ms = U32(f, 8), ls = U32(f, 12);
    return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xffff).arg(ls >> 16).arg(ls & 0xffff);
}
