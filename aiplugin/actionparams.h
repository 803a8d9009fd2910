#pragma once

#include "hostinterface.h"

// One Action Manager parameter block, made with the suite's new-parameter call and deleted when
// the owner goes. Values are filled under four-character keys such as "name" or "ext.".
class TActionParams {
public:
    explicit TActionParams(const AIActionManagerSuite* suite);
    ~TActionParams();
    TActionParams(const TActionParams&) = delete;
    TActionParams& operator=(const TActionParams&) = delete;

    // kSPNoError once the block exists.
    SPErr Error() const { return FError; }
    ActionParamValueRef Ref() const { return FRef; }

    TActionParams& String(const char key[5], const char* value);
    TActionParams& Integer(const char key[5], int32_t value);
    TActionParams& Boolean(const char key[5], bool value);

    static ActionParamKeyID Key(const char key[5]);

private:
    void Keep(SPErr error);

    const AIActionManagerSuite* FSuite;
    ActionParamValueRef FRef = nullptr;
    SPErr FError = kSPNoError;
};
