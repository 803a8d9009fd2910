#include "linetraffic.h"

#include "linkfailure.h"

#include <QTime>

Q_LOGGING_CATEGORY(lcLineTraffic, "orvanta.line", QtWarningMsg)

namespace LineTraffic {

QByteArray MaskServiceCode(const QByteArray& bytes, const QByteArray& service)
{
    if (service.isEmpty() || !bytes.contains(service))
        return bytes;
    QByteArray masked = bytes;
    masked.replace(service, QByteArray(4, '*'));
    return masked;
}

void Log(char direction, const QByteArray& bytes, int baud, bool usb, const QByteArray& service)
{
    if (!lcLineTraffic().isDebugEnabled())
        return;
    const QString link = usb ? QStringLiteral("USB") : QStringLiteral("%1 bit/s").arg(baud);
    qCDebug(lcLineTraffic).noquote() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << link
                                     << direction << PrintableBytes(MaskServiceCode(bytes, service), 4096, true)
                                     << QStringLiteral("(%1 bytes)").arg(bytes.size());
}

} // namespace LineTraffic
