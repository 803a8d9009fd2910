#pragma once

#include <QByteArray>
#include <QLoggingCategory>

// Every command sent to the cutter and every reply, with time and line speed, for a support
// case. Off unless switched on (orvanta-cli --verbose, or Orvanta's line log file).
Q_DECLARE_LOGGING_CATEGORY(lcLineTraffic)

namespace LineTraffic {

// direction: '>' towards the cutter, '<' from it. service: the access code, shown masked.
void Log(char direction, const QByteArray& bytes, int baud, bool usb, const QByteArray& service);

// The access code's bytes replaced by "****" wherever they occur.
QByteArray MaskServiceCode(const QByteArray& bytes, const QByteArray& service);

// Writes the line traffic to a file (appended), or stops writing it (empty path). Other
// messages go where they went before. False, with the reason, when the file cannot be opened.
bool WriteToFile(const QString& path, QString* error = nullptr);

} // namespace LineTraffic
