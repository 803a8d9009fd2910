#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <fcntl.h>
#include <unistd.h>

// A program writing a file into a FIFO from the event loop, a slice a turn. It opens the FIFO
// for reading and writing, so the open returns at once, and without blocking, so a full FIFO
// makes it wait for its next turn. Once everything is written and closeWhen() holds it closes
// its end: the reader then sees the end of the file.
class TFifoWriter {
public:
    TFifoWriter(const QString& path, QByteArray data, std::function<bool()> closeWhen = [] { return true; })
        : FData(std::move(data))
        , FCloseWhen(std::move(closeWhen))
        , FFd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Turn(); });
        if (FFd >= 0)
            FTimer.start(1);
    }
    ~TFifoWriter() { Close(); }
    TFifoWriter(const TFifoWriter&) = delete;
    TFifoWriter& operator=(const TFifoWriter&) = delete;

private:
    void Turn()
    {
        if (FWritten < FData.size()) {
            const ssize_t n = ::write(FFd, FData.constData() + FWritten, size_t(std::min<qint64>(4096, FData.size() - FWritten)));
            FWritten += std::max<ssize_t>(0, n);
        } else if (FCloseWhen()) {
            Close();
        }
    }
    void Close()
    {
        FTimer.stop();
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

    QByteArray FData;
    std::function<bool()> FCloseWhen;
    int FFd = -1;
    qint64 FWritten = 0;
    QTimer FTimer;
};
