/*
 * Reads the current document's file, modified flag, colour model and Save As reason, stores the
 * document by replaying the host's save actions, and reopens it by path and colour model. Read
 * must come first, because SaveFirst and Reopen work from what it stored, and Play relies on the
 * action suite it checked for.
 */
#include "sourcedocument.h"

#include "actionparams.h"

#include <cstring>

TSourceDocument::TSourceDocument(const TSuites& suites)
    : FSuites(suites)
{
}

SPErr TSourceDocument::ReadPath()
{
    AIFileLocation file{};
    const SPErr error = FSuites.DocumentSuite()->GetDocumentFileLocation(&file);
    // strnlen caps the length at the buffer's size, so a path without a terminator still ends
    // inside it; the path is taken even when the call failed.
    FPath.assign(file.path, strnlen(file.path, sizeof file.path));
    return error;
}

TPluginError TSourceDocument::Read()
{
    if (!FSuites.ActionSuite() || !FSuites.DocumentSuite())
        return {kSPSuiteNotFoundError, {}};
    const AIDocumentSuite* doc = FSuites.DocumentSuite();
    SPErr error = ReadPath();
    ASBoolean modified = 0;
    if (error == kSPNoError)
        error = doc->GetDocumentModified(&modified);
    // A failed earlier read leaves modified at 0, so the document counts as unmodified.
    FModified = modified != 0;
    if (error == kSPNoError)
        error = doc->GetDocumentColorModel(&FColorModel);
    FSaveAsReason = doc->GetDocumentSaveAsReason();
    return {error, {}};
}

SPErr TSourceDocument::Play(const char* event, ActionDialogMode mode) const
{
    return FSuites.ActionSuite()->PlayActionEvent(event, mode, nullptr);
}

std::optional<TPluginError> TSourceDocument::SaveFirst()
{
    // A reason from 1 to 10 sends the document through Save As first; any other value goes
    // straight to the plain save check.
    const bool saveAs = FSaveAsReason >= 1 && FSaveAsReason <= 10;
    if (saveAs) {
        const SPErr played = Play("adobe_saveDocumentAs", kDialogOn);
        // The path is read again whatever the play returned; clearing the flag keeps the plain
        // save below from running after Save As.
        const SPErr read = ReadPath();
        FModified = false;
        if (played != kSPNoError)
            return TPluginError{played, {}};
        if (read != kSPNoError)
            return TPluginError{read, {}};
        if (FPath.empty())
            return TPluginError{};
    }
    if (FModified) {
        const SPErr played = Play("adobe_saveDocument", kDialogOff);
        if (played != kSPNoError)
            return TPluginError{played, {}};
        if (const SPErr read = ReadPath(); read != kSPNoError)
            return TPluginError{read, {}};
    }
    if (FPath.empty())
        return TPluginError{TPluginError::DocumentNotSaved, {}};
    return std::nullopt;
}

SPErr TSourceDocument::Reopen() const
{
    TActionParams params(FSuites.ActionSuite());
    params.String("name", FPath.c_str()).Integer("colr", FColorModel);
    if (params.Error() != kSPNoError)
        return params.Error();
    return FSuites.ActionSuite()->PlayActionEvent("adobe_openDocument", kDialogOff, params.Ref());
}
