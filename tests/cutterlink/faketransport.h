#pragma once

#include "comtransport.h"

#include <QList>
#include <QTimer>

// An in-memory device for faults a pseudo-terminal cannot show: a failing open, a clear-to-
// send line that is off, a device that takes fewer bytes than offered, a failing line.
class TFakeTransport : public TComTransport {
public:
    bool FailOpen = false;
    std::optional<bool> CtsLine = true;
    qint64 TakeLimit = -1; // bytes taken in all before the queue stays full; -1 unlimited
    qint64 Queued = 0; // what OutputQueue reports

    QByteArray Written;
    QList<int> OpenedAt; // baud rate of every open
    bool Opened = false;
    TComLineSettings Settings;
    // The device's answer to what it receives.
    std::function<void(const QByteArray&)> Device;

    bool Open(const TComLineSettings& s, QString* error) override
    {
        if (FailOpen) {
            *error = QStringLiteral("no such device");
            return false;
        }
        Settings = s;
        Opened = true;
        OpenedAt << s.BaudRate;
        return true;
    }
    void Close() override { Opened = false; }
    bool IsOpen() const override { return Opened; }
    bool Apply(const TComLineSettings& s) override
    {
        Settings = s;
        return true;
    }
    qint64 Write(const char* data, qint64 count) override
    {
        if (!Opened)
            return -1;
        qint64 n = count;
        if (TakeLimit >= 0)
            n = std::min(count, std::max<qint64>(0, TakeLimit - Written.size()));
        const QByteArray bytes(data, n);
        Written += bytes;
        if (Device && n > 0)
            Device(bytes);
        return n;
    }
    qint64 OutputQueue() const override { return Queued; }
    void NotifyWritable(bool) override { }
    QByteArray ReadAll() override
    {
        QByteArray d;
        d.swap(FIncoming);
        return d;
    }
    void Purge(bool input, bool) override
    {
        if (input)
            FIncoming.clear();
    }
    std::optional<bool> Cts() override { return CtsLine; }

    // Bytes arriving from the device, delivered from the event loop.
    void Receive(const QByteArray& bytes)
    {
        FIncoming += bytes;
        QTimer::singleShot(0, [this] {
            if (Opened && OnReadyRead)
                OnReadyRead();
        });
    }
    // Bytes that have arrived but not yet been announced.
    void Arrive(const QByteArray& bytes) { FIncoming += bytes; }
    void Fail() { OnFailure(QStringLiteral("line lost")); }

private:
    QByteArray FIncoming;
};
