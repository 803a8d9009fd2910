#pragma once

#include "usb.h"
#include "varnocutter.h"

#include <QString>

// Points a cutter link at the virtual USB cutters in the given device folders: the search
// looks there only, and no USB device on the machine can answer for the cutter.
inline void UseVirtualUsb(TUSB& usb, TVarnoCutter& cutter, const QString& folders)
{
    usb.SetDeviceFolders(folders);
    usb.SetVendorID(0xFFFF);
    usb.SetProductID(0xFFFF);
    cutter.SetUSB(&usb);
    cutter.SetAutoUSB(false);
    cutter.SetPort(prtUSB);
}
