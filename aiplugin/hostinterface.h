#ifndef TESSARO_HOSTINTERFACE_H
#define TESSARO_HOSTINTERFACE_H

/*
 * The design program's plug-in interface as Tessaro uses it. It declares only what this plug-in
 * calls: the message blocks it receives, the basic suite that hands out the others, and each
 * suite it acquires as a C table of function pointers under the suite's name and version. The
 * tables hold just the functions Tessaro calls, in an order of our own; suites Tessaro acquires
 * without calling anything stay incomplete types. Written for this plug-in from what it needs.
 *
 * Plain C, so that a host written in any language and the tests' fake host can serve it.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SPErr;
typedef uint8_t ASBoolean;

/* Four-character codes as the host stores them: the first character in the high byte. */
#define TESSARO_FOURCC(a, b, c, d) \
    ((int32_t)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

enum {
    kSPNoError = 0,
    /* The basic suite's answer for a suite it does not have in the version asked for. */
    kSPSuiteNotFoundError = TESSARO_FOURCC('S', 'u', 'N', 'F')
};

typedef struct SPPlugin* SPPluginRef;

/* ---- Basic suite: hands out every other suite by name and version ---- */

typedef struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;

/* ---- Message blocks ---- */

/* The head of every message. The host keeps `globals` for the plug-in while it is unloaded. */
typedef struct SPMessageData {
    SPBasicSuite* basic;
    SPPluginRef self;
    void* globals;
} SPMessageData;

typedef struct AIMenuItem* AIMenuItemHandle;
typedef struct AIMenuGroupData* AIMenuGroup;

/* "AI Menu" messages name the item that was chosen. */
typedef struct AIMenuMessage {
    SPMessageData d;
    AIMenuItemHandle menuItem;
} AIMenuMessage;

/* ---- "SP Blocks Suite" 2 ---- */

#define kSPBlocksSuite "SP Blocks Suite"
#define kSPBlocksSuiteVersion 2

typedef struct SPBlocksSuite {
    SPErr (*AllocateBlock)(size_t size, const char* debugName, void** block);
    SPErr (*FreeBlock)(void* block);
} SPBlocksSuite;

/* ---- "SP Access Suite" 3 (acquired, nothing called) ---- */

#define kSPAccessSuite "SP Access Suite"
#define kSPAccessSuiteVersion 3
typedef struct SPAccessSuite SPAccessSuite;

/* ---- "AI MdMemory Suite" 1 ---- */

#define kAIMdMemorySuite "AI MdMemory Suite"
#define kAIMdMemorySuiteVersion 1

typedef void** AIMdMemoryHandle;

typedef struct AIMdMemorySuite {
    SPErr (*MdMemoryDisposeHandle)(AIMdMemoryHandle handle);
} AIMdMemorySuite;

/* ---- "AI Art Suite" 10, "AI User Suite" 6, "AI Undo Suite" 4 (acquired, nothing called) ---- */

#define kAIArtSuite "AI Art Suite"
#define kAIArtSuiteVersion 10
typedef struct AIArtSuite AIArtSuite;

#define kAIUserSuite "AI User Suite"
#define kAIUserSuiteVersion 6
typedef struct AIUserSuite AIUserSuite;

#define kAIUndoSuite "AI Undo Suite"
#define kAIUndoSuiteVersion 4
typedef struct AIUndoSuite AIUndoSuite;

/* ---- "AI Action Manager Suite" 2 ---- */

#define kAIActionManagerSuite "AI Action Manager Suite"
#define kAIActionManagerSuiteVersion 2

typedef struct ActionParamValue* ActionParamValueRef;
/* A parameter's key: four characters, as TESSARO_FOURCC builds them. */
typedef uint32_t ActionParamKeyID;

typedef enum ActionDialogMode {
    kDialogOn = 1,  /* the event shows its dialog */
    kDialogOff = 3  /* the event runs with the given parameters only */
} ActionDialogMode;

typedef struct AIActionManagerSuite {
    SPErr (*AINewActionParamValue)(ActionParamValueRef* param);
    SPErr (*AIDeleteActionParamValue)(ActionParamValueRef param);
    SPErr (*AIActionSetString)(ActionParamValueRef param, ActionParamKeyID key, const char* value);
    SPErr (*AIActionSetInteger)(ActionParamValueRef param, ActionParamKeyID key, int32_t value);
    SPErr (*AIActionSetBoolean)(ActionParamValueRef param, ActionParamKeyID key, ASBoolean value);
    /* `param` may be null: the event runs without parameters. */
    SPErr (*PlayActionEvent)(const char* eventName, ActionDialogMode dialogMode, ActionParamValueRef param);
} AIActionManagerSuite;

/* ---- "AI Menu Suite" 7 ---- */

#define kAIMenuSuite "AI Menu Suite"
#define kAIMenuSuiteVersion 7

typedef struct AIPlatformAddMenuItemData {
    const char* groupName;
    const char* itemText;
} AIPlatformAddMenuItemData;

typedef struct AIMenuSuite {
    SPErr (*AddMenuItem)(SPPluginRef self, const char* itemName, const AIPlatformAddMenuItemData* data,
                         int32_t options, AIMenuItemHandle* menuItem);
    SPErr (*AddMenuGroupAsSubMenu)(const char* groupName, int32_t options, AIMenuItemHandle menuItem,
                                   AIMenuGroup* group);
    /* The host enables, disables or marks the item by itself according to these conditions.
       action 1: enable the item when the conditions hold. */
    SPErr (*UpdateMenuItemAutomatically)(AIMenuItemHandle menuItem, int32_t action, int32_t ifArtTypes,
                                         int32_t ifNotArtTypes, int32_t ifSelectedArtTypes,
                                         int32_t ifNotSelectedArtTypes, int32_t ifDocumentConditions,
                                         int32_t ifNotDocumentConditions);
} AIMenuSuite;

/* ---- "ADM Basic Suite" 2 ---- */

#define kADMBasicSuite "ADM Basic Suite"
#define kADMBasicSuiteVersion 2

typedef struct ADMBasicSuite {
    void (*ErrorAlert)(const char* text);
} ADMBasicSuite;

/* ---- "ADM Dialog Suite" 5 ---- */

#define kADMDialogSuite "ADM Dialog Suite"
#define kADMDialogSuiteVersion 5

typedef struct ADMDialog* ADMDialogRef;
typedef struct ADMItem* ADMItemRef;
typedef void* ADMUserData;
typedef SPErr (*ADMDialogInitProc)(ADMDialogRef dialog);

enum { kADMModalDialogStyle = 0 };

typedef struct ADMDialogSuite {
    /* Runs the dialog resource `dialogID` of the plug-in modally; answers the item that closed it.
       `initProc` (may be null) runs once the dialog's items exist. */
    int32_t (*Modal)(SPPluginRef plugin, const char* name, int32_t dialogID, int32_t style,
                     ADMDialogInitProc initProc, ADMUserData data, int32_t options);
    ADMItemRef (*GetItem)(ADMDialogRef dialog, int32_t itemID);
    ADMUserData (*GetUserData)(ADMDialogRef dialog);
} ADMDialogSuite;

/* ---- "ADM Item Suite" 7 ---- */

#define kADMItemSuite "ADM Item Suite"
#define kADMItemSuiteVersion 7

typedef struct ADMItemSuite {
    void (*SetText)(ADMItemRef item, const char* text);
} ADMItemSuite;

/* ---- "ADM Icon Suite" 1 (acquired, nothing called) ---- */

#define kADMIconSuite "ADM Icon Suite"
#define kADMIconSuiteVersion 1
typedef struct ADMIconSuite ADMIconSuite;

/* ---- "AI Document Suite" 8 ---- */

#define kAIDocumentSuite "AI Document Suite"
#define kAIDocumentSuiteVersion 8

enum { kAIMaxPathLength = 300 };

/* Where a document lives; an empty path for a document that has never been saved. */
typedef struct AIFileLocation {
    char path[kAIMaxPathLength];
} AIFileLocation;

typedef struct AIDocumentSuite {
    SPErr (*GetDocumentFileLocation)(AIFileLocation* file);
    SPErr (*GetDocumentModified)(ASBoolean* modified);
    /* The colour model the document is opened with again. */
    SPErr (*GetDocumentColorModel)(int16_t* colorModel);
    /* From 1 to 10 when the document can only be stored through Save As (for instance because it
       has never been saved); other values otherwise. */
    int32_t (*GetDocumentSaveAsReason)(void);
} AIDocumentSuite;

/* ---- "AI Matching Art Suite" 5 ---- */

#define kAIMatchingArtSuite "AI Matching Art Suite"
#define kAIMatchingArtSuiteVersion 5

typedef struct AIArt* AIArtHandle;

enum {
    kTextFrameArt = 12,
    kArtSelected = 0x00000001
};

typedef struct AIMatchingArtSpec {
    int16_t type;
    int32_t whichAttr; /* the attributes that count */
    int32_t attr;      /* the values they must have */
} AIMatchingArtSpec;

typedef struct AIMatchingArtSuite {
    /* The matches come in a memory handle the caller disposes of through the MdMemory suite. */
    SPErr (*GetMatchingArt)(const AIMatchingArtSpec* specs, int16_t numSpecs, AIArtHandle*** matches,
                            int32_t* numMatches);
} AIMatchingArtSuite;

/* ---- The plug-in's entry ---- */

/* Called by the host with the caller and selector strings of each message. */
typedef SPErr (*TessaroPluginMainProc)(const char* caller, const char* selector, void* message);

#ifdef __cplusplus
}
#endif

#endif
