#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Shared by every harness: the entry points libFuzzer (or the replay runner) calls, and the
// check that turns a broken property into a crash the fuzzer records.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Ends the run with the property that broke; libFuzzer keeps the input that did it.
[[noreturn]] void FuzzFailure(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FuzzFailure(what, __FILE__, __LINE__);                                                 \
    } while (false)

// The input as bytes; no copy.
inline QByteArray FuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// An output derived from an input may grow with it, but only linearly: memory stays bounded
// for huge inputs.
inline bool LinearIn(qsizetype output, qsizetype input)
{
    return output <= 16 * input + 4096;
}

// Seed inputs kept in the source tree (for harnesses that start from a real reply).
QByteArray FuzzCorpusFile(const char* relativePath);
