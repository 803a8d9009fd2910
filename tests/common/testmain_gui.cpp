/*
 * Runs every test under one QApplication, on the offscreen platform unless QT_QPA_PLATFORM is
 * already set, with settings kept in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "settingsstore.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir config;
    TSettingsStore::SetConfigRoot(config.path());
    qputenv("ORVANTA_CONFIG_DIR", config.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
