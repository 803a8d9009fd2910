/*
 * Drives the plug-in library through a fake host and a fake desktop that both append to one shared
 * log. The tests cover menu set-up, globals kept across unload and reload, refused suites, the two
 * export commands, saving the source first, registry value limits, parameter blocks and the error
 * dialog. SetUp loads a fresh copy of the library but sends no Startup, so each test chooses how
 * far start-up goes. TearDown shuts down only when globals exist, unloads, then checks that every
 * block, parameter list, handle and suite acquisition was given back. Helpers filter the log by
 * prefix, so each test asserts only the lines it cares about, in their order.
 */
#include "fakedesktop.h"
#include "fakehost.h"
#include "loadedplugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Key read by the send command. SetLumora stores its "Homedir" value under the desktop's
// "key|name" map entry, and the Setting tests use the same form.
constexpr const char* kLumoraKey = "SOFTWARE\\Kavex\\VarnoLumora\\Application-Settings";
constexpr const char* kColorControlKey =
    "SOFTWARE\\Apago\\ColorControl\\Current_Version\\PiktorPrefs\\plugins\\process\\RIP";
// Packs a four-character literal into an SPErr with TESSARO_FOURCC. The array reference of size 5
// accepts only four characters plus the terminator, so a literal of any other length does not
// compile.
constexpr SPErr Code(const char (&c)[5])
{
    return TESSARO_FOURCC(c[0], c[1], c[2], c[3]);
}

using TParams = FakeHost::TParams;

class TessaroTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resource texts the plug-in looks up by number. The start-up test shows them as the
        // submenu text and the two item texts.
        desktop.Strings = {{17001, "Varno"}, {17002, "Send to Lumora"}, {17003, "Send To Color Control"}};
        // Default document: a saved path, unmodified, so no save step runs before an export. The
        // third field is passed back as "colr" when the source is reopened, and the fourth is the
        // Save As reason.
        host.Document = {"C:\\Work\\logo.ai", false, 2, 0};
        // Path the fake Save As dialog returns; an empty choice stands for the user cancelling.
        host.SaveAsChoice = "C:\\Work\\chosen.ai";
        // Only loads; Startup is left to each test, so start-up and refusal tests can watch it
        // happen.
        Load();
    }

    void TearDown() override
    {
        // Globals stay null when start-up was refused, and then no Shutdown must be sent.
        if (host.Globals)
            Send("SP Interface", "Shutdown");
        // The checks come after unloading, so they cover everything the library did in its whole
        // lifetime.
        plugin.reset();
        // Whatever a test did, the plug-in gives back all it took.
        EXPECT_THAT(host.Blocks, IsEmpty());
        EXPECT_THAT(host.OpenParams, IsEmpty());
        EXPECT_THAT(host.OpenHandles, IsEmpty());
        // Held maps each suite to its open acquisitions; any non-zero count means an acquire
        // without its release.
        for (const auto& [suite, count] : host.Held)
            EXPECT_EQ(count, 0) << suite;
    }

    void Load()
    {
        plugin = std::make_unique<LoadedPlugin>(TESSARO_LIBRARY);
        // Must follow every Load, because unloading drops the library's variables, and with them
        // the desktop pointer.
        plugin->SetDesktop(&desktop);
    }

    // Main is fetched on each call, so Send keeps working after a reload hands out a new entry
    // point.
    SPErr Send(const char* caller, const char* selector) { return host.Send(plugin->Main(), caller, selector); }
    // Looks up the menu item handle by name and delivers the item to the plug-in as a chosen
    // command.
    SPErr Choose(const std::string& item) { return host.Choose(plugin->Main(), host.Item(item)); }

    void Start()
    {
        // A failing ASSERT here ends only Start, not the test that called it.
        ASSERT_EQ(Send("SP Interface", "Startup"), kSPNoError);
        // Drops the start-up lines, so later Lines checks see only what the command itself logged.
        log.clear();
    }

    void SetLumora(const std::string& home) { desktop.Registry[std::string(kLumoraKey) + "|Homedir"] = home; }
    void SetColorControl(const std::string& libdir)
    {
        desktop.Registry[std::string(kColorControlKey) + "|libdir"] = libdir;
    }

    // The log lines that begin with one of the prefixes, in order.
    std::vector<std::string> Lines(std::initializer_list<std::string> prefixes) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : log) {
            for (const std::string& p : prefixes) {
                // rfind at position 0 is a prefix test. The break keeps a line that matches two
                // prefixes from being added twice.
                if (line.rfind(p, 0) == 0) {
                    lines.push_back(line);
                    break;
                }
            }
        }
        return lines;
    }
    std::vector<std::string> DesktopActions() const
    {
        // Only the desktop side effects, so host messages between them don't disturb order checks.
        return Lines({"ShowWindowAs", "SendWindowMessage", "ShellStart", "ShowWarning", "MakeDirectory"});
    }
    // The trailing space keeps other entries that merely begin with "Play" out of the result.
    std::vector<std::string> Plays() const { return Lines({"Play "}); }
    const FakeHost::TPlayed* Played(const std::string& event, int mode) const
    {
        // Returns the first play of that event in that mode, or null. The pointer stays valid only
        // while host.Played is left unchanged.
        for (const FakeHost::TPlayed& p : host.Played) {
            if (p.Event == event && p.Mode == mode)
                return &p;
        }
        return nullptr;
    }

    // Declared before host and desktop, which hold it by reference, so it is built first and
    // destroyed last.
    std::vector<std::string> log;
    FakeHost host{log};
    FakeDesktop desktop{log};
    std::unique_ptr<LoadedPlugin> plugin;
};

// ---- Start-up, globals, suites ----

TEST_F(TessaroTest, StartupAddsTheSubmenuAndBothItemsInOrder)
{
    ASSERT_EQ(Send("SP Interface", "Startup"), kSPNoError);
    // The whole start-up sequence in order: globals first, then the submenu item, the group that
    // makes it a submenu, then the two command items, each followed by its automatic update.
    EXPECT_THAT(Lines({"AllocateBlock", "AddMenu", "UpdateMenu"}),
                ElementsAre("AllocateBlock 16 globals",
                            "AddMenuItem 'Varno Actions Group' group='Export Document' text='Varno' options=0",
                            "UpdateMenuItemAutomatically 'Varno Actions Group'",
                            "AddMenuGroupAsSubMenu 'Varno Actions Group' options=0 item='Varno Actions Group'",
                            "AddMenuItem 'Send to Lumora' group='Varno Actions Group' text='Send to Lumora' options=0",
                            "UpdateMenuItemAutomatically 'Send to Lumora'",
                            "AddMenuItem 'Export to EPS' group='Varno Actions Group' text='Send To Color Control' "
                            "options=0",
                            "UpdateMenuItemAutomatically 'Export to EPS'"));
    // Every item, the submenu item included, is registered with the same update arguments.
    for (const FakeHost::TMenuItem& item : host.MenuItems)
        EXPECT_THAT(item.Update, ElementsAre(1, -1, 0, 0, 0, 0, 0)) << item.Name;
    // The block the host keeps holds the two command items, Lumora first.
    ASSERT_TRUE(host.Blocks.count(host.Globals));
    // The host keeps the block as raw memory; reading it as handles shows the order the plug-in
    // stored them in.
    const auto* handles = static_cast<AIMenuItemHandle*>(host.Globals);
    EXPECT_EQ(handles[0], host.Item("Send to Lumora"));
    EXPECT_EQ(handles[1], host.Item("Export to EPS"));
}

TEST_F(TessaroTest, UnloadThenReloadKeepsTheSameGlobalsBlock)
{
    Start();
    void* const block = host.Globals;
    // Unload must leave the block with the host, not free it.
    ASSERT_EQ(Send("SP Access", "Unload"), kSPNoError);
    EXPECT_EQ(host.Globals, block);

    plugin.reset();
    // Proves the reload below starts from a copy with empty variables, so the test really checks
    // recovery from the block.
    ASSERT_FALSE(LoadedPlugin::Mapped(TESSARO_LIBRARY)) << "the library must really be gone";
    Load();
    ASSERT_EQ(Send("SP Access", "Reload"), kSPNoError);

    // The fresh copy knows its items again from the block alone.
    SetColorControl("C:\\CC\\lib\\");
    EXPECT_EQ(Choose("Export to EPS"), kSPNoError);
    // libdir "C:\CC\lib\" gives the program "C:\CC\ColorControl.exe": the text before "lib", plus
    // the program name.
    EXPECT_THAT(Lines({"ShellStart"}), ElementsAre("ShellStart open 'C:\\CC\\ColorControl.exe' 'Import.eps' 'c:\\IMPORT\\' normal"));

    ASSERT_EQ(Send("SP Interface", "Shutdown"), kSPNoError);
    // Shutdown frees the block exactly once, and the host then clears Globals.
    EXPECT_THAT(Lines({"FreeBlock"}), ElementsAre("FreeBlock"));
    EXPECT_EQ(host.Globals, nullptr);
}

struct TRefusal {
    const char* Suite;
    int32_t Version;
    SPErr Error;     // what the host answers; 0: success without a suite
    bool Alerted;    // the ADM Basic suite itself can tell nothing
};

// Lets gtest print a case as its suite and answer when a parameter fails.
void PrintTo(const TRefusal& r, std::ostream* os)
{
    *os << r.Suite << " answers " << r.Error;
}

class SuiteRefusal : public TessaroTest, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(SuiteRefusal, ShowsTheAlertAndGoesNoFurther)
{
    const TRefusal& r = GetParam();
    // Error 0 makes the host answer success but hand back no suite, and the plug-in turns that
    // into kSPSuiteNotFoundError, as expected below shows.
    if (r.Error == kSPNoError)
        host.EmptySuites.insert(r.Suite);
    else
        host.RefusedSuites[r.Suite] = r.Error;
    const SPErr expected = r.Error == kSPNoError ? kSPSuiteNotFoundError : r.Error;

    EXPECT_EQ(Send("SP Interface", "Startup"), expected);
    if (r.Alerted) {
        // Alert text carries the error, the suite name and the version the plug-in asked for.
        EXPECT_THAT(host.Alerts, ElementsAre("Error: " + std::to_string(expected) + ", suite: " + r.Suite +
                                             ", version: " + std::to_string(r.Version) + "!"));
    } else {
        EXPECT_THAT(host.Alerts, IsEmpty());
    }
    // A refused suite stops start-up before any block, menu or dialog.
    EXPECT_THAT(Lines({"AllocateBlock", "AddMenu", "Modal"}), IsEmpty());
    EXPECT_EQ(host.Globals, nullptr);
}

// Covers a four-character code, the not-found code, a plain negative number, an empty success, and
// the one suite whose own failure cannot raise the alert.
INSTANTIATE_TEST_SUITE_P(Suites, SuiteRefusal,
                         ::testing::Values(TRefusal{"SP Blocks Suite", 2, Code("Nope"), true},
                                           TRefusal{"AI Menu Suite", 7, kSPSuiteNotFoundError, true},
                                           TRefusal{"AI Matching Art Suite", 5, -108, true},
                                           TRefusal{"AI Document Suite", 8, kSPNoError, true},
                                           TRefusal{"ADM Basic Suite", 2, kSPSuiteNotFoundError, false}));

TEST_F(TessaroTest, AMessageDuringAnActionUsesTheSuitesAlreadyHeld)
{
    Start();
    SetLumora("C:\\Lumora\\");
    int acquiredBefore = -1, acquiredAfter = -1;
    // Runs inside the host's Play. Only the first play of the send command, selectAll, triggers
    // the nested menu update.
    host.OnPlay = [&](const std::string& event) {
        if (event != "adobe_selectAll")
            return;
        acquiredBefore = host.Acquisitions;
        EXPECT_EQ(Send("AI Menu", "AI Update"), kSPNoError);
        acquiredAfter = host.Acquisitions;
    };
    EXPECT_EQ(Choose("Send to Lumora"), kSPNoError);
    // An unchanged count means the nested message acquired no suites of its own.
    EXPECT_EQ(acquiredAfter, acquiredBefore);
    // The outer command still had its suites after the inner message ended.
    EXPECT_THAT(Lines({"ShellStart"}), ElementsAre("ShellStart open 'C:\\Lumora\\Lumora.exe' 'Import.AI' 'C:\\Lumora\\temp' normal"));
}

// ---- Send to Lumora ----

TEST_F(TessaroTest, LumoraWindowOpenGetsTheMessageAndIsMaximized)
{
    Start();
    SetLumora("C:\\Lumora\\");
    // The third field links a window to another by handle; 0 links none. Titles match without
    // regard to case, so window 7 is found before window 9, and Notepad is passed over.
    desktop.Windows = {{5, "Notepad", 0}, {7, "VARNO LUMORA - sign.plt", 0}, {9, "Varno Lumora", 0}};
    EXPECT_EQ(Choose("Send to Lumora"), kSPNoError);
    // The window is first restored to normal, then sent the message, then maximized.
    EXPECT_THAT(DesktopActions(), ElementsAre("ShowWindowAs 7 normal", "SendWindowMessage 7 0x8AA3 0 0",
                                              "ShowWindowAs 7 maximized"));
}

struct TLumoraCase {
    const char* Home;
    const char* Title; // the one window open
    const char* Action;
};

void PrintTo(const TLumoraCase& c, std::ostream* os)
{
    *os << "Homedir " << c.Home << ", window " << c.Title;
}

class LumoraStart : public TessaroTest, public ::testing::WithParamInterface<TLumoraCase> {};

// One window is open at a time. Its title decides between messaging that window and starting the
// program from Homedir.
TEST_P(LumoraStart, StartsLumoraUnlessItsWindowIsOpen)
{
    Start();
    SetLumora(GetParam().Home);
    desktop.Windows = {{4, GetParam().Title, 0}};
    EXPECT_EQ(Choose("Send to Lumora"), kSPNoError);
    EXPECT_THAT(Lines({"SendWindowMessage", "ShellStart"}), ElementsAre(GetParam().Action));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LumoraStart,
    ::testing::Values(
        TLumoraCase{"C:\\Lumora\\", "Varno Lumor", "ShellStart open 'C:\\Lumora\\Lumora.exe' 'Import.AI' 'C:\\Lumora\\temp' normal"},
        TLumoraCase{"C:\\Lumora\\", " Varno Lumora", "ShellStart open 'C:\\Lumora\\Lumora.exe' 'Import.AI' 'C:\\Lumora\\temp' normal"},
        TLumoraCase{"C:\\Lumora", "Lumora", "ShellStart open 'C:\\Lumora\\Lumora.exe' 'Import.AI' 'C:\\Lumora\\temp' normal"},
        TLumoraCase{"D:\\Apps\\Varno Lumora\\", "varno lumora 2.0", "SendWindowMessage 4 0x8AA3 0 0"}));

TEST_F(TessaroTest, SelectedTextIsOutlinedInTheCopyAndTheSourceIsReopened)
{
    Start();
    SetLumora("C:\\Lumora\\");
    host.Document = {"C:\\Work\\logo.ai", false, 2, 0};
    host.SelectedTextFrames = 2;
    EXPECT_EQ(Choose("Send to Lumora"), kSPNoError);
    // The plug-in asks for matching art once, with these arguments as the fake logs them.
    EXPECT_THAT(Lines({"GetMatchingArt"}), ElementsAre("GetMatchingArt type=12 which=1 attr=1 specs=1"));
    // Mode 3 is kDialogOff, as the Played lookup below shows for the same open play. With text
    // selected, outlining comes between select-all and the save.
    EXPECT_THAT(Plays(), ElementsAre("Play adobe_selectAll 3", "Play adobe_createOutline 3",
                                     "Play adobe_saveDocumentAs 3", "Play adobe_closeDocument 3",
                                     "Play adobe_openDocument 3"));
    const FakeHost::TPlayed* reopen = Played("adobe_openDocument", kDialogOff);
    ASSERT_TRUE(reopen && reopen->Params);
    // The reopen names the source path and passes the document's third field, 2, as "colr".
    EXPECT_EQ(*reopen->Params, (TParams{{"name", std::string("C:\\Work\\logo.ai")}, {"colr", int32_t(2)}}));
    // Closing the exported copy passes no parameters.
    EXPECT_FALSE(Played("adobe_closeDocument", kDialogOff)->Params);
    // Lumora is told only once the source is back.
    EXPECT_LT(std::find(log.begin(), log.end(), "Play adobe_openDocument 3"),
              std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("ShellStart", 0) == 0; }));
}

TEST_F(TessaroTest, WithoutSelectedTextNothingIsOutlined)
{
    Start();
    SetLumora("C:\\Lumora\\");
    // With no text frames selected, the outline step is skipped and the other four plays stay in
    // order.
    host.SelectedTextFrames = 0;
    EXPECT_EQ(Choose("Send to Lumora"), kSPNoError);
    EXPECT_THAT(Plays(), ElementsAre("Play adobe_selectAll 3", "Play adobe_saveDocumentAs 3",
                                     "Play adobe_closeDocument 3", "Play adobe_openDocument 3"));
}

// ---- Saving the source first ----

struct TSaveCase {
    const char* Name;
    const char* Path;                   // empty: never saved
    bool Modified;
    int32_t SaveAsReason;
    const char* SaveAsChoice;           // empty: the user cancels Save As
    std::map<std::string, SPErr> Results;
    std::vector<std::string> Plays;
    SPErr Result;
    const char* Reopened;               // the path opened again, when the export ran
};

class SaveFirst : public TessaroTest, public ::testing::WithParamInterface<TSaveCase> {};

TEST_P(SaveFirst, StoresTheSourceBeforeTheExport)
{
    const TSaveCase& c = GetParam();
    Start();
    SetLumora("C:\\Lumora\\");
    // Third field 0, so the reopen's "colr" value plays no part in these cases.
    host.Document = {c.Path, c.Modified, 0, c.SaveAsReason};
    host.SaveAsChoice = c.SaveAsChoice;
    host.PlayResults = c.Results;
    EXPECT_EQ(Choose("Send to Lumora"), c.Result);
    EXPECT_EQ(Plays(), c.Plays);
    const FakeHost::TPlayed* reopen = Played("adobe_openDocument", kDialogOff);
    // An empty Reopened means the export never ran.
    if (*c.Reopened) {
        ASSERT_TRUE(reopen && reopen->Params);
        // The first parameter of the reopen is the path.
        EXPECT_EQ(std::get<std::string>(reopen->Params->at(0).second), c.Reopened);
        EXPECT_EQ(Lines({"ShellStart"}).size(), 1u);
    } else {
        EXPECT_EQ(reopen, nullptr);
        EXPECT_THAT(Lines({"ShellStart"}), IsEmpty());
    }
    // A Save As with its dialog runs without parameters.
    if (const FakeHost::TPlayed* saveAs = Played("adobe_saveDocumentAs", kDialogOn)) {
        EXPECT_FALSE(saveAs->Params);
    }
}

// The four plays of an export that outlines nothing.
const std::vector<std::string> kExportPlays = {"Play adobe_selectAll 3", "Play adobe_saveDocumentAs 3",
                                               "Play adobe_closeDocument 3", "Play adobe_openDocument 3"};

// Takes first by value, so a braced list can be passed in and returned with rest appended.
std::vector<std::string> After(std::vector<std::string> first, const std::vector<std::string>& rest)
{
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFirst,
    ::testing::Values(
        TSaveCase{"Unchanged", "C:\\Work\\a.ai", false, 0, "", {}, kExportPlays, kSPNoError, "C:\\Work\\a.ai"},
        TSaveCase{"Modified", "C:\\Work\\a.ai", true, 0, "", {},
                  After({"Play adobe_saveDocument 3"}, kExportPlays), kSPNoError, "C:\\Work\\a.ai"},
        TSaveCase{"NeverSaved", "", true, 1, "C:\\Work\\new.ai", {},
                  After({"Play adobe_saveDocumentAs 1"}, kExportPlays), kSPNoError, "C:\\Work\\new.ai"},
        TSaveCase{"SaveAsReasonTen", "C:\\Work\\a.ai", true, 10, "C:\\Work\\b.ai", {},
                  After({"Play adobe_saveDocumentAs 1"}, kExportPlays), kSPNoError, "C:\\Work\\b.ai"},
        TSaveCase{"ReasonOutOfRange", "C:\\Work\\a.ai", true, 11, "C:\\Work\\b.ai", {},
                  After({"Play adobe_saveDocument 3"}, kExportPlays), kSPNoError, "C:\\Work\\a.ai"},
        TSaveCase{"SaveAsCancelled", "", true, 3, "", {}, {"Play adobe_saveDocumentAs 1"}, kSPNoError, ""},
        TSaveCase{"SaveFails", "C:\\Work\\a.ai", true, 0, "", {{"adobe_saveDocument", Code("Dsk!")}},
                  {"Play adobe_saveDocument 3"}, Code("Dsk!"), ""},
        TSaveCase{"NoFileAtAll", "", false, 0, "", {}, {}, Code("TsSv"), ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Export to EPS ----

TEST_F(TessaroTest, BusyColorControlShowsTheWarningAndNothingIsExportedOrStarted)
{
    Start();
    SetColorControl("C:\\CC\\lib\\");
    // Window 4 is a progress window linked to window 3, which means the program is busy.
    desktop.Windows = {{3, "ColorControl 5", 0}, {4, "Progress: page 1", 3}};
    EXPECT_EQ(Choose("Export to EPS"), kSPNoError);
    // Window 3 is restored to show the user, then the warning shows; no export runs.
    EXPECT_THAT(DesktopActions(), ElementsAre("ShowWindowAs 3 normal",
                                              "ShowWarning 'Color control is running, retry later' 'warning'"));
    EXPECT_THAT(Plays(), IsEmpty());
}

struct TEpsWindows {
    const char* Name;
    std::vector<TDesktop::TWindowInfo> Windows;
    std::vector<std::string> Actions;
};

class EpsWindows : public TessaroTest, public ::testing::WithParamInterface<TEpsWindows> {};

TEST_P(EpsWindows, ClosesAnIdleColorControlAndStartsIt)
{
    Start();
    SetColorControl("C:\\CC\\lib\\");
    desktop.Windows = GetParam().Windows;
    EXPECT_EQ(Choose("Export to EPS"), kSPNoError);
    EXPECT_EQ(DesktopActions(), GetParam().Actions);
}

const std::string kStartColorControl = "ShellStart open 'C:\\CC\\ColorControl.exe' 'Import.eps' 'c:\\IMPORT\\' normal";

INSTANTIATE_TEST_SUITE_P(
    Cases, EpsWindows,
    ::testing::Values(
        TEpsWindows{"NoWindow", {{3, "Color Control", 0}}, {"MakeDirectory C:\\IMPORT", kStartColorControl}},
        TEpsWindows{"Idle",
                    {{2, "Progress", 0}, {3, "COLORCONTROL", 0}},
                    {"MakeDirectory C:\\IMPORT", "ShowWindowAs 3 normal", "SendWindowMessage 3 0x10 0 0",
                     kStartColorControl}},
        TEpsWindows{"ProgressOfAnotherWindow",
                    {{3, "ColorControl", 0}, {4, "Progress", 9}},
                    {"MakeDirectory C:\\IMPORT", "ShowWindowAs 3 normal", "SendWindowMessage 3 0x10 0 0",
                     kStartColorControl}},
        TEpsWindows{"ShortProgressTitle",
                    {{3, "ColorControl", 0}, {4, "Progres", 3}},
                    {"MakeDirectory C:\\IMPORT", "ShowWindowAs 3 normal", "SendWindowMessage 3 0x10 0 0",
                     kStartColorControl}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TLibdirCase {
    const char* Libdir;
    const char* Program; // empty: the command ends quietly
};

void PrintTo(const TLibdirCase& c, std::ostream* os)
{
    *os << "libdir " << c.Libdir;
}

class Libdir : public TessaroTest, public ::testing::WithParamInterface<TLibdirCase> {};

// The program path is the libdir text up to the first "lib", plus the program name.
TEST_P(Libdir, ProgramIsTheTextBeforeTheFirstLib)
{
    Start();
    SetColorControl(GetParam().Libdir);
    EXPECT_EQ(Choose("Export to EPS"), kSPNoError);
    // An empty Program means the command ends quietly, with no desktop action, play or dialog.
    if (*GetParam().Program) {
        EXPECT_THAT(Lines({"ShellStart"}), ElementsAre("ShellStart open '" + std::string(GetParam().Program) +
                                                      "' 'Import.eps' 'c:\\IMPORT\\' normal"));
    } else {
        EXPECT_THAT(DesktopActions(), IsEmpty());
        EXPECT_THAT(Plays(), IsEmpty());
        EXPECT_THAT(host.Modals, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, Libdir,
    ::testing::Values(TLibdirCase{"C:\\Program Files\\Apago\\ColorControl\\lib\\",
                                  "C:\\Program Files\\Apago\\ColorControl\\ColorControl.exe"},
                      TLibdirCase{"C:\\CC\\lib\\plugins\\lib", "C:\\CC\\ColorControl.exe"},
                      TLibdirCase{"C:\\library\\CC\\lib\\", "C:\\ColorControl.exe"},
                      TLibdirCase{"C:\\CC\\Lib\\", ""}, TLibdirCase{"C:\\CC\\", ""}));

// ---- Registry values ----

struct TSettingCase {
    const char* Item;
    const char* Key;
    const char* Name;
    std::string Value;
    bool Runs;
};

void PrintTo(const TSettingCase& c, std::ostream* os)
{
    *os << c.Item << " with " << c.Name << " of " << c.Value.size() << " characters";
}

class Setting : public TessaroTest, public ::testing::WithParamInterface<TSettingCase> {};

TEST_P(Setting, MissingOrOverlongValuesEndTheCommandSilently)
{
    const TSettingCase& c = GetParam();
    Start();
    // An empty Value is never written, so that case checks a missing value.
    if (!c.Value.empty())
        desktop.Registry[std::string(c.Key) + "|" + c.Name] = c.Value;
    EXPECT_EQ(Choose(c.Item), kSPNoError);
    // Exactly one read, of that key and name, whatever the outcome.
    EXPECT_THAT(Lines({"ReadRegistryString"}), ElementsAre("ReadRegistryString " + std::string(c.Key) + " " + c.Name));
    EXPECT_EQ(Lines({"ShellStart"}).size(), c.Runs ? 1u : 0u);
    EXPECT_EQ(Plays().empty(), !c.Runs);
    EXPECT_THAT(host.Modals, IsEmpty());
}

// 280 bytes hold 279 characters and the terminator.
const std::string kHome279 = "C:\\" + std::string(275, 'h') + "\\";
// 3 + 276 + 1 = 280 characters, one more than 280 bytes can hold with the terminator.
const std::string kHome280 = "C:\\" + std::string(276, 'h') + "\\";
// 3 + 272 + 4 = 279 characters, the longest libdir that fits.
const std::string kLib279 = "C:\\" + std::string(272, 'c') + "\\lib";
const std::string kLib280 = "C:\\" + std::string(273, 'c') + "\\lib";

INSTANTIATE_TEST_SUITE_P(
    Values, Setting,
    ::testing::Values(TSettingCase{"Send to Lumora", kLumoraKey, "Homedir", "", false},
                      TSettingCase{"Send to Lumora", kLumoraKey, "Homedir", kHome279, true},
                      TSettingCase{"Send to Lumora", kLumoraKey, "Homedir", kHome280, false},
                      TSettingCase{"Export to EPS", kColorControlKey, "libdir", "", false},
                      TSettingCase{"Export to EPS", kColorControlKey, "libdir", kLib279, true},
                      TSettingCase{"Export to EPS", kColorControlKey, "libdir", kLib280, false}));

// ---- Parameter blocks ----

TEST_F(TessaroTest, ParameterBlocksOfBothExports)
{
    Start();
    SetLumora("C:\\Lumora\\");
    SetColorControl("C:\\CC\\lib\\");
    ASSERT_EQ(Choose("Send to Lumora"), kSPNoError);
    ASSERT_EQ(Choose("Export to EPS"), kSPNoError);

    std::vector<TParams> exports;
    for (const FakeHost::TPlayed& p : host.Played) {
        // Only the Save As plays carry the export parameters; both are run without their dialogs.
        if (p.Event == "adobe_saveDocumentAs") {
            EXPECT_EQ(p.Mode, kDialogOff);
            ASSERT_TRUE(p.Params);
            exports.push_back(*p.Params);
        }
    }
    using S = std::string;
    // Send-command export first, written to Homedir's temp folder, then the EPS export into the
    // fixed import folder. The order of keys within each block is checked too.
    EXPECT_THAT(exports, ElementsAre(TParams{{"name", S("C:\\Lumora\\temp\\Import.ai")},
                                             {"frmt", S("Adobe Illustrator Any Format Writer")},
                                             {"crtr", int32_t(5)},
                                             {"ext.", int32_t(0)},
                                             {"incl", int32_t(0)}},
                                     TParams{{"name", S("C:\\IMPORT\\import.eps")},
                                             {"frmt", S("Adobe Illustrator EPSF")},
                                             {"wfmt", int32_t(5)},
                                             {"crtr", int32_t(10)},
                                             {"ext.", int32_t(0)},
                                             {"iplc", false},
                                             {"ithm", false},
                                             {"ifmt", int32_t(1)},
                                             {"icjk", false},
                                             {"pslv", int32_t(3)}}));
}

// ---- Dialogs and errors ----

TEST_F(TessaroTest, AboutRunsItsDialog)
{
    Start();
    EXPECT_EQ(Send("SP Interface", "About"), kSPNoError);
    ASSERT_EQ(host.Modals.size(), 1u);
    EXPECT_EQ(host.Modals[0].Name, "About Dialog");
    // 16050 is the resource number of the About dialog.
    EXPECT_EQ(host.Modals[0].Id, 16050);
}

struct TFailureCase {
    const char* Name;
    // Changes the defaults after the test has set up both registry values.
    std::function<void(TessaroTest&, FakeHost&, FakeDesktop&)> Arrange;
    const char* Item;
    SPErr Result;
    const char* Message; // empty: no error dialog
    std::vector<std::string> Actions;
};

class Failure : public TessaroTest, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(Failure, CarriesItsCauseToTheErrorDialog)
{
    const TFailureCase& c = GetParam();
    Start();
    SetLumora("C:\\Lumora\\");
    SetColorControl("C:\\CC\\lib\\");
    // Runs after the common set-up, so a case can override it.
    c.Arrange(*this, host, desktop);
    EXPECT_EQ(Choose(c.Item), c.Result);
    EXPECT_EQ(DesktopActions(), c.Actions);
    if (!*c.Message) {
        EXPECT_THAT(host.Modals, IsEmpty());
        return;
    }
    ASSERT_EQ(host.Modals.size(), 1u);
    EXPECT_EQ(host.Modals[0].Name, "Error Dialog");
    EXPECT_EQ(host.Modals[0].Id, 16051);
    // Item 201 holds the message; 202 holds the code as a number and as its four characters, as
    // KeyText gives them.
    EXPECT_EQ(host.Modals[0].Texts[201], c.Message);
    EXPECT_EQ(host.Modals[0].Texts[202], "Error code: " + std::to_string(c.Result) + " ('" + KeyText(c.Result) + "')");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failure,
    ::testing::Values(
        TFailureCase{"ProgramNotStarted",
                     [](TessaroTest&, FakeHost&, FakeDesktop& d) { d.StartsPrograms = false; },
                     "Send to Lumora", Code("TsPr"), "The program could not be started.\nC:\\Lumora\\Lumora.exe",
                     {"ShellStart open 'C:\\Lumora\\Lumora.exe' 'Import.AI' 'C:\\Lumora\\temp' normal"}},
        // After a failed export the source is still put back, and nothing is started.
        TFailureCase{"ExportFails",
                     [](TessaroTest&, FakeHost& h, FakeDesktop&) { h.PlayResults["adobe_saveDocumentAs"] = Code("Full"); },
                     "Send to Lumora", Code("Full"),
                     "The command could not be completed.\nSaving C:\\Lumora\\temp\\Import.ai", {}},
        TFailureCase{"FolderNotCreated",
                     [](TessaroTest&, FakeHost&, FakeDesktop& d) { d.MakesFolders = false; },
                     "Export to EPS", Code("TsFo"), "The export folder could not be created.\nC:\\IMPORT",
                     {"MakeDirectory C:\\IMPORT"}},
        TFailureCase{"ResultOneIsQuiet",
                     [](TessaroTest&, FakeHost& h, FakeDesktop&) { h.PlayResults["adobe_openDocument"] = 1; },
                     "Export to EPS", 1, "", {"MakeDirectory C:\\IMPORT", kStartColorControl}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TessaroTest, AFailedExportStillReopensTheSource)
{
    Start();
    SetLumora("C:\\Lumora\\");
    host.PlayResults["adobe_saveDocumentAs"] = Code("Full");
    // The result is left unchecked; only the order of plays matters here.
    Choose("Send to Lumora");
    EXPECT_THAT(Plays(), ElementsAre("Play adobe_selectAll 3", "Play adobe_saveDocumentAs 3",
                                     "Play adobe_closeDocument 3", "Play adobe_openDocument 3"));
}

TEST_F(TessaroTest, AFailedStartupStepIsShownWithItsCode)
{
    // The first AddMenu call fails, so only one is logged.
    host.MenuError = Code("Menu");
    EXPECT_EQ(Send("SP Interface", "Startup"), Code("Menu"));
    EXPECT_EQ(Lines({"AddMenu"}).size(), 1u);
    ASSERT_EQ(host.Modals.size(), 1u);
    // A start-up failure reaches the same error dialog, with its four-character code.
    EXPECT_EQ(host.Modals[0].Texts[202], "Error code: " + std::to_string(Code("Menu")) + " ('Menu')");
}

} // namespace
