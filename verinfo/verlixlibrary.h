#pragma once

#include "verlix.h"

#include <QString>

#include <memory>

class QLibrary;

// Verlix loaded at run time, with one reader made by its exported factory. The reader is
// deleted before the library is unloaded.
class TVerlixLibrary {
public:
    // dllName: "Verlix.dll" (its Windows file name), found beside the program first, then by
    // the standard search.
    explicit TVerlixLibrary(const QString& dllName = QStringLiteral("Verlix.dll"));
    ~TVerlixLibrary();
    TVerlixLibrary(const TVerlixLibrary&) = delete;
    TVerlixLibrary& operator=(const TVerlixLibrary&) = delete;

    // The library loaded, its factory found and a reader made.
    bool IsLoaded() const { return FReader != nullptr; }
    VerlixInterface* Reader() const { return FReader.get(); }
    // Why it did not load (the loader's text), for logs.
    QString ErrorString() const { return FError; }

    // The file the library is loaded from: beside the program when it is there, else the
    // platform's name for the standard search.
    static QString Locate(const QString& dllName);

private:
    std::unique_ptr<QLibrary> FLibrary;
    std::unique_ptr<VerlixInterface> FReader;
    QString FError;
};
