// Menu item descriptions: a "MENU." / "SYS_MENU." reply read into the collection (each line
// through ParseDescription), and the item description file, which holds the same lines.
#include "fuzzsupport.h"
#include "menuparameters.h"

#include <QBuffer>

namespace {

void CheckItem(const TMenuParameters& items, int index)
{
    const TMenuParameter* item = items.Item(index);
    FUZZ_CHECK(item && item->Mode() != emInvalid, "an invalid item in the collection");
    FUZZ_CHECK(items.IndexOf(item->NativeParam()) == index, "an item key held twice");
    FUZZ_CHECK(!item->NativeParam().isEmpty(), "an item without a key");
    const bool ranged = item->Mode() == emNumeric || (item->Mode() == emEnumText && !item->Options().isEmpty());
    if (ranged && item->Minimum() <= item->Maximum())
        FUZZ_CHECK(item->Value() >= item->Minimum() && item->Value() <= item->Maximum(), "a value outside the range");
}

QByteArray Saved(const TMenuParameters& items)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    FUZZ_CHECK(items.SaveToStream(&buffer), "the item description file cannot be written");
    return buffer.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzBytes(data, size);
    TMenuParameters items;
    items.Add(QString::fromLatin1(input));
    for (int i = 0; i < items.Count(); ++i)
        CheckItem(items, i);
    items.GetAllItems(mlNone);

    // Written to an item description file and read back, the items give the same file.
    const QByteArray file = Saved(items);
    FUZZ_CHECK(LinearIn(file.size(), input.size()), "the description file grows beyond the reply");
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    TMenuParameters again;
    FUZZ_CHECK(again.LoadFromStream(&buffer), "the item description file cannot be read");
    FUZZ_CHECK(again.Count() == items.Count(), "items lost through the description file");
    FUZZ_CHECK(Saved(again) == file, "the description file read back is written differently");
    return 0;
}
