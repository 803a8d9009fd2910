#pragma once

#include "pluginerror.h"
#include "suites.h"

// The plug-in's two dialogs, run modally through the ADM Dialog suite from its own resources.
class TPluginDialogs {
public:
    TPluginDialogs(const TSuites& suites, SPPluginRef self);

    void About() const;
    // "Plug-in Error" with the error list's message and the code.
    void ShowError(const TPluginError& error) const;
    // "Error code: N", with the four characters of the code when it is made of them.
    static std::string CodeText(SPErr code);

private:
    static SPErr InitErrorDialog(ADMDialogRef dialog);

    const TSuites& FSuites;
    SPPluginRef FSelf;
};
