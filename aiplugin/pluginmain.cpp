// The library's entry, called by the host for every message.

#include "plugin.h"

#ifdef _WIN32
#include "win32desktop.h"
#define TESSARO_EXPORT extern "C" __declspec(dllexport)
#else
#define TESSARO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#ifndef _WIN32
// The Linux build of the plug-in serves the tests, which lend it a desktop of their own.
TESSARO_EXPORT void TessaroSetDesktop(TDesktop* desktop)
{
    TPlugin::Instance().SetDesktop(desktop);
}
#endif

TESSARO_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message)
{
#ifdef _WIN32
    static TWin32Desktop desktop;
    TPlugin::Instance().SetDesktop(&desktop);
#endif
    return TPlugin::Instance().Main(caller, selector, message);
}
