// The settings file (INI) as the program reads its options at start-up: whatever a user or
// another program left in it, every option comes out within its range.
#include "fuzzsupport.h"
#include "programsettings.h"
#include "settingsstore.h"

#include <QFile>

namespace {

void CheckRanges(const TProgramSettings& s)
{
    FUZZ_CHECK(s.MenuView >= 0 && s.MenuView <= 3, "menu view out of range");
    FUZZ_CHECK(s.LastAction >= 0 && s.LastAction <= TProgramSettings::LastNodeIndex, "last action out of range");
    FUZZ_CHECK(s.WhatAction >= 0 && s.WhatAction < TProgramSettings::LastNodeIndex, "action out of range");
    FUZZ_CHECK(s.BarcodeFileExtension >= 0 && s.BarcodeFileExtension < TProgramSettings::BarcodeExtensionCount,
        "barcode extension out of range");
    FUZZ_CHECK(s.Language >= -1 && s.Language < TProgramSettings::LanguageCount, "language out of range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A key of its own per input: the settings layer keeps files it has read in a cache.
    static int run = 0;
    const QString key = QStringLiteral("\\Fuzz\\Read%1\\").arg(++run);
    QString fileName;
    {
        const TSettingsStore probe(key);
        fileName = probe.FileName();
    }
    {
        QFile file(fileName);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the settings file");
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        const TSettingsStore store(key);
        TProgramSettings read;
        read.Load(store);
        CheckRanges(read);
        store.ReadBinary(QStringLiteral("Main"), QStringLiteral("Toolbars"));
        for (const QString& name : store.ReadSection(QStringLiteral("Recent Files")))
            store.ReadString(QStringLiteral("Recent Files"), name, QString());
        for (int number = 1; number <= 4; ++number)
            TProgramSettings::UserName(store, number, QString());
    }
    QFile::remove(fileName);
    return 0;
}
