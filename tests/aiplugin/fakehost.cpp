/*
 * Implements every suite the plug-in acquires as free functions that reach the one live FakeHost
 * through Current, which the constructor sets and the destructor clears, so exactly one host may
 * exist while the plug-in runs. AcquireSuite hands out the tables in kOffers by exact name and
 * version, unless the test refuses or empties a suite. Each suite call appends to Log and records
 * its effect in the host's public fields: played events, menu items, dialogs and their texts, and
 * the blocks, parameter sets and handles still open. Send and Choose build the messages the
 * plug-in's entry point receives, carrying FBasic and the globals the host keeps between calls.
 */
#include "fakehost.h"

#include <cstdlib>
#include <cstring>

FakeHost* FakeHost::Current = nullptr;

namespace {

// A fixed plug-in reference put into every message; AddMenuItem compares its self argument against
// it.
SPPluginRef const kSelf = reinterpret_cast<SPPluginRef>(0x5E1F);

// Dereferences Current, so a suite function must only be called while a FakeHost exists.
FakeHost& H()
{
    return *FakeHost::Current;
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// --- SP Blocks ---
SPErr AllocateBlock(size_t size, const char* debugName, void** block)
{
    *block = std::malloc(size);
    // Each block is remembered so FreeBlock can flag blocks it never handed out and the destructor
    // can free those left over.
    H().Blocks.insert(*block);
    H().Log.push_back("AllocateBlock " + std::to_string(size) + " " + debugName);
    return kSPNoError;
}

SPErr FreeBlock(void* block)
{
    // erase returns the number removed, so 0 marks an unknown block; it is freed either way.
    H().Log.push_back(H().Blocks.erase(block) ? "FreeBlock" : "FreeBlock of an unknown block");
    std::free(block);
    return kSPNoError;
}

const SPBlocksSuite kBlocks = {AllocateBlock, FreeBlock};

// --- MdMemory ---
SPErr DisposeHandle(AIMdMemoryHandle handle)
{
    // The handle and the array it points to both come from GetMatchingArt; both are deleted even
    // when the handle was not tracked.
    if (!H().OpenHandles.erase(handle))
        H().Log.push_back("DisposeHandle of an unknown handle");
    delete[] static_cast<AIArtHandle*>(*handle);
    delete handle;
    return kSPNoError;
}

const AIMdMemorySuite kMemory = {DisposeHandle};

// --- Action Manager ---
FakeHost::TParams& Params(ActionParamValueRef ref)
{
    // A parameter reference is simply the address of the TParams that NewParam allocated.
    return *reinterpret_cast<FakeHost::TParams*>(ref);
}

SPErr NewParam(ActionParamValueRef* ref)
{
    // The block stays in OpenParams until DeleteParam, so a test can spot parameter sets the
    // plug-in never deleted.
    auto* params = new FakeHost::TParams;
    H().OpenParams.insert(params);
    *ref = reinterpret_cast<ActionParamValueRef>(params);
    return kSPNoError;
}

SPErr DeleteParam(ActionParamValueRef ref)
{
    H().OpenParams.erase(ref);
    delete &Params(ref);
    return kSPNoError;
}

SPErr SetString(ActionParamValueRef ref, ActionParamKeyID key, const char* value)
{
    // Each setter appends in call order and keeps duplicates, so tests see every key exactly as
    // set; KeyText turns the key into its four characters.
    Params(ref).emplace_back(KeyText(key), std::string(value));
    return kSPNoError;
}

SPErr SetInteger(ActionParamValueRef ref, ActionParamKeyID key, int32_t value)
{
    Params(ref).emplace_back(KeyText(key), value);
    return kSPNoError;
}

SPErr SetBoolean(ActionParamValueRef ref, ActionParamKeyID key, ASBoolean value)
{
    Params(ref).emplace_back(KeyText(key), value != 0);
    return kSPNoError;
}

// Events change the document as the host would.
void Perform(FakeHost& host, const std::string& event, ActionDialogMode mode)
{
    // Save As with the dialog on moves the document to SaveAsChoice and marks it saved; an empty
    // choice leaves the document alone, as a cancel would. A plain save only clears Modified.
    if (event == "adobe_saveDocumentAs" && mode == kDialogOn && !host.SaveAsChoice.empty()) {
        host.Document.Path = host.SaveAsChoice;
        host.Document.Modified = false;
    }
    if (event == "adobe_saveDocument")
        host.Document.Modified = false;
}

SPErr Play(const char* event, ActionDialogMode mode, ActionParamValueRef ref)
{
    FakeHost& host = H();
    host.Log.push_back("Play " + std::string(event) + " " + std::to_string(int(mode)));
    // Played keeps a copy of the parameters, so it survives the plug-in deleting the block after
    // the call.
    host.Played.push_back({event, int(mode), ref ? std::optional(Params(ref)) : std::nullopt});
    const auto result = host.PlayResults.find(event);
    // A listed error returns before Perform and OnPlay, so a failed event neither changes the
    // document nor triggers the callback.
    if (result != host.PlayResults.end() && result->second != kSPNoError)
        return result->second;
    Perform(host, event, mode);
    if (host.OnPlay)
        host.OnPlay(event);
    return kSPNoError;
}

const AIActionManagerSuite kActions = {NewParam, DeleteParam, SetString, SetInteger, SetBoolean, Play};

// --- Menu ---
std::string ItemName(AIMenuItemHandle item)
{
    return item ? reinterpret_cast<FakeHost::TMenuItem*>(item)->Name : "(none)";
}

SPErr AddMenuItem(SPPluginRef self, const char* name, const AIPlatformAddMenuItemData* data, int32_t options,
                  AIMenuItemHandle* item)
{
    FakeHost& host = H();
    // Logged before MenuError is checked, so a refused item still shows in the log; a self other
    // than kSelf is marked " by a stranger".
    host.Log.push_back("AddMenuItem " + Quote(name) + " group=" + Quote(data->groupName) +
                       " text=" + Quote(data->itemText) + " options=" + std::to_string(options) +
                       (self == kSelf ? "" : " by a stranger"));
    if (host.MenuError != kSPNoError)
        return host.MenuError;
    // MenuItems is a deque, so push_back leaves earlier items in place and handles already given
    // out stay valid.
    host.MenuItems.push_back({name, data->groupName, data->itemText, {}});
    *item = reinterpret_cast<AIMenuItemHandle>(&host.MenuItems.back());
    return kSPNoError;
}

SPErr AddSubMenu(const char* group, int32_t options, AIMenuItemHandle item, AIMenuGroup* result)
{
    H().Log.push_back("AddMenuGroupAsSubMenu " + Quote(group) + " options=" + std::to_string(options) +
                      " item=" + Quote(ItemName(item)));
    *result = reinterpret_cast<AIMenuGroup>(0x6A0);
    return kSPNoError;
}

SPErr UpdateAutomatically(AIMenuItemHandle item, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                          int32_t g)
{
    H().Log.push_back("UpdateMenuItemAutomatically " + Quote(ItemName(item)));
    // The seven update values replace any the item held before.
    reinterpret_cast<FakeHost::TMenuItem*>(item)->Update = {a, b, c, d, e, f, g};
    return kSPNoError;
}

const AIMenuSuite kMenu = {AddMenuItem, AddSubMenu, UpdateAutomatically};

// --- ADM ---
void ErrorAlert(const char* text)
{
    H().Log.push_back("ErrorAlert " + Quote(text));
    H().Alerts.push_back(text);
}

const ADMBasicSuite kAdmBasic = {ErrorAlert};

// The user data of the dialog being shown; it is set only while init runs, so GetUserData returns
// null at any other time.
ADMUserData gModalData = nullptr;

int32_t Modal(SPPluginRef, const char* name, int32_t id, int32_t, ADMDialogInitProc init, ADMUserData data, int32_t)
{
    FakeHost& host = H();
    host.Log.push_back("Modal " + Quote(name) + " " + std::to_string(id));
    // The dialog is recorded first, and its TModal address serves as the dialog reference passed
    // to init; the result is always 1.
    host.Modals.push_back({name, id, {}});
    gModalData = data;
    if (init)
        init(reinterpret_cast<ADMDialogRef>(&host.Modals.back()));
    gModalData = nullptr;
    return 1; // OK
}

ADMItemRef GetItem(ADMDialogRef, int32_t id)
{
    // An item reference is just its id, which SetText turns back into the key of the dialog's
    // Texts map.
    return reinterpret_cast<ADMItemRef>(static_cast<intptr_t>(id));
}

ADMUserData GetUserData(ADMDialogRef)
{
    return gModalData;
}

const ADMDialogSuite kDialog = {Modal, GetItem, GetUserData};

void SetText(ADMItemRef item, const char* text)
{
    // Texts go to the most recently shown dialog, overwriting earlier text for the same id.
    H().Modals.back().Texts[int32_t(reinterpret_cast<intptr_t>(item))] = text;
}

const ADMItemSuite kItem = {SetText};

// --- Document ---
SPErr GetFile(AIFileLocation* file)
{
    H().Log.push_back("GetDocumentFileLocation");
    // At most sizeof path - 1 characters of the document's path are copied.
    std::strncpy(file->path, H().Document.Path.c_str(), sizeof file->path - 1);
    return kSPNoError;
}

SPErr GetModified(ASBoolean* modified)
{
    *modified = H().Document.Modified;
    return kSPNoError;
}

SPErr GetColorModel(int16_t* model)
{
    *model = H().Document.ColorModel;
    return kSPNoError;
}

int32_t GetSaveAsReason()
{
    return H().Document.SaveAsReason;
}

const AIDocumentSuite kDocument = {GetFile, GetModified, GetColorModel, GetSaveAsReason};

// --- Matching art ---
SPErr GetMatchingArt(const AIMatchingArtSpec* specs, int16_t count, AIArtHandle*** matches, int32_t* found)
{
    FakeHost& host = H();
    // Only the first spec is logged, along with the count; the number of matches is whatever
    // SelectedTextFrames says.
    host.Log.push_back("GetMatchingArt type=" + std::to_string(specs->type) + " which=" +
                       std::to_string(specs->whichAttr) + " attr=" + std::to_string(specs->attr) +
                       " specs=" + std::to_string(count));
    *found = host.SelectedTextFrames;
    *matches = nullptr;
    if (host.SelectedTextFrames > 0) {
        *matches = new AIArtHandle*(new AIArtHandle[host.SelectedTextFrames]());
        host.OpenHandles.insert(*matches);
    }
    return kSPNoError;
}

const AIMatchingArtSuite kMatching = {GetMatchingArt};

// Suites the plug-in acquires without calling: any distinct address will do.
const char kOpaque[4] = {};

struct TOffer {
    const char* Name;
    int32_t Version;
    const void* Suite;
};

// Each suite the plug-in may ask for, with the version it must request; entries pointing into
// kOpaque are never called, so only their addresses matter.
const TOffer kOffers[] = {
    {kSPBlocksSuite, kSPBlocksSuiteVersion, &kBlocks},
    {kSPAccessSuite, kSPAccessSuiteVersion, &kOpaque[0]},
    {kAIMdMemorySuite, kAIMdMemorySuiteVersion, &kMemory},
    {kAIArtSuite, kAIArtSuiteVersion, &kOpaque[1]},
    {kAIUserSuite, kAIUserSuiteVersion, &kOpaque[2]},
    {kAIUndoSuite, kAIUndoSuiteVersion, &kOpaque[3]},
    {kAIActionManagerSuite, kAIActionManagerSuiteVersion, &kActions},
    {kAIMenuSuite, kAIMenuSuiteVersion, &kMenu},
    {kADMBasicSuite, kADMBasicSuiteVersion, &kAdmBasic},
    {kADMDialogSuite, kADMDialogSuiteVersion, &kDialog},
    {kADMItemSuite, kADMItemSuiteVersion, &kItem},
    {kADMIconSuite, kADMIconSuiteVersion, &kOpaque[0]},
    {kAIDocumentSuite, kAIDocumentSuiteVersion, &kDocument},
    {kAIMatchingArtSuite, kAIMatchingArtSuiteVersion, &kMatching},
};

SPErr AcquireSuite(const char* name, int32_t version, const void** suite)
{
    FakeHost& host = H();
    // Every request is counted, refused ones included; a refused suite returns its set error with
    // a null suite.
    ++host.Acquisitions;
    *suite = nullptr;
    if (const auto refused = host.RefusedSuites.find(name); refused != host.RefusedSuites.end())
        return refused->second;
    for (const TOffer& offer : kOffers) {
        if (std::strcmp(offer.Name, name) == 0 && offer.Version == version) {
            // A suite in EmptySuites succeeds with a null pointer but still counts as held, as
            // does any other match.
            if (!host.EmptySuites.count(name))
                *suite = offer.Suite;
            ++host.Held[name];
            return kSPNoError;
        }
    }
    return kSPSuiteNotFoundError;
}

SPErr ReleaseSuite(const char* name, int32_t)
{
    // Decrements without checking, so a count below zero in Held reveals more releases than
    // acquisitions.
    --H().Held[name];
    return kSPNoError;
}

} // namespace

std::string KeyText(ActionParamKeyID key)
{
    // Takes the high byte first, e.g. 0x6E616D65 gives "name".
    return {char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
}

FakeHost::FakeHost(std::vector<std::string>& log)
    : Log(log)
    , FBasic{AcquireSuite, ReleaseSuite}
{
    Current = this;
}

FakeHost::~FakeHost()
{
    // Only leftover blocks are freed here; open parameter sets and handles are left as they are.
    for (void* block : Blocks)
        std::free(block);
    Current = nullptr;
}

SPErr FakeHost::Send(TessaroPluginMainProc main, const char* caller, const char* selector)
{
    // The plug-in may replace message.globals, and the host keeps that value for the next message.
    SPMessageData message{&FBasic, kSelf, Globals};
    const SPErr result = main(caller, selector, &message);
    Globals = message.globals;
    return result;
}

SPErr FakeHost::Choose(TessaroPluginMainProc main, AIMenuItemHandle item)
{
    // A menu choice arrives as caller "AI Menu" with selector "AI Go" and the chosen item; the
    // globals travel as in Send.
    AIMenuMessage message{{&FBasic, kSelf, Globals}, item};
    const SPErr result = main("AI Menu", "AI Go", &message);
    Globals = message.d.globals;
    return result;
}

AIMenuItemHandle FakeHost::Item(const std::string& name) const
{
    // Returns the first item with that name, or null when AddMenuItem never added one.
    for (const TMenuItem& item : MenuItems) {
        if (item.Name == name)
            return reinterpret_cast<AIMenuItemHandle>(const_cast<TMenuItem*>(&item));
    }
    return nullptr;
}
