#pragma once

#include <QFile>
#include <QString>

#include <functional>

// A file to send, read as it comes. A FIFO or a device is opened without blocking (one that
// nothing writes into would otherwise hold the program in the open for ever), and a wait for
// its next bytes runs in the event loop, where Stop reaches it.
namespace FileSource {

// False, with the reason in error, when the file cannot be opened.
bool Open(QFile& file, const QString& path, QString* error);
// Up to max bytes: 0 at the end, or when stopped() ended a wait; -1 on a failure (error says
// which).
qint64 Read(QFile& file, char* data, qint64 max, const std::function<bool()>& stopped, QString* error);

} // namespace FileSource
