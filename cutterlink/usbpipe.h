#pragma once

#include <QString>

#include <functional>

// Holds SIGPIPE back while it lives (a write to a pipe whose reader is gone would otherwise
// end the program); a SIGPIPE that the writes caused is taken away, not delivered. Nested
// guards do nothing more.
class TSigPipeGuard {
public:
    TSigPipeGuard();
    ~TSigPipeGuard();
    TSigPipeGuard(const TSigPipeGuard&) = delete;
    TSigPipeGuard& operator=(const TSigPipeGuard&) = delete;

private:
    bool FActive = false;
    bool FWasPending = false;
};

// One pipe of the USB transport: a file descriptor the driver library handed out, owned here.
// The operating system's part of the transport: reads and writes that never block, waits that
// keep delivering events, and the request that makes a status pipe report.
class TUSBPipe {
public:
    TUSBPipe() = default;
    // Takes the descriptor (-1: none) and makes it non-blocking.
    explicit TUSBPipe(int fd);
    ~TUSBPipe();
    TUSBPipe(TUSBPipe&& other) noexcept;
    TUSBPipe& operator=(TUSBPipe&& other) noexcept;
    TUSBPipe(const TUSBPipe&) = delete;
    TUSBPipe& operator=(const TUSBPipe&) = delete;

    bool Valid() const { return FFd >= 0; }
    void Close();

    // What is there now, at most capacity bytes: > 0 bytes read, 0 nothing yet, -1 failed
    // (Error() tells why; the device closing its end is EPIPE).
    int ReadNow(char* data, int capacity);
    // What the pipe takes now: >= 0 bytes written (0: full), -1 failed. A pipe that is not a
    // socket is written under a TSigPipeGuard (one of the caller's, or one of its own).
    int WriteNow(const char* data, int count);
    // Waits (delivering events) until the pipe can be read or written, stop() turns true or
    // ms milliseconds pass. True when the pipe is ready.
    bool WaitReadable(int ms, const std::function<bool()>& stop);
    bool WaitWritable(int ms, const std::function<bool()>& stop);
    // Asks a status pipe for a report; a pipe that reports by itself needs no asking.
    bool RequestReport();
    // Bytes written that the device has not taken yet (0 when the pipe cannot tell).
    int Unsent() const;
    // The device has closed its end (unplugged): what it had not taken is lost.
    bool HungUp();

    int Error() const { return FError; }
    // An error number in words.
    static QString ErrorText(int error);

private:
    bool Wait(bool write, int ms, const std::function<bool()>& stop);
    template <typename TCall>
    int Transfer(int count, bool reading, TCall call);

    int FFd = -1;
    bool FSocket = false;
    bool FFifo = false;
    int FError = 0;
};
