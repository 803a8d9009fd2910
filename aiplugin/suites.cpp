/*
 * Acquires and releases the host's suites for the length of one message. TSuiteScope fills the
 * shared TSuites table in TId order and stops at the first suite the host refuses, remembering its
 * id and error for ReportFailure. Its destructor releases, in reverse order, only the suites it
 * acquired itself, and clears their slots.
 */
#include "suites.h"

#include <cstdio>

namespace {

// The entries are in TId order, and NameOf indexes by id, so an id must be below Count.
constexpr TSuites::TName kNames[TSuites::Count] = {
    {kSPBlocksSuite, kSPBlocksSuiteVersion},
    {kSPAccessSuite, kSPAccessSuiteVersion},
    {kAIMdMemorySuite, kAIMdMemorySuiteVersion},
    {kAIArtSuite, kAIArtSuiteVersion},
    {kAIUserSuite, kAIUserSuiteVersion},
    {kAIUndoSuite, kAIUndoSuiteVersion},
    {kAIActionManagerSuite, kAIActionManagerSuiteVersion},
    {kAIMenuSuite, kAIMenuSuiteVersion},
    {kADMBasicSuite, kADMBasicSuiteVersion},
    {kADMDialogSuite, kADMDialogSuiteVersion},
    {kADMItemSuite, kADMItemSuiteVersion},
    {kADMIconSuite, kADMIconSuiteVersion},
    {kAIDocumentSuite, kAIDocumentSuiteVersion},
    {kAIMatchingArtSuite, kAIMatchingArtSuiteVersion},
};

} // namespace

const TSuites::TName& TSuites::NameOf(TId id)
{
    return kNames[id];
}

TSuiteScope::TSuiteScope(TSuites& suites, SPBasicSuite* basic)
    : FSuites(suites)
    , FBasic(basic)
{
    for (int i = 0; i < TSuites::Count && FError == kSPNoError; ++i) {
        if (!Acquire(TSuites::TId(i)))
            FFailed = TSuites::TId(i);
    }
    // The failure is told through the ADM Basic suite, which may come after the failing one.
    if (FError != kSPNoError && FFailed != TSuites::AdmBasic && !FSuites.Held(TSuites::AdmBasic)) {
        // Acquire overwrites FError when it fails, so the first failure's error is saved and put
        // back. Example: Art fails, the loop stops before AdmBasic, and AdmBasic alone is acquired
        // here.
        const SPErr error = FError;
        Acquire(TSuites::AdmBasic);
        FError = error;
    }
}

TSuiteScope::~TSuiteScope()
{
    for (int i = TSuites::Count - 1; i >= 0; --i) {
        if (!FAcquired[i])
            continue;
        const TSuites::TName& n = TSuites::NameOf(TSuites::TId(i));
        FBasic->ReleaseSuite(n.Name, n.Version);
        FSuites.Set(TSuites::TId(i), nullptr);
    }
}

bool TSuiteScope::Acquire(TSuites::TId id)
{
    // A slot already filled by an outer scope counts as held but is not marked acquired, so this
    // scope never releases it.
    if (FSuites.Held(id))
        return true;
    if (!FBasic) {
        FError = kSPSuiteNotFoundError;
        return false;
    }
    const TSuites::TName& n = TSuites::NameOf(id);
    const void* suite = nullptr;
    const SPErr error = FBasic->AcquireSuite(n.Name, n.Version, &suite);
    if (error == kSPNoError && suite) {
        FSuites.Set(id, suite);
        FAcquired[id] = true;
        return true;
    }
    // A host that reports success without a suite is treated as not having it, and given back
    // what it counts as acquired.
    if (error == kSPNoError)
        FBasic->ReleaseSuite(n.Name, n.Version);
    FError = error != kSPNoError ? error : kSPSuiteNotFoundError;
    return false;
}

std::string TSuiteScope::FailureText(SPErr error, const char* name, int32_t version)
{
    char text[160];
    // snprintf cuts the text at 159 characters.
    std::snprintf(text, sizeof text, "Error: %d, suite: %s, version: %d!", int(error), name, int(version));
    return text;
}

void TSuiteScope::ReportFailure() const
{
    if (FError == kSPNoError || FFailed == TSuites::Count || !FSuites.AdmBasicSuite())
        return;
    const TSuites::TName& n = TSuites::NameOf(FFailed);
    FSuites.AdmBasicSuite()->ErrorAlert(FailureText(FError, n.Name, n.Version).c_str());
}
