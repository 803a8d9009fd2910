#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "settingsstore.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Nothing a test does may reach the user's own configuration.
    QTemporaryDir config;
    TSettingsStore::SetConfigRoot(config.path());
    qputenv("ORVANTA_CONFIG_DIR", config.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
