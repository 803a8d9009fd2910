/*
 * Simulates USB devices for the bridge tests. FakeUsbBackend lists and opens FakeUsbDevice
 * objects, and each open returns a FakeHandle that forwards every transfer to
 * FakeUsbDevice::Transfer. All device state (queued IN bytes, received OUT bytes, failure code,
 * hold flag, counters) sits behind one mutex, and one condition variable is notified on changes,
 * so both transfer threads and the test's Wait calls wake. A test feeds input with QueueIn, steers
 * the device with FailTransfers and HoldOut, and checks results with Received and the Wait
 * helpers.
 */
#include "fakeusb.h"

#include <libusb.h>

#include <chrono>
#include <cstring>

using namespace VarnoUsb;

namespace {

class FakeHandle : public TUsbHandle {
public:
    // Construction counts an open and destruction counts a close, so Opens and Closes track handle
    // lifetimes; the device must outlive every handle.
    explicit FakeHandle(FakeUsbDevice* device)
        : FDevice(device)
    {
        FDevice->HandleOpened();
    }
    ~FakeHandle() override { FDevice->HandleClosed(); }
    int Transfer(const TUsbEndpoint& endpoint, unsigned char* data, int length, int* transferred, unsigned timeoutMs) override
    {
        return FDevice->Transfer(endpoint, data, length, transferred, timeoutMs);
    }

private:
    // Not owned by the handle.
    FakeUsbDevice* FDevice;
};

} // namespace

// Bus is always 1, so two devices made with the same address match the same Open call, and the
// first one in Devices_ wins.
TUsbDeviceInfo FakeUsbDevice::Cutter(uint16_t vendor, uint16_t product, uint8_t address)
{
    TUsbDeviceInfo d;
    d.Vendor = vendor;
    d.Product = product;
    d.Bus = 1;
    d.Address = address;
    d.Interface = 0;
    // The four endpoints follow the order in the header's PIPE comment; tests pick them as
    // Endpoints[0] to [2].
    d.Endpoints = {{0x81, 0x02, 64}, {0x01, 0x02, 64}, {0x82, 0x03, 8}, {0x02, 0x02, 64}};
    return d;
}

int FakeUsbDevice::Transfer(const TUsbEndpoint& endpoint, unsigned char* data, int length, int* transferred, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(FLock);
    *transferred = 0;
    // A failure code is checked before anything else, so a failing device neither queues nor
    // delivers bytes.
    if (FFail != 0)
        return FFail;
    if (!endpoint.In()) {
        // FHeld only ever grows, so once one transfer has been held, WaitHeld keeps returning
        // true.
        if (FHoldOut) {
            ++FHeld;
            FChanged.notify_all();
        }
        // When not held, the predicate is already true and no waiting happens; while held, the
        // transfer waits the full timeout and reports LIBUSB_ERROR_TIMEOUT with nothing
        // transferred.
        if (!FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !FHoldOut || FFail != 0; }))
            return LIBUSB_ERROR_TIMEOUT;
        // A failure set during the wait wins over the write: none of the bytes are kept.
        if (FFail != 0)
            return FFail;
        // OUT transfers are taken whole, never in part.
        FOut[endpoint.Address].append(reinterpret_cast<const char*>(data), std::size_t(length));
        *transferred = length;
        FChanged.notify_all();
        return 0;
    }
    // operator[] creates an empty queue for an endpoint nobody has fed yet.
    std::string& queue = FIn[endpoint.Address];
    if (!FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !queue.empty() || FFail != 0; }))
        return LIBUSB_ERROR_TIMEOUT;
    if (FFail != 0)
        return FFail;
    // Example: with 100 bytes queued and length 64, the caller gets 64 and the remaining 36 wait
    // for the next transfer.
    const std::size_t n = std::min(queue.size(), std::size_t(length));
    std::memcpy(data, queue.data(), n);
    queue.erase(0, n);
    *transferred = int(n);
    return 0;
}

void FakeUsbDevice::QueueIn(uint8_t endpoint, const std::string& bytes)
{
    std::lock_guard<std::mutex> g(FLock);
    FIn[endpoint] += bytes;
    FChanged.notify_all();
}

std::string FakeUsbDevice::Received(uint8_t endpoint)
{
    std::lock_guard<std::mutex> g(FLock);
    // Returns everything received on the endpoint since the device was made; FOut is never
    // cleared.
    return FOut[endpoint];
}

bool FakeUsbDevice::WaitReceived(uint8_t endpoint, std::size_t bytes, int ms)
{
    std::unique_lock<std::mutex> lock(FLock);
    // Compares the cumulative total, so bytes from earlier writes count toward the target.
    return FChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FOut[endpoint].size() >= bytes; });
}

void FakeUsbDevice::FailTransfers(int code)
{
    std::lock_guard<std::mutex> g(FLock);
    // The code is sticky; passing 0 lets transfers run normally again, since every check tests for
    // nonzero.
    FFail = code;
    FChanged.notify_all();
}

void FakeUsbDevice::HoldOut(bool held)
{
    std::lock_guard<std::mutex> g(FLock);
    FHoldOut = held;
    // Waking waiters lets held OUT transfers finish once the hold is released.
    FChanged.notify_all();
}

bool FakeUsbDevice::WaitHeld(int ms)
{
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FHeld > 0; });
}

int FakeUsbDevice::Opens()
{
    std::lock_guard<std::mutex> g(FLock);
    return FOpens;
}

int FakeUsbDevice::Closes()
{
    std::lock_guard<std::mutex> g(FLock);
    return FCloses;
}

void FakeUsbDevice::HandleOpened()
{
    std::lock_guard<std::mutex> g(FLock);
    ++FOpens;
}

void FakeUsbDevice::HandleClosed()
{
    std::lock_guard<std::mutex> g(FLock);
    ++FCloses;
    // Only closes notify, because WaitClosed is the only wait on the counters.
    FChanged.notify_all();
}

bool FakeUsbDevice::WaitClosed(int closes, int ms)
{
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FCloses >= closes; });
}

int FakeUsbBackend::Devices(std::vector<TUsbDeviceInfo>* devices)
{
    // Cleared even when listing fails, so a caller never sees stale entries.
    devices->clear();
    if (ListResult != 0)
        return ListResult;
    for (FakeUsbDevice* d : Devices_)
        devices->push_back(d->Info);
    return 0;
}

int FakeUsbBackend::Open(const TUsbDeviceInfo& device, std::unique_ptr<TUsbHandle>* handle)
{
    for (FakeUsbDevice* d : Devices_) {
        // Devices match by bus and address alone; vendor and product are ignored.
        if (d->Info.Bus != device.Bus || d->Info.Address != device.Address)
            continue;
        // Lets a test refuse the open with a chosen libusb code before any handle exists.
        if (d->OpenResult != 0)
            return d->OpenResult;
        *handle = std::make_unique<FakeHandle>(d);
        return 0;
    }
    return LIBUSB_ERROR_NO_DEVICE;
}

std::string FakeUsbBackend::NodePath(const TUsbDeviceInfo& device) const
{
    // Example: NodeFolder "/tmp/n" with bus 1 and address 3 gives "/tmp/n/usb-1-3".
    return NodeFolder + "/usb-" + std::to_string(device.Bus) + "-" + std::to_string(device.Address);
}
