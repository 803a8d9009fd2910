/*
 * Finds and opens the pipe nodes of device folders. DeviceFolders expands one search-path entry
 * into the folders holding any node named in kPipeNodes. ProbeDeviceFolder opens the first node
 * that exists, without blocking, to see whether the device answers. OpenPipeNode opens one node
 * according to its file type. The descriptors are created close-on-exec and handed to the caller,
 * who then owns them.
 */
#include "pipenodes.h"

#include "fd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace VarnoUsb {

const char* const kPipeNodes[4] = {"PIPE02", "PIPE00", "PIPE01", "PIPE03"};

namespace {

struct TDirDeleter {
    void operator()(DIR* dir) const { closedir(dir); }
};

int ConnectSocket(const std::string& path, int type, bool nonBlocking)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path as long as the field is refused.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    TFd fd(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return -1;
    // On failure the socket is closed as fd goes out of scope.
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return -1;
    if (nonBlocking)
        ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) | O_NONBLOCK);
    return fd.Release();
}

bool HasPipeNode(const std::string& folder)
{
    for (const char* name : kPipeNodes) {
        struct stat st{};
        // lstat counts a node even when it is a dangling link or of a type OpenPipeNode refuses.
        if (::lstat((folder + '/' + name).c_str(), &st) == 0)
            return true;
    }
    return false;
}

} // namespace

int OpenPipeNode(const std::string& path, bool nonBlocking)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    if (S_ISSOCK(st.st_mode)) {
        const int fd = ConnectSocket(path, SOCK_STREAM, nonBlocking);
        // EPROTOTYPE means the socket is not a stream socket; only then is the sequenced-packet
        // kind tried, and any other failure is returned as it is.
        if (fd >= 0 || errno != EPROTOTYPE)
            return fd;
        return ConnectSocket(path, SOCK_SEQPACKET, nonBlocking);
    }
    if (S_ISFIFO(st.st_mode)) {
        // Without a reader this fails with ENXIO instead of waiting for one.
        TFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        // O_NONBLOCK is cleared again for a blocking caller once the open has succeeded.
        if (fd.Valid() && !nonBlocking)
            ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        return fd.Release();
    }
    if (S_ISCHR(st.st_mode))
        return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
    errno = ENODEV;
    return -1;
}

std::vector<std::string> DeviceFolders(const std::string& entry)
{
    if (entry.empty())
        return {};
    // An entry that is itself a device folder is not searched for subfolders.
    if (HasPipeNode(entry))
        return {entry};
    std::vector<std::string> folders;
    const std::unique_ptr<DIR, TDirDeleter> dir(::opendir(entry.c_str()));
    if (!dir)
        return folders;
    while (const dirent* d = ::readdir(dir.get())) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        const std::string path = entry + '/' + d->d_name;
        struct stat st{};
        // stat follows links, so a link to a device folder counts as one.
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && HasPipeNode(path))
            folders.push_back(path);
    }
    // readdir order is unspecified; sorting makes the first folder the same from run to run.
    std::sort(folders.begin(), folders.end());
    return folders;
}

int ProbeDeviceFolder(const std::string& folder)
{
    for (const char* name : kPipeNodes) {
        const std::string path = folder + '/' + name;
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0)
            continue;
        TFd fd(OpenPipeNode(path, true));
        return fd.Valid() ? 0 : errno;
    }
    // None of the nodes exists in the folder.
    return ENODEV;
}

} // namespace VarnoUsb
