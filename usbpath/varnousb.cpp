#include "varnousb.h"

#include "devicesearch.h"
#include "libusbbackend.h"
#include "usbbridge.h"

#include <cerrno>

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

// Releasing a device after a failure may touch errno: the caller gets the failure's own.
int Result(int fd)
{
    if (fd < 0)
        errno = Search().LastErrno();
    return fd;
}

} // namespace

extern "C" int open_file(const char* name, uint32_t flags)
{
    return Result(Search().OpenFile(name, flags));
}

extern "C" int open_dev(void)
{
    return Result(Search().OpenDev());
}

extern "C" void set_search(const char* folders, unsigned vendor, unsigned product)
{
    Search().SetSearch(folders, vendor, product);
}

extern "C" const char* last_error(void)
{
    return Search().LastError().c_str();
}
