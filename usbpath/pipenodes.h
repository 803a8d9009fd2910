#pragma once

#include <string>
#include <vector>

// Device folders: a folder in the file system holding the pipe nodes of one device.
namespace VarnoUsb {

// The names of the pipe nodes, in the order a folder's device is probed: the status pipe
// first, since opening it changes nothing on the device.
extern const char* const kPipeNodes[4];

// Opens one pipe node: a socket node is connected (stream, else sequenced packets), a FIFO is
// opened for writing and opens only while the device reads it, a character device is opened
// for reading and writing. Anything else is refused. The descriptor, or -1 with errno set.
int OpenPipeNode(const std::string& path, bool nonBlocking);

// The device folders of one entry of the search path: the entry itself when it holds pipe
// nodes, else its subfolders that do, in the order of their names.
std::vector<std::string> DeviceFolders(const std::string& entry);

// Whether the folder's device is there: its first pipe node opens. 0, or the errno of the
// failed open.
int ProbeDeviceFolder(const std::string& folder);

} // namespace VarnoUsb
