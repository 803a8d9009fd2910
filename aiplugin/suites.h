#pragma once

#include "hostinterface.h"

#include <array>
#include <cstdint>
#include <string>

// The suites the plug-in works with, each held between its acquisition and its release.
class TSuites {
public:
    enum TId {
        Blocks, Access, MdMemory, Art, User, Undo, ActionManager, Menu,
        AdmBasic, AdmDialog, AdmItem, AdmIcon, Document, MatchingArt, Count
    };

    struct TName {
        const char* Name;
        int32_t Version;
    };
    static const TName& NameOf(TId id);

    bool Held(TId id) const { return FHeld[id] != nullptr; }
    const void* Get(TId id) const { return FHeld[id]; }
    void Set(TId id, const void* suite) { FHeld[id] = suite; }

    const SPBlocksSuite* BlocksSuite() const { return static_cast<const SPBlocksSuite*>(FHeld[Blocks]); }
    const AIMdMemorySuite* MemorySuite() const { return static_cast<const AIMdMemorySuite*>(FHeld[MdMemory]); }
    const AIActionManagerSuite* ActionSuite() const
    {
        return static_cast<const AIActionManagerSuite*>(FHeld[ActionManager]);
    }
    const AIMenuSuite* MenuSuite() const { return static_cast<const AIMenuSuite*>(FHeld[Menu]); }
    const ADMBasicSuite* AdmBasicSuite() const { return static_cast<const ADMBasicSuite*>(FHeld[AdmBasic]); }
    const ADMDialogSuite* DialogSuite() const { return static_cast<const ADMDialogSuite*>(FHeld[AdmDialog]); }
    const ADMItemSuite* ItemSuite() const { return static_cast<const ADMItemSuite*>(FHeld[AdmItem]); }
    const AIDocumentSuite* DocumentSuite() const { return static_cast<const AIDocumentSuite*>(FHeld[Document]); }
    const AIMatchingArtSuite* MatchingArtSuite() const
    {
        return static_cast<const AIMatchingArtSuite*>(FHeld[MatchingArt]);
    }

private:
    std::array<const void*, Count> FHeld{};
};

// Acquires, for one message, every suite that is not held yet, and releases exactly those again
// when it ends. A message that arrives while another is being handled (the host may call back
// during an action) so finds the outer message's suites and leaves them alone.
class TSuiteScope {
public:
    TSuiteScope(TSuites& suites, SPBasicSuite* basic);
    ~TSuiteScope();
    TSuiteScope(const TSuiteScope&) = delete;
    TSuiteScope& operator=(const TSuiteScope&) = delete;

    // kSPNoError when every suite is held.
    SPErr Error() const { return FError; }
    // Shows "Error: %d, suite: %s, version: %d!" for the suite that could not be acquired, through
    // the ADM Basic suite when that one could be had.
    void ReportFailure() const;
    static std::string FailureText(SPErr error, const char* name, int32_t version);

private:
    bool Acquire(TSuites::TId id);

    TSuites& FSuites;
    SPBasicSuite* FBasic;
    std::array<bool, TSuites::Count> FAcquired{};
    SPErr FError = kSPNoError;
    TSuites::TId FFailed = TSuites::Count;
};
