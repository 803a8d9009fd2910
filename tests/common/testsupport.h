#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A temporary configuration folder for the settings store, created per test and removed after;
// tests never touch the user's own settings.
class TempConfig {
public:
    TempConfig();
    ~TempConfig();
    QString Path() const { return FDir->path(); }

private:
    std::unique_ptr<QTemporaryDir> FDir;
};

// The folder holding the built programs and resource bundles.
QString BinDir();
