#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSocketNotifier;

// A raw pseudo-terminal for port tests: the test plays the device on the master side, the
// code under test opens SlavePath() like any serial port.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    QString SlavePath() const { return FSlavePath; }
    bool IsOpen() const { return FMaster >= 0; }

    // Writes to the program's side; false when the pty did not take everything.
    bool Send(const QByteArray& bytes);
    // Everything the program has sent so far, without waiting.
    QByteArray ReadAvailable();
    // Reads (in the event loop) until count bytes arrived or ms passed.
    QByteArray ReadExactly(qint64 count, int ms);
    // From now on reads whatever arrives, as a device draining the line at full speed would.
    void StartCollecting();
    QByteArray Collected() const { return FCollected; }
    // Hangs up the line: the program's side sees it drop.
    void CloseMaster();
    // Termios speed of the line as the program set it.
    int Baud() const;

private:
    int FMaster = -1;
    QString FSlavePath;
    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FReadable = false;
    bool FCollecting = false;
    QByteArray FCollected;
};
