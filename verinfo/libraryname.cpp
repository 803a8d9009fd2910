#include "libraryname.h"

QString PlatformLibraryName(const QString& designedName)
{
#if defined(Q_OS_WIN)
    return designedName;
#else
    if (!designedName.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return designedName;
#if defined(Q_OS_MACOS)
    const QString suffix = QStringLiteral(".dylib");
#else
    const QString suffix = QStringLiteral(".so");
#endif
    return QStringLiteral("lib") + designedName.chopped(4) + suffix;
#endif
}
