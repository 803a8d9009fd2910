/*
 * Turns raw line bytes and a recorded link failure into readable text. PrintableBytes escapes
 * bytes for display, and StepText shows a command's leading opener as the word "ESC ;@:".
 * TLinkFailure::Text picks one sentence per Cause and fills it from Step, Reply, Detail and
 * TimeOutMs.
 */
#include "linkfailure.h"

namespace {

// ESC ";@:" and its separator open every command sequence; shown as a word.
QString StepText(const QByteArray& step)
{
    QByteArray s = step;
    const QByteArray opener = QByteArray("\x1b;@:");
    const bool opens = s.startsWith(opener);
    if (opens)
        s.remove(0, opener.size());
    const QString rest = PrintableBytes(s.trimmed());
    if (!opens)
        return rest;
    // Example: the opener, LF and "QUERY." give "ESC ;@: QUERY.", and the opener with LF alone
    // gives "ESC ;@:".
    return rest.isEmpty() ? QStringLiteral("ESC ;@:") : QStringLiteral("ESC ;@: ") + rest;
}

QString Seconds(int ms)
{
    // Whole seconds are shown without a decimal, others with one: 5000 gives "5", and 2500 gives
    // "2.5".
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
}

} // namespace

QString PrintableBytes(const QByteArray& bytes, int limit, bool showBreaks)
{
    QString out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c == '\r' || c == '\n') && !showBreaks)
            continue;
        // The limit is checked before each byte is added, so the text may pass it by one escape
        // before "..." ends it. Breaks that are left out neither count nor trigger the ellipsis.
        if (out.size() >= limit) {
            out += QStringLiteral("...");
            break;
        }
        if (c == '\r' || c == '\n')
            out += c == '\r' ? QStringLiteral("\\r") : QStringLiteral("\\n");
        else if (c < 0x20 || c > 0x7E || c == '\\')
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(char(c));
    }
    return out;
}

QString TLinkFailure::Text() const
{
    const QString step = StepText(Step);
    // Only the causes that add detail show it, in parentheses after the sentence.
    const QString detail = Detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Detail);
    switch (Cause) {
    case fcNone:
        return QStringLiteral("no failure");
    case fcBusy:
        return QStringLiteral("%1 refused: another operation is in progress on the link").arg(step);
    case fcNotConnected:
        return QStringLiteral("%1: the link is not open").arg(step);
    case fcPortOpen:
        return QStringLiteral("cannot open the serial port") + detail;
    case fcNoCTS:
        return QStringLiteral("clear-to-send is off (is the cutter on and connected?)");
    case fcNoBaudrate:
        return QStringLiteral("no answer to the probe at any speed from 2400 to 57600 bit/s");
    case fcUSBOpen:
        return QStringLiteral("the USB device did not connect") + detail;
    case fcTimeOut:
        return QStringLiteral("no reply to %1 within %2 s").arg(step, Seconds(TimeOutMs));
    case fcAborted:
        return QStringLiteral("stopped during %1").arg(step);
    case fcLineFailed:
        return QStringLiteral("the line failed during %1").arg(step) + detail;
    case fcUnexpectedReply:
        return QStringLiteral("unexpected reply '%1' to %2").arg(PrintableBytes(Reply), step) + detail;
    case fcRefused:
        return QStringLiteral("the cutter refused %1: '%2'").arg(step, PrintableBytes(Reply));
    case fcWrite:
        return QStringLiteral("not every byte of %1 could be written").arg(step) + detail;
    case fcDrain:
        return QStringLiteral("%1 did not leave the port in time").arg(step) + detail;
    case fcFileOpen:
        // For a file cause, Step holds the path; it is decoded in the local 8-bit encoding instead
        // of going through StepText.
        return QStringLiteral("cannot open the file %1").arg(QString::fromLocal8Bit(Step)) + detail;
    case fcFileRead:
        return QStringLiteral("cannot read the file %1").arg(QString::fromLocal8Bit(Step)) + detail;
    case fcAccessRefused:
        return QStringLiteral("no reply to the memory service request %1: the cutter did not accept the access code")
            .arg(step);
    }
    // Reached only by a Cause value outside the listed ones.
    return {};
}
