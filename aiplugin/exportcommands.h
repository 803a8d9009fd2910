#pragma once

#include "desktop.h"
#include "pluginerror.h"
#include "suites.h"

#include <optional>
#include <string>

class TActionParams;
class TSourceDocument;

// The two menu commands: store a copy of the current document where Lumora or ColorControl
// picks it up, put the user's own document back, and bring the program up on the copy.
class TExportCommands {
public:
    TExportCommands(const TSuites& suites, TDesktop& desktop);

    TPluginError SendToLumora();
    TPluginError ExportToEps();

    // The ColorControl program from its "libdir" setting: the text before the first "lib",
    // followed by the program's file name. Nothing when the setting holds no "lib".
    static std::optional<std::string> ColorControlProgram(const std::string& libdir);
    // `dir` and `name` with exactly one backslash between them.
    static std::string JoinPath(const std::string& dir, const std::string& name);
    // The title begins with `prefix`, compared without regard to case.
    static bool TitleStartsWith(const std::string& title, const std::string& prefix);

private:
    // A string of the host's registry; nothing when missing, empty or longer than 280 bytes.
    std::optional<std::string> ReadSetting(const char* key, const char* name);
    // The first top-level window whose title begins with `prefix` (and that `owner` owns, if given).
    TDesktop::TWindow FindWindow(const std::string& prefix, std::optional<TDesktop::TWindow> owner = {});
    bool HasSelectedTextFrames() const;
    SPErr Play(const char* event, const TActionParams* params = nullptr) const;
    struct TExported {
        SPErr Export = kSPNoError;
        SPErr Reopen = kSPNoError;
    };
    // Stores the copy, closes it and opens the source again, whatever the export's result: the
    // user's document is back in the window either way.
    TExported ExportCopy(const TActionParams& params, const TSourceDocument& source) const;
    // Brings Lumora up on the new file: its open window is told, else the program is started.
    TPluginError ShowLumora(const std::string& program, const std::string& folder);
    // Starts ColorControl anew on the file, unless it is busy.
    TPluginError ShowColorControl(const std::string& program);
    TPluginError StartProgram(const std::string& program, const std::string& parameters, const std::string& folder);
    // Shows ColorControl's window; when it has a progress window of its own, the user is told to wait.
    bool WarnIfColorControlBusy(TDesktop::TWindow colorControl);

    const TSuites& FSuites;
    TDesktop& FDesktop;
};
