#pragma once

#include <QByteArray>
#include <QString>

// Single-byte Windows code pages of the resource records: 1252 (Western European) and
// 1250 (Central European, for Polish). Bytes a code page leaves undefined map to U+0080..U+00FF
// so that decoding never loses a byte.
class TCodePage {
public:
    static bool IsSupported(int codePage);
    static QString Decode(const QByteArray& bytes, int codePage);
    // Encodes a text; false in *ok when a character has no byte in the code page (it becomes '?').
    static QByteArray Encode(const QString& text, int codePage, bool* ok = nullptr);
};
