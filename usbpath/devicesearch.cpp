/*
 * Finds a cutter and opens it, first among device folders from a colon-separated search list and
 * then among USB devices that match a vendor and an optional product. Find clears the notes from
 * the last search, drops cached handles nobody holds any more, and tries FindFolder before
 * FindUsb. A permission failure noted on the way is kept over any later one; otherwise the last
 * noted failure becomes the reported error, and a search that noted nothing reports ENODEV.
 * OpenFile opens one named pipe, either as a node in the found folder or by bridging the numbered
 * USB endpoint. OpenDev opens the folder or device node itself. Every failure goes through Fail,
 * which sets FLastError, FLastErrno and errno and returns -1.
 */
#include "devicesearch.h"

#include "fd.h"
#include "pipenodes.h"
#include "usbbridge.h"
#include "usberrors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace VarnoUsb {

namespace {

// Empty pieces are skipped. For "a::b:" the loop pushes "a" and "b", and the final pass at start 5
// finds nothing. Checking start <= size lets a last piece without a trailing colon be kept, and an
// empty text gives an empty list.
std::vector<std::string> SplitFolders(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A pipe name is one plain name: it cannot lead out of the device's folder.
bool ValidName(const char* name)
{
    if (!name)
        return false;
    const std::size_t length = std::strlen(name);
    // Only letters, digits, '_', '-' and '.' are allowed, so no '/' can appear. Together with the
    // length limit of 1 to 32 and the refusal of "." and "..", a name stays inside the folder it
    // is joined to.
    if (length == 0 || length > 32 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

// "PIPEnn": the interface's endpoint nn; -1 for any other name.
int PipeIndex(const char* name)
{
    // "PIPE07" gives 7. "PIPE7" is too short and gives -1.
    if (std::strncmp(name, "PIPE", 4) != 0 || std::strlen(name) != 6)
        return -1;
    const char a = name[4];
    const char b = name[5];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

std::string Hex4(unsigned value)
{
    char text[8];
    // Only the low 16 bits are printed, as four lowercase hex digits, so 0x1A2B3 becomes "a2b3".
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

} // namespace

TDeviceSearch::TDeviceSearch(TUsbBackend* backend, TUsbBridge* bridge)
    : FBackend(backend)
    , FBridge(bridge)
    , FFolders(SplitFolders(DefaultFolders()))
{
}

std::string TDeviceSearch::DefaultFolders()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or empty variable gives an empty list, which leaves only the USB search.
    return runtime && *runtime ? std::string(runtime) + "/varno-usb" : std::string();
}

void TDeviceSearch::SetSearch(const char* folders, unsigned vendor, unsigned product)
{
    FFolders = SplitFolders(folders ? folders : DefaultFolders());
    // Both ids are cut to 16 bits. A product of 0 matches any product in FindUsb.
    FVendor = uint16_t(vendor);
    FProduct = uint16_t(product);
}

bool TDeviceSearch::SetPath(const std::string& path, const char* name)
{
    const int n = name ? std::snprintf(FPath, kPathSize, "%s/%s", path.c_str(), name)
                       : std::snprintf(FPath, kPathSize, "%s", path.c_str());
    // Returns false when snprintf fails or when the path was cut short to fit FPath.
    return n >= 0 && std::size_t(n) < kPathSize;
}

void TDeviceSearch::Note(int error, const std::string& text)
{
    // A permission failure, once noted, stays as the reason for this search. Any other note
    // replaces the one before it.
    if (FNoteError == EACCES)
        return;
    FNoteError = error;
    FNoteText = text;
}

int TDeviceSearch::Fail(int error, const std::string& text)
{
    FLastError = text;
    FLastErrno = error;
    errno = error;
    return -1;
}

bool TDeviceSearch::FindFolder(TFound* found)
{
    for (const std::string& entry : FFolders) {
        for (const std::string& folder : DeviceFolders(entry)) {
            // SetPath is used here only to check that the folder fits FPath.
            if (!SetPath(folder)) {
                Note(ENAMETOOLONG, "the device folder " + folder + " is too long a path");
                continue;
            }
            const int error = ProbeDeviceFolder(folder);
            if (error == 0) {
                found->Usb = false;
                found->Folder = folder;
                return true;
            }
            Note(error, ErrnoWords(error) + " for the device folder " + folder);
        }
    }
    return false;
}

bool TDeviceSearch::FindUsb(TFound* found)
{
    std::vector<TUsbDeviceInfo> devices;
    if (const int rc = FBackend->Devices(&devices); rc != 0) {
        Note(UsbErrorErrno(rc), std::string("cannot list the USB devices: ") + UsbErrorWords(rc));
        return false;
    }
    for (const TUsbDeviceInfo& d : devices) {
        // Devices without a matching vendor or product, or without an interface, are skipped.
        if (d.Vendor != FVendor || (FProduct != 0 && d.Product != FProduct) || d.Interface < 0)
            continue;
        const std::string node = FBackend->NodePath(d);
        const std::string which = "the USB device " + node + " (" + Hex4(d.Vendor) + ":" + Hex4(d.Product) + ")";
        if (!SetPath(node)) {
            Note(ENAMETOOLONG, which + ": too long a path");
            continue;
        }
        found->Usb = true;
        found->Device = d;
        // operator[] adds an empty entry when the device is new, and lock then gives null. A
        // handle still held elsewhere is shared rather than opened twice.
        found->Handle = FOpen[{d.Bus, d.Address}].lock();
        if (found->Handle)
            return true;
        std::unique_ptr<TUsbHandle> handle;
        const int rc = FBackend->Open(d, &handle);
        if (rc == 0) {
            found->Handle = std::move(handle);
            // Only a weak reference is cached, so the device closes once its last user lets go.
            // Find then removes the expired entry.
            FOpen[{d.Bus, d.Address}] = found->Handle;
            return true;
        }
        Note(UsbErrorErrno(rc), std::string(UsbErrorWords(rc)) + " for " + which);
    }
    return false;
}

bool TDeviceSearch::Find(TFound* found)
{
    FNoteError = 0;
    FNoteText.clear();
    FLastError.clear();
    FLastErrno = 0;
    // Erase returns the next iterator, which keeps the loop valid while entries are removed.
    for (auto it = FOpen.begin(); it != FOpen.end();)
        it = it->second.expired() ? FOpen.erase(it) : std::next(it);
    if (FindFolder(found) || FindUsb(found))
        return true;
    // A failure noted on the way is more precise than the generic message below.
    if (FNoteError != 0) {
        Fail(FNoteError, FNoteText);
        return false;
    }
    std::string ids = Hex4(FVendor);
    if (FProduct != 0)
        ids.append(1, ':').append(Hex4(FProduct));
    Fail(ENODEV, "no cutter found (no device folder that opens, no USB device " + ids + " with a vendor-specific interface)");
    return false;
}

int TDeviceSearch::OpenFile(const char* name, uint32_t flags)
{
    // The name is checked before any search, so a bad name never touches a device.
    if (!ValidName(name))
        return Fail(EINVAL, "not a pipe name");
    TFound found;
    if (!Find(&found))
        return -1;
    const bool nonBlocking = (flags & O_NONBLOCK) != 0;
    if (!found.Usb) {
        // In a device folder the pipe is a node opened by its name.
        if (!SetPath(found.Folder, name))
            return Fail(ENAMETOOLONG, "the pipe's path does not fit the path buffer");
        const int fd = OpenPipeNode(FPath, nonBlocking);
        if (fd < 0) {
            const int error = errno;
            return Fail(error, ErrnoWords(error) + " for " + FPath);
        }
        return fd;
    }
    if (!SetPath(FBackend->NodePath(found.Device), name))
        return Fail(ENAMETOOLONG, "the pipe's path does not fit the path buffer");
    const int index = PipeIndex(name);
    // A name that is not PIPEnn, or an nn past the device's endpoints, gets ENOENT.
    if (index < 0 || std::size_t(index) >= found.Device.Endpoints.size())
        return Fail(ENOENT, std::string("the cutter has no pipe ") + name);
    const int fd = FBridge->Start(found.Handle, found.Device.Endpoints[std::size_t(index)], nonBlocking);
    if (fd < 0) {
        const int error = errno;
        return Fail(error, ErrnoWords(error) + " while bridging " + FPath);
    }
    return fd;
}

int TDeviceSearch::OpenDev()
{
    TFound found;
    if (!Find(&found))
        return -1;
    const std::string path = found.Usb ? FBackend->NodePath(found.Device) : found.Folder;
    // A USB node is opened for reading and writing, and a device folder is opened read-only as a
    // directory.
    const int fd = found.Usb ? ::open(path.c_str(), O_RDWR | O_CLOEXEC) : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return Fail(error, ErrnoWords(error) + " for " + path);
    }
    return fd;
}

} // namespace VarnoUsb
