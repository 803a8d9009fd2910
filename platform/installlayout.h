#pragma once

#include <QString>

// Where an installed program keeps what it reads. An installed program lives in the system's
// (or the user's) program folder, its resource and shared libraries in a private library
// folder and its read-only data (cutter pictures, profiles) in a data folder of its own; the
// paths of both, relative to the program's folder, are fixed when the program is built. In a
// build tree neither folder exists and everything lies beside the program.
namespace InstallLayout {

// Whether the program at programFolder runs from an installed layout: its private library
// folder is there. False for an empty folder (no application object yet).
bool Installed(const QString& programFolder);
bool Installed();

// The private library folder (resource libraries, shared libraries of the program), or the
// program's own folder when the program is not installed.
QString LibraryFolder(const QString& programFolder);
QString LibraryFolder();

// The folder of read-only data shipped with the program, or the program's own folder when the
// program is not installed. Never a place to write to.
QString DataFolder(const QString& programFolder);
QString DataFolder();

} // namespace InstallLayout
