/*
 * Off Windows, rewrites a name ending in ".dll" (any case) as "lib", the stem and ".dylib" or
 * ".so"; other names pass through unchanged.
 */
#include "libraryname.h"

QString PlatformLibraryName(const QString& dllName)
{
#if defined(Q_OS_WIN)
    return dllName;
#else
    if (!dllName.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return dllName;
#if defined(Q_OS_MACOS)
    const QString suffix = QStringLiteral(".dylib");
#else
    const QString suffix = QStringLiteral(".so");
#endif
    // chopped(4) drops the ".dll", so "Menu.DLL" becomes "libMenu.so" on Linux.
    return QStringLiteral("lib") + dllName.chopped(4) + suffix;
#endif
}
