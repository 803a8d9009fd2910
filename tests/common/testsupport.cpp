/*
 * TempConfig points the settings store at its own temporary folder for its lifetime; BinDir is the
 * running test program's folder.
 */
#include "testsupport.h"

#include "settingsstore.h"

#include <QCoreApplication>

TempConfig::TempConfig()
    : FDir(std::make_unique<QTemporaryDir>())
{
    TSettingsStore::SetConfigRoot(FDir->path());
}

TempConfig::~TempConfig()
{
    TSettingsStore::SetConfigRoot(QString());
}

QString BinDir()
{
    return QCoreApplication::applicationDirPath();
}
