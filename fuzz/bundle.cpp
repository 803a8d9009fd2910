// Resource bundles (the libraries' files). A bundle the check passes is handed to the resource
// reader, which trusts it completely: registered, every folder listed and every entry read.
// The reader's library is not instrumented, so the bundle is placed to end exactly at an
// unmapped region: any read past its end faults.
#include "fuzzsupport.h"
#include "resourcelibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QResource>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

// Room for the bundle (at most the fuzzer's largest input), then address space that is never
// mapped, large enough for any 32-bit offset the reader might add, times a node's size.
class TGuardedBuffer {
public:
    static constexpr std::size_t kRoom = 4 << 20;
    static constexpr std::size_t kGuard = std::size_t(128) << 30;

    TGuardedBuffer()
    {
        FBase = static_cast<char*>(mmap(nullptr, kRoom + kGuard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
        FUZZ_CHECK(FBase != MAP_FAILED, "no address space for the guard");
        FUZZ_CHECK(mprotect(FBase, kRoom, PROT_READ | PROT_WRITE) == 0, "the bundle's room cannot be mapped");
    }

    // The bundle's copy, ending where the guard starts; nullptr when it does not fit.
    const uchar* Place(const QByteArray& bundle)
    {
        if (std::size_t(bundle.size()) > kRoom)
            return nullptr;
        char* at = FBase + kRoom - bundle.size();
        std::memset(FBase, 0, kRoom - bundle.size());
        std::memcpy(at, bundle.constData(), bundle.size());
        return reinterpret_cast<const uchar*>(at);
    }

private:
    char* FBase = nullptr;
};

// Every entry the reader lists, folder by folder. A name such as "x/.." leads back up the tree,
// so the walk is bounded by depth and by the number of entries a bundle of that size can hold.
void ReadEverything(const QString& folder, int depth, qsizetype* budget)
{
    if (depth > 64)
        return;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (--*budget < 0)
            return;
        const QString path = folder + QLatin1Char('/') + name;
        // Names out of their hash order are listed but not found: such an entry is missing,
        // which is harmless.
        QResource resource(path);
        if (!resource.isValid())
            continue;
        if (QFileInfo(path).isDir()) {
            ReadEverything(path, depth + 1, budget);
            continue;
        }
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::ReadOnly), "an entry that is found cannot be opened");
        const QByteArray bytes = f.readAll();
        FUZZ_CHECK(bytes.size() == resource.size(), "an entry reads other than its size");
        if (name == QLatin1String("strings.txt"))
            TResourceLibrary::ParseStringTable(bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TGuardedBuffer buffer;
    const QByteArray bundle = FuzzBytes(data, size);
    if (!TResourceLibrary::CheckBundle(bundle).isEmpty())
        return 0;
    const uchar* placed = buffer.Place(bundle);
    if (!placed)
        return 0;
    const QString root = QStringLiteral("/fuzzbundle");
    if (!QResource::registerResource(placed, root))
        return 0;
    // A tree node takes at least 14 bytes.
    qsizetype budget = bundle.size() / 14 + 1;
    ReadEverything(QLatin1Char(':') + root, 0, &budget);
    QResource::unregisterResource(placed, root);
    return 0;
}
