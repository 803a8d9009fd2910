/*
 * Implements the USB backend on libusb. Devices and Open each take a fresh device list from one
 * shared context. Devices reports each device's identifiers, its bus position and its first
 * vendor-specific interface with that interface's endpoints. Open finds the same bus and address
 * again, opens the device and claims that interface. The resulting handle holds a share of the
 * context, so the context is exited only after every handle is gone. The handle releases the
 * interface before the device is closed, and Transfer chooses an interrupt or a bulk transfer from
 * the endpoint's attribute bits.
 */
#include "libusbbackend.h"

#include <libusb.h>

#include <cstdio>
#include <utility>

namespace VarnoUsb {

namespace {

// One owner per kind of libusb resource.
struct TDeviceListDeleter {
    // The 1 drops the list's reference on each device; libusb_open takes its own reference, so an
    // opened handle outlives the list.
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
using TDeviceList = std::unique_ptr<libusb_device*, TDeviceListDeleter>;

// The devices the system sees now, owned by list; a libusb error code, or 0.
int DeviceList(libusb_context* context, TDeviceList* list, ssize_t* count)
{
    libusb_device** raw = nullptr;
    *count = libusb_get_device_list(context, &raw);
    // A negative count is a libusb error code: it is returned as the result and the count is set
    // to 0, so the caller's loop runs over nothing.
    if (*count < 0)
        return int(std::exchange(*count, 0));
    list->reset(raw);
    return 0;
}

struct TConfigDeleter {
    void operator()(libusb_config_descriptor* config) const { libusb_free_config_descriptor(config); }
};
using TConfig = std::unique_ptr<libusb_config_descriptor, TConfigDeleter>;

struct TDeviceHandleDeleter {
    void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
using TDeviceHandle = std::unique_ptr<libusb_device_handle, TDeviceHandleDeleter>;

constexpr uint8_t kVendorSpecific = 0xFF;

// The first vendor-specific interface of the active configuration (its first setting).
void DescribeInterface(libusb_device* device, TUsbDeviceInfo* info)
{
    libusb_config_descriptor* raw = nullptr;
    // On failure info keeps Interface -1 and no endpoints, so the device is still listed, marked
    // as having no vendor-specific interface.
    if (libusb_get_active_config_descriptor(device, &raw) != 0)
        return;
    const TConfig config(raw);
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& itf = config->interface[i];
        // Only the first alternate setting is examined; an interface without settings, or whose
        // first setting has another class, is skipped.
        if (itf.num_altsetting < 1 || itf.altsetting[0].bInterfaceClass != kVendorSpecific)
            continue;
        const libusb_interface_descriptor& setting = itf.altsetting[0];
        info->Interface = setting.bInterfaceNumber;
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = setting.endpoint[e];
            info->Endpoints.push_back({ep.bEndpointAddress, ep.bmAttributes, ep.wMaxPacketSize});
        }
        // Stops at the first match, so a later vendor-specific interface is never reported.
        return;
    }
}

// The interface stays claimed as long as the handle lives.
class TLibusbHandle : public TUsbHandle {
public:
    TLibusbHandle(std::shared_ptr<libusb_context> context, TDeviceHandle handle, int interface)
        : FContext(std::move(context))
        , FHandle(std::move(handle))
        , FInterface(interface)
    {
    }
    // Runs before FHandle's deleter closes the device, because members are destroyed after the
    // destructor body.
    ~TLibusbHandle() override { libusb_release_interface(FHandle.get(), FInterface); }

    int Transfer(const TUsbEndpoint& endpoint, unsigned char* data, int length, int* transferred,
        unsigned timeoutMs) override
    {
        if (endpoint.Interrupt())
            return libusb_interrupt_transfer(FHandle.get(), endpoint.Address, data, length, transferred, timeoutMs);
        return libusb_bulk_transfer(FHandle.get(), endpoint.Address, data, length, transferred, timeoutMs);
    }

private:
    std::shared_ptr<libusb_context> FContext; // declared first: destroyed last
    TDeviceHandle FHandle;
    int FInterface;
};

} // namespace

TLibusbBackend::TLibusbBackend() = default;

int TLibusbBackend::Context(std::shared_ptr<libusb_context>* context)
{
    // libusb_init runs only once; on failure FContext stays empty, and the next call tries again.
    if (!FContext) {
        libusb_context* raw = nullptr;
        const int rc = libusb_init(&raw);
        if (rc != 0)
            return rc;
        // libusb_exit runs only when the backend and every handle holding a copy have let go.
        FContext.reset(raw, [](libusb_context* c) { libusb_exit(c); });
    }
    *context = FContext;
    return 0;
}

int TLibusbBackend::Devices(std::vector<TUsbDeviceInfo>* devices)
{
    // Cleared first, so a failure returns an empty list rather than stale entries.
    devices->clear();
    std::shared_ptr<libusb_context> context;
    TDeviceList list;
    ssize_t count = 0;
    if (const int rc = Context(&context); rc != 0)
        return rc;
    if (const int rc = DeviceList(context.get(), &list, &count); rc != 0)
        return rc;
    libusb_device** raw = list.get();
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor d{};
        // A device whose descriptor cannot be read is left out instead of failing the whole list.
        if (libusb_get_device_descriptor(raw[i], &d) != 0)
            continue;
        TUsbDeviceInfo info;
        info.Vendor = d.idVendor;
        info.Product = d.idProduct;
        info.Bus = libusb_get_bus_number(raw[i]);
        info.Address = libusb_get_device_address(raw[i]);
        DescribeInterface(raw[i], &info);
        devices->push_back(std::move(info));
    }
    return 0;
}

int TLibusbBackend::Open(const TUsbDeviceInfo& device, std::unique_ptr<TUsbHandle>* handle)
{
    std::shared_ptr<libusb_context> context;
    TDeviceList list;
    ssize_t count = 0;
    if (const int rc = Context(&context); rc != 0)
        return rc;
    if (const int rc = DeviceList(context.get(), &list, &count); rc != 0)
        return rc;
    libusb_device** raw = list.get();
    for (ssize_t i = 0; i < count; ++i) {
        // Matched by bus and address only; the vendor and product in device are not checked again.
        if (libusb_get_bus_number(raw[i]) != device.Bus || libusb_get_device_address(raw[i]) != device.Address)
            continue;
        libusb_device_handle* rawHandle = nullptr;
        if (const int rc = libusb_open(raw[i], &rawHandle); rc != 0)
            return rc;
        TDeviceHandle opened(rawHandle);
        // A kernel driver bound to the interface steps aside while we hold it.
        libusb_set_auto_detach_kernel_driver(opened.get(), 1);
        // On failure opened closes the device as it goes out of scope; no interface was claimed,
        // so nothing is released.
        if (const int rc = libusb_claim_interface(opened.get(), device.Interface); rc != 0)
            return rc;
        *handle = std::make_unique<TLibusbHandle>(context, std::move(opened), device.Interface);
        return 0;
    }
    // No device sits at that bus and address now.
    return LIBUSB_ERROR_NO_DEVICE;
}

std::string TLibusbBackend::NodePath(const TUsbDeviceInfo& device) const
{
    char path[64];
    // Bus 1, address 7 gives /dev/bus/usb/001/007; both values are uint8_t, so at most three
    // digits each fit the buffer.
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", unsigned(device.Bus), unsigned(device.Address));
    return path;
}

} // namespace VarnoUsb
