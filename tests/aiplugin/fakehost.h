#pragma once

#include "hostinterface.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

// A design program as far as Tessaro sees it: the basic suite and every suite the plug-in
// acquires, each call written to one log (shared with the fake desktop) and its effects kept for
// the tests to look at. One host at a time.
class FakeHost {
public:
    using TValue = std::variant<std::string, int32_t, bool>;
    using TParams = std::vector<std::pair<std::string, TValue>>; // key, value in the order set

    struct TPlayed {
        std::string Event;
        int Mode;
        std::optional<TParams> Params;
    };
    struct TMenuItem {
        std::string Name, Group, Text;
        std::vector<int32_t> Update; // the automatic-update values
    };
    struct TModal {
        std::string Name;
        int32_t Id;
        std::map<int32_t, std::string> Texts;
    };
    struct TDocument {
        std::string Path;
        bool Modified = false;
        int16_t ColorModel = 0;
        int32_t SaveAsReason = 0;
    };

    explicit FakeHost(std::vector<std::string>& log);
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Messages as the host sends them; the globals the plug-in leaves in a message are kept.
    SPErr Send(TessaroPluginMainProc main, const char* caller, const char* selector);
    SPErr Choose(TessaroPluginMainProc main, AIMenuItemHandle item);
    AIMenuItemHandle Item(const std::string& name) const;

    // --- what the host is set up to do ---
    std::map<std::string, SPErr> RefusedSuites; // suite name -> error of AcquireSuite
    std::set<std::string> EmptySuites;          // acquired "successfully" without a suite
    TDocument Document;
    std::string SaveAsChoice;                   // the file the user picks in Save As; empty: cancel
    std::map<std::string, SPErr> PlayResults;   // result of an event, 0 when not listed
    SPErr MenuError = kSPNoError;               // result of AddMenuItem
    int SelectedTextFrames = 0;
    std::function<void(const std::string& event)> OnPlay;

    // --- what happened ---
    std::vector<std::string>& Log;
    std::vector<TPlayed> Played;
    std::deque<TMenuItem> MenuItems;
    std::vector<std::string> Alerts;
    std::vector<TModal> Modals;
    std::map<std::string, int> Held; // suite -> acquisitions minus releases
    int Acquisitions = 0;
    std::set<void*> Blocks;          // allocated, not yet freed
    std::set<void*> OpenParams;      // parameter blocks not yet deleted
    std::set<void*> OpenHandles;     // memory handles not yet disposed
    void* Globals = nullptr;         // what the host keeps for the plug-in

    static FakeHost* Current;

private:
    SPBasicSuite FBasic;
};

// The four characters of a parameter key.
std::string KeyText(ActionParamKeyID key);
