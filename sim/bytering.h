#pragma once

#include <QByteArray>

// The last Capacity() bytes of a stream, counting the bytes that fell out. Appending costs
// amortised constant time per byte: the kept bytes move to the front once per capacity's worth
// of input, so the ring holds at most about twice its capacity.
class TByteRing {
public:
    explicit TByteRing(qsizetype capacity) : FCapacity(qMax<qsizetype>(0, capacity)) {}

    void Append(const QByteArray& bytes);
    // A smaller capacity drops the oldest bytes at once.
    void SetCapacity(qsizetype capacity);
    qsizetype Capacity() const { return FCapacity; }
    QByteArray Bytes() const { return FData.mid(FStart); }
    qsizetype Size() const { return FData.size() - FStart; }
    // Bytes that fell out for want of room (a Clear is no loss and leaves the count).
    qint64 Dropped() const { return FDropped; }
    void Clear();

private:
    void DropOldest(qsizetype n);

    QByteArray FData;
    qsizetype FStart = 0; // the kept bytes begin here
    qsizetype FCapacity;
    qint64 FDropped = 0;
};
