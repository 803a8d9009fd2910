/*
 * Maps a plug-in error code to the text its error dialog shows, and decides which codes get no
 * dialog at all.
 */
#include "pluginerror.h"

namespace {

struct TListEntry {
    SPErr Code;
    const char* Text;
};

constexpr TListEntry kErrorList[] = {
    {TPluginError::ProgramNotStarted, "The program could not be started."},
    {TPluginError::FolderNotCreated, "The export folder could not be created."},
    {TPluginError::DocumentNotSaved, "The document has to be saved before it can be sent."},
    {TPluginError::HostAnsweredNothing, "The design program did not deliver what the plug-in asked for."},
    {TPluginError::Internal, "The plug-in failed internally (out of memory?)."},
};

} // namespace

bool TPluginError::Shown() const
{
    return Code != kSPNoError && Code != 1 && Code != kSPSuiteNotFoundError;
}

std::string TPluginError::Message() const
{
    std::string text = "The command could not be completed.";
    // The whole list is scanned, so if a code were listed twice the later entry's text would win;
    // an unlisted code keeps the general sentence.
    for (const TListEntry& e : kErrorList) {
        if (e.Code == Code)
            text = e.Text;
    }
    if (!Detail.empty())
        text += "\n" + Detail;
    return text;
}
