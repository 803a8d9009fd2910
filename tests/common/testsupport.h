#pragma once

#include <gtest/gtest.h>

#include <QObject>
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

// A child of a window or dialog by object name; a missing one fails the test where it was sought.
template <class T>
T* Child(const QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(child) << "no " << name;
    return child;
}
