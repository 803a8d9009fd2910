#pragma once

#include "comtransport.h"

#include <QSerialPort>

#include <memory>

class QSocketNotifier;

// A serial line (or pseudo-terminal) through QSerialPort. On Unix bytes go straight to the
// descriptor, so a write reports exactly what the operating system took and nothing waits in
// a private buffer that a close could drop.
class TSerialTransport : public TComTransport {
public:
    TSerialTransport();
    ~TSerialTransport() override;

    bool Open(const TComLineSettings& settings, QString* error) override;
    void Close() override;
    bool IsOpen() const override;
    bool Apply(const TComLineSettings& settings) override;
    qint64 Write(const char* data, qint64 count) override;
    qint64 OutputQueue() const override;
    void NotifyWritable(bool on) override;
    QByteArray ReadAll() override;
    void Purge(bool input, bool output) override;
    std::optional<bool> Cts() override;

    // The port itself, for tests that deliver its own notifications.
    QSerialPort& Port() { return FPort; }

private:
    void PortError(QSerialPort::SerialPortError error);

    QSerialPort FPort;
    std::unique_ptr<QSocketNotifier> FWriteNotifier;
    bool FFailed = false;
};
