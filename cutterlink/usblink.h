#pragma once

#include "linkfailure.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>

// What the cutter connection asks of the USB transport. The USB component implements it; the
// connection works without one.
class TUSBLink : public QObject {
public:
    using QObject::QObject;

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;
    // Bytes written, as the transport counts them.
    virtual int Write(const char* data, int count) = 0;
    virtual int WriteStr(const QByteArray& text) = 0;
    // Reads until the line falls silent, at most capacity bytes; the read result.
    virtual int ReadStr(QByteArray* out, int capacity = 8192) = 0;
    // Takes what has come or comes within ms, read until the line falls silent: bytes read, or
    // -1 when the link failed. Nothing coming is no failure and leaves the link as it was.
    virtual int LookStr(QByteArray* out, int capacity, int ms)
    {
        (void)ms;
        return std::max(0, ReadStr(out, capacity));
    }
    // A whole file with progress; bytes written, 0 when the file or device cannot be opened.
    virtual int WriteFile(const QString& path) = 0;
    virtual void Abort() = 0;
    // Drops whatever has arrived unread (a reply nobody waited for).
    virtual void DiscardInput() { }
    // The driver it needs is there (the USB choice is offered only then).
    virtual bool DriverLoaded() const { return true; }
    // Why the last operation failed, in the transport's own terms (Cause fcNone: it did not).
    virtual TLinkFailure LastFailure() const { return {}; }

    std::function<void()> OnOpen;
    std::function<void()> OnClose;
};
