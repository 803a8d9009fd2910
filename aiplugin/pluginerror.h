#pragma once

#include "hostinterface.h"

#include <string>

// The outcome of handling a message: the host's or the plug-in's error code (0 for success) and,
// for the plug-in's own failures, what it was working on.
struct TPluginError {
    enum : SPErr {
        ProgramNotStarted = TESSARO_FOURCC('T', 's', 'P', 'r'),
        FolderNotCreated = TESSARO_FOURCC('T', 's', 'F', 'o'),
        DocumentNotSaved = TESSARO_FOURCC('T', 's', 'S', 'v'),
        HostAnsweredNothing = TESSARO_FOURCC('T', 's', 'H', 'o'),
        Internal = TESSARO_FOURCC('T', 's', 'I', 'n'),
    };

    SPErr Code = kSPNoError;
    std::string Detail;

    bool Failed() const { return Code != kSPNoError; }
    // Codes the error dialog stays quiet about: success, 1 and a missing suite (already alerted).
    bool Shown() const;
    // The error list's text for the code, followed by the detail on a line of its own.
    std::string Message() const;
};
