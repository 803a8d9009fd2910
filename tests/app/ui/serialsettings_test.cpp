/*
 * Checks the link text of TSerialSettings against fixed expected strings. Both the static
 * LinkDescription and the member Description are tested. On USB the text is " USB". Otherwise it
 * lists the port, baud rate, parity, data bits, stop bits and flow control after a leading space,
 * with "Custom" for a rate not in the named list.
 */
#include "serialsettings.h"

#include <gtest/gtest.h>

TEST(LinkDescription, SerialAndUsbTexts)
{
    const struct {
        TSerialSettings serial;
        const char* text;
    } cases[] = {
        {{"COM2", 38400, QSerialPort::Data7, QSerialPort::EvenParity, QSerialPort::TwoStop, QSerialPort::NoFlowControl},
         " COM2:38400,Even,7,2,None"},
        {{"COM1", 9600, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop, QSerialPort::HardwareControl},
         " COM1:9600,None,8,1,Hardware"},
        {{"/dev/pts/3", 115200, QSerialPort::Data5, QSerialPort::OddParity, QSerialPort::OneAndHalfStop,
          QSerialPort::SoftwareControl},
         " /dev/pts/3:115200,Odd,5,1.5,Software"},
        {{"/dev/ttyUSB0", 110, QSerialPort::Data6, QSerialPort::MarkParity, QSerialPort::OneStop, QSerialPort::NoFlowControl},
         " /dev/ttyUSB0:110,Mark,6,1,None"},
        {{"COM3", 256000, QSerialPort::Data8, QSerialPort::SpaceParity, QSerialPort::OneStop, QSerialPort::NoFlowControl},
         " COM3:256000,Space,8,1,None"},
        {{"COM4", 12345, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop, QSerialPort::NoFlowControl},
         " COM4:Custom,None,8,1,None"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TSerialSettings::LinkDescription(false, c.serial), QString(c.text));
        // Description must give the same text as LinkDescription with USB off.
        EXPECT_EQ(c.serial.Description(), QString(c.text));
        // The USB case ignores every serial field.
        EXPECT_EQ(TSerialSettings::LinkDescription(true, c.serial), QString(" USB"));
    }
}

TEST(LinkDescription, EveryNamedBaudRateIsShownAsItsNumber)
{
    for (qint32 rate : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000})
        EXPECT_EQ(TSerialSettings::BaudRateText(rate), QString::number(rate));
    // None of these four rates is in the named list, so each is shown as the word.
    for (qint32 rate : {0, 100, 250000, 921600})
        EXPECT_EQ(TSerialSettings::BaudRateText(rate), QString("Custom"));
}
