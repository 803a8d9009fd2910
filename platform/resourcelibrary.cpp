/*
 * Turns resource-library names into ".rcc" bundles: Locate searches a folder list, Load reads the
 * whole file under a size cap, and TBundleCheck walks the header and every tree node before
 * anything is registered. The checked bytes are registered from memory under a root unique to each
 * load, and "strings.txt" under that root fills the text table. Lookups build paths under FRoot
 * with upper-cased names. The destructor unregisters the same bytes and root, so FBundle must
 * outlive the registration.
 */
#include "resourcelibrary.h"

#include "installlayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QResource>
#include <QtEndian>

#include <atomic>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcResources, "orvanta.resources", QtWarningMsg)

namespace {

QStringList& ExtraSearchPath()
{
    // One process-wide list: SetExtraSearchPath replaces it whole and SearchPath reads it on every
    // call.
    static QStringList dirs;
    return dirs;
}

QString BundleName(const QString& libraryFileName)
{
    QString base = QFileInfo(libraryFileName).fileName();
    // Only the last dot counts, and a leading dot is kept: "a.b.dll" gives "a.b.rcc", ".x" gives
    // ".x.rcc", and a name without a dot simply gets ".rcc" appended.
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    return base + QStringLiteral(".rcc");
}

QString Upper(const QString& s)
{
    // Entry paths are built from this upper-cased, trimmed form, so " logo " and "LOGO" find the
    // same entry.
    return s.trimmed().toUpper();
}

// The resource reader trusts a bundle completely, so every offset in it is checked here first.
// A bundle: "qres", format version, offsets of the tree, the data and the names (and from
// version 3 a flags word); tree nodes of a name offset and flags, then a folder's child count
// and first child or a file's locale and data offset (and from version 2 a time stamp); names
// of a UTF-16 length, a hash and the text; data of a length and the bytes.
class TBundleCheck {
public:
    explicit TBundleCheck(const QByteArray& bundle)
        : FBytes(bundle)
    {
    }

    QString Run()
    {
        QString why = Header();
        if (!why.isEmpty())
            return why;
        // The root is claimed up front, so no folder can list it as a child. FPending is used as a
        // stack, giving a depth-first walk.
        FClaimed.assign(std::size_t(FNodeCount), false);
        FClaimed[0] = true;
        FPending.push_back(0);
        // Header made sure at least one whole node fits, so reading the root's flags stays inside
        // the bytes.
        if (!(Flags(0) & kFolder))
            return QStringLiteral("the root of the tree is not a folder");
        while (!FPending.empty()) {
            const qint64 node = FPending.back();
            FPending.pop_back();
            why = Node(node);
            if (!why.isEmpty())
                return QStringLiteral("tree node %1: %2").arg(node).arg(why);
        }
        return {};
    }

private:
    static constexpr quint16 kFolder = 0x02;
    static constexpr qint64 kMaxNameLength = 0x7fff; // read back as a signed 16-bit length

    qint64 Size() const { return FBytes.size(); }
    bool Fits(qint64 offset, qint64 count) const
    {
        // The comparison is written as count <= Size() - offset rather than offset + count <=
        // Size(), so it cannot overflow. For example, Size 100, offset 96, count 4 fits, but count
        // 5 does not.
        return offset >= 0 && count >= 0 && offset <= Size() && count <= Size() - offset;
    }
    quint32 U32(qint64 at) const { return qFromBigEndian<quint32>(FBytes.constData() + at); }
    quint16 U16(qint64 at) const { return qFromBigEndian<quint16>(FBytes.constData() + at); }
    // NodeAt is only called with node indices below FNodeCount: the root, or children that
    // Children has already bounded.
    qint64 NodeAt(qint64 node) const { return FTree + node * FNodeSize; }
    quint16 Flags(qint64 node) const { return U16(NodeAt(node) + 4); }

    QString Header()
    {
        // Twenty bytes holds the magic, the version and the three offsets.
        if (!Fits(0, 20) || !FBytes.startsWith("qres"))
            return QStringLiteral("no bundle header");
        const quint32 version = U32(4);
        if (version < 1 || version > 3)
            return QStringLiteral("unknown format version %1").arg(version);
        // Version 3 adds a 4-byte flags word at offset 20.
        const qint64 headerSize = version >= 3 ? 24 : 20;
        if (!Fits(0, headerSize))
            return QStringLiteral("the header is cut short");
        // Our bundles are stored uncompressed; a compressed entry could claim any size.
        if (version >= 3 && U32(20) != 0)
            return QStringLiteral("compressed or unknown entries (flags %1)").arg(U32(20), 0, 16);
        FTree = U32(8);
        FData = U32(12);
        FNames = U32(16);
        const struct {
            qint64 offset;
            const char* what;
        } parts[] = {{FTree, "tree"}, {FData, "data"}, {FNames, "names"}};
        for (const auto& part : parts) {
            // Only the start of each part is checked here; every name and data entry is bounded
            // separately when a node refers to it.
            if (part.offset < headerSize || part.offset >= Size())
                return QStringLiteral("the %1 offset %2 does not point past the header into the file")
                    .arg(QLatin1String(part.what))
                    .arg(part.offset);
        }
        FNodeSize = version >= 2 ? 22 : 14;
        // The count is the number of whole nodes from the tree offset to the end of the file, an
        // upper bound that ignores a trailing fragment. For example, size 100, tree at 24, version
        // 3: 76 / 22 = 3 nodes.
        FNodeCount = (Size() - FTree) / FNodeSize;
        if (FNodeCount < 1)
            return QStringLiteral("the tree is cut short");
        return {};
    }

    QString Node(qint64 node)
    {
        const qint64 at = NodeAt(node);
        // The root's name is never read; a child's is, when its folder is listed or searched.
        if (node != 0) {
            const QString why = Name(U32(at));
            if (!why.isEmpty())
                return why;
        }
        // A flags value of exactly kFolder means a folder and 0 means a plain file. Any other bit,
        // such as compression, is refused.
        const quint16 flags = Flags(node);
        // A folder keeps its child count at +6 and its first child index at +10.
        if (flags == kFolder)
            return Children(U32(at + 6), U32(at + 10));
        if (flags != 0)
            return QStringLiteral("unknown or compressed entry (flags %1)").arg(flags, 0, 16);
        // A file keeps a 4-byte locale at +6 and its data offset at +10.
        return Data(U32(at + 10));
    }

    QString Name(qint64 offset) const
    {
        const qint64 at = FNames + offset;
        // Six bytes cover the 2-byte length and the 4-byte hash that precede the text.
        if (!Fits(at, 6))
            return QStringLiteral("the name lies outside the file");
        const qint64 length = U16(at);
        // The text is UTF-16, hence 2 * length bytes after the 6-byte prefix.
        if (length > kMaxNameLength || !Fits(at + 6, 2 * length))
            return QStringLiteral("the name runs past the end of the file");
        return {};
    }

    QString Children(qint64 count, qint64 first)
    {
        if (count == 0)
            return {};
        // Both values come from 32-bit fields widened to qint64, so the sum cannot overflow. For
        // example, with 4 nodes, first 3 and count 2 reach index 4 and are refused.
        if (first + count > FNodeCount)
            return QStringLiteral("children %1 to %2 lie outside the tree")
                .arg(first)
                .arg(first + count - 1);
        // A tree: every node below the root belongs to exactly one folder, which also rules out
        // loops.
        for (qint64 child = first; child < first + count; ++child) {
            // A child claimed twice, whether listed by two folders or pointing back to an
            // ancestor, is refused. Each node is therefore queued at most once, which bounds the
            // walk by FNodeCount.
            if (FClaimed[std::size_t(child)])
                return QStringLiteral("child %1 belongs to another folder").arg(child);
            FClaimed[std::size_t(child)] = true;
            FPending.push_back(child);
        }
        return {};
    }

    QString Data(qint64 offset) const
    {
        // A data entry is a 4-byte big-endian length followed by that many bytes.
        const qint64 at = FData + offset;
        if (!Fits(at, 4))
            return QStringLiteral("the data lies outside the file");
        if (!Fits(at + 4, U32(at)))
            return QStringLiteral("the data (%1 bytes) runs past the end of the file").arg(U32(at));
        return {};
    }

    // The checker holds only a reference, so the bundle must outlive Run.
    const QByteArray& FBytes;
    qint64 FTree = 0;
    qint64 FData = 0;
    qint64 FNames = 0;
    qint64 FNodeSize = 0;
    qint64 FNodeCount = 0;
    std::vector<bool> FClaimed;
    std::vector<qint64> FPending;
};

// The whole file, or why it cannot be had.
bool ReadBundle(const QString& path, QByteArray* bundle, QString* why)
{
    if (!QFileInfo(path).isFile()) {
        *why = QStringLiteral("not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    // The size cap is checked before reading, so an oversized file is never loaded into memory.
    if (size > TResourceLibrary::MaxBundleBytes) {
        *why = QStringLiteral("larger than %1 bytes").arg(TResourceLibrary::MaxBundleBytes);
        return false;
    }
    *bundle = file.read(size);
    // A read that returns fewer bytes than the size reported when the file was opened is refused
    // rather than checked in part.
    if (bundle->size() != size) {
        *why = QStringLiteral("cut short while reading: %1").arg(file.errorString());
        return false;
    }
    return true;
}

} // namespace

TResourceLibrary::~TResourceLibrary()
{
    // FRoot is set only after a successful registration, so a failed Load leaves nothing to
    // unregister. The pointer passed is the same FBundle data that was registered.
    if (!FRoot.isEmpty())
        QResource::unregisterResource(reinterpret_cast<const uchar*>(FBundle.constData()), FRoot);
}

void TResourceLibrary::SetExtraSearchPath(const QStringList& dirs)
{
    ExtraSearchPath() = dirs;
}

QStringList TResourceLibrary::SearchPath()
{
    QStringList dirs;
    if (QCoreApplication::instance()) {
        // Order matters because Locate takes the first folder holding the bundle.
        dirs << QCoreApplication::applicationDirPath();
        // An installed program keeps its libraries in a private folder, not beside itself.
        if (InstallLayout::Installed())
            dirs << InstallLayout::LibraryFolder();
    }
    dirs << ExtraSearchPath();
    const QString env = qEnvironmentVariable("ORVANTA_RESOURCE_PATH");
    if (!env.isEmpty())
        dirs << env.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

QString TResourceLibrary::Locate(const QString& libraryFileName)
{
    const QString bundle = BundleName(libraryFileName);
    // BundleName gives a bare ".rcc" for an empty name or one ending in a separator, and such a
    // name matches nothing.
    if (bundle == QLatin1String(".rcc"))
        return {};
    // A path given with the name is taken as it is, like an explicit library path.
    if (QFileInfo(libraryFileName).fileName() != libraryFileName) {
        const QString p = QFileInfo(libraryFileName).absoluteDir().filePath(bundle);
        return QFileInfo::exists(p) ? p : QString();
    }
    for (const QString& dir : SearchPath()) {
        const QString p = QDir(dir).filePath(bundle);
        if (QFileInfo::exists(p))
            return QFileInfo(p).absoluteFilePath();
    }
    return {};
}

QString TResourceLibrary::CheckBundle(const QByteArray& bundle)
{
    return TBundleCheck(bundle).Run();
}

TResourceLibrary* TResourceLibrary::Load(const QString& libraryFileName, QString* error)
{
    // The counter gives every load its own root ("/orvres1", "/orvres2", ...), so two loads of the
    // same library never share a registration.
    static std::atomic<int> serial{0};
    const QString path = Locate(libraryFileName);
    const auto fail = [&](const QString& why) -> TResourceLibrary* {
        if (error)
            *error = why;
        return nullptr;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no resource library %1 was found").arg(libraryFileName));
    QByteArray bundle;
    QString why;
    if (!ReadBundle(path, &bundle, &why))
        return fail(QStringLiteral("the resource library %1 cannot be read: %2").arg(path, why));
    why = CheckBundle(bundle);
    if (!why.isEmpty()) {
        qCWarning(lcResources, "The resource library %s is damaged and is not used: %s",
            qUtf8Printable(path), qUtf8Printable(why));
        return fail(QStringLiteral("the resource library %1 is damaged: %2").arg(path, why));
    }
    // The unique_ptr frees the half-built library on every failure path below.
    std::unique_ptr<TResourceLibrary> lib(new TResourceLibrary);
    lib->FFileName = path;
    lib->FName = QFileInfo(libraryFileName).fileName();
    // The checked bytes themselves are registered: a file changed after the check cannot matter.
    lib->FBundle = bundle;
    const QString root = QStringLiteral("/orvres%1").arg(++serial);
    if (!QResource::registerResource(reinterpret_cast<const uchar*>(lib->FBundle.constData()), root))
        return fail(QStringLiteral("the resource library %1 was refused by the resource reader").arg(path));
    lib->FRoot = root;
    QFile table(QStringLiteral(":%1/strings.txt").arg(root));
    // A bundle without "strings.txt" is still loaded, with an empty text table.
    if (table.open(QIODevice::ReadOnly))
        lib->FStrings = ParseStringTable(table.readAll());
    return lib.release();
}

QHash<int, QString> TResourceLibrary::ParseStringTable(const QByteArray& source)
{
    QHash<int, QString> table;
    const QString text = QString::fromUtf8(source);
    // Splitting on '\n' and chopping a trailing '\r' accepts both line-ending styles.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int tab = line.indexOf(QLatin1Char('\t'));
        // A line with no tab, or with a tab in the first column (an empty number), is skipped.
        if (tab <= 0)
            continue;
        bool ok = false;
        // The number field is trimmed, so "12 " parses; a non-numeric field skips the line.
        const int number = line.left(tab).trimmed().toInt(&ok);
        if (!ok)
            continue;
        QString value;
        const QString raw = line.mid(tab + 1);
        for (int i = 0; i < raw.size(); ++i) {
            const QChar c = raw.at(i);
            // A backslash takes the next character. n, t and r map to control characters, and
            // anything else is kept as it is, so a doubled backslash gives one. A lone backslash
            // at the end of the line stays literal.
            if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
                const QChar n = raw.at(++i);
                if (n == QLatin1Char('n'))
                    value += QLatin1Char('\n');
                else if (n == QLatin1Char('t'))
                    value += QLatin1Char('\t');
                else if (n == QLatin1Char('r'))
                    value += QLatin1Char('\r');
                else
                    value += n;
            } else {
                value += c;
            }
        }
        // When a number appears twice, the later line replaces the earlier one.
        table.insert(number, value);
    }
    return table;
}

QByteArray TResourceLibrary::BitmapData(const QString& name) const
{
    // For example, root "/orvres1" and name "logo" give ":/orvres1/BITMAP/LOGO".
    QFile f(QStringLiteral(":%1/BITMAP/%2").arg(FRoot, Upper(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray TResourceLibrary::Raw(const QString& type, const QString& name, bool* found) const
{
    QFile f(QStringLiteral(":%1/RAW/%2/%3").arg(FRoot, Upper(type), Upper(name)));
    const bool ok = f.open(QIODevice::ReadOnly);
    if (found)
        *found = ok;
    return ok ? f.readAll() : QByteArray();
}

QByteArray TResourceLibrary::Raw(int type, int number, bool* found) const
{
    // Numbers become decimal text: Raw(10, 5) looks up "RAW/10/5".
    return Raw(QString::number(type), QString::number(number), found);
}

QByteArray TResourceLibrary::Raw(const QString& type, int number, bool* found) const
{
    return Raw(type, QString::number(number), found);
}

QStringList TResourceLibrary::RawNames(const QString& type) const
{
    // Only files are listed, sorted by name. An unknown type gives an empty list.
    return QDir(QStringLiteral(":%1/RAW/%2").arg(FRoot, Upper(type))).entryList(QDir::Files, QDir::Name);
}

TResourceLibrary* LoadResourceLibrary(const QString& libraryFileName)
{
    // The reason for a failure is dropped here; callers see only nullptr.
    return TResourceLibrary::Load(libraryFileName);
}

void FreeResourceLibrary(TResourceLibrary* library)
{
    delete library;
}

QString LoadText(const TResourceLibrary* library, int number)
{
    if (!library)
        return {};
    // The limit counts UTF-16 code units, so a text longer than 255 is cut.
    return library->Text(number).left(255);
}
