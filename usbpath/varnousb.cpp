#include "varnousb.h"

#include "devicesearch.h"
#include "libusbbackend.h"
#include "usbbridge.h"

namespace {

// Built on first use, torn down when the library is unloaded: the bridge's threads end first,
// then the USB stack goes.
VarnoUsb::TDeviceSearch& Search()
{
    static VarnoUsb::TLibusbBackend backend;
    static VarnoUsb::TUsbBridge bridge;
    static VarnoUsb::TDeviceSearch search(&backend, &bridge);
    return search;
}

} // namespace

extern "C" int open_file(const char* name, uint32_t flags)
{
    return Search().OpenFile(name, flags);
}

extern "C" int open_dev(void)
{
    return Search().OpenDev();
}

extern "C" void set_search(const char* folders, unsigned vendor, unsigned product)
{
    Search().SetSearch(folders, vendor, product);
}

extern "C" const char* last_error(void)
{
    return Search().LastError().c_str();
}
