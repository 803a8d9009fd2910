#pragma once

#include "usbbackend.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VarnoUsb {

class TUsbBridge;

// The library's one search: finds the first cutter that opens (device folders first, then USB
// devices) and opens a pipe of it or the device itself. Keeps the path it found last in a
// buffer of 256 bytes, as callers of the library expect. Not reentrant.
class TDeviceSearch {
public:
    static constexpr std::size_t kPathSize = 256;
    static constexpr uint16_t kDefaultVendor = 0x2DBA;
    static constexpr uint16_t kDefaultProduct = 0; // any product of the vendor

    TDeviceSearch(TUsbBackend* backend, TUsbBridge* bridge);

    // folders: entries separated by ':'; null: the default folder.
    void SetSearch(const char* folders, unsigned vendor, unsigned product);
    static std::string DefaultFolders();

    // A descriptor the caller owns, or -1 with errno set and LastError() telling why.
    int OpenFile(const char* name, uint32_t flags);
    int OpenDev();

    const char* Path() const { return FPath; }
    const std::string& LastError() const { return FLastError; }
    // The errno of the last failure (what the caller must see, whatever ran after it).
    int LastErrno() const { return FLastErrno; }

private:
    struct TFound {
        bool Usb = false;
        std::string Folder;
        TUsbDeviceInfo Device;
        std::shared_ptr<TUsbHandle> Handle;
    };

    bool Find(TFound* found);
    bool FindFolder(TFound* found);
    bool FindUsb(TFound* found);
    // Puts path (and "/" name) into the buffer when it fits.
    bool SetPath(const std::string& path, const char* name = nullptr);
    // Remembers why a candidate did not open; a refused permission is what the user must hear.
    void Note(int error, const std::string& text);
    int Fail(int error, const std::string& text);

    TUsbBackend* FBackend;
    TUsbBridge* FBridge;
    char FPath[kPathSize] = {};
    std::vector<std::string> FFolders;
    uint16_t FVendor = kDefaultVendor;
    uint16_t FProduct = kDefaultProduct;
    // Devices with pipes open: further pipes share the claimed interface.
    std::map<std::pair<uint8_t, uint8_t>, std::weak_ptr<TUsbHandle>> FOpen;
    int FNoteError = 0;
    std::string FNoteText;
    std::string FLastError;
    int FLastErrno = 0;
};

} // namespace VarnoUsb
