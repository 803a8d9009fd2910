/*
 * Loads the reader library with QLibrary, resolves its exported factory and keeps the one reader
 * it makes; at each failed step the loader's text is stored and the library is unloaded again.
 */
#include "verlixlibrary.h"

#include "libraryname.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

TVerlixLibrary::TVerlixLibrary(const QString& dllName)
    : FLibrary(std::make_unique<QLibrary>(Locate(dllName)))
{
    if (!FLibrary->load()) {
        FError = FLibrary->errorString();
        return;
    }
    using TFactory = VerlixClass* (*)();
    auto factory = reinterpret_cast<TFactory>(FLibrary->resolve("_CreateVerlixClassInstance"));
    if (!factory) {
        FError = FLibrary->errorString();
        FLibrary->unload();
        return;
    }
    // Deleting through the interface's virtual destructor runs the destructor from the library's
    // own code.
    FReader.reset(factory());
    if (!FReader) {
        FError = QStringLiteral("the reader could not be created");
        FLibrary->unload();
    }
}

TVerlixLibrary::~TVerlixLibrary()
{
    // The library is still loaded only when a reader was made, and the reader must be freed before
    // its code is unloaded.
    if (FReader) {
        FReader.reset();
        FLibrary->unload();
    }
}

QString TVerlixLibrary::Locate(const QString& dllName)
{
    const QString name = PlatformLibraryName(dllName);
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()), name);
    return beside.isFile() ? beside.filePath() : name;
}
