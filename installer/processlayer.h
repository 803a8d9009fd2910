#pragma once

#include <QString>
#include <QStringList>

// The installer's own layer over process creation: it needs the system's error number of a
// failed start for its report, which Qt's process class does not give.
namespace ProcessLayer {

// Starts program (looked up on PATH when it names no folder) with its arguments, in the
// current environment with the entries of environment ("NAME=value") added or replaced.
// 0, or the error number of the failure (2 for a missing program). pid receives the process.
int Start(const QString& program, const QStringList& arguments, const QStringList& environment, qint64* pid);

// Processes events until the process has ended; its exit code (128 + the signal's number when
// a signal ended it).
int WaitForEnd(qint64 pid);

// Collects the exit status of a process nobody waits for once it ends, so that it does not
// linger as a zombie.
void Release(qint64 pid);

} // namespace ProcessLayer
