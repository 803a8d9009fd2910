#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

enum class TParity { None, Odd, Even, Mark, Space };
enum class TStopBits { One, OneAndHalf, Two };
enum class TFlowControl { Hardware, Software, None, Custom };

// Line settings of a serial port.
struct TComLineSettings {
    QString Port;
    int BaudRate = 9600;
    int DataBits = 8;
    TParity Parity = TParity::None;
    TStopBits StopBits = TStopBits::One;
    TFlowControl FlowControl = TFlowControl::Hardware;
};

// The device under a TComPort: a real serial line, or a stand-in that tests use to produce
// faults a pseudo-terminal cannot (short writes, modem lines, failing opens). Nothing here
// blocks; TComPort does the waiting.
class TComTransport {
public:
    virtual ~TComTransport() = default;

    virtual bool Open(const TComLineSettings& settings, QString* error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Applies new line settings to an open device.
    virtual bool Apply(const TComLineSettings& settings) = 0;

    // Hands bytes to the operating system without blocking: the count it took (0 while its
    // queue is full), -1 when the device failed.
    virtual qint64 Write(const char* data, qint64 count) = 0;
    // Bytes taken by the operating system but not yet sent on the line; -1 when unknown.
    virtual qint64 OutputQueue() const = 0;
    // Calls OnWritable whenever the operating system can take more bytes, for as long as it is
    // switched on.
    virtual void NotifyWritable(bool on) = 0;

    // Everything received so far.
    virtual QByteArray ReadAll() = 0;
    // Discards received bytes and/or bytes waiting to be sent.
    virtual void Purge(bool input, bool output) = 0;
    // State of the clear-to-send line; nullopt when the device cannot report modem lines.
    virtual std::optional<bool> Cts() = 0;

    std::function<void()> OnReadyRead;
    std::function<void()> OnWritable;
    // The device failed (line lost, I/O error); the text says how.
    std::function<void(const QString&)> OnFailure;
};
