/*
 * Checks the text TLinkDescription builds to describe a link. On USB the text is " USB". Otherwise
 * it is a leading space, the port name, a colon, and then baud rate, parity, data bits, stop bits
 * and flow control joined by commas. Baud rates outside a fixed list of named rates are shown as
 * "Custom".
 */
#include "linkdescription.h"

#include <gtest/gtest.h>

TEST(LinkDescription, SerialAndUsbTexts)
{
    const struct {
        TComLineSettings serial;
        const char* text;
    } cases[] = {
        {{"COM2", 38400, 7, TParity::Even, TStopBits::Two, TFlowControl::None}, " COM2:38400,Even,7,2,None"},
        {{"COM1", 9600, 8, TParity::None, TStopBits::One, TFlowControl::Hardware}, " COM1:9600,None,8,1,Hardware"},
        {{"/dev/pts/3", 115200, 5, TParity::Odd, TStopBits::OneAndHalf, TFlowControl::Software},
         " /dev/pts/3:115200,Odd,5,1.5,Software"},
        {{"/dev/ttyUSB0", 110, 6, TParity::Mark, TStopBits::One, TFlowControl::Custom},
         " /dev/ttyUSB0:110,Mark,6,1,Custom"},
        {{"COM3", 256000, 8, TParity::Space, TStopBits::One, TFlowControl::None}, " COM3:256000,Space,8,1,None"},
        {{"COM4", 12345, 8, TParity::None, TStopBits::One, TFlowControl::None}, " COM4:Custom,None,8,1,None"},
    };
    for (const auto& c : cases) {
        // The USB flag decides alone: with false the serial fields are formatted, and with true
        // the same settings give " USB". So each case checks both.
        EXPECT_EQ(TLinkDescription::Text(false, c.serial), QString(c.text));
        EXPECT_EQ(TLinkDescription::Text(true, c.serial), QString(" USB"));
    }
}

TEST(LinkDescription, EveryNamedBaudRateIsShownAsItsNumber)
{
    for (int rate : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000})
        EXPECT_EQ(TLinkDescription::BaudRateText(rate), QString::number(rate));
    // None of 0, 100, 250000 or 921600 is in the named list, so each is shown as the word rather
    // than its number.
    for (int rate : {0, 100, 250000, 921600})
        EXPECT_EQ(TLinkDescription::BaudRateText(rate), QString("Custom"));
}
