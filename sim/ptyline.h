#pragma once

#include <QString>

// The cutter's end of a pseudo-terminal. The program under test opens the slave path like a
// serial port. The line's termios (speed included) is shared by both ends, so the cutter
// learns the speed the program set by reading it from here. The cutter keeps a slave handle
// of its own open so that the master never reports a hang-up between two clients.
class TPtyLine {
public:
    TPtyLine() = default;
    ~TPtyLine();
    TPtyLine(const TPtyLine&) = delete;
    TPtyLine& operator=(const TPtyLine&) = delete;

    // Creates the pty in raw mode at the given speed; the master is non-blocking.
    bool Open(int baud, QString* error);
    void Close();
    bool IsOpen() const { return FMaster >= 0; }
    int MasterFd() const { return FMaster; }
    QString SlavePath() const { return FSlavePath; }

    // The output speed currently set on the line (by whichever end set it last).
    int Speed() const;
    // Bytes the cutter sent that the program has not read yet.
    int PendingToProgram() const;
    // Readable when the program has read from the line since the last TakeReads().
    int ReadNoticeFd() const { return FReads; }
    bool TakeReads();

private:
    int FMaster = -1;
    int FSlave = -1;
    int FReads = -1; // inotify on the slave node: the program's reads
    QString FSlavePath;
};
