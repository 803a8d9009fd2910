/*
 * Runs a simulated cutter on a pseudo-terminal. A worker thread polls the pty master, reads what
 * the program writes, records it and hands it to the engine, then writes the engine's replies
 * back. Controls called from other threads change shared state under FLock and call Wake, so that
 * a blocked poll takes up the new settings. Replies wait in FOutput as timed entries and are
 * checked against the line's speed when written. Reading and writing can each be throttled by a
 * credit that refills with elapsed time, and the transcript is trimmed from its oldest end to fit
 * a byte budget.
 */
#include "virtualcutter.h"

#include "ptyline.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// Also the largest single read, even with no consume rate.
constexpr int kReadChunk = 4096;
// What an entry costs beyond its bytes, so that a trickle of one-byte reads is bounded too.
constexpr qint64 kEntryOverhead = 64;

// Replies the program leaves unread pile up only this far; later ones are lost, as on a line
// whose far end does not read.
constexpr qsizetype kMaxPendingOutput = 1024 * 1024;

// Example: a 10-byte entry costs 74.
qint64 Cost(const TTranscriptEntry& e) { return e.Bytes.size() + kEntryOverhead; }

} // namespace

TVirtualCutter::TVirtualCutter()
    : FLine(std::make_unique<TPtyLine>())
{
}

TVirtualCutter::~TVirtualCutter()
{
    Stop();
}

bool TVirtualCutter::Start(const QString& profile, int baud)
{
    TCutterProfile p;
    return LoadProfile(profile, &p) && Start(p, baud);
}

bool TVirtualCutter::Start(const TCutterProfile& profile, int baud)
{
    // Stop runs before the lock is taken because it joins the thread and locks FLock itself.
    Stop();
    std::lock_guard<std::mutex> g(FLock);
    // baud 0 skips the check and keeps the profile's speed.
    if (baud != 0 && !TCutterProfile::SpeedTable().contains(baud)) {
        FError = QStringLiteral("%1 bit/s is not a cutter speed").arg(baud);
        return false;
    }
    FEngine = std::make_unique<TCutterEngine>(profile);
    FEngine->SetPlotDataLimit(FRecordLimit);
    if (baud != 0)
        FEngine->SetSpeed(baud);
    // Enqueue and Record take no lock themselves; every engine call in this class is made with
    // FLock held, so the callbacks run under it.
    FEngine->OnReply = [this](const QByteArray& reply) { Enqueue(reply, true); };
    FEngine->OnNote = [this](const QByteArray& note) { Record(TTranscriptEntry::Note, note, FEngine->Speed(), false); };
    // The pty starts at the engine's speed, so the first bytes are not ignored as sent at a wrong
    // speed.
    if (!FLine->Open(FEngine->Speed(), &FError))
        return false;
    FSlavePath = FLine->SlavePath();
    // Fault settings, throttles and queues are reset per run; FRecordLimit is not, so a limit set
    // before Start holds.
    FDropNow = FDropMidReply = FClosePending = FGarbage = false;
    FDropAtPlotBytes = -1;
    FReplyDelayMs = FConsumeRate = FReplyRate = 0;
    ClearOutput();
    FOutputDropped = 0;
    FTranscript.clear();
    FTranscriptCost = 0;
    FTranscriptDropped = {};
    // The thread starts only once all state is set, still under the lock, so it cannot see a
    // half-initialised run.
    StartThread();
    return true;
}

void TVirtualCutter::Stop()
{
    JoinThread();
    std::lock_guard<std::mutex> g(FLock);
    // CloseLine copies FRunning into FGone, so clearing it first keeps LineDropped() false after a
    // stop.
    FRunning = false; // a stop is not a dropped line
    CloseLine();
    FChanged.notify_all();
}

QString TVirtualCutter::SlavePath() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FSlavePath;
}

int TVirtualCutter::Speed() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FEngine ? FEngine->Speed() : 0;
}

// --- controls ---

void TVirtualCutter::InjectMessage(const QByteArray& bytes)
{
    {
        std::lock_guard<std::mutex> g(FLock);
        if (!FEngine)
            return;
        // As reply is false, injected bytes skip the reply delay, the garbage and the mid-reply
        // drop.
        Enqueue(bytes, false);
    }
    Wake();
}

void TVirtualCutter::SetReplyDelay(int ms)
{
    std::lock_guard<std::mutex> g(FLock);
    FReplyDelayMs = qMax(0, ms);
}

void TVirtualCutter::SetReplyRate(int bytesPerSecond)
{
    {
        std::lock_guard<std::mutex> g(FLock);
        FReplyRate = qMax(0, bytesPerSecond);
        // The credit restarts empty at the moment of the change, so no credit from the old rate
        // carries over.
        FOutCredit = 0;
        FOutCreditUs = NowUs();
    }
    Wake();
}

void TVirtualCutter::PowerCycle()
{
    {
        std::lock_guard<std::mutex> g(FLock);
        if (!FEngine)
            return;
        // Queued replies are cleared first, so nothing from before the restart goes out after it.
        ClearOutput();
        FEngine->PowerCycle();
    }
    Wake();
}

void TVirtualCutter::SetGarbage(bool garbage)
{
    std::lock_guard<std::mutex> g(FLock);
    FGarbage = garbage;
}

void TVirtualCutter::RefuseNext(const QByteArray& prefix)
{
    std::lock_guard<std::mutex> g(FLock);
    if (FEngine)
        FEngine->RefuseNext(prefix);
}

void TVirtualCutter::DropLine()
{
    {
        std::lock_guard<std::mutex> g(FLock);
        FDropNow = true;
    }
    Wake();
}

void TVirtualCutter::DropLineMidReply()
{
    std::lock_guard<std::mutex> g(FLock);
    FDropMidReply = true;
}

void TVirtualCutter::DropLineAfterPlotBytes(qint64 n)
{
    std::lock_guard<std::mutex> g(FLock);
    // The limit counts from the plot bytes already seen; with no engine yet it counts from 0.
    FDropAtPlotBytes = (FEngine ? FEngine->PlotBytesTotal() : 0) + n;
}

void TVirtualCutter::SetConsumeRate(int bytesPerSecond)
{
    {
        std::lock_guard<std::mutex> g(FLock);
        FConsumeRate = qMax(0, bytesPerSecond);
        FCredit = 0;
        FCreditUs = NowUs();
    }
    Wake();
}

void TVirtualCutter::SetMediaLoaded(bool loaded)
{
    std::lock_guard<std::mutex> g(FLock);
    if (FEngine)
        FEngine->SetMediaLoaded(loaded);
}

void TVirtualCutter::SetRecordLimit(qsizetype bytes)
{
    std::lock_guard<std::mutex> g(FLock);
    FRecordLimit = qMax<qsizetype>(0, bytes);
    // Trimmed at once, so a lower limit applies to the kept transcript and not only to later
    // entries.
    TrimTranscript();
    if (FEngine)
        FEngine->SetPlotDataLimit(FRecordLimit);
}

qsizetype TVirtualCutter::RecordLimit() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FRecordLimit;
}

// --- observations ---

QList<TTranscriptEntry> TVirtualCutter::Transcript() const
{
    std::lock_guard<std::mutex> g(FLock);
    return QList<TTranscriptEntry>(FTranscript.begin(), FTranscript.end());
}

TVirtualCutter::TDropped TVirtualCutter::TranscriptDropped() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FTranscriptDropped;
}

QByteArray TVirtualCutter::TranscriptText() const
{
    std::lock_guard<std::mutex> g(FLock);
    QByteArray out;
    if (FTranscriptDropped.Entries > 0)
        out += "(" + QByteArray::number(FTranscriptDropped.Entries) + " earlier transmissions of "
            + QByteArray::number(FTranscriptDropped.Bytes) + " bytes not kept)\n";
    for (const TTranscriptEntry& e : FTranscript) {
        QByteArray text;
        for (const char c : e.Bytes) {
            const uchar u = uchar(c);
            // A backslash is escaped too, so every "\x" in the dump starts an escape; byte 13
            // prints as \x0d.
            if (u >= 32 && u < 127 && u != '\\')
                text += c;
            else
                text += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        }
        // Times are printed in milliseconds with three decimals, followed by the speed and an
        // arrow for the direction.
        out += QByteArray::number(e.TimeUs / 1000.0, 'f', 3) + " ms " + QByteArray::number(e.Speed)
            + (e.Direction == TTranscriptEntry::ToCutter ? " -> " : e.Direction == TTranscriptEntry::Note ? " -- " : " <- ") + (e.Ignored ? "(ignored) " : "") + text + "\n";
    }
    return out;
}

qsizetype TVirtualCutter::PendingOutput() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FOutputBytes;
}

qint64 TVirtualCutter::OutputBytesDropped() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FOutputDropped;
}

// --- the cutter's thread ---

void TVirtualCutter::Record(TTranscriptEntry::TDirection dir, const QByteArray& bytes, int speed, bool ignored)
{
    TTranscriptEntry e;
    e.Direction = dir;
    e.TimeUs = NowUs();
    e.Speed = speed;
    e.Ignored = ignored;
    e.Bytes = bytes;
    // OnTraffic runs with FLock held, so it must not call a method of this object that takes the
    // lock, or it deadlocks.
    if (OnTraffic)
        OnTraffic(e);
    FTranscriptCost += Cost(e);
    FTranscript.push_back(std::move(e));
    TrimTranscript();
}

void TVirtualCutter::TrimTranscript()
{
    // With limit 1000 and 10-byte entries (74 each), 13 entries stay (962); an entry costing more
    // than the limit falls out itself, and a limit of 0 keeps nothing.
    while (FTranscriptCost > FRecordLimit && !FTranscript.empty()) {
        const TTranscriptEntry& oldest = FTranscript.front();
        FTranscriptCost -= Cost(oldest);
        ++FTranscriptDropped.Entries;
        FTranscriptDropped.Bytes += oldest.Bytes.size();
        FTranscript.pop_front();
    }
}

void TVirtualCutter::Enqueue(const QByteArray& bytes, bool reply)
{
    TOutput out;
    out.Bytes = bytes;
    out.Speed = FEngine->Speed();
    // Past a megabyte waiting the whole message is lost, yet it is still recorded, marked ignored,
    // so the transcript shows it.
    if (FOutputBytes + out.Bytes.size() > kMaxPendingOutput) {
        FOutputDropped += out.Bytes.size();
        Record(TTranscriptEntry::FromCutter, out.Bytes, out.Speed, true);
        return;
    }
    const qint64 now = NowUs();
    // Only replies are delayed; injected messages are due at once.
    out.DueUs = reply ? now + qint64(FReplyDelayMs) * 1000 : now;
    if (!FOutput.empty())
        out.DueUs = qMax(out.DueUs, FOutput.back().DueUs); // replies keep their order
    if (reply && FGarbage) {
        // i + 1 < size leaves the last byte alone; each noise byte has its top bit set, so it lies
        // in 0x80 to 0xFF and is never a printable character.
        for (int i = 0; i + 1 < out.Bytes.size(); ++i) {
            FNoise = FNoise * 1664525u + 1013904223u;
            out.Bytes[i] = char(0x80 | ((FNoise >> 24) & 0x7F));
        }
    }
    if (reply && FDropMidReply) {
        FDropMidReply = false;
        // A 10-byte reply keeps 5 bytes; a 1-byte reply keeps its single byte, so something still
        // goes out before the close.
        out.Bytes.truncate(qMax<qsizetype>(1, out.Bytes.size() / 2));
        out.CloseAfter = true;
    }
    FOutputBytes += out.Bytes.size();
    FOutput.push_back(out);
}

void TVirtualCutter::CloseLine()
{
    if (FLine->IsOpen()) {
        FLine->Close();
        // FGone is set only when the line was open, so closing an already closed line changes
        // nothing.
        FGone = FRunning;
    }
    ClearOutput();
}

void TVirtualCutter::ClearOutput()
{
    FOutput.clear();
    FOutputBytes = 0;
}

void TVirtualCutter::PopOutput()
{
    // Keeps FOutputBytes equal to the sum of FOutput's bytes, which PendingOutput reports.
    FOutputBytes -= FOutput.front().Bytes.size();
    FOutput.pop_front();
}

void TVirtualCutter::ReadLine()
{
    // With a consume rate the read takes no more than the credit, but at least one byte and at
    // most 4096.
    int budget = kReadChunk;
    if (FConsumeRate > 0)
        budget = qBound(1, int(FCredit), kReadChunk);
    char buf[kReadChunk];
    const ssize_t n = ::read(FLine->MasterFd(), buf, size_t(budget));
    // Nothing read leaves the credit and transcript unchanged; a line that has gone is left to
    // Run's POLLERR check.
    if (n <= 0)
        return;
    if (FConsumeRate > 0)
        FCredit -= double(n);
    const QByteArray bytes(buf, int(n));
    FBytesReceived += n;
    const int speed = FLine->Speed();
    // A real line at another speed delivers noise the cutter cannot frame: it answers nothing.
    const bool ignored = speed != FEngine->Speed();
    Record(TTranscriptEntry::ToCutter, bytes, speed, ignored);
    // Ignored and silenced bytes are still recorded and counted but never reach the engine.
    if (ignored || FSilent)
        return;
    FEngine->Receive(bytes);
    // Checked after Receive, so the close comes just after the bytes that crossed the threshold.
    if (FDropAtPlotBytes >= 0 && FEngine->PlotBytesTotal() >= FDropAtPlotBytes) {
        FDropAtPlotBytes = -1;
        CloseLine();
    }
}

void TVirtualCutter::WriteLine(qsizetype limit)
{
    const qint64 now = NowUs();
    // Entries leave in order, only once due, and only while budget remains.
    while (!FOutput.empty() && FOutput.front().DueUs <= now && FLine->IsOpen() && limit > 0) {
        TOutput& out = FOutput.front();
        const int speed = FLine->Speed();
        // The line's speed changed after the reply was queued, so it cannot be delivered; it is
        // recorded as ignored and dropped.
        if (speed != out.Speed) {
            Record(TTranscriptEntry::FromCutter, out.Bytes, speed, true);
            PopOutput();
            continue;
        }
        if (out.CloseAfter)
            FLine->TakeReads(); // only reads after this write count
        const ssize_t n = ::write(FLine->MasterFd(), out.Bytes.constData(), size_t(qMin(limit, out.Bytes.size())));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return; // the program is not reading; wait until the line takes more
            // Any error other than a full line loses this entry but keeps the rest of the queue
            // moving.
            Record(TTranscriptEntry::FromCutter, out.Bytes, speed, true);
            PopOutput();
            continue;
        }
        Record(TTranscriptEntry::FromCutter, out.Bytes.left(n), speed, false);
        // A partial write leaves the rest at the front; the return waits for poll to report room.
        out.Bytes.remove(0, n);
        FOutputBytes -= n;
        limit -= n;
        if (FReplyRate > 0)
            FOutCredit -= double(n);
        if (!out.Bytes.isEmpty())
            return;
        const bool close = out.CloseAfter;
        PopOutput();
        if (close) {
            // Closing at once would discard the half reply unread (a hang-up flushes the
            // program's input), so the line goes once the program has read it.
            FClosePending = true;
            // If the program never reads the half reply, the line still closes one second later.
            FCloseDeadlineUs = NowUs() + 1000000;
            return;
        }
    }
}

qsizetype TVirtualCutter::WriteBudget(qint64 now, int* timeoutMs)
{
    // While a close is pending nothing more goes out, so the half reply is the last thing the
    // program gets.
    if (FOutput.empty() || FClosePending)
        return 0;
    // timeoutMs keeps the shortest wait asked for; -1 means none yet.
    const auto waitMs = [timeoutMs](int ms) { *timeoutMs = *timeoutMs < 0 ? ms : qMin(*timeoutMs, ms); };
    const qint64 due = FOutput.front().DueUs;
    if (due > now) {
        // Rounded up, so a reply due 1500 µs from now waits 2 ms rather than waking too early.
        waitMs(int((due - now + 999) / 1000));
        return 0;
    }
    if (FReplyRate <= 0)
        return PTRDIFF_MAX;
    // Credit never exceeds one slice, so even a reply after a quiet spell trickles out.
    const double fullSlice = qMax(1.0, FReplyRate / 50.0);
    // At 1000 bytes/s the credit caps at 20 bytes; at 10 bytes/s the cap is 1 byte.
    FOutCredit = qMin(FOutCredit + double(now - FOutCreditUs) * FReplyRate / 1e6, fullSlice);
    FOutCreditUs = now;
    // The slice never exceeds the front entry, so at 1000 bytes/s a 5-byte reply goes once 5 bytes
    // of credit (5 ms) have built up.
    const double slice = qMin(fullSlice, double(FOutput.front().Bytes.size()));
    if (FOutCredit >= slice)
        return qsizetype(FOutCredit);
    // The added millisecond makes sure the credit has reached the slice when poll returns.
    waitMs(int((slice - FOutCredit) * 1000.0 / FReplyRate) + 1);
    return 0;
}

void TVirtualCutter::Run()
{
    std::unique_lock<std::mutex> lock(FLock);
    // The consume credit's clock starts with the thread, so time before Start earns nothing.
    FCreditUs = NowUs();
    while (!FStop && FLine->IsOpen()) {
        if (FDropNow) {
            FDropNow = false;
            CloseLine();
            break;
        }
        const qint64 now = NowUs();
        int timeoutMs = -1;
        bool wantRead = true;
        // While a close is pending the cutter stops reading and wakes no later than the deadline.
        if (FClosePending) {
            if (now >= FCloseDeadlineUs) {
                FClosePending = false;
                CloseLine();
                break;
            }
            wantRead = false;
            timeoutMs = int((FCloseDeadlineUs - now + 999) / 1000);
        }
        if (FConsumeRate > 0 && !FClosePending) {
            // The credit caps at a tenth of a second's worth; at 1000 bytes/s the cap is 100, the
            // slice 20, and from empty the wait is 20 * 1000 / 1000 + 1 = 21 ms.
            FCredit = qMin(FCredit + double(now - FCreditUs) * FConsumeRate / 1e6, double(qMax(1, FConsumeRate / 10)));
            FCreditUs = now;
            // Read in slices of about 20 ms of data, so a slow rate does not wake per byte.
            const double slice = qMax(1.0, FConsumeRate / 50.0);
            if (FCredit < slice) {
                wantRead = false;
                timeoutMs = int((slice - FCredit) * 1000.0 / FConsumeRate) + 1;
            }
        }
        // WriteBudget may also shorten timeoutMs to when the next reply becomes due or affordable.
        const bool wantWrite = WriteBudget(now, &timeoutMs) > 0;
        // The third descriptor is watched only while a close is pending; a zero events mask makes
        // poll report only errors for it.
        pollfd fds[3] = {{WakeFd(), POLLIN, 0}, {FLine->MasterFd(), short((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0},
            {FLine->ReadNoticeFd(), short(FClosePending ? POLLIN : 0), 0}};
        // The lock is released during poll so controls and observations can run meanwhile.
        lock.unlock();
        const int rc = ::poll(fds, 3, timeoutMs);
        lock.lock();
        // EINTR is not fatal: the loop simply starts a new turn.
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            TakeWake();
        if (FStop || !FLine->IsOpen())
            break;
        // An error on the master means the pty is unusable, and it is handled as a dropped line.
        if (fds[1].revents & (POLLERR | POLLNVAL)) {
            CloseLine();
            break;
        }
        // The program read the cut reply: now the line may go without losing it.
        if ((fds[2].revents & POLLIN) && FLine->TakeReads() && FLine->PendingToProgram() == 0) {
            FClosePending = false;
            CloseLine();
            break;
        }
        // The master is polled for input only when wantRead is set, so throttled turns read
        // nothing.
        if (fds[1].revents & POLLIN)
            ReadLine();
        // Replies to what was just read go out in the same turn.
        int unused = -1;
        // The budget is taken again with a fresh time because reading may just have queued
        // replies; its timeout is not used.
        const qsizetype budget = FLine->IsOpen() ? WriteBudget(NowUs(), &unused) : 0;
        if (budget > 0)
            WriteLine(budget);
        // Waiters recheck their conditions after every turn.
        FChanged.notify_all();
    }
    FChanged.notify_all();
}
