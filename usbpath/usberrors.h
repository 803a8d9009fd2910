#pragma once

#include <string>

namespace VarnoUsb {

// libusb's error codes in words, and as the errno a caller of the library sees. The one place
// that knows them.
const char* UsbErrorWords(int code);
int UsbErrorErrno(int code);

// errno values in words (thread-safe).
std::string ErrnoWords(int error);

} // namespace VarnoUsb
