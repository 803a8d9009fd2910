// The cutter's own test cuts, started by a DMPL command after switching to DMPL for the moment.
#include "varnocutter.h"

#include "cuttercommands.h"
#include "progressdisplay.h"

namespace C = CutterCommands;

bool TVarnoCutter::InternalTest(TInternalTest test)
{
    TOperation op(this, lsSending, "internal test");
    if (!op)
        return false;
    SetProgress(FProgressBar, 0);
    if (!OpenIn(lngEncapsulated))
        return false;
    bool started = false;
    if (SendPromptedData(C::Opener())) {
        SetProgress(FProgressBar, 25);
        if (SendPromptedData("STORE RAM. SET EMULATION = DMPL.END.")) {
            SetProgress(FProgressBar, 50);
            // T(0) is the confidence cut, T(1) the DIN cut; the trailing blank belongs to it.
            started = WriteStr(test == itDin ? ";: ECM U A T(1) Z " : ";: ECM U A T(0) Z ") > 0;
            if (started)
                SetProgress(FProgressBar, 100);
        }
    }
    Close();
    SetProgress(FProgressBar, 0);
    return started;
}
