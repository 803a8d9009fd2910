#pragma once

#include "cutterthread.h"

#include <deque>

// One transmission on the line, as the cutter saw it.
struct TTranscriptEntry {
    // Note: what the cutter itself reports about its state (a firmware load), not line traffic.
    enum TDirection { ToCutter, FromCutter, Note };
    TDirection Direction = ToCutter;
    qint64 TimeUs = 0; // since the cutter started
    int Speed = 0;     // the line's speed at that moment
    // Sent at another speed than the cutter's: what arrived was ignored, what was due out was
    // not delivered. Replies are not delivered either when the program has left too much unread.
    bool Ignored = false;
    QByteArray Bytes;
};

// A cutter on a pseudo-terminal, serving on its own thread. The program under test opens
// SlavePath() like any serial port. Tests steer it through the controls below and observe
// what it received and holds (see TCutterThread for what every virtual cutter offers).
class TVirtualCutter : public TCutterThread {
public:
    TVirtualCutter();
    ~TVirtualCutter() override;

    // Starts with a profile name or file; baud 0 keeps the profile's speed.
    bool Start(const QString& profile = TCutterProfile::DefaultName(), int baud = 0);
    bool Start(const TCutterProfile& profile, int baud = 0);
    void Stop();
    QString SlavePath() const;
    int Speed() const; // the cutter's own serial speed

    // Called on the cutter thread for every transmission (the program logs traffic with it).
    // Set before Start.
    std::function<void(const TTranscriptEntry&)> OnTraffic;

    // How many bytes of the transcript and, separately, of the plot data are kept; older ones
    // fall out and are counted (TranscriptDropped(), PlotBytesDropped()). Holds across Start.
    void SetRecordLimit(qsizetype bytes);
    qsizetype RecordLimit() const;
    static constexpr qsizetype kDefaultRecordLimit = TCutterEngine::kDefaultPlotDataLimit;

    // --- test controls ---
    // Sends bytes as the cutter would on its own ("<BC>123</BC>", "<EC>...</EC>").
    void InjectMessage(const QByteArray& bytes);
    // Every reply leaves this many milliseconds after its request.
    void SetReplyDelay(int ms);
    // Replies trickle out at this many bytes per second (0: at once), in slices of ~20 ms.
    void SetReplyRate(int bytesPerSecond);
    // Replies are replaced by noise of the same length; the last byte (">" or carriage
    // return) stays, so the program gets a complete but meaningless reply.
    void SetGarbage(bool garbage);
    // The next command that starts with prefix is answered "ERROR : BAD COMMAND." unexecuted.
    void RefuseNext(const QByteArray& prefix);
    // Closes the pty now; the program sees the line vanish.
    void DropLine();
    // The next reply stops half-way and the pty closes.
    void DropLineMidReply();
    // The pty closes once at least n more bytes of plot data have arrived.
    void DropLineAfterPlotBytes(qint64 n);
    // Reads at most this many bytes per second (0: as fast as they come), so the program's
    // writes block like on a real line.
    void SetConsumeRate(int bytesPerSecond);
    void SetMediaLoaded(bool loaded);
    // Off and on again, as a cutter restarts after a firmware load (see TCutterEngine).
    void PowerCycle();

    // --- observations (each a consistent snapshot) ---
    // The most recent transmissions within the record limit (each counts its bytes and a
    // little for its bookkeeping).
    QList<TTranscriptEntry> Transcript() const;
    struct TDropped {
        qint64 Entries = 0;
        qint64 Bytes = 0;
    };
    // What fell out of the transcript since Start.
    TDropped TranscriptDropped() const;
    QByteArray TranscriptText() const; // readable dump for failure messages
    bool LineDropped() const { return Gone(); }
    bool WaitForLineDropped(int ms) { return WaitForGone(ms); }
    // BytesReceived() counts every byte read from the line, also those ignored at a wrong
    // speed; once WaitForBytesReceived() sees the count, any answer to them is already on its
    // way (see Transcript()).
    // Reply bytes waiting for the program to read them, and those lost because it read too little
    // (past a megabyte waiting).
    qsizetype PendingOutput() const;
    qint64 OutputBytesDropped() const;

private:
    struct TOutput {
        QByteArray Bytes;
        qint64 DueUs = 0;
        int Speed = 0;
        bool CloseAfter = false;
    };

    void Run() override;
    void Enqueue(const QByteArray& bytes, bool reply);
    void ReadLine();
    // How many bytes may go out now (0: none; timeoutMs learns when that changes).
    qsizetype WriteBudget(qint64 now, int* timeoutMs);
    void WriteLine(qsizetype limit);
    void CloseLine();
    void Record(TTranscriptEntry::TDirection dir, const QByteArray& bytes, int speed, bool ignored);
    void TrimTranscript();
    void ClearOutput();
    void PopOutput();

    std::unique_ptr<class TPtyLine> FLine;
    QString FSlavePath;

    bool FDropNow = false;
    bool FDropMidReply = false;
    bool FClosePending = false; // the cut reply is on the line; close once it was read
    qint64 FCloseDeadlineUs = 0;
    qint64 FDropAtPlotBytes = -1;
    bool FGarbage = false;
    quint32 FNoise = 0x2545F491u;
    int FReplyDelayMs = 0;
    int FConsumeRate = 0;
    double FCredit = 0;
    qint64 FCreditUs = 0;
    int FReplyRate = 0;
    double FOutCredit = 0;
    qint64 FOutCreditUs = 0;
    std::deque<TOutput> FOutput;
    qsizetype FOutputBytes = 0; // the sum of FOutput's bytes
    qint64 FOutputDropped = 0;
    qsizetype FRecordLimit = kDefaultRecordLimit;
    std::deque<TTranscriptEntry> FTranscript;
    qint64 FTranscriptCost = 0; // what the kept entries count against the limit
    TDropped FTranscriptDropped;
};
