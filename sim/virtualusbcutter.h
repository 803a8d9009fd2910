#pragma once

#include "cutterthread.h"

#include <vector>

class TUsbPipeNodes;

// A cutter on USB, seen through a device folder of pipe nodes (see TUsbPipeNodes), serving on
// its own thread with the same command engine as on the serial line. Like a real cutter it has
// a receive buffer that fills with what the program sends and empties as it cuts; the status
// pipe answers each request with the buffer's free space in decimal, and, like a cutter's USB
// controller, does so without waiting for the interpreter to finish what was read. The program
// must not send more than that: what it sends beyond stays in the pipe and is counted
// (PeakOutstanding()).
class TVirtualUsbCutter : public TCutterThread {
public:
    static constexpr int kDefaultReceiveBuffer = 16384;

    TVirtualUsbCutter();
    ~TVirtualUsbCutter() override;

    bool Start(const QString& profile, const QString& folder);
    bool Start(const TCutterProfile& profile, const QString& folder);
    void Stop();
    QString Folder() const;

    // Called on the cutter's thread with every chunk received ('>') and sent ('<'). Set before Start.
    std::function<void(char direction, const QByteArray& bytes)> OnTraffic;

    // --- test controls ---
    // Receive buffer size in bytes (set before Start or between transfers).
    void SetReceiveBuffer(int bytes);
    // How fast the buffer empties, in bytes per second (0: at once, as fast as it is read).
    void SetCutRate(int bytesPerSecond);
    // Pulled out: every pipe closes and the nodes go.
    void Unplug();
    void UnplugAfterPlotBytes(qint64 n);
    void InjectMessage(const QByteArray& bytes);

    // --- observations ---
    bool Unplugged() const { return Gone(); }
    // Status requests answered, the smallest free space reported, and the most the program
    // had sent beyond what was cut (buffer plus unread pipe); never above the buffer's size
    // when the program keeps to the reported space.
    int StatusReports() const;
    int MinFreeReported() const;
    qint64 PeakOutstanding() const;
    // Reply connections accepted on PIPE00.
    int ReplyConnections() const;

    bool WaitForUnplugged(int ms) { return WaitForGone(ms); }

private:
    void Run() override;
    void AcceptReply();
    void AcceptStatus();
    void AnswerStatus(std::size_t index);
    // Reads what fits the buffer into FReadBuffer; false when nothing came.
    bool ReadCommands(int fd);
    // The engine acts on what was read.
    void Interpret();
    void Cut(qint64 now);
    int FreeSpace() const;
    void WriteReplies();
    void Enqueue(const QByteArray& bytes);
    void CloseAll();
    // Milliseconds until the buffer has room again, -1 when waiting does not help.
    int CutWaitMs(qint64 now) const;

    std::unique_ptr<TUsbPipeNodes> FNodes;
    bool FUnplugNow = false;
    qint64 FUnplugAtPlotBytes = -1;

    int FReply = -1; // the program's connection to PIPE00
    std::vector<int> FStatus; // connections to PIPE02
    QByteArray FOutput; // replies not yet read by the program
    qint64 FOutputDropped = 0;

    int FBufferSize = kDefaultReceiveBuffer;
    int FCutRate = 0;
    double FOccupied = 0; // bytes in the receive buffer
    qint64 FCutUs = 0;
    int FStatusReports = 0;
    int FMinFree = -1;
    qint64 FPeakOutstanding = 0;
    int FReplyConnections = 0;
    QByteArray FReadBuffer; // read this turn, not yet interpreted
    std::vector<struct pollfd> FPoll;
};
