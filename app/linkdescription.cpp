/*
 * Builds the status bar's text describing the serial or USB link.
 */
#include "linkdescription.h"

#include "comport.h"

QString TLinkDescription::BaudRateText(int baud)
{
    static const int named[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                19200, 38400, 56000, 57600, 115200, 128000, 256000};
    // Only exact matches are named: 38400 gives "38400", while 250000 gives "Custom".
    for (int r : named)
        if (r == baud)
            return QString::number(baud);
    return QStringLiteral("Custom");
}

QString TLinkDescription::Text(bool usb, const TComLineSettings& s)
{
    // For USB the serial settings are ignored.
    if (usb)
        return QStringLiteral(" USB");
    // Parity, data bits, stop bits and flow control use TComPort's texts.
    return QLatin1Char(' ') + s.Port + QLatin1Char(':') + BaudRateText(s.BaudRate) + QLatin1Char(',')
        + TComPort::ParityText(s.Parity) + QLatin1Char(',') + TComPort::DataBitsText(s.DataBits) + QLatin1Char(',')
        + TComPort::StopBitsText(s.StopBits) + QLatin1Char(',') + TComPort::FlowControlText(s.FlowControl);
}
