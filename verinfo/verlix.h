#pragma once

// Verlix: reads one text of a program file's version block. Programs load the library at run
// time, create a reader with the exported factory, use it through VerlixInterface and delete it
// before unloading the library. Plain C++ without Qt, so that any program can use it.

#include <cstdint>
#include <memory>

#if defined(_WIN32)
#define VERLIX_EXPORT __declspec(dllexport)
#else
#define VERLIX_EXPORT __attribute__((visibility("default")))
#endif

class VerlixInterface {
public:
    // The text of key (e.g. "FileVersion") in the first translation of fileName's version
    // block, zero-terminated UTF-8; nullptr on failure (see GetErrorText). The text stays valid
    // until the next GetValue on this object or its deletion.
    virtual const char* GetValue(const char* fileName, const char* key) = 0;
    // The text of the last error, then the error is reset to "No error!".
    virtual const char* GetErrorText() = 0;
    // Declared after the two operations so that their slots come first; deleting through this
    // interface runs the library's own destructor.
    virtual ~VerlixInterface() = default;
};

enum VerlixError : std::uint8_t {
    veNone = 0,
    veFileNotFound = 1,
    veSizeZero = 2,
    veNoMemory = 3,
    veReadFailed = 4, // kept for its text; no step sets it
    veTranslation = 5,
    veQuery = 6,
};

class VerlixClass : public VerlixInterface {
public:
    VerlixClass() = default;
    VerlixClass(const VerlixClass&) = delete;
    VerlixClass& operator=(const VerlixClass&) = delete;

    const char* GetValue(const char* fileName, const char* key) override;
    const char* GetErrorText() override;

    // The text of an error code.
    static const char* ErrorText(std::uint8_t code);

private:
    const char* Fail(std::uint8_t code);
    void ReleaseBuffer();

    std::uint32_t FInfoSize = 0;                   // size of the buffer for the version block
    std::unique_ptr<char[]> FInfoBuffer;           // the version block of the last read
    const char* FValue = nullptr;                  // the text of the last successful read
    const std::uint16_t* FTranslation = nullptr;   // language and code page of the first translation
    std::uint8_t FErrorCode = veNone;
    char FMessage[103] = {};
};

extern "C" VERLIX_EXPORT VerlixClass* _CreateVerlixClassInstance();
