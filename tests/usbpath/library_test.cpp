// The built library as Orvanta loads it: by name at run time, through its C exports.
#include "fd.h"
#include "nodes.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

// Used as the unique_ptr deleter, so the library is unloaded when the test leaves, including after
// a failed ASSERT.
struct TLibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

} // namespace

TEST(VarnoUsbLibrary, ExportsItsEntryPointsAndFindsADeviceFolder)
{
    const QByteArray file = QFile::encodeName(QDir(BinDir()).filePath(QStringLiteral("libVarnoUSB.so")));
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and dlerror
    // explains it; RTLD_LOCAL keeps the library's symbols out of later lookups.
    std::unique_ptr<void, TLibraryCloser> library(dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(library) << dlerror();
    // dlsym gives null for a name that is not exported; all four are checked together below.
    const auto openFile = reinterpret_cast<int (*)(const char*, uint32_t)>(dlsym(library.get(), "open_file"));
    const auto openDev = reinterpret_cast<int (*)()>(dlsym(library.get(), "open_dev"));
    const auto setSearch = reinterpret_cast<void (*)(const char*, unsigned, unsigned)>(dlsym(library.get(), "set_search"));
    const auto lastError = reinterpret_cast<const char* (*)()>(dlsym(library.get(), "last_error"));
    ASSERT_TRUE(openFile && openDev && setSearch && lastError);
    // Only the designed entry points are visible.
    EXPECT_EQ(dlsym(library.get(), "_ZN8VarnoUsb13TDeviceSearch8OpenFileEPKcj"), nullptr);

    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("cutter"))));
    // A listening socket gives the search a PIPE02 node to connect to in the cutter folder.
    const VarnoUsb::TFd status = TestNodes::Listen(root.filePath(QStringLiteral("cutter/PIPE02")));
    ASSERT_TRUE(status.Valid());
    setSearch(QFile::encodeName(root.path()).constData(), 0xFFFF, 0xFFFF);
    const VarnoUsb::TFd pipe(openFile("PIPE02", 0));
    EXPECT_TRUE(pipe.Valid()) << lastError();
    // After a success, last_error is the empty string.
    EXPECT_STREQ(lastError(), "");
    const VarnoUsb::TFd dev(openDev());
    EXPECT_TRUE(dev.Valid()) << lastError();

    // Nothing in the folders and no USB device with these identifiers.
    setSearch(QFile::encodeName(root.filePath(QStringLiteral("none"))).constData(), 0xFFFF, 0xFFFF);
    // A folder that does not exist finds nothing: open_file returns -1 and last_error explains.
    EXPECT_EQ(openFile("PIPE02", 0), -1);
    EXPECT_STRNE(lastError(), "");
}
