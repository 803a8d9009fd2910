#pragma once

// The slice sizes of the USB transport: reads of InputSize bytes, writes of OutputSize bytes.
// Each value is rounded down to a multiple of 16 and kept within 16..8192.
class TUSBBuffer {
public:
    static constexpr int kMinimum = 16;
    static constexpr int kMaximum = 8192;

    int InputSize() const { return FInputSize; }
    void SetInputSize(int value) { FInputSize = Fit(value); }
    int OutputSize() const { return FOutputSize; }
    void SetOutputSize(int value) { FOutputSize = Fit(value); }
    void Assign(const TUSBBuffer& other)
    {
        FInputSize = other.FInputSize;
        FOutputSize = other.FOutputSize;
    }

    static int Fit(int value);

private:
    int FInputSize = 64;
    int FOutputSize = 256;
};
