/*
 * A TDesktop whose answers come from public fields the test fills in (registry values, windows,
 * strings, success flags), and which appends one line per call, naming the call and its arguments,
 * to the log it shares with the fake host. TopLevelWindows and LoadText are the only calls that
 * leave no trace in the log.
 */
#include "fakedesktop.h"

#include <cstdio>

namespace {

// Single quotes make empty arguments visible in the log, e.g. a ShellStart with no parameters
// shows ''.
std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// Any mode other than Maximized is logged as "normal".
const char* ModeName(TDesktop::TShowMode mode)
{
    return mode == TDesktop::TShowMode::Maximized ? "maximized" : "normal";
}

} // namespace

FakeDesktop::FakeDesktop(std::vector<std::string>& log)
    : Log(log)
{
}

// The lookup key joins key and name with '|', matching the Registry map's layout; the call is
// logged whether or not a value is found.
std::optional<std::string> FakeDesktop::ReadRegistryString(const std::string& key, const std::string& name)
{
    Log.push_back("ReadRegistryString " + key + " " + name);
    const auto found = Registry.find(key + "|" + name);
    if (found == Registry.end())
        return std::nullopt;
    return found->second;
}

std::vector<TDesktop::TWindowInfo> FakeDesktop::TopLevelWindows()
{
    return Windows;
}

std::intptr_t FakeDesktop::SendWindowMessage(TWindow window, unsigned message, std::uintptr_t wParam,
                                             std::intptr_t lParam)
{
    // The line holds the window, the message in hex, wParam and lParam, e.g. "SendWindowMessage 7
    // 0x111 3 0"; snprintf cuts anything past 95 characters, and the result is always 0.
    char text[96];
    std::snprintf(text, sizeof text, "SendWindowMessage %lu 0x%X %lu %ld", static_cast<unsigned long>(window),
                  message, static_cast<unsigned long>(wParam), static_cast<long>(lParam));
    Log.push_back(text);
    return 0;
}

void FakeDesktop::ShowWindowAs(TWindow window, TShowMode mode)
{
    Log.push_back("ShowWindowAs " + std::to_string(window) + " " + ModeName(mode));
}

bool FakeDesktop::ShellStart(const std::string& verb, const std::string& program, const std::string& parameters,
                             const std::string& folder, TShowMode mode)
{
    Log.push_back("ShellStart " + verb + " " + Quote(program) + " " + Quote(parameters) + " " + Quote(folder) + " " +
                  ModeName(mode));
    // Whether the start succeeds is up to the test, through StartsPrograms; MakeDirectory likewise
    // answers with MakesFolders.
    return StartsPrograms;
}

bool FakeDesktop::MakeDirectory(const std::string& path)
{
    Log.push_back("MakeDirectory " + path);
    return MakesFolders;
}

void FakeDesktop::ShowWarning(const std::string& text, const std::string& caption)
{
    Log.push_back("ShowWarning " + Quote(text) + " " + Quote(caption));
}

// An id missing from Strings yields an empty string.
std::string FakeDesktop::LoadText(unsigned id)
{
    const auto found = Strings.find(id);
    return found == Strings.end() ? std::string() : found->second;
}
