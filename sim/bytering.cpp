/*
 * Keeps the newest bytes of a stream: Append and SetCapacity trim through DropOldest, which moves
 * FStart forward and counts the loss, and compacts FData only once FStart reaches the larger of
 * the capacity and 4096.
 */
#include "bytering.h"

void TByteRing::Append(const QByteArray& bytes)
{
    if (bytes.size() >= FCapacity) {
        FDropped += Size() + (bytes.size() - FCapacity);
        FData = bytes.right(FCapacity);
        FStart = 0;
        return;
    }
    FData.append(bytes);
    DropOldest(Size() - FCapacity);
}

void TByteRing::SetCapacity(qsizetype capacity)
{
    FCapacity = qMax<qsizetype>(0, capacity);
    DropOldest(Size() - FCapacity);
}

void TByteRing::Clear()
{
    FData.clear();
    FStart = 0;
}

void TByteRing::DropOldest(qsizetype n)
{
    if (n <= 0)
        return;
    FStart += n;
    FDropped += n;
    if (FStart >= qMax<qsizetype>(FCapacity, 4096)) {
        FData.remove(0, FStart);
        FStart = 0;
    }
}
