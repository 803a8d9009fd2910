/*
 * Maps between baud rates and termios speed codes by a linear search of one fixed table, which is
 * built once on first use; a speed or code that is not in the table gives 0.
 */
#include "serialspeeds.h"

#include <termios.h>

const QList<TSerialSpeed>& TSerialSpeeds::Table()
{
    static const QList<TSerialSpeed> table{
        {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    return table;
}

unsigned TSerialSpeeds::Code(int baud)
{
    for (const TSerialSpeed& s : Table())
        if (s.Baud == baud)
            return s.Code;
    return 0;
}

int TSerialSpeeds::Baud(unsigned code)
{
    for (const TSerialSpeed& s : Table())
        if (s.Code == code)
            return s.Baud;
    return 0;
}
