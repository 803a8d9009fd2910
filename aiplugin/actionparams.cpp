/*
 * Wraps one host parameter block. The constructor asks the suite for it, each setter stores a
 * value under a four-character key and returns the object for chaining, and the first failing
 * call's code is kept for Error().
 */
#include "actionparams.h"

#include "pluginerror.h"

TActionParams::TActionParams(const AIActionManagerSuite* suite)
    : FSuite(suite)
{
    FError = FSuite->AINewActionParamValue(&FRef);
    // A reported success that still leaves no block counts as a failure, so every setter skips the
    // calls.
    if (FError == kSPNoError && !FRef)
        FError = TPluginError::HostAnsweredNothing;
}

TActionParams::~TActionParams()
{
    if (FRef)
        FSuite->AIDeleteActionParamValue(FRef);
}

ActionParamKeyID TActionParams::Key(const char key[5])
{
    return ActionParamKeyID(TESSARO_FOURCC(static_cast<unsigned char>(key[0]), static_cast<unsigned char>(key[1]),
                                           static_cast<unsigned char>(key[2]), static_cast<unsigned char>(key[3])));
}

void TActionParams::Keep(SPErr error)
{
    // Later failures never overwrite the first one.
    if (FError == kSPNoError)
        FError = error;
}

TActionParams& TActionParams::String(const char key[5], const char* value)
{
    if (FRef)
        Keep(FSuite->AIActionSetString(FRef, Key(key), value));
    return *this;
}

TActionParams& TActionParams::Integer(const char key[5], int32_t value)
{
    if (FRef)
        Keep(FSuite->AIActionSetInteger(FRef, Key(key), value));
    return *this;
}

TActionParams& TActionParams::Boolean(const char key[5], bool value)
{
    if (FRef)
        Keep(FSuite->AIActionSetBoolean(FRef, Key(key), value ? 1 : 0));
    return *this;
}
