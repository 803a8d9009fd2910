/*
 * Declares the Windows build's overrides of TDesktop's services.
 */
#pragma once

#include "desktop.h"

// The desktop of the Windows build: registry, windows, shell and the plug-in's own resources.
class TWin32Desktop : public TDesktop {
public:
    // Reads only REG_SZ values under HKEY_LOCAL_MACHINE; a missing key or value, or another type,
    // gives nothing.
    std::optional<std::string> ReadRegistryString(const std::string& key, const std::string& name) override;
    std::vector<TWindowInfo> TopLevelWindows() override;
    std::intptr_t SendWindowMessage(TWindow window, unsigned message, std::uintptr_t wParam,
                                    std::intptr_t lParam) override;
    void ShowWindowAs(TWindow window, TShowMode mode) override;
    bool ShellStart(const std::string& verb, const std::string& program, const std::string& parameters,
                    const std::string& folder, TShowMode mode) override;
    // Also true when the folder already exists.
    bool MakeDirectory(const std::string& path) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;
    // id is a number in the plug-in module's own string table.
    std::string LoadText(unsigned id) override;
};
