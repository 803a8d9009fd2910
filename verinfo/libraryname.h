#pragma once

#include <QString>

// A library's Windows file name in this platform's form: "Verlix.dll" -> "libVerlix.so" (unchanged
// on Windows, and for names without ".dll").
QString PlatformLibraryName(const QString& dllName);
