#pragma once

#include <QString>

// A library's designed name in the platform's form: "Verlix.dll" -> "libVerlix.so" (unchanged
// on the platform the names were made for, and for names without ".dll").
QString PlatformLibraryName(const QString& designedName);
