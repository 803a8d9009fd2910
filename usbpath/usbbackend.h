#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The seam around libusb: what the search and the bridge need of the USB stack. Results are
// libusb's error codes (0 or negative), so the fake in the tests speaks the same language.
namespace VarnoUsb {

struct TUsbEndpoint {
    uint8_t Address = 0; // bit 7: towards the host
    uint8_t Attributes = 0; // bits 0-1: the transfer type
    uint16_t MaxPacket = 64;

    bool In() const { return (Address & 0x80) != 0; }
    bool Interrupt() const { return (Attributes & 0x03) == 3; }
};

struct TUsbDeviceInfo {
    uint16_t Vendor = 0;
    uint16_t Product = 0;
    uint8_t Bus = 0;
    uint8_t Address = 0;
    int Interface = -1; // the first vendor-specific interface; -1: none
    std::vector<TUsbEndpoint> Endpoints; // of that interface, in descriptor order
};

// An opened device with its interface claimed; closed and released when destroyed.
class TUsbHandle {
public:
    virtual ~TUsbHandle() = default;
    virtual int Transfer(const TUsbEndpoint& endpoint, unsigned char* data, int length, int* transferred,
        unsigned timeoutMs)
        = 0;
};

class TUsbBackend {
public:
    virtual ~TUsbBackend() = default;
    virtual int Devices(std::vector<TUsbDeviceInfo>* devices) = 0;
    // Opens the device and claims its vendor-specific interface.
    virtual int Open(const TUsbDeviceInfo& device, std::unique_ptr<TUsbHandle>* handle) = 0;
    // The device's node in the file system (what open_dev opens).
    virtual std::string NodePath(const TUsbDeviceInfo& device) const = 0;
};

} // namespace VarnoUsb
