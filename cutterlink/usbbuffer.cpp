#include "usbbuffer.h"

#include <algorithm>

int TUSBBuffer::Fit(int value)
{
    // Rounding toward minus infinity keeps negative values below the minimum.
    const int rounded = value >= 0 ? value / 16 * 16 : -((-value + 15) / 16 * 16);
    return std::clamp(rounded, kMinimum, kMaximum);
}
