#include "usbbridge.h"

#include "fd.h"

#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace VarnoUsb {

namespace {

constexpr int kChunk = 16384;

// What the thread of one pipe needs; it owns its end of the socket pair and a share of the device.
struct TPipeWork {
    TFd Fd;
    std::shared_ptr<TUsbHandle> Device;
    TUsbEndpoint Endpoint;
    const std::atomic<bool>* Stop;
};

// Waits until the socket has the event or is closed by the caller; false when the pipe ends.
// What the caller wrote before closing is still there to read.
bool WaitSocket(const TPipeWork& w, short event)
{
    while (!w.Stop->load()) {
        pollfd p{w.Fd.Get(), short(event | POLLRDHUP), 0};
        const int rc = ::poll(&p, 1, int(TUsbBridge::kPollMs));
        if (rc < 0 && errno != EINTR)
            return false;
        if (rc <= 0)
            continue;
        if (event == POLLIN && (p.revents & POLLIN))
            return true;
        if (p.revents & (POLLERR | POLLNVAL | POLLHUP | POLLRDHUP))
            return false;
        if (p.revents & event)
            return true;
    }
    return false;
}

// The caller has closed its end.
bool CallerGone(const TPipeWork& w)
{
    pollfd p{w.Fd.Get(), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

bool SendAll(const TPipeWork& w, const unsigned char* data, int length)
{
    int sent = 0;
    while (sent < length) {
        if (!WaitSocket(w, POLLOUT))
            return false;
        const ssize_t n = ::send(w.Fd.Get(), data + sent, size_t(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            sent += int(n);
    }
    return true;
}

// Moves bytes the caller wrote (peeked, still queued in the socket) to the device and takes
// from the socket only what the device took: what the caller still has queued has not reached
// the device. A busy device (time-out) is asked again; once the caller has gone, for kDrainMs.
bool Deliver(const TPipeWork& w, unsigned char* data, int length)
{
    int done = 0;
    unsigned idleMs = 0;
    while (done < length && !w.Stop->load()) {
        int moved = 0;
        const int rc = w.Device->Transfer(w.Endpoint, data + done, length - done, &moved, TUsbBridge::kPollMs);
        if (moved > 0) {
            if (::recv(w.Fd.Get(), data + done, size_t(moved), MSG_DONTWAIT) != moved)
                return false;
            done += moved;
            idleMs = 0;
        }
        if (rc == 0)
            continue;
        if (rc != LIBUSB_ERROR_TIMEOUT)
            return false;
        if (moved == 0 && CallerGone(w) && (idleMs += TUsbBridge::kPollMs) >= TUsbBridge::kDrainMs)
            return false;
    }
    return done == length;
}

// The caller's bytes to an OUT endpoint.
void ServeOut(TPipeWork w)
{
    std::vector<unsigned char> buffer(kChunk);
    while (WaitSocket(w, POLLIN)) {
        const ssize_t n = ::recv(w.Fd.Get(), buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return;
        }
        if (!Deliver(w, buffer.data(), int(n)))
            return;
    }
}

// An IN endpoint's data to the caller, as it comes.
void ServeIn(TPipeWork w)
{
    std::vector<unsigned char> buffer(kChunk);
    while (!w.Stop->load()) {
        int moved = 0;
        const int rc = w.Device->Transfer(w.Endpoint, buffer.data(), int(buffer.size()), &moved, TUsbBridge::kPollMs);
        if (rc != 0 && rc != LIBUSB_ERROR_TIMEOUT)
            return;
        if (moved > 0 && !SendAll(w, buffer.data(), moved))
            return;
        if (CallerGone(w))
            return; // nobody reads any more
    }
}

// The status pipe: every request byte is answered with one report as decimal text.
void ServeStatus(TPipeWork w)
{
    unsigned char request[64];
    unsigned char report[64];
    while (WaitSocket(w, POLLIN)) {
        const ssize_t n = ::recv(w.Fd.Get(), request, sizeof request, MSG_DONTWAIT);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return;
        }
        int moved = 0;
        const int rc = w.Device->Transfer(w.Endpoint, report, int(sizeof report), &moved, TUsbBridge::kStatusMs);
        if (rc == LIBUSB_ERROR_TIMEOUT)
            continue; // no report: the caller's own time-out decides
        if (rc != 0)
            return;
        const std::string text = StatusText(report, moved);
        if (::send(w.Fd.Get(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
            return;
    }
}

} // namespace

std::string StatusText(const unsigned char* report, int length)
{
    unsigned long value = 0;
    for (int i = std::min(length, 4) - 1; i >= 0; --i)
        value = (value << 8) | report[i];
    return std::to_string(value) + "\r\n";
}

TUsbBridge::~TUsbBridge()
{
    FStop = true;
    Reap(true);
}

void TUsbBridge::AwaitEndpoint(const TUsbHandle* device, uint8_t endpoint)
{
    // A pipe whose caller has gone ends within its transfer's time-out; one still in use does not.
    const auto bound = std::chrono::milliseconds(kStatusMs + 2 * kPollMs);
    std::unique_lock<std::mutex> lock(FLock);
    FEnded.wait_for(lock, bound, [&] {
        return std::none_of(FPipes.begin(), FPipes.end(),
            [&](const TPipe& p) { return p.Device == device && p.Endpoint == endpoint && !p.Done.load(); });
    });
}

int TUsbBridge::Start(const std::shared_ptr<TUsbHandle>& device, const TUsbEndpoint& endpoint, bool nonBlocking)
{
    AwaitEndpoint(device.get(), endpoint.Address);
    Reap(false);
    const bool status = endpoint.In() && endpoint.Interrupt();
    int pair[2];
    if (::socketpair(AF_UNIX, (status ? SOCK_SEQPACKET : SOCK_STREAM) | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    TFd caller(pair[0]);
    TPipeWork work{TFd(pair[1]), device, endpoint, &FStop};
    ::fcntl(work.Fd.Get(), F_SETFL, ::fcntl(work.Fd.Get(), F_GETFL) | O_NONBLOCK);
    if (nonBlocking)
        ::fcntl(caller.Get(), F_SETFL, ::fcntl(caller.Get(), F_GETFL) | O_NONBLOCK);

    std::lock_guard<std::mutex> g(FLock);
    TPipe& pipe = FPipes.emplace_back();
    pipe.Device = device.get();
    pipe.Endpoint = endpoint.Address;
    std::atomic<bool>* done = &pipe.Done;
    void (*serve)(TPipeWork) = status ? ServeStatus : endpoint.In() ? ServeIn : ServeOut;
    pipe.Thread = std::thread([this, serve, done, w = std::move(work)]() mutable {
        serve(std::move(w));
        std::lock_guard<std::mutex> ended(FLock);
        done->store(true);
        FEnded.notify_all();
    });
    return caller.Release();
}

int TUsbBridge::Running()
{
    Reap(false);
    std::lock_guard<std::mutex> g(FLock);
    return int(FPipes.size());
}

void TUsbBridge::Reap(bool all)
{
    // Joined outside the lock: a thread takes it as it ends.
    std::list<TPipe> ended;
    {
        std::lock_guard<std::mutex> g(FLock);
        for (auto it = FPipes.begin(); it != FPipes.end();) {
            const auto next = std::next(it);
            if (all || it->Done.load())
                ended.splice(ended.end(), FPipes, it);
            it = next;
        }
    }
    for (TPipe& pipe : ended) {
        if (pipe.Thread.joinable())
            pipe.Thread.join();
    }
}

} // namespace VarnoUsb
