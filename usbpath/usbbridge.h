#pragma once

#include "usbbackend.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace VarnoUsb {

// Bridges USB endpoints to sockets: each bridged pipe is a socket pair, one end for the caller,
// the other served by a thread of its own that moves the bytes between it and the endpoint.
// A pipe ends when the caller closes its end or the device fails (the caller then sees its
// socket closed); the device is released when its last pipe has ended. Bytes towards the
// device leave the socket only once the device has taken them, so the caller's unsent count
// (SIOCOUTQ) tells what has not arrived; what was written before a close is still delivered.
class TUsbBridge {
public:
    TUsbBridge() = default;
    // Ends every pipe and waits for its thread: nothing runs once the library is unloaded.
    ~TUsbBridge();
    TUsbBridge(const TUsbBridge&) = delete;
    TUsbBridge& operator=(const TUsbBridge&) = delete;

    // The caller's end, or -1 with errno set.
    int Start(const std::shared_ptr<TUsbHandle>& device, const TUsbEndpoint& endpoint, bool nonBlocking);

    // Pipes still running (for the tests).
    int Running();

    // How long one transfer may wait before the thread looks whether its pipe is still wanted.
    static constexpr unsigned kPollMs = 100;
    // How long a device may take nothing more once the caller has closed a pipe towards it.
    static constexpr unsigned kDrainMs = 10000;
    // How long the status pipe waits for the device's report.
    static constexpr unsigned kStatusMs = 1000;

private:
    struct TPipe {
        std::thread Thread;
        std::atomic<bool> Done{false};
        const TUsbHandle* Device = nullptr;
        uint8_t Endpoint = 0;
    };

    void Reap(bool all);
    // Waits (boundedly) until no other pipe serves the endpoint: one closed a moment ago may be
    // in its last transfer and would take what the device sends for the new one.
    void AwaitEndpoint(const TUsbHandle* device, uint8_t endpoint);

    std::mutex FLock;
    std::condition_variable FEnded;
    std::list<TPipe> FPipes;
    std::atomic<bool> FStop{false};
};

// The status report of the device (a little-endian count of 1 to 4 bytes) as decimal text.
std::string StatusText(const unsigned char* report, int length);

} // namespace VarnoUsb
