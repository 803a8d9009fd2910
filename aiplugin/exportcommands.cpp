/*
 * Runs the two export commands. Each reads the open document through TSourceDocument, finds the
 * target program's location in the registry and lets SaveFirst stop the run. It then saves a copy
 * through the host's Save As event, closes it, reopens the source and brings the program up on the
 * copy through TDesktop. A missing registry setting ends the command quietly with a default
 * TPluginError. Window lookups match a case-insensitive title prefix against the desktop's
 * top-level windows.
 */
#include "exportcommands.h"

#include "actionparams.h"
#include "sourcedocument.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kLumoraKey = "SOFTWARE\\Kavex\\VarnoLumora\\Application-Settings";
constexpr const char* kColorControlKey =
    "SOFTWARE\\Apago\\ColorControl\\Current_Version\\PiktorPrefs\\plugins\\process\\RIP";
// Registry values the plug-in reads hold at most this many bytes, terminator included.
constexpr std::size_t kMaxSettingBytes = 280;

constexpr unsigned kLumoraImportMessage = 0x8AA3;
constexpr unsigned kCloseMessage = 0x0010;

constexpr const char* kEpsFolder = "C:\\IMPORT";
constexpr const char* kEpsFile = "C:\\IMPORT\\import.eps";

} // namespace

TExportCommands::TExportCommands(const TSuites& suites, TDesktop& desktop)
    : FSuites(suites)
    , FDesktop(desktop)
{
}

std::optional<std::string> TExportCommands::ColorControlProgram(const std::string& libdir)
{
    // The first "lib" anywhere counts, and the match is case sensitive: "D:\\Tools\\lib\\x" gives
    // "D:\\Tools\\" followed by the file name.
    const std::size_t lib = libdir.find("lib");
    if (lib == std::string::npos)
        return std::nullopt;
    return libdir.substr(0, lib) + "ColorControl.exe";
}

std::string TExportCommands::JoinPath(const std::string& dir, const std::string& name)
{
    // "C:\\Home" and "temp" give "C:\\Home\\temp"; "C:\\Home\\" gives the same result, and an
    // empty dir gives just "temp".
    if (dir.empty() || dir.back() == '\\' || dir.back() == '/')
        return dir + name;
    return dir + "\\" + name;
}

bool TExportCommands::TitleStartsWith(const std::string& title, const std::string& prefix)
{
    if (title.size() < prefix.size())
        return false;
    // The length check above lets std::equal read prefix.size() characters of title; each byte
    // passes through unsigned char before tolower.
    return std::equal(prefix.begin(), prefix.end(), title.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

std::optional<std::string> TExportCommands::ReadSetting(const char* key, const char* name)
{
    std::optional<std::string> value = FDesktop.ReadRegistryString(key, name);
    // The +1 counts the terminator, so 279 characters pass and 280 do not. An empty value is
    // refused as well.
    if (!value || value->empty() || value->size() + 1 > kMaxSettingBytes)
        return std::nullopt;
    return value;
}

TDesktop::TWindow TExportCommands::FindWindow(const std::string& prefix, std::optional<TDesktop::TWindow> owner)
{
    for (const TDesktop::TWindowInfo& w : FDesktop.TopLevelWindows()) {
        // Without an owner, any matching title counts; the first window in the system's order
        // wins.
        if (TitleStartsWith(w.Title, prefix) && (!owner || w.Owner == *owner))
            return w.Handle;
    }
    return 0;
}

SPErr TExportCommands::Play(const char* event, const TActionParams* params) const
{
    // With kDialogOff the event runs without its dialog, and it gets a null block when no
    // parameters are given.
    return FSuites.ActionSuite()->PlayActionEvent(event, kDialogOff, params ? params->Ref() : nullptr);
}

bool TExportCommands::HasSelectedTextFrames() const
{
    // Matches text frames whose selected attribute is set.
    const AIMatchingArtSpec spec{kTextFrameArt, kArtSelected, kArtSelected};
    AIArtHandle** matches = nullptr;
    int32_t count = 0;
    const SPErr error = FSuites.MatchingArtSuite()->GetMatchingArt(&spec, 1, &matches, &count);
    // The handle is disposed of even when the call failed; only a success with at least one match
    // answers true.
    if (matches)
        FSuites.MemorySuite()->MdMemoryDisposeHandle(reinterpret_cast<AIMdMemoryHandle>(matches));
    return error == kSPNoError && count > 0;
}

TExportCommands::TExported TExportCommands::ExportCopy(const TActionParams& params, const TSourceDocument& source) const
{
    TExported result;
    result.Export = Play("adobe_saveDocumentAs", &params);
    Play("adobe_closeDocument");
    // The reopen result is kept apart from the save result so the caller can report a save failure
    // first.
    result.Reopen = source.Reopen();
    return result;
}

TPluginError TExportCommands::StartProgram(const std::string& program, const std::string& parameters,
                                           const std::string& folder)
{
    if (!FDesktop.ShellStart("open", program, parameters, folder, TDesktop::TShowMode::Normal))
        return {TPluginError::ProgramNotStarted, program};
    return {};
}

TPluginError TExportCommands::SendToLumora()
{
    TSourceDocument source(FSuites);
    if (TPluginError read = source.Read(); read.Failed())
        return read;
    const std::optional<std::string> home = ReadSetting(kLumoraKey, "Homedir");
    // With no setting, the command ends before anything is saved.
    if (!home)
        return {};
    const std::string folder = JoinPath(*home, "temp");
    const std::string file = JoinPath(folder, "Import.ai");
    TActionParams params(FSuites.ActionSuite());
    params.String("name", file.c_str())
        .String("frmt", "Adobe Illustrator Any Format Writer")
        .Integer("crtr", 5)
        .Integer("ext.", 0)
        .Integer("incl", 0);
    // A failing setter stops the command before the document is touched.
    if (params.Error() != kSPNoError)
        return {params.Error(), {}};

    // When SaveFirst returns an error, the command ends with it.
    if (std::optional<TPluginError> stop = source.SaveFirst())
        return *stop;
    // The copy carries selected text as outlines; the reopened source keeps it live.
    Play("adobe_selectAll");
    if (HasSelectedTextFrames())
        Play("adobe_createOutline");
    const TExported exported = ExportCopy(params, source);
    if (exported.Export != kSPNoError)
        return {exported.Export, "Saving " + file};
    if (TPluginError shown = ShowLumora(JoinPath(*home, "Lumora.exe"), folder); shown.Failed())
        return shown;
    // Once the save and the program start have succeeded, the command's result depends only on
    // reopening the source.
    return {exported.Reopen, {}};
}

TPluginError TExportCommands::ShowLumora(const std::string& program, const std::string& folder)
{
    const TDesktop::TWindow lumora = FindWindow("Varno Lumora");
    // With no open window, the program is started in folder with "Import.AI" as its parameter.
    if (!lumora)
        return StartProgram(program, "Import.AI", folder);
    // The window is restored before the import message is sent and maximized after it;
    // SendWindowMessage waits until the message is handled.
    FDesktop.ShowWindowAs(lumora, TDesktop::TShowMode::Normal);
    FDesktop.SendWindowMessage(lumora, kLumoraImportMessage, 0, 0);
    FDesktop.ShowWindowAs(lumora, TDesktop::TShowMode::Maximized);
    return {};
}

bool TExportCommands::WarnIfColorControlBusy(TDesktop::TWindow colorControl)
{
    // The window is restored whether it is busy or not.
    FDesktop.ShowWindowAs(colorControl, TDesktop::TShowMode::Normal);
    if (!FindWindow("Progress", colorControl))
        return false;
    FDesktop.ShowWarning("Color control is running, retry later", "warning");
    return true;
}

TPluginError TExportCommands::ExportToEps()
{
    TSourceDocument source(FSuites);
    if (TPluginError read = source.Read(); read.Failed())
        return read;
    const std::optional<std::string> libdir = ReadSetting(kColorControlKey, "libdir");
    const std::optional<std::string> program = libdir ? ColorControlProgram(*libdir) : std::nullopt;
    if (!program)
        return {};
    // A busy ColorControl may still be reading the last export: leave that file alone.
    if (const TDesktop::TWindow running = FindWindow("ColorControl"); running && FindWindow("Progress", running)) {
        WarnIfColorControlBusy(running);
        return {};
    }

    if (std::optional<TPluginError> stop = source.SaveFirst())
        return *stop;
    // MakeDirectory also succeeds when the folder already exists.
    if (!FDesktop.MakeDirectory(kEpsFolder))
        return {TPluginError::FolderNotCreated, kEpsFolder};
    TActionParams params(FSuites.ActionSuite());
    params.String("name", kEpsFile)
        .String("frmt", "Adobe Illustrator EPSF")
        .Integer("wfmt", 5)
        .Integer("crtr", 10)
        .Integer("ext.", 0)
        .Boolean("iplc", false)
        .Boolean("ithm", false)
        .Integer("ifmt", 1)
        .Boolean("icjk", false)
        .Integer("pslv", 3);
    if (params.Error() != kSPNoError)
        return {params.Error(), {}};
    const TExported exported = ExportCopy(params, source);
    if (exported.Export != kSPNoError)
        return {exported.Export, std::string("Saving ") + kEpsFile};
    // ShowColorControl checks the busy state again after the export.
    if (TPluginError shown = ShowColorControl(*program); shown.Failed())
        return shown;
    return {exported.Reopen, {}};
}

TPluginError TExportCommands::ShowColorControl(const std::string& program)
{
    if (const TDesktop::TWindow colorControl = FindWindow("ColorControl")) {
        if (WarnIfColorControlBusy(colorControl))
            return {};
        // An instance that is running but idle is sent the close message, which waits until it is
        // handled, and a new instance is then started on the file.
        FDesktop.SendWindowMessage(colorControl, kCloseMessage, 0, 0);
    }
    return StartProgram(program, "Import.eps", "c:\\IMPORT\\");
}
