/*
 * Loads the plug-in library with dlopen and finds its two entry points, PluginMain and
 * TessaroSetDesktop; the library stays open until the object is destroyed. RTLD_NOW resolves every
 * symbol at load, so a missing dependency fails in the constructor. Mapped asks, without loading
 * anything, whether a library is still in memory.
 */
#include "loadedplugin.h"

#include <dlfcn.h>

#include <stdexcept>

LoadedPlugin::LoadedPlugin(const std::string& path)
{
    FLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FLibrary)
        throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
    FMain = reinterpret_cast<TessaroPluginMainProc>(dlsym(FLibrary, "PluginMain"));
    FSetDesktop = reinterpret_cast<void (*)(TDesktop*)>(dlsym(FLibrary, "TessaroSetDesktop"));
    // The library is closed before throwing, since a destructor does not run for an object whose
    // constructor throws.
    if (!FMain || !FSetDesktop) {
        dlclose(FLibrary);
        throw std::runtime_error("the plug-in lacks its entry points");
    }
}

LoadedPlugin::~LoadedPlugin()
{
    dlclose(FLibrary);
}

void LoadedPlugin::SetDesktop(TDesktop* desktop) const
{
    FSetDesktop(desktop);
}

bool LoadedPlugin::Mapped(const std::string& path)
{
    // RTLD_NOLOAD returns a handle only if the library is already mapped, and that handle adds a
    // reference, which dlclose gives back.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}
