#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the plug-in asks of the desktop it runs on: the host program's registry, the other
// programs' windows, starting a program, a folder, a message box and its own string table.
// The Windows build talks to the system (TWin32Desktop); tests put a recording fake in its place.
class TDesktop {
public:
    using TWindow = std::uintptr_t; // 0: no window

    struct TWindowInfo {
        TWindow Handle = 0;
        std::string Title;
        TWindow Owner = 0;
    };

    enum class TShowMode { Normal, Maximized };

    virtual ~TDesktop() = default;

    // A string value under HKEY_LOCAL_MACHINE, whole; nothing when the key or value is missing
    // or the value is not a string.
    virtual std::optional<std::string> ReadRegistryString(const std::string& key, const std::string& name) = 0;
    // Every top-level window, in the system's order.
    virtual std::vector<TWindowInfo> TopLevelWindows() = 0;
    // Sends a message and waits until the window has handled it.
    virtual std::intptr_t SendWindowMessage(TWindow window, unsigned message, std::uintptr_t wParam,
                                            std::intptr_t lParam) = 0;
    virtual void ShowWindowAs(TWindow window, TShowMode mode) = 0;
    // Hands `program` to the shell with a verb such as "open", its parameters and working folder;
    // false when it could not be started.
    virtual bool ShellStart(const std::string& verb, const std::string& program, const std::string& parameters,
                            const std::string& folder, TShowMode mode) = 0;
    // True when the folder exists afterwards, made now or before.
    virtual bool MakeDirectory(const std::string& path) = 0;
    // A system-modal warning with an OK button.
    virtual void ShowWarning(const std::string& text, const std::string& caption) = 0;
    // A text of the plug-in's own string table; empty when missing.
    virtual std::string LoadText(unsigned id) = 0;
};
