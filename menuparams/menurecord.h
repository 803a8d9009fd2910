#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One localisation record of an item: zero-terminated single-byte texts followed by 16-bit
// little-endian words of which only the low byte counts, read as a signed 8-bit number.
//   100 enumtext: name, options, hint, visible, test pattern
//   101 numeric:  name, hint, units, visible, test pattern, decimals, increment, multiplier
//   102 string, 103 array: name, hint, visible
struct TMenuRecord {
    QString Name;
    QString Options;
    QString Hint;
    QString Units;
    int Visible = 1;
    int TestPattern = 0;
    int Decimals = 0;
    int Increment = 1;
    int Multiplier = 1;

    // The record of a resource type; nothing when the type is unknown or the bytes end before
    // the last field (a short record is never read past its end).
    static std::optional<TMenuRecord> Decode(int type, const QByteArray& bytes, int codePage);
    // The bytes of a record; ok is false when a text does not fit the code page.
    static QByteArray Encode(int type, const TMenuRecord& record, int codePage, bool* ok = nullptr);
};
