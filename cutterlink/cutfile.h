#pragma once

#include <functional>

#include <QLocale>
#include <QString>

class TVarnoCutter;

// Ready-made cut files sent byte for byte: what the window and the command-line tool share.
namespace CutFile {

// " (n B)", " (n.n KB)" or " (n.n MB)" for a size in bytes; thousands separators of the
// locale only when asked for.
QString SizeText(qint64 size, bool thousands, const QLocale& locale = QLocale());

// Whether a file's name ends in one of the cut-file extensions (in any case).
bool IsCutFile(const QString& path);
// Whether a file's name ends in ".mne" (in any case).
bool IsMenuSettingsFile(const QString& path);

struct TResult {
    bool Exists = false;
    qint64 Size = 0;
    qint64 Written = -1;
    bool LinkFailed = false; // the link recorded a failure (its LastFailure tells which)
    // Every byte of the file was taken and the link recorded no failure. A file that tells
    // no size (a pipe, a pseudo-file) is complete once it was sent to its end.
    bool Complete() const { return Exists && !LinkFailed && (Written == Size || (Size == 0 && Written >= 0)); }
};

// Sends the file through the connection's WriteFile; a transfer that ended short (line lost,
// Stop) is never complete.
TResult Send(TVarnoCutter& cutter, const QString& path);

// The speed a serial cutter takes a firmware image at.
constexpr int FirmwareBaudRate = 38400;
// Tells the cutter on an open link (command mode) to switch its serial speed for a firmware
// image, waits for the switch and closes the link. The replies are not examined.
void SwitchForFirmware(TVarnoCutter& cutter);
// After an image, before the port's own speed comes back: the cutter takes the last bytes it
// holds and restarts.
constexpr int FirmwareSettleMs = 1000;
// The whole serial firmware load as one operation on the link: the switch, the port at the
// firmware speed, the image sent by send(), the settling pause, the port's own speed back.
// Nothing else reaches the link meanwhile. False when send() failed or the link was taken.
bool SendFirmware(TVarnoCutter& cutter, const std::function<bool()>& send);

} // namespace CutFile
