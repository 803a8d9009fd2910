/*
 * Maps libusb error codes to words and to errno values through one table, searched linearly by
 * code; a code missing from the table gives generic words and EIO.
 */
#include "usberrors.h"

#include <libusb.h>

#include <cerrno>
#include <cstring>

namespace VarnoUsb {

namespace {

struct TUsbError {
    int Code;
    int Errno;
    const char* Words;
};

// IO and OTHER both map to EIO, so the errno alone cannot tell these two apart.
constexpr TUsbError kErrors[] = {
    {LIBUSB_SUCCESS, 0, "success"},
    {LIBUSB_ERROR_IO, EIO, "input/output error on the USB bus"},
    {LIBUSB_ERROR_INVALID_PARAM, EINVAL, "invalid parameter"},
    {LIBUSB_ERROR_ACCESS, EACCES, "permission denied"},
    {LIBUSB_ERROR_NO_DEVICE, ENODEV, "the device is gone (unplugged or switched off)"},
    {LIBUSB_ERROR_NOT_FOUND, ENOENT, "no such device or endpoint"},
    {LIBUSB_ERROR_BUSY, EBUSY, "the interface is in use by another program or driver"},
    {LIBUSB_ERROR_TIMEOUT, ETIMEDOUT, "the device did not answer in time"},
    {LIBUSB_ERROR_OVERFLOW, EOVERFLOW, "the device sent more than was asked for"},
    {LIBUSB_ERROR_PIPE, EPIPE, "the endpoint stalled"},
    {LIBUSB_ERROR_INTERRUPTED, EINTR, "interrupted"},
    {LIBUSB_ERROR_NO_MEM, ENOMEM, "out of memory"},
    {LIBUSB_ERROR_NOT_SUPPORTED, ENOTSUP, "not supported on this system"},
    {LIBUSB_ERROR_OTHER, EIO, "unknown USB error"},
};

// Null for a code not in kErrors; each caller then falls back on its own default.
const TUsbError* Find(int code)
{
    for (const TUsbError& e : kErrors) {
        if (e.Code == code)
            return &e;
    }
    return nullptr;
}

} // namespace

const char* UsbErrorWords(int code)
{
    const TUsbError* e = Find(code);
    return e ? e->Words : "unknown USB error";
}

int UsbErrorErrno(int code)
{
    const TUsbError* e = Find(code);
    return e ? e->Errno : EIO;
}

std::string ErrnoWords(int error)
{
    // The returned pointer is copied into the std::string before buffer goes out of scope.
    char buffer[128] = {};
    // The GNU form returns the text, which may or may not be the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace VarnoUsb
