/*
 * A move-only owner of one descriptor: moving hands it over and leaves the source at -1, so only
 * one object ever closes it.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace VarnoUsb {

// Owns one file descriptor; closes it unless released.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd)
        : FFd(fd)
    {
    }
    ~TFd() { Reset(); }
    TFd(TFd&& other) noexcept
        : FFd(other.Release())
    {
    }
    TFd& operator=(TFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    int Release() { return std::exchange(FFd, -1); }
    // Closes the held descriptor before taking fd; the default -1 leaves the object empty.
    void Reset(int fd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }

private:
    int FFd = -1;
};

} // namespace VarnoUsb
