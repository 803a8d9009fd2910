#pragma once

#include "comtransport.h"

#include <QString>

// The link description of the status bar: " USB" for the USB link, else
// " " + port + ":" + baud + "," + parity + "," + data bits + "," + stop bits + "," + flow,
// e.g. " COM2:38400,Even,7,2,None".
class TLinkDescription {
public:
    static QString Text(bool usb, const TComLineSettings& serial);
    // "110" ... "256000" for the rates a serial port names, "Custom" for any other.
    static QString BaudRateText(int baud);
};
