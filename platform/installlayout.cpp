/*
 * Decides whether the program runs from an installed layout by checking for its private library
 * folder under the program's folder. It then maps the library and data folders to their build-time
 * relative paths or, when not installed, to the program's own folder. Each form without arguments
 * takes the running application's folder.
 */
#include "installlayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef ORVANTA_RELATIVE_LIBRARY_DIR
#error "ORVANTA_RELATIVE_LIBRARY_DIR (the private library folder, relative to the program's) is not set"
#endif
#ifndef ORVANTA_RELATIVE_DATA_DIR
#error "ORVANTA_RELATIVE_DATA_DIR (the data folder, relative to the program's) is not set"
#endif

namespace {

QString Beside(const QString& programFolder, const char* relative)
{
    // cleanPath folds "." and ".." parts, so a relative path that climbs out of the program's
    // folder yields a plain absolute path.
    return QDir::cleanPath(QDir(programFolder).filePath(QString::fromUtf8(relative)));
}

// Empty without an application object: the program's folder is unknown then.
QString ProgramFolder()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

} // namespace

namespace InstallLayout {

bool Installed(const QString& programFolder)
{
    return !programFolder.isEmpty() && QFileInfo(Beside(programFolder, ORVANTA_RELATIVE_LIBRARY_DIR)).isDir();
}

bool Installed()
{
    return Installed(ProgramFolder());
}

QString LibraryFolder(const QString& programFolder)
{
    // An empty programFolder is never installed, and cleanPath of an empty string is empty, so
    // both folders come back empty before an application object exists.
    return Installed(programFolder) ? Beside(programFolder, ORVANTA_RELATIVE_LIBRARY_DIR)
                                    : QDir::cleanPath(programFolder);
}

QString LibraryFolder()
{
    return LibraryFolder(ProgramFolder());
}

QString DataFolder(const QString& programFolder)
{
    return Installed(programFolder) ? Beside(programFolder, ORVANTA_RELATIVE_DATA_DIR)
                                    : QDir::cleanPath(programFolder);
}

QString DataFolder()
{
    return DataFolder(ProgramFolder());
}

} // namespace InstallLayout
