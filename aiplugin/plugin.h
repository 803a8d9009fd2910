#pragma once

#include "desktop.h"
#include "hostinterface.h"
#include "pluginerror.h"
#include "suites.h"

// Tessaro's answer to the host's messages. One per loaded plug-in; its state lives only as long
// as the library is loaded, so what must outlast an unload sits in the globals block, which the
// host keeps.
class TPlugin {
public:
    static TPlugin& Instance();

    SPErr Main(const char* caller, const char* selector, void* message);
    // The desktop the commands use; without one they end at once.
    void SetDesktop(TDesktop* desktop) { FDesktop = desktop; }

    // The block allocated from the host at start-up, 16 bytes long.
    struct TGlobals {
        AIMenuItemHandle SendToLumora;
        AIMenuItemHandle ExportToEps;
    };
    static constexpr size_t kGlobalsSize = 16;

private:
    using THandler = TPluginError (TPlugin::*)(void* message);
    struct TRoute {
        const char* Caller;
        const char* Selector;
        THandler Handler;
    };

    TPluginError Dispatch(const char* caller, const char* selector, void* message);
    TPluginError Startup(void* message);
    TPluginError Shutdown(void* message);
    TPluginError About(void* message);
    TPluginError Unload(void* message);
    TPluginError Reload(void* message);
    TPluginError Go(void* message);
    TPluginError Update(void* message);

    TPluginError AddMenus(SPPluginRef self);
    SPErr AddItem(SPPluginRef self, const char* name, const char* group, int textIndex, AIMenuItemHandle* item);
    std::string MenuText(int index) const;

    static const TRoute kRoutes[];

    TSuites FSuites;
    TGlobals* FGlobals = nullptr;
    TDesktop* FDesktop = nullptr;
};
