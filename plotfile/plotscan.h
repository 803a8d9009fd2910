#pragma once

#include <cstdint>

// Byte-level helpers the plot readers share. Numbers are read in place, digit by digit, so a
// run of digits of any length costs linear time and cannot overflow.
namespace PlotScan {

constexpr char Esc = 27;
constexpr char Etx = 3;

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// A decimal number at p ("-12", "+3.5", ".25", "7."); p is left after it. False (p unchanged)
// when no digit is there.
inline bool ReadNumber(const char*& p, const char* end, double* value)
{
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+'))
        negative = *q++ == '-';
    // Beyond 18 digits only the magnitude counts: the value is far outside any drawing.
    std::int64_t whole = 0;
    int digits = 0;
    int dropped = 0;
    for (; q < end && IsDigit(*q); ++q, ++digits) {
        if (digits < 18)
            whole = whole * 10 + (*q - '0');
        else
            ++dropped;
    }
    double v = double(whole);
    for (; dropped > 0 && v < 1e300; --dropped)
        v *= 10;
    if (q < end && *q == '.') {
        ++q;
        std::int64_t fraction = 0;
        double scale = 1;
        for (; q < end && IsDigit(*q); ++q, ++digits) {
            if (scale < 1e15) {
                fraction = fraction * 10 + (*q - '0');
                scale *= 10;
            }
        }
        v += double(fraction) / scale;
    }
    if (digits == 0)
        return false;
    *value = negative ? -v : v;
    p = q;
    return true;
}

// Skips an escape sequence at p (p at the ESC): a command-language sequence up to its "END.",
// or a device-control sequence (ESC "." letter, parameters up to ":"). Returns where plot data
// goes on.
inline const char* SkipEscape(const char* p, const char* end)
{
    const char* q = p + 1;
    if (end - q >= 3 && q[0] == ';' && q[1] == '@' && q[2] == ':') {
        for (q += 3; q + 4 <= end; ++q)
            if (q[0] == 'E' && q[1] == 'N' && q[2] == 'D' && q[3] == '.')
                return q + 4;
        return end;
    }
    if (q < end && *q == '.') {
        ++q;
        if (q >= end)
            return end;
        const char kind = *q++;
        if (kind == '(' || kind == ')' || kind == 'Y' || kind == 'Z')
            return q;
        // Parameters are short; a missing ":" must not swallow the plot.
        for (const char* limit = q + 64; q < end && q < limit; ++q)
            if (*q == ':')
                return q + 1;
        return q;
    }
    return q;
}

} // namespace PlotScan
