// The hand-off file a later start leaves for the running instance: one parameter per line.
#include "fuzzsupport.h"
#include "singleinstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In memory where the system offers it: writing the file back syncs it to disk.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/orvanta-fuzz-XXXXXX")
                                                                          : QDir::tempPath() + QStringLiteral("/orvanta-fuzz-XXXXXX"));
    static TSingleInstance instance(QStringLiteral("FuzzHandOff"), folder.path());
    const QByteArray text = FuzzBytes(data, size);
    {
        QFile file(instance.HandOffFile());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size(),
            "the hand-off file cannot be written");
    }
    const QStringList params = instance.ReadParams();
    FUZZ_CHECK(params.size() <= text.count('\n') + 1, "more parameters than lines");

    // Handed off again, the parameters arrive unchanged.
    FUZZ_CHECK(instance.WriteParams(params), "the parameters cannot be written back");
    FUZZ_CHECK(instance.ReadParams() == params, "parameters handed off again differ");
    return 0;
}
