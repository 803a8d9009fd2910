/*
 * Implements the reader made by the exported factory. GetValue asks the current TVersionApi for
 * the buffer size, allocates it, reads the block into it, then queries the translation list and
 * the text under the first translation's table. The buffer, the translation pointer and the
 * returned text stay in the object until its next read. A process-wide flag refuses a read that
 * starts while another is in progress, and failures leave a code that GetErrorText turns into
 * text.
 */
#include "verlix.h"

#include "verlixmodule.h"
#include "versionapi.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// One read at a time in the whole library, whichever object asks.
bool Busy = false;

// Holds the busy flag for one read and clears it on every way out.
class TBusyHold {
public:
    TBusyHold() { Busy = true; }
    ~TBusyHold() { Busy = false; }
    TBusyHold(const TBusyHold&) = delete;
    TBusyHold& operator=(const TBusyHold&) = delete;
};

const char* const ErrorTexts[] = {
    "No error!",
    "File not found!",
    "Size of Version Info is zero!",
    "Memory not properly allocated!",
    "Reading version information failed!",
    "Reading Translation List failed!",
    "Query Version Info failed!",
};

} // namespace

bool VerlixModule::IsBusy()
{
    return Busy;
}

const char* VerlixClass::ErrorText(std::uint8_t code)
{
    // Codes beyond the table, such as 7 or 255, get a generic text instead of indexing past it.
    return code < std::size(ErrorTexts) ? ErrorTexts[code] : "Undefined error!";
}

const char* VerlixClass::GetErrorText()
{
    // The text is copied into the object's own buffer, so the returned pointer stays the same
    // across calls.
    std::snprintf(FMessage, sizeof FMessage, "%s", ErrorText(FErrorCode));
    FErrorCode = veNone;
    return FMessage;
}

void VerlixClass::ReleaseBuffer()
{
    FInfoBuffer.reset();
    FValue = nullptr;
    FTranslation = nullptr;
}

const char* VerlixClass::Fail(std::uint8_t code)
{
    FErrorCode = code;
    ReleaseBuffer();
    return nullptr;
}

const char* VerlixClass::GetValue(const char* fileName, const char* key)
{
    // A read started while another is in progress is refused without changing the error code or
    // the previous result.
    if (Busy || !fileName || !key)
        return nullptr;
    TVersionApi* api = TVersionApi::Current();
    const QString file = QFile::decodeName(fileName);
    FInfoSize = api->InfoSize(file);
    // A zero size covers both a file that cannot be found and one without a block; both report
    // veSizeZero, and the previous result stays in place.
    if (!FInfoSize) {
        FErrorCode = veSizeZero;
        return nullptr;
    }
    // The previous block and any text pointing into it are released only once a new size is known.
    ReleaseBuffer();
    FInfoBuffer.reset(new (std::nothrow) char[FInfoSize]);
    if (!FInfoBuffer) {
        FErrorCode = veNoMemory;
        return nullptr;
    }
    // The hold starts after allocation and covers the read and both queries; its destructor clears
    // the flag on each return below.
    TBusyHold hold;
    if (!api->ReadInfo(file, FInfoSize, FInfoBuffer.get()))
        return Fail(veFileNotFound);

    const char* translation = nullptr;
    std::uint32_t length = 0;
    // The translation entry needs two 16-bit words, language and code page, hence at least 4
    // bytes.
    if (!api->QueryValue(FInfoBuffer.get(), FInfoSize, "\\VarFileInfo\\Translation", &translation, &length)
        || length < 4)
        return Fail(veTranslation);
    FTranslation = reinterpret_cast<const std::uint16_t*>(translation);

    // A key too long for the path buffer is not looked up cut short, where it could match
    // another key: it is not in the block.
    char path[100];
    // The table name is both words as four hex digits each: 0x0409 and 0x04b0 give "040904b0".
    const int needed = std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s",
        unsigned(FTranslation[0]), unsigned(FTranslation[1]), key);
    const char* value = nullptr;
    if (needed < 0 || size_t(needed) >= sizeof path
        || !api->QueryValue(FInfoBuffer.get(), FInfoSize, path, &value, &length)
        || !length || !std::memchr(value, 0, length))
        return Fail(veQuery);
    FValue = value;
    return FValue;
}

VerlixClass* _CreateVerlixClassInstance()
{
    // The nothrow form yields nullptr when allocation fails, which the loader reports as a reader
    // that could not be created.
    return new (std::nothrow) VerlixClass;
}
