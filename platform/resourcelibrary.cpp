#include "resourcelibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>

#include <atomic>

namespace {

QStringList& ExtraSearchPath()
{
    static QStringList dirs;
    return dirs;
}

QString BundleName(const QString& libraryFileName)
{
    QString base = QFileInfo(libraryFileName).fileName();
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    return base + QStringLiteral(".rcc");
}

QString Upper(const QString& s)
{
    return s.trimmed().toUpper();
}

} // namespace

TResourceLibrary::~TResourceLibrary()
{
    if (!FRoot.isEmpty())
        QResource::unregisterResource(FFileName, FRoot);
}

void TResourceLibrary::SetExtraSearchPath(const QStringList& dirs)
{
    ExtraSearchPath() = dirs;
}

QStringList TResourceLibrary::SearchPath()
{
    QStringList dirs;
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath();
    dirs << ExtraSearchPath();
    const QString env = qEnvironmentVariable("ORVANTA_RESOURCE_PATH");
    if (!env.isEmpty())
        dirs << env.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

QString TResourceLibrary::Locate(const QString& libraryFileName)
{
    const QString bundle = BundleName(libraryFileName);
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

TResourceLibrary* TResourceLibrary::Load(const QString& libraryFileName)
{
    static std::atomic<int> serial{0};
    const QString path = Locate(libraryFileName);
    if (path.isEmpty())
        return nullptr;
    const QString root = QStringLiteral("/orvres%1").arg(++serial);
    if (!QResource::registerResource(path, root))
        return nullptr;
    auto* lib = new TResourceLibrary;
    lib->FFileName = path;
    lib->FName = QFileInfo(libraryFileName).fileName();
    lib->FRoot = root;
    QFile table(QStringLiteral(":%1/strings.txt").arg(root));
    if (table.open(QIODevice::ReadOnly))
        lib->FStrings = ParseStringTable(table.readAll());
    return lib;
}

QHash<int, QString> TResourceLibrary::ParseStringTable(const QByteArray& source)
{
    QHash<int, QString> table;
    const QString text = QString::fromUtf8(source);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        bool ok = false;
        const int number = line.left(tab).trimmed().toInt(&ok);
        if (!ok)
            continue;
        QString value;
        const QString raw = line.mid(tab + 1);
        for (int i = 0; i < raw.size(); ++i) {
            const QChar c = raw.at(i);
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
        table.insert(number, value);
    }
    return table;
}

QByteArray TResourceLibrary::BitmapData(const QString& name) const
{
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
    return Raw(QString::number(type), QString::number(number), found);
}

QByteArray TResourceLibrary::Raw(const QString& type, int number, bool* found) const
{
    return Raw(type, QString::number(number), found);
}

QStringList TResourceLibrary::RawNames(const QString& type) const
{
    return QDir(QStringLiteral(":%1/RAW/%2").arg(FRoot, Upper(type))).entryList(QDir::Files, QDir::Name);
}

TResourceLibrary* LoadResourceLibrary(const QString& libraryFileName)
{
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
    return library->Text(number).left(255);
}
