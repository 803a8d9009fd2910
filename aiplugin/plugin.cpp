/*
 * Answers the host's messages for the plug-in. Main acquires the suites for each message, routes
 * the caller and selector pair through kRoutes to a handler, and shows the handler's error in a
 * dialog when the error asks to be shown. Startup allocates the globals block and adds the menu
 * items whose handles Go later compares against. Unload and Reload pass that block through the
 * host so it outlives the library.
 */
#include "plugin.h"

#include "exportcommands.h"
#include "plugindialogs.h"
#include "resourceids.h"

#include <cstring>
#include <new>

// The placement new in Startup needs TGlobals to fit in a block of kGlobalsSize bytes.
static_assert(sizeof(TPlugin::TGlobals) <= TPlugin::kGlobalsSize);

namespace {

constexpr const char* kHostExportGroup = "Export Document";
constexpr const char* kActionsGroup = "Varno Actions Group";

} // namespace

const TPlugin::TRoute TPlugin::kRoutes[] = {
    {"SP Interface", "Startup", &TPlugin::Startup},
    {"SP Interface", "Shutdown", &TPlugin::Shutdown},
    {"SP Interface", "About", &TPlugin::About},
    {"SP Access", "Unload", &TPlugin::Unload},
    {"SP Access", "Reload", &TPlugin::Reload},
    {"AI Menu", "AI Go", &TPlugin::Go},
    {"AI Menu", "AI Update", &TPlugin::Update},
};

TPlugin& TPlugin::Instance()
{
    static TPlugin plugin;
    return plugin;
}

SPErr TPlugin::Main(const char* caller, const char* selector, void* message)
{
    // A message with any part missing is ignored with success.
    if (!caller || !selector || !message)
        return kSPNoError;
    // Nothing may escape into the host.
    try {
        TSuiteScope scope(FSuites, static_cast<SPMessageData*>(message)->basic);
        // When the suites fail to arrive, the scope reports the failure and no handler runs.
        if (scope.Error() != kSPNoError) {
            scope.ReportFailure();
            return scope.Error();
        }
        TPluginError result;
        try {
            result = Dispatch(caller, selector, message);
        } catch (...) {
            result = {TPluginError::Internal, {}};
        }
        if (result.Shown())
            TPluginDialogs(FSuites, static_cast<SPMessageData*>(message)->self).ShowError(result);
        return result.Code;
    } catch (...) {
        return TPluginError::Internal;
    }
}

TPluginError TPlugin::Dispatch(const char* caller, const char* selector, void* message)
{
    for (const TRoute& r : kRoutes) {
        // Pairs are compared exactly and in table order; an unknown pair answers a default
        // TPluginError.
        if (std::strcmp(caller, r.Caller) == 0 && std::strcmp(selector, r.Selector) == 0)
            return (this->*r.Handler)(message);
    }
    return {};
}

TPluginError TPlugin::Startup(void* message)
{
    auto* data = static_cast<SPMessageData*>(message);
    void* block = nullptr;
    const SPErr error = FSuites.BlocksSuite()->AllocateBlock(kGlobalsSize, "globals", &block);
    if (error != kSPNoError)
        return {error, {}};
    // A success that returns a null block still counts as a failure.
    if (!block)
        return {TPluginError::HostAnsweredNothing, {}};
    // The block's address goes into data->globals so the host keeps it through the Unload and
    // Reload cycle.
    FGlobals = new (block) TGlobals{};
    data->globals = FGlobals;
    return AddMenus(data->self);
}

TPluginError TPlugin::Shutdown(void* message)
{
    auto* data = static_cast<SPMessageData*>(message);
    if (FGlobals) {
        // No destructor runs, since TGlobals holds only two handles.
        FSuites.BlocksSuite()->FreeBlock(FGlobals);
        FGlobals = nullptr;
    }
    data->globals = nullptr;
    return {};
}

TPluginError TPlugin::About(void* message)
{
    TPluginDialogs(FSuites, static_cast<SPMessageData*>(message)->self).About();
    return {};
}

TPluginError TPlugin::Unload(void* message)
{
    static_cast<SPMessageData*>(message)->globals = FGlobals;
    return {};
}

TPluginError TPlugin::Reload(void* message)
{
    // The instance's state is lost when the library unloads, so the pointer comes back from the
    // host.
    FGlobals = static_cast<TGlobals*>(static_cast<SPMessageData*>(message)->globals);
    return {};
}

TPluginError TPlugin::Go(void* message)
{
    const AIMenuItemHandle item = static_cast<AIMenuMessage*>(message)->menuItem;
    // Before Startup, or without SetDesktop, the command does nothing.
    if (!FGlobals || !FDesktop || !item)
        return {};
    TExportCommands commands(FSuites, *FDesktop);
    if (item == FGlobals->SendToLumora)
        return commands.SendToLumora();
    if (item == FGlobals->ExportToEps)
        return commands.ExportToEps();
    return {};
}

TPluginError TPlugin::Update(void*)
{
    return {};
}

std::string TPlugin::MenuText(int index) const
{
    // A missing text gives an empty menu label.
    return FDesktop ? FDesktop->LoadText(TESSARO_STRING_BASE + index) : std::string();
}

SPErr TPlugin::AddItem(SPPluginRef self, const char* name, const char* group, int textIndex,
                       AIMenuItemHandle* item)
{
    const AIMenuSuite* menu = FSuites.MenuSuite();
    const std::string text = MenuText(textIndex);
    const AIPlatformAddMenuItemData data{group, text.c_str()};
    SPErr error = menu->AddMenuItem(self, name, &data, 0, item);
    if (error == kSPNoError && !*item)
        error = TPluginError::HostAnsweredNothing;
    if (error == kSPNoError)
        error = menu->UpdateMenuItemAutomatically(*item, 1, -1, 0, 0, 0, 0, 0);
    return error;
}

TPluginError TPlugin::AddMenus(SPPluginRef self)
{
    AIMenuItemHandle groupItem = nullptr;
    SPErr error = AddItem(self, kActionsGroup, kHostExportGroup, TESSARO_TEXT_SUBMENU, &groupItem);
    AIMenuGroup group = nullptr;
    if (error == kSPNoError)
        error = FSuites.MenuSuite()->AddMenuGroupAsSubMenu(kActionsGroup, 0, groupItem, &group);
    // Each step runs only if every step before it succeeded; the two handles land in the globals
    // block for Go.
    if (error == kSPNoError)
        error = AddItem(self, "Send to Lumora", kActionsGroup, TESSARO_TEXT_SEND_TO_LUMORA, &FGlobals->SendToLumora);
    if (error == kSPNoError)
        error = AddItem(self, "Export to EPS", kActionsGroup, TESSARO_TEXT_EXPORT_TO_EPS, &FGlobals->ExportToEps);
    return {error, {}};
}
