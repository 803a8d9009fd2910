#pragma once

#include <QList>

struct TSerialSpeed {
    int Baud;
    unsigned Code; // the termios speed code (B9600, ...)
};

// Serial line speeds and their termios codes: one table for the cutter's end of the line and
// for whatever opens the other end like a serial port, so the two cannot drift apart. It
// covers the cutter's speeds and the faster ones a program may probe with.
class TSerialSpeeds {
public:
    static const QList<TSerialSpeed>& Table();
    static unsigned Code(int baud); // 0 when the table has no code for the speed
    static int Baud(unsigned code); // 0 for a code not in the table
};
