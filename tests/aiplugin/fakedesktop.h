#pragma once

#include "desktop.h"

#include <map>
#include <string>
#include <vector>

// The desktop the tests lend the plug-in: registry values, windows and results are set up by the
// test; every call is written to the shared log.
class FakeDesktop : public TDesktop {
public:
    explicit FakeDesktop(std::vector<std::string>& log);

    std::optional<std::string> ReadRegistryString(const std::string& key, const std::string& name) override;
    std::vector<TWindowInfo> TopLevelWindows() override;
    std::intptr_t SendWindowMessage(TWindow window, unsigned message, std::uintptr_t wParam,
                                    std::intptr_t lParam) override;
    void ShowWindowAs(TWindow window, TShowMode mode) override;
    bool ShellStart(const std::string& verb, const std::string& program, const std::string& parameters,
                    const std::string& folder, TShowMode mode) override;
    bool MakeDirectory(const std::string& path) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;
    std::string LoadText(unsigned id) override;

    std::map<std::string, std::string> Registry; // "key|name" -> value
    std::vector<TWindowInfo> Windows;
    std::map<unsigned, std::string> Strings;      // the plug-in's string table
    bool StartsPrograms = true;
    bool MakesFolders = true;
    std::vector<std::string>& Log;
};
