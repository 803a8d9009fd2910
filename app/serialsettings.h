#pragma once

#include <QSerialPort>
#include <QString>

// The serial line settings the port set-up dialog edits and the status bar describes; the
// frame copies them into and out of its serial port.
struct TSerialSettings {
    QString Port;
    qint32 BaudRate = 9600;
    QSerialPort::DataBits DataBits = QSerialPort::Data8;
    QSerialPort::Parity Parity = QSerialPort::NoParity;
    QSerialPort::StopBits StopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl FlowControl = QSerialPort::HardwareControl;

    bool operator==(const TSerialSettings&) const = default;

    // Texts of the single values as the link description shows them.
    static QString BaudRateText(qint32 rate);  // "110" ... "256000", "Custom" for other rates
    static QString ParityText(QSerialPort::Parity parity);  // "None", "Odd", "Even", "Mark", "Space"
    static QString DataBitsText(QSerialPort::DataBits bits);  // "5" ... "8"
    static QString StopBitsText(QSerialPort::StopBits bits);  // "1", "1.5", "2"
    static QString FlowControlText(QSerialPort::FlowControl flow);  // "Hardware", "Software", "None"

    // The status bar's link description: " USB" for the USB link, else
    // " " + port + ":" + baud + "," + parity + "," + data bits + "," + stop bits + "," + flow.
    static QString LinkDescription(bool usb, const TSerialSettings& serial);
    QString Description() const { return LinkDescription(false, *this); }
};
