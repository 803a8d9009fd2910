#pragma once

#include "desktop.h"
#include "hostinterface.h"

#include <string>

// The plug-in library loaded as the host loads it: dlopen, then its entry by name. Unloading
// really drops the library, so whatever it kept in its own variables is gone.
class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& path);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    TessaroPluginMainProc Main() const { return FMain; }
    void SetDesktop(TDesktop* desktop) const;
    // True while any copy of the library is still mapped.
    static bool Mapped(const std::string& path);

private:
    void* FLibrary = nullptr;
    TessaroPluginMainProc FMain = nullptr;
    void (*FSetDesktop)(TDesktop*) = nullptr;
};
