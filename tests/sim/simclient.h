#pragma once

#include <QByteArray>
#include <QString>

// The program's side of the line for the cutter's tests: the pty slave opened like a serial
// port (raw, 8N1, a chosen speed), written and read with deadlines on poll().
class TSimClient {
public:
    TSimClient() = default;
    ~TSimClient();
    TSimClient(const TSimClient&) = delete;
    TSimClient& operator=(const TSimClient&) = delete;

    bool Open(const QString& path, int baud); // baud 0: the line's settings as they are
    void Close();
    // Speeds come from the line's speed table; one outside it is refused.
    bool SetSpeed(int baud);
    int Speed() const; // the line's output speed as this end reads it; 0 when unknown
    bool Write(const QByteArray& bytes, int ms = 5000);
    // Exactly n bytes, or what arrived before the deadline or the line closed.
    QByteArray Read(int n, int ms = 5000);
    // Up to and including the first end byte.
    QByteArray ReadUntil(char end, int ms = 5000);
    // Everything until the cutter closes the line (or the deadline).
    QByteArray ReadUntilClosed(int ms = 5000);
    // Bytes that have already arrived, without waiting.
    QByteArray ReadPending();
    bool Closed() const { return FClosed; }

private:
    bool WaitReadable(int ms);

    int FFd = -1;
    bool FClosed = false;
};
