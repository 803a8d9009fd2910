#pragma once

#include "pluginerror.h"
#include "suites.h"

#include <cstdint>
#include <optional>
#include <string>

// The document a command exports. The export replaces it in the window by the exported copy, so
// the command stores it first and opens it again from its file at the end.
class TSourceDocument {
public:
    explicit TSourceDocument(const TSuites& suites);

    // Reads the file, modified flag, colour model and Save As reason of the current document.
    TPluginError Read();
    // Stores the document in its own file: through Save As with its dialog when it has to, then a
    // plain save when modified. The command must stop on any failure: it would otherwise replace
    // the document by its copy and reopen a file that lacks the user's latest changes. A Save As
    // the user left without a file ends the command quietly. Nothing: go on with the export;
    // otherwise the command ends with the outcome given.
    std::optional<TPluginError> SaveFirst();
    // Opens the source file again with its colour model.
    SPErr Reopen() const;

    const std::string& Path() const { return FPath; }
    bool Modified() const { return FModified; }
    int16_t ColorModel() const { return FColorModel; }

private:
    SPErr ReadPath();
    SPErr Play(const char* event, ActionDialogMode mode) const;

    const TSuites& FSuites;
    std::string FPath;
    bool FModified = false;
    int16_t FColorModel = 0;
    int32_t FSaveAsReason = 0;
};
