/*
 * Implements the desktop services on Win32: string values under HKEY_LOCAL_MACHINE, top-level
 * windows with their titles and owners, window messages, showing windows, shell starts, folders,
 * warning boxes and texts from the plug-in's own string table. Window handles travel as
 * TDesktop::TWindow and are cast back to HWND at each call.
 */
#include "win32desktop.h"

#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <direct.h>
#include <memory>

namespace {

HWND Hwnd(TDesktop::TWindow window)
{
    return reinterpret_cast<HWND>(window);
}

int ShowCommand(TDesktop::TShowMode mode)
{
    // Every mode other than Maximized shows the window normally.
    return mode == TDesktop::TShowMode::Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}

// TKey closes the registry key when it leaves scope, on every return path.
struct TKeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using TKey = std::unique_ptr<std::remove_pointer_t<HKEY>, TKeyCloser>;

BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    char title[256] = {};
    // Titles longer than 255 characters are cut; an unowned window gets a null owner.
    GetWindowTextA(window, title, sizeof title);
    reinterpret_cast<std::vector<TDesktop::TWindowInfo>*>(list)->push_back(
        {reinterpret_cast<TDesktop::TWindow>(window), title,
         reinterpret_cast<TDesktop::TWindow>(GetWindow(window, GW_OWNER))});
    // Returning TRUE keeps EnumWindows going through every window.
    return TRUE;
}

// The plug-in's own module, for its string table.
HMODULE OwnModule()
{
    HMODULE module = nullptr;
    // Passing the address of a function in this module finds the plug-in's DLL rather than the
    // host executable; because the reference count is unchanged, nothing has to be freed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &module);
    return module;
}

} // namespace

std::optional<std::string> TWin32Desktop::ReadRegistryString(const std::string& key, const std::string& name)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    const TKey owner(opened);
    DWORD type = 0, size = 0;
    // The first query only asks for the size in bytes; a value of any other type, including
    // expandable strings, counts as absent.
    if (RegQueryValueExA(opened, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    std::string value(size, '\0');
    if (RegQueryValueExA(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size)
            != ERROR_SUCCESS
        || type != REG_SZ)
        return std::nullopt;
    // size now holds the number of bytes actually written.
    value.resize(size);
    // Stored strings normally carry their terminator; some do not.
    while (!value.empty() && value.back() == '\0')
        value.pop_back();
    return value;
}

std::vector<TDesktop::TWindowInfo> TWin32Desktop::TopLevelWindows()
{
    std::vector<TWindowInfo> windows;
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::intptr_t TWin32Desktop::SendWindowMessage(TWindow window, unsigned message, std::uintptr_t wParam,
                                               std::intptr_t lParam)
{
    return SendMessageA(Hwnd(window), message, wParam, lParam);
}

void TWin32Desktop::ShowWindowAs(TWindow window, TShowMode mode)
{
    ShowWindow(Hwnd(window), ShowCommand(mode));
}

bool TWin32Desktop::ShellStart(const std::string& verb, const std::string& program, const std::string& parameters,
                               const std::string& folder, TShowMode mode)
{
    const HINSTANCE result = ShellExecuteA(nullptr, verb.c_str(), program.c_str(), parameters.c_str(), folder.c_str(),
                                           ShowCommand(mode));
    // Values above 32 mean the program was started.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool TWin32Desktop::MakeDirectory(const std::string& path)
{
    if (_mkdir(path.c_str()) == 0)
        return true;
    const int error = errno;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // errno is taken before GetFileAttributesA runs; an existing folder counts as made, while a
    // file of the same name gives false.
    return error == EEXIST && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void TWin32Desktop::ShowWarning(const std::string& text, const std::string& caption)
{
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
}

std::string TWin32Desktop::LoadText(unsigned id)
{
    char text[256] = {};
    const int length = LoadStringA(OwnModule(), id, text, sizeof text);
    // LoadStringA returns 0 for a missing string, which gives an empty text; longer texts are cut
    // at 255 characters.
    return std::string(text, length > 0 ? length : 0);
}
