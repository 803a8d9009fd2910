/*
 * Helpers for ready-made cut files, shared by the window and the command-line tool: a size
 * caption, extension tests, a byte-for-byte send and the serial firmware load. Send checks the
 * path before the link's WriteFile runs and reads the link's LastFailure afterwards. SendFirmware
 * holds one sending operation on the link across SwitchForFirmware, the caller's send and the
 * settling pause. At the end it puts the port's previous speed back.
 */
#include "cutfile.h"

#include "cuttercommands.h"
#include "varnocutter.h"

#include <QFileInfo>

namespace CutFile {

QString SizeText(qint64 size, bool thousands, const QLocale& locale)
{
    QLocale format = locale;
    format.setNumberOptions(thousands ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    // Up to 10000 bytes are shown whole: 10000 gives " (10000 B)", and 10001 gives " (9.8 KB)"
    // because 10001 / 1024 = 9.77.
    if (size < 10001)
        return QStringLiteral(" (") + format.toString(double(size), 'f', 0) + QStringLiteral(" B)");
    if (size <= 10000000)
        return QStringLiteral(" (") + format.toString(double(size) / 1024.0, 'f', 1) + QStringLiteral(" KB)");
    return QStringLiteral(" (") + format.toString(double(size) / 1048576.0, 'f', 1) + QStringLiteral(" MB)");
}

namespace {

QString Extension(const QString& path)
{
    // Only the name is examined, so a dot in a directory does not count: "Job.V2/cut" has no
    // extension, and "a.PLT" gives ".plt".
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

} // namespace

bool IsCutFile(const QString& path)
{
    static const QStringList known = {QStringLiteral(".dmp"), QStringLiteral(".hgl"), QStringLiteral(".hpg"),
        QStringLiteral(".plt")};
    return known.contains(Extension(path));
}

bool IsMenuSettingsFile(const QString& path)
{
    return Extension(path) == QLatin1String(".mne");
}

TResult Send(TVarnoCutter& cutter, const QString& path)
{
    TResult result;
    const QFileInfo info(path);
    // A directory counts as missing. The result then keeps Size 0 and Written -1, so Complete is
    // false for it.
    result.Exists = info.exists() && !info.isDir();
    if (!result.Exists)
        return result;
    result.Size = info.size();
    result.Written = cutter.WriteFile(path);
    result.LinkFailed = cutter.LastFailure().Failed();
    return result;
}

void SwitchForFirmware(TVarnoCutter& cutter)
{
    // The pause belongs to the switch: no other exchange may reach the cutter meanwhile.
    TVarnoCutter::TOperation op(&cutter, lsWaiting, "firmware speed switch");
    if (!op)
        return;
    cutter.SendPromptedData(CutterCommands::Opener());
    cutter.SendPromptedData("SET BAUD_RATE = " + QByteArray::number(FirmwareBaudRate) + ". END.");
    cutter.DelayMS(3000);
    cutter.Close();
}

bool SendFirmware(TVarnoCutter& cutter, const std::function<bool()>& send)
{
    TVarnoCutter::TOperation op(&cutter, lsSending, "firmware");
    if (!op || !cutter.ComPort())
        return false;
    SwitchForFirmware(cutter);
    TComPort* port = cutter.ComPort();
    // The port's speed before the switch is kept here and restored after the settling pause,
    // whatever send() returned.
    const int baud = port->BaudRate();
    port->SetBaudRate(FirmwareBaudRate);
    const bool sent = send();
    cutter.DelayMS(FirmwareSettleMs);
    port->SetBaudRate(baud);
    return sent;
}

} // namespace CutFile
