#include "versionapi.h"

#include "libraryname.h"
#include "versioninfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

#include <cstring>

namespace {

// Worst case of a UTF-16 text of n units as UTF-8 is 3n bytes: room for every text of the
// block behind it, plus a terminator.
quint64 TextRoom(quint64 blockSize)
{
    return blockSize / 2 * 3 + 1;
}

QByteArray ReadModuleBlock(const QString& fileName)
{
    return TVersionInfo::ReadBlock(TVersionApi::FindModule(fileName));
}

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

// Writes the UTF-16 text at value (units long, ending at its first zero) as UTF-8 into out;
// false when it does not fit.
bool CopyText(const char* value, qsizetype units, char* out, qsizetype room, std::uint32_t* length)
{
    QString text;
    text.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(value) + 2 * i;
        const char16_t c = char16_t(p[0] | (p[1] << 8));
        if (!c)
            break;
        text += QChar(c);
    }
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() + 1 > room)
        return false;
    std::memcpy(out, utf8.constData(), size_t(utf8.size()));
    out[utf8.size()] = '\0';
    *length = std::uint32_t(utf8.size() + 1);
    return true;
}

TVersionApi RealApi;
TVersionApi* CurrentApi = &RealApi;

} // namespace

std::uint32_t TVersionApi::InfoSize(const QString& fileName)
{
    const QByteArray block = ReadModuleBlock(fileName);
    if (block.isEmpty())
        return 0;
    const quint64 size = quint64(block.size()) + TextRoom(quint64(block.size()));
    return size > 0xffffffffu ? 0 : std::uint32_t(size);
}

bool TVersionApi::ReadInfo(const QString& fileName, std::uint32_t size, char* buffer)
{
    const QByteArray block = ReadModuleBlock(fileName);
    // The file may have changed since its size was asked.
    if (block.isEmpty() || quint64(block.size()) + TextRoom(quint64(block.size())) > size)
        return false;
    std::memcpy(buffer, block.constData(), size_t(block.size()));
    std::memset(buffer + block.size(), 0, size - size_t(block.size()));
    return true;
}

bool TVersionApi::QueryValue(char* buffer, std::uint32_t size, const char* path, const char** value,
    std::uint32_t* length)
{
    if (size < 2)
        return false;
    // The node tree ends where its root says; what follows is the room for text answers.
    const std::uint32_t treeSize = quint8(buffer[0]) | (quint8(buffer[1]) << 8);
    if (treeSize > size)
        return false;
    TVersionInfo info;
    if (!info.Parse(QByteArray::fromRawData(buffer, treeSize)))
        return false;
    qsizetype offset = 0, bytes = 0;
    quint16 type = 0;
    if (!info.Locate(QString::fromUtf8(path), &offset, &bytes, &type))
        return false;
    if (type != 1) {
        *value = buffer + offset;
        *length = std::uint32_t(bytes);
        return true;
    }
    char* text = buffer + treeSize;
    if (!CopyText(buffer + offset, bytes / 2, text, qsizetype(size - treeSize), length))
        return false;
    *value = text;
    return true;
}

QStringList TVersionApi::ModulePath()
{
    QStringList dirs{ProgramFolder()};
    for (const QString& dir : qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << dir;
    dirs << QLibraryInfo::path(QLibraryInfo::LibrariesPath) << QStringLiteral("/usr/local/lib")
         << QStringLiteral("/lib") << QStringLiteral("/usr/lib");
    dirs.removeDuplicates();
    return dirs;
}

QString TVersionApi::FindModule(const QString& fileName)
{
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        return fileName;
    QStringList names{fileName};
    const QString platformName = PlatformLibraryName(fileName);
    if (platformName != fileName)
        names << platformName;
    for (const QString& name : names) {
        for (const QString& dir : ModulePath()) {
            const QFileInfo candidate(QDir(dir), name);
            if (candidate.isFile())
                return candidate.filePath();
        }
    }
    // Not a module on the path: resource bundles are found by the reader under this name.
    return fileName;
}

TVersionApi* TVersionApi::Current()
{
    return CurrentApi;
}

TVersionApi* TVersionApi::Replace(TVersionApi* api)
{
    TVersionApi* old = CurrentApi;
    CurrentApi = api ? api : &RealApi;
    return old;
}
