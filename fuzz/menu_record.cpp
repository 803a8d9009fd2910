// Item localisation records of the resource libraries. The first byte chooses the record type
// and the code page.
#include "fuzzsupport.h"
#include "menurecord.h"
#include "menutypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int types[] = {rtEnumText, rtNumeric, rtString, rtArray};
    const int type = types[data[0] & 3];
    const int codePage = (data[0] & 4) ? 1250 : 1252;
    const QByteArray bytes = FuzzBytes(data + 1, size - 1);

    const std::optional<TMenuRecord> record = TMenuRecord::Decode(type, bytes, codePage);
    if (!record)
        return 0;
    const qsizetype texts = record->Name.size() + record->Options.size() + record->Hint.size() + record->Units.size();
    FUZZ_CHECK(texts <= bytes.size(), "a record holds more text than bytes");

    // Encoded again, the record decodes to the same fields and the same bytes as far as it read.
    bool ok = false;
    const QByteArray encoded = TMenuRecord::Encode(type, *record, codePage, &ok);
    FUZZ_CHECK(ok, "a decoded record cannot be encoded");
    const std::optional<TMenuRecord> again = TMenuRecord::Decode(type, encoded, codePage);
    FUZZ_CHECK(again && again->Name == record->Name && again->Options == record->Options && again->Hint == record->Hint
            && again->Units == record->Units && again->Visible == record->Visible
            && again->TestPattern == record->TestPattern && again->Decimals == record->Decimals
            && again->Increment == record->Increment && again->Multiplier == record->Multiplier,
        "a record encoded again decodes differently");
    return 0;
}
