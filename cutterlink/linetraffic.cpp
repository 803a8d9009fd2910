/*
 * Writes line traffic to a log file through Qt's message system. One logging category, with debug
 * messages off by default, carries every logged exchange. WriteToFile opens the file, switches
 * debug on and installs a handler that diverts that category's messages into the file. The handler
 * passes all other messages to the one installed before. Log formats a line only while the
 * category's debug messages are enabled.
 */
#include "linetraffic.h"

#include "linkfailure.h"

#include <QFile>
#include <QTime>

#include <memory>

namespace {

// Writable: the log file switches the debug messages on and off.
QLoggingCategory& LineTrafficCategory()
{
    static QLoggingCategory category("orvanta.line", QtWarningMsg);
    return category;
}

} // namespace

const QLoggingCategory& lcLineTraffic()
{
    return LineTrafficCategory();
}

namespace LineTraffic {

QByteArray MaskServiceCode(const QByteArray& bytes, const QByteArray& service)
{
    if (service.isEmpty() || !bytes.contains(service))
        return bytes;
    QByteArray masked = bytes;
    // Four stars whatever the code's length: "NR" followed by the code shows as "NR****".
    masked.replace(service, QByteArray(4, '*'));
    return masked;
}

namespace {

std::unique_ptr<QFile>& LogFile()
{
    static std::unique_ptr<QFile> file;
    return file;
}

QtMessageHandler gPreviousHandler = nullptr;

void FileHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const std::unique_ptr<QFile>& file = LogFile();
    if (file && context.category && qstrcmp(context.category, lcLineTraffic().categoryName()) == 0) {
        file->write(message.toUtf8() + '\n');
        // Flushed after each message so the file is current while the program is still running.
        file->flush();
        return;
    }
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

} // namespace

bool WriteToFile(const QString& path, QString* error)
{
    std::unique_ptr<QFile>& file = LogFile();
    if (path.isEmpty()) {
        if (file) {
            qInstallMessageHandler(gPreviousHandler);
            gPreviousHandler = nullptr;
            file.reset();
            LineTrafficCategory().setEnabled(QtDebugMsg, false);
        }
        return true;
    }
    auto next = std::make_unique<QFile>(path);
    if (!next->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = next->errorString();
        return false;
    }
    // The handler is installed only once: a second file keeps it, so gPreviousHandler never
    // becomes FileHandler itself. The old file closes when the new one replaces it, and a failed
    // open above leaves the current file in use.
    if (!file)
        gPreviousHandler = qInstallMessageHandler(FileHandler);
    file = std::move(next);
    LineTrafficCategory().setEnabled(QtDebugMsg, true);
    return true;
}

void Log(char direction, const QByteArray& bytes, int baud, bool usb, const QByteArray& service)
{
    // Returns before any formatting while debug messages are off, so logging costs almost nothing
    // when disabled.
    if (!lcLineTraffic().isDebugEnabled())
        return;
    const QString link = usb ? QStringLiteral("USB") : QStringLiteral("%1 bit/s").arg(baud);
    qCDebug(lcLineTraffic).noquote() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << link
                                     << direction << PrintableBytes(MaskServiceCode(bytes, service), 4096, true)
                                     << QStringLiteral("(%1 bytes)").arg(bytes.size());
}

} // namespace LineTraffic
