// The cutter's own test cuts, started by a DMPL command after switching to DMPL for the moment.
#include "varnocutter.h"

#include "cuttercommands.h"
#include "progressdisplay.h"

namespace C = CutterCommands;

namespace {

void Progress(TProgressDisplay* bar, int position)
{
    if (bar)
        bar->SetPosition(position);
}

} // namespace

bool TVarnoCutter::InternalTest(TInternalTest test)
{
    TOperation op(this, lsSending, "internal test");
    if (!op)
        return false;
    Progress(FProgressBar, 0);
    SetLanguage(lngEncapsulated);
    if (!Connected())
        Open();
    if (!Connected())
        return false;
    bool started = false;
    if (SendPromptedData(C::Opener())) {
        Progress(FProgressBar, 25);
        if (SendPromptedData("STORE RAM. SET EMULATION = DMPL.END.")) {
            Progress(FProgressBar, 50);
            // T(0) is the confidence cut, T(1) the DIN cut; the trailing blank belongs to it.
            started = WriteStr(test == itDin ? ";: ECM U A T(1) Z " : ";: ECM U A T(0) Z ") > 0;
            if (started)
                Progress(FProgressBar, 100);
        }
    }
    Close();
    Progress(FProgressBar, 0);
    return started;
}
