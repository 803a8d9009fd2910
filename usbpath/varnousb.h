#pragma once

// VarnoUSB: finds the cutter and opens one of its pipes.
//
// A cutter is found in two ways, in this order:
//  1. Device folders under the search path: a folder holding the pipe nodes "PIPE00" to
//     "PIPE03". A socket node is connected; a FIFO node carries data towards the device and
//     opens only while the device reads it. An entry of the search path is such a folder
//     itself, or holds such folders (taken in the order of their names).
//  2. USB devices with the cutter's vendor (and product) identifier and a vendor-specific
//     interface. "PIPEnn" is the interface's endpoint number nn in descriptor order; each
//     opened pipe is a socket bridged to its endpoint by a thread of the library. A pipe on
//     an interrupt endpoint (the status pipe) answers every byte written to it with one
//     report: the device's free receive space as decimal text.
//
// Results are file descriptors that the caller owns and closes, or -1 with errno set:
// EACCES when a cutter is there but may not be opened (see the udev rule), ENODEV when none
// is there, ENAMETOOLONG when a path does not fit the library's 256-byte path buffer.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opens the named pipe of the first cutter that opens. flags: O_NONBLOCK is honoured.
__attribute__((visibility("default"))) int open_file(const char* name, uint32_t flags);

// Opens the first cutter itself: its device folder, or its USB device node.
__attribute__((visibility("default"))) int open_dev(void);

// Where to look: folders separated by ':' (null: the default, $XDG_RUNTIME_DIR/varno-usb),
// the USB vendor identifier and the product identifier (0: any product of that vendor).
__attribute__((visibility("default"))) void set_search(const char* folders, unsigned vendor, unsigned product);

// Why the last open_file or open_dev found no cutter, in words; empty after a success.
__attribute__((visibility("default"))) const char* last_error(void);

#ifdef __cplusplus
}
#endif
