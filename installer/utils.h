#pragma once

#include <QString>

#include <functional>

class TWinePrefix;

// The file and program utilities of the installation steps. Each one that fails leaves its
// reason in LastErrorText, as the report shows it.
class TUtils {
public:
    // prefix: where Windows programs (".exe") run, through Wine.
    explicit TUtils(const TWinePrefix& prefix);

    QString LastErrorText() const { return FLastError; }

    // Searches folder and its sub-folders depth-first, in name order, for a file named exactly
    // name; found receives the folder that holds it.
    bool FindFile(const QString& folder, const QString& name, QString* found);
    // Copies source over target, replacing a read-only target.
    bool CopyFileOver(const QString& source, const QString& target);
    // Copies source under targetName into the folder below root that holds lookFor.
    bool FindAndCopy(const QString& root, const QString& lookFor, const QString& source, const QString& targetName);
    // Copies the files of sourceFolder matching mask ("*.cfg", without regard to case) into
    // targetFolder, which is created when missing. No matching file is success.
    bool CopyFiles(const QString& sourceFolder, const QString& targetFolder, const QString& mask);
    // Starts folder/program with arguments (one argument; none when empty). A Windows program
    // (".exe", also a path like "C:\...") is started through Wine with the prefix.
    bool StartProgram(const QString& folder, const QString& program, const QString& arguments);
    // The same, then waits for the program to end while events are processed.
    bool StartProgramAndWait(const QString& folder, const QString& program, const QString& arguments);
    // The exit code of the program StartProgramAndWait waited for last.
    int LastExitCode() const { return FLastExitCode; }

    // Called with true before a wait for a started program and with false after it (the window
    // disables itself, then enables itself and comes to the front).
    std::function<void(bool waiting)> OnWaiting;

    // The Wine loader: $WINE, else "wine" or "wine64" found on PATH or in Wine's own folder.
    static QString WineProgram();

    // Files shipped in place of ones that could not be built start with this line; they are
    // treated as missing.
    static const char* const PlaceholderLine;
    static bool IsPlaceholder(const QString& file);

    // A folder that can be made current (it exists and may be entered).
    static bool Enterable(const QString& folder);
    // The folder part of a Windows file path, with its final "\" (empty when there is none).
    static QString ExtractFilePath(const QString& path);

private:
    bool Start(const QString& folder, const QString& program, const QString& arguments, bool wait);
    bool Fail(const QString& reason);

    const TWinePrefix& FPrefix;
    QString FLastError;
    int FLastExitCode = 0;
};
