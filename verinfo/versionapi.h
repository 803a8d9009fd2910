#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The file version functions a version reader calls: the size of the buffer a file's version
// block needs, the read into the caller's buffer, and queries whose answers point into that
// buffer. Texts are answered as zero-terminated UTF-8 copies in a spare area behind the block,
// which is why the buffer is larger than the block.
class TVersionApi {
public:
    virtual ~TVersionApi() = default;

    // 0 when the file cannot be found or has no version block.
    virtual std::uint32_t InfoSize(const QString& fileName);
    // False when the block no longer fits the buffer or cannot be read.
    virtual bool ReadInfo(const QString& fileName, std::uint32_t size, char* buffer);
    // path as the version query takes it ("\VarFileInfo\Translation",
    // "\StringFileInfo\040904b0\FileVersion"). length counts bytes, a text's terminator included.
    virtual bool QueryValue(char* buffer, std::uint32_t size, const char* path, const char** value,
        std::uint32_t* length);

    // A bare file name is looked up as the platform finds a program's modules (ModulePath);
    // a name with a folder is taken as it is.
    static QString FindModule(const QString& fileName);
    // The calling program's folder, then the library search path (LD_LIBRARY_PATH, the
    // system's library folders).
    static QStringList ModulePath();

    // The API the process uses; a test may put another in its place (nullptr restores the real
    // one). Returns the one it replaced.
    static TVersionApi* Current();
    static TVersionApi* Replace(TVersionApi* api);
};
