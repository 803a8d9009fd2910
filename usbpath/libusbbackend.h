#pragma once

#include "usbbackend.h"

#include <memory>

struct libusb_context;

namespace VarnoUsb {

// The USB stack through libusb-1.0.
class TLibusbBackend : public TUsbBackend {
public:
    TLibusbBackend();
    int Devices(std::vector<TUsbDeviceInfo>* devices) override;
    int Open(const TUsbDeviceInfo& device, std::unique_ptr<TUsbHandle>* handle) override;
    std::string NodePath(const TUsbDeviceInfo& device) const override;

private:
    // Created on first use; shared with every open handle, so it outlives them.
    int Context(std::shared_ptr<libusb_context>* context);

    std::shared_ptr<libusb_context> FContext;
};

} // namespace VarnoUsb
