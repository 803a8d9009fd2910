// Version blocks: found in a PE file's resources or in our ELF section, or given as they are,
// then parsed and queried as the About boxes do.
#include "fuzzsupport.h"
#include "versioninfo.h"

namespace {

const char* const kKeys[] = {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
    "OriginalFilename", "ProductName", "ProductVersion"};

void CheckBlock(const QByteArray& block)
{
    TVersionInfo info;
    if (!info.Parse(block))
        return;
    bool found = false;
    const QByteArray fixed = info.Query(QStringLiteral("\\"), &found);
    FUZZ_CHECK(found, "a valid block without its root");
    FUZZ_CHECK(fixed.size() <= block.size(), "the fixed record is larger than the block");
    info.Query(QStringLiteral("\\StringFileInfo\\\\\\x\\"));
    const QString version = info.FixedFileVersion();

    quint16 language = 0;
    quint16 codePage = 0;
    if (!info.Translation(&language, &codePage))
        return;
    TVersionInfo::TFields fields;
    fields.Language = language;
    fields.CodePage = codePage;
    for (const char* key : kKeys) {
        const QString value = info.Value(QLatin1String(key));
        FUZZ_CHECK(value.size() <= block.size() / 2, "a text longer than the block");
        if (!value.isEmpty())
            fields.Strings.append({QLatin1String(key), value});
    }
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() == 4) {
        for (int i = 0; i < 4; ++i)
            fields.Version[i] = quint16(parts.at(i).toUInt());
    }

    // The same fields, built into a block of our own, read back the same (a block's length is
    // a 16-bit number: far larger texts cannot be built into one).
    if (block.size() > 32768)
        return;
    TVersionInfo rebuilt;
    FUZZ_CHECK(rebuilt.Parse(TVersionInfo::Build(fields)), "a block built from read fields is invalid");
    quint16 l = 0;
    quint16 c = 0;
    FUZZ_CHECK(rebuilt.Translation(&l, &c) && l == language && c == codePage, "the translation built back differs");
    for (const auto& kv : fields.Strings) {
        // A text ends at its first zero character.
        const QString expected = kv.second.left(kv.second.indexOf(QChar(0)));
        FUZZ_CHECK(rebuilt.Value(kv.first) == expected, "a text built back differs");
    }
    if (parts.size() == 4)
        FUZZ_CHECK(rebuilt.FixedFileVersion() == version, "the version built back differs");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzBytes(data, size);
    const QByteArray pe = TVersionInfo::BlockFromPe(input);
    const QByteArray elf = TVersionInfo::BlockFromElf(input);
    FUZZ_CHECK(pe.size() <= input.size() && elf.size() <= input.size(), "a block larger than its file");
    CheckBlock(pe);
    CheckBlock(elf);
    CheckBlock(input);
    return 0;
}
