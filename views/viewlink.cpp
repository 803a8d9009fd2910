/*
 * Reopens the cutter link when needed and restarts its command sequence before a view sends
 * commands.
 */
#include "viewlink.h"

#include "cuttercommands.h"
#include "varnocutter.h"
#include "viewhost.h"

namespace ViewLink {

bool EnsureLink(TViewHost& host)
{
    TVarnoCutter* cutter = host.Cutter();
    // The connection state is read only after Open, so a failed open makes the host leave the
    // view.
    cutter->Open();
    if (!cutter->Connected()) {
        host.LeaveView();
        return false;
    }
    return cutter->SendPromptedData(CutterCommands::Opener());
}

bool CheckLink(TViewHost& host)
{
    const TVarnoCutter* cutter = host.Cutter();
    const bool usb = cutter->Port() == prtUSB && cutter->USB();
    if (usb || !cutter->Connected())
        return EnsureLink(host);
    return true;
}

} // namespace ViewLink
