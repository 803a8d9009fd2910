/*
 * Turns serial line settings into the texts of the status bar's link description. Each value has
 * its own text function, and LinkDescription joins them after the port name.
 */
#include "serialsettings.h"

QString TSerialSettings::BaudRateText(qint32 rate)
{
    // The rates a serial port offers by name; anything else is a custom rate.
    static const qint32 standard[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                      19200, 38400, 56000, 57600, 115200, 128000, 256000};
    // Only an exact match with the list prints the number: 9600 gives "9600", but 250000 gives
    // "Custom".
    for (qint32 r : standard)
        if (r == rate)
            return QString::number(rate);
    return QStringLiteral("Custom");
}

QString TSerialSettings::ParityText(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::NoParity: return QStringLiteral("None");
    case QSerialPort::OddParity: return QStringLiteral("Odd");
    case QSerialPort::EvenParity: return QStringLiteral("Even");
    case QSerialPort::MarkParity: return QStringLiteral("Mark");
    case QSerialPort::SpaceParity: return QStringLiteral("Space");
    }
    // Reached only for a value outside the named cases, which then shows as "None".
    return QStringLiteral("None");
}

QString TSerialSettings::DataBitsText(QSerialPort::DataBits bits)
{
    // The enum's value is the bit count itself, so Data8 prints "8".
    return QString::number(int(bits));
}

QString TSerialSettings::StopBitsText(QSerialPort::StopBits bits)
{
    switch (bits) {
    case QSerialPort::OneStop: return QStringLiteral("1");
    case QSerialPort::OneAndHalfStop: return QStringLiteral("1.5");
    case QSerialPort::TwoStop: return QStringLiteral("2");
    }
    // Any value outside the three named cases falls back to "1".
    return QStringLiteral("1");
}

QString TSerialSettings::FlowControlText(QSerialPort::FlowControl flow)
{
    switch (flow) {
    case QSerialPort::HardwareControl: return QStringLiteral("Hardware");
    case QSerialPort::SoftwareControl: return QStringLiteral("Software");
    case QSerialPort::NoFlowControl: return QStringLiteral("None");
    }
    // Any value outside the three named modes shows as "Custom".
    return QStringLiteral("Custom");
}

QString TSerialSettings::LinkDescription(bool usb, const TSerialSettings& s)
{
    if (usb)
        return QStringLiteral(" USB");
    // With port "COM1" and the default settings, this gives " COM1:9600,None,8,1,Hardware".
    return QLatin1Char(' ') + s.Port + QLatin1Char(':') + BaudRateText(s.BaudRate) + QLatin1Char(',')
        + ParityText(s.Parity) + QLatin1Char(',') + DataBitsText(s.DataBits) + QLatin1Char(',')
        + StopBitsText(s.StopBits) + QLatin1Char(',') + FlowControlText(s.FlowControl);
}
