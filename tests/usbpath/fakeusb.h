#pragma once

#include "usbbackend.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A USB stack without hardware: devices with a vendor-specific interface whose endpoints
// carry what the test puts in and keep what the library sends.
class FakeUsbDevice {
public:
    // PIPE00 bulk in, PIPE01 bulk out, PIPE02 interrupt in (status), PIPE03 bulk out.
    static VarnoUsb::TUsbDeviceInfo Cutter(uint16_t vendor, uint16_t product, uint8_t address);

    VarnoUsb::TUsbDeviceInfo Info;
    int OpenResult = 0; // what opening it gives (a libusb error code to refuse)

    // Called by the handle, from the bridge's threads.
    int Transfer(const VarnoUsb::TUsbEndpoint& endpoint, unsigned char* data, int length, int* transferred, unsigned timeoutMs);

    // Test side.
    void QueueIn(uint8_t endpoint, const std::string& bytes);
    std::string Received(uint8_t endpoint);
    bool WaitReceived(uint8_t endpoint, std::size_t bytes, int ms);
    // From now on every transfer fails with this code (LIBUSB_ERROR_NO_DEVICE: unplugged).
    void FailTransfers(int code);
    // While held, the OUT endpoints take nothing: every transfer to them times out (a busy device).
    void HoldOut(bool held);
    // Waits until a transfer to an OUT endpoint is being held.
    bool WaitHeld(int ms);
    int Opens();
    int Closes();
    void HandleClosed();
    void HandleOpened();
    bool WaitClosed(int closes, int ms);

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::map<uint8_t, std::string> FIn;
    std::map<uint8_t, std::string> FOut;
    int FFail = 0;
    bool FHoldOut = false;
    int FHeld = 0;
    int FOpens = 0;
    int FCloses = 0;
};

class FakeUsbBackend : public VarnoUsb::TUsbBackend {
public:
    std::vector<FakeUsbDevice*> Devices_;
    int ListResult = 0;

    int Devices(std::vector<VarnoUsb::TUsbDeviceInfo>* devices) override;
    int Open(const VarnoUsb::TUsbDeviceInfo& device, std::unique_ptr<VarnoUsb::TUsbHandle>* handle) override;
    std::string NodePath(const VarnoUsb::TUsbDeviceInfo& device) const override;
    std::string NodeFolder;
};
