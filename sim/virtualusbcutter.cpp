/*
 * Simulates a cutter on a folder of pipe nodes. A worker thread polls the wake descriptor, the two
 * listening sockets, the two FIFOs, the current reply connection and the status connections.
 * Command bytes from either FIFO fill a receive buffer that drains at the cut rate. Each status
 * request is answered with the free space, less what still waits unread in the FIFOs. Bytes read
 * in a turn reach the engine after that turn's status answers, and replies collect in one byte
 * array sent to the newest reply connection. Controls change state under FLock and call Wake.
 */
#include "virtualusbcutter.h"

#include "usbpipenodes.h"

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kReadChunk = 65536;
// Replies the program leaves unread pile up only this far, as on the serial line.
constexpr qsizetype kMaxPendingOutput = 1024 * 1024;
// When a ninth status connection arrives, the oldest one is closed.
constexpr std::size_t kMaxStatusConnections = 8;

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

TVirtualUsbCutter::TVirtualUsbCutter()
    : FNodes(std::make_unique<TUsbPipeNodes>())
{
}

TVirtualUsbCutter::~TVirtualUsbCutter()
{
    Stop();
}

bool TVirtualUsbCutter::Start(const QString& profile, const QString& folder)
{
    TCutterProfile p;
    return LoadProfile(profile, &p) && Start(p, folder);
}

bool TVirtualUsbCutter::Start(const TCutterProfile& profile, const QString& folder)
{
    // Stop joins the thread and takes the lock itself, so it runs before the lock is taken here.
    Stop();
    std::lock_guard<std::mutex> g(FLock);
    FEngine = std::make_unique<TCutterEngine>(profile);
    FEngine->OnReply = [this](const QByteArray& reply) { Enqueue(reply); };
    // On failure FError holds the reason and no thread is started.
    if (!FNodes->Create(folder, &FError))
        return false;
    FUnplugNow = false;
    FUnplugAtPlotBytes = -1;
    FOutput.clear();
    FOutputDropped = 0;
    FOccupied = 0;
    FStatusReports = FReplyConnections = 0;
    // -1 marks that no status report has been sent yet.
    FMinFree = -1;
    FPeakOutstanding = 0;
    StartThread();
    return true;
}

void TVirtualUsbCutter::Stop()
{
    JoinThread();
    std::lock_guard<std::mutex> g(FLock);
    // CloseAll copies FRunning into FGone, so clearing it first keeps a stop from reading as an
    // unplug.
    FRunning = false; // a stop is not an unplug
    CloseAll();
    FChanged.notify_all();
}

QString TVirtualUsbCutter::Folder() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FNodes->Folder();
}

// --- controls ---

void TVirtualUsbCutter::SetReceiveBuffer(int bytes)
{
    {
        std::lock_guard<std::mutex> g(FLock);
        // A buffer never gets smaller than 64 bytes.
        FBufferSize = qMax(64, bytes);
    }
    Wake();
}

void TVirtualUsbCutter::SetCutRate(int bytesPerSecond)
{
    {
        std::lock_guard<std::mutex> g(FLock);
        // Time already passed is drained at the old rate before the new one applies.
        Cut(NowUs());
        FCutRate = qMax(0, bytesPerSecond);
    }
    Wake();
}

void TVirtualUsbCutter::Unplug()
{
    {
        std::lock_guard<std::mutex> g(FLock);
        FUnplugNow = true;
    }
    Wake();
}

void TVirtualUsbCutter::UnplugAfterPlotBytes(qint64 n)
{
    std::lock_guard<std::mutex> g(FLock);
    // Counted from the plot bytes already seen, or from 0 with no engine.
    FUnplugAtPlotBytes = (FEngine ? FEngine->PlotBytesTotal() : 0) + n;
}

void TVirtualUsbCutter::InjectMessage(const QByteArray& bytes)
{
    {
        std::lock_guard<std::mutex> g(FLock);
        if (FEngine)
            Enqueue(bytes);
    }
    Wake();
}

// --- observations ---

int TVirtualUsbCutter::StatusReports() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FStatusReports;
}

int TVirtualUsbCutter::MinFreeReported() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FMinFree;
}

qint64 TVirtualUsbCutter::PeakOutstanding() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FPeakOutstanding;
}

int TVirtualUsbCutter::ReplyConnections() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FReplyConnections;
}

// --- the cutter's thread (all below run with FLock held) ---

void TVirtualUsbCutter::Enqueue(const QByteArray& bytes)
{
    // Past a megabyte unsent, the message is lost and only counted.
    if (FOutput.size() + bytes.size() > kMaxPendingOutput) {
        FOutputDropped += bytes.size();
        return;
    }
    FOutput += bytes;
}

void TVirtualUsbCutter::Cut(qint64 now)
{
    // Linear drain: at 1000 bytes/s, 250 ms after the last cut, 600 occupied bytes become 350; a
    // rate of 0 empties the buffer at once.
    if (FCutRate > 0)
        FOccupied = qMax(0.0, FOccupied - double(now - FCutUs) * FCutRate / 1e6);
    else
        FOccupied = 0;
    FCutUs = now;
}

int TVirtualUsbCutter::FreeSpace() const
{
    // A partly cut byte still counts as occupied: a 1024-byte buffer holding 100.2 with 50 unread
    // in the FIFOs reports 1024 - 101 - 50 = 873.
    return qMax(0, FBufferSize - int(std::ceil(FOccupied)) - FNodes->Unread());
}

int TVirtualUsbCutter::CutWaitMs(qint64 now) const
{
    (void)now;
    // -1 means poll may wait for ever, since either the buffer has room or it empties at once.
    if (FCutRate <= 0 || FOccupied < FBufferSize)
        return -1;
    // Wait until a slice of the buffer is free again.
    const double need = FOccupied - (FBufferSize - qMin(FBufferSize, 1024));
    return int(need * 1000.0 / FCutRate) + 1;
}

void TVirtualUsbCutter::AcceptReply()
{
    // A failed accept is ignored; the listener is polled again in the next turn.
    const int fd = ::accept4(FNodes->ReplyListener(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    // A pipe has one reader: the newest connection takes it over.
    CloseFd(FReply);
    FReply = fd;
    ++FReplyConnections;
}

void TVirtualUsbCutter::AcceptStatus()
{
    const int fd = ::accept4(FNodes->StatusListener(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    if (FStatus.size() >= kMaxStatusConnections) {
        ::close(FStatus.front());
        FStatus.erase(FStatus.begin());
    }
    FStatus.push_back(fd);
}

void TVirtualUsbCutter::AnswerStatus(std::size_t index)
{
    int& fd = FStatus[index];
    char request[64];
    // The request's content is not read; any bytes, up to 64 at a time, bring one answer, and 0
    // bytes mean the program closed the connection.
    const ssize_t n = ::recv(fd, request, sizeof request, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        CloseFd(fd);
        return;
    }
    // The drain is brought up to date before the free space is measured.
    Cut(NowUs());
    const int free = FreeSpace();
    // The answer is the free space in decimal, ended by a carriage return and line feed.
    const QByteArray text = QByteArray::number(free) + "\r\n";
    // A full socket (EAGAIN) keeps the connection and still counts as a report.
    if (::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
        CloseFd(fd);
        return;
    }
    ++FStatusReports;
    FMinFree = FMinFree < 0 ? free : qMin(FMinFree, free);
}

// Takes what fits the buffer into it; the engine acts on it later in the same turn, after the
// status requests are answered: the cutter's USB side does not wait for its interpreter.
bool TVirtualUsbCutter::ReadCommands(int fd)
{
    // A read takes at most the room left, so FOccupied never goes past FBufferSize.
    const int room = FBufferSize - int(std::ceil(FOccupied));
    if (room <= 0)
        return false;
    const qsizetype start = FReadBuffer.size();
    // The buffer grows by a whole chunk and shrinks back to what was read; reads from both FIFOs
    // in one turn add up here.
    FReadBuffer.resize(start + kReadChunk);
    const ssize_t n = ::read(fd, FReadBuffer.data() + start, size_t(qMin(room, kReadChunk)));
    // A failed read (-1) leaves the buffer as it was.
    FReadBuffer.resize(start + qMax<ssize_t>(0, n));
    if (n <= 0)
        return false;
    FBytesReceived += n;
    FOccupied += double(n);
    Cut(NowUs());
    return true;
}

void TVirtualUsbCutter::Interpret()
{
    if (FReadBuffer.isEmpty())
        return;
    // This wraps FReadBuffer without copying, so bytes is valid only until the resize below.
    const QByteArray bytes = QByteArray::fromRawData(FReadBuffer.constData(), FReadBuffer.size());
    if (OnTraffic)
        OnTraffic('>', bytes);
    // A silenced cutter still reports the bytes to OnTraffic but does not interpret them.
    if (!FSilent)
        FEngine->Receive(bytes);
    FReadBuffer.resize(0);
    // The unplug is only flagged here and takes effect at the top of the next turn or after the
    // loop.
    if (!FSilent && FUnplugAtPlotBytes >= 0 && FEngine->PlotBytesTotal() >= FUnplugAtPlotBytes) {
        FUnplugAtPlotBytes = -1;
        FUnplugNow = true;
    }
}

void TVirtualUsbCutter::WriteReplies()
{
    if (FReply < 0 || FOutput.isEmpty())
        return;
    // Sends as much as the socket takes; the rest stays queued for a later turn.
    const ssize_t n = ::send(FReply, FOutput.constData(), size_t(FOutput.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
        // Other errors close the connection; queued replies stay for the next connection.
        if (errno != EAGAIN && errno != EINTR)
            CloseFd(FReply);
        return;
    }
    if (OnTraffic)
        OnTraffic('<', FOutput.left(n));
    FOutput.remove(0, n);
}

void TVirtualUsbCutter::CloseAll()
{
    CloseFd(FReply);
    for (int& fd : FStatus)
        CloseFd(fd);
    FStatus.clear();
    if (FNodes->IsOpen()) {
        FNodes->Remove();
        FGone = FRunning;
    }
    // Pending replies are dropped with the nodes.
    FOutput.clear();
}

void TVirtualUsbCutter::Run()
{
    std::unique_lock<std::mutex> lock(FLock);
    // The drain clock starts with the thread.
    FCutUs = NowUs();
    while (!FStop && FNodes->IsOpen()) {
        if (FUnplugNow) {
            FUnplugNow = false;
            CloseAll();
            break;
        }
        const qint64 now = NowUs();
        Cut(now);
        // The FIFOs are polled only while the buffer has room; a full buffer waits for the cut to
        // free a slice.
        const bool room = FOccupied < FBufferSize;
        const int timeoutMs = room ? -1 : CutWaitMs(now);
        // FPoll is a member that is reused every turn, so the vector keeps its storage.
        std::vector<pollfd>& fds = FPoll;
        fds.assign({{WakeFd(), POLLIN, 0}, {FNodes->ReplyListener(), POLLIN, 0}, {FNodes->StatusListener(), POLLIN, 0},
            {FNodes->CommandFifo(), short(room ? POLLIN : 0), 0}, {FNodes->BulkFifo(), short(room ? POLLIN : 0), 0},
            {FReply, short(POLLIN | POLLRDHUP | (FOutput.isEmpty() ? 0 : POLLOUT)), 0}});
        for (const int fd : FStatus)
            fds.push_back({fd, POLLIN, 0});
        lock.unlock();
        const int rc = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
        lock.lock();
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            TakeWake();
        if (FStop || !FNodes->IsOpen())
            break;
        // Only a buffer that takes time to empty can be overrun.
        if (FCutRate > 0)
            FPeakOutstanding = qMax(FPeakOutstanding, qint64(std::ceil(FOccupied)) + FNodes->Unread());
        if (fds[1].revents & POLLIN)
            AcceptReply();
        if (fds[2].revents & POLLIN)
            AcceptStatus();
        for (const int i : {3, 4}) {
            if (fds[std::size_t(i)].revents & POLLIN)
                ReadCommands(fds[std::size_t(i)].fd);
        }
        // AcceptReply may have replaced FReply this turn; the events belong only to the descriptor
        // that was polled.
        if (FReply >= 0 && FReply == fds[5].fd) {
            if (fds[5].revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) {
                CloseFd(FReply);
            } else if (fds[5].revents & POLLIN) {
                // Bytes the program sends on the reply connection are read and discarded so POLLIN
                // does not fire again.
                char ignored[256];
                (void)!::recv(FReply, ignored, sizeof ignored, MSG_DONTWAIT);
            }
        }
        // Status descriptors are looked up by value because AcceptStatus may have closed the
        // oldest one and shifted the indexes.
        for (std::size_t i = 6; i < fds.size(); ++i) {
            const auto it = std::find(FStatus.begin(), FStatus.end(), fds[i].fd);
            if (it != FStatus.end() && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                AnswerStatus(std::size_t(it - FStatus.begin()));
        }
        // AnswerStatus marks a closed connection as -1; the marks are purged after the loop so the
        // indexes stay valid while it runs.
        FStatus.erase(std::remove(FStatus.begin(), FStatus.end(), -1), FStatus.end());
        // The engine acts only after the status requests of this turn have been answered, so
        // reported free space reflects only the buffer.
        Interpret();
        WriteReplies();
        FChanged.notify_all();
    }
    // An unplug still flagged when the loop ends still removes the nodes and marks the cutter as
    // gone.
    if (FUnplugNow) {
        FUnplugNow = false;
        CloseAll();
    }
    FChanged.notify_all();
}
