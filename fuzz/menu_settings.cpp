// The menu settings file (".mne"), applied to the menu the virtual cutter reports. Saved again,
// the settings give the same file, and applied to a fresh menu they give the same values.
#include "fuzzsupport.h"
#include "menuparameters.h"
#include "menusettingsfile.h"

#include <memory>

namespace {

std::unique_ptr<TMenuParameters> CutterMenu()
{
    static const QString reply = QString::fromLatin1(FuzzCorpusFile("menu_items/current_menu.txt"));
    auto items = std::make_unique<TMenuParameters>();
    items->Add(reply);
    return items;
}

qint16 Factor(int value)
{
    return value >= -32768 && value <= 32767 ? qint16(value) : qint16(TMenuSettingsFile::NoCalibration);
}

QString FileText(TMenuParameters& items, qint16 x, qint16 y)
{
    return TMenuSettingsFile::Lines(items, x, y).join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(FuzzBytes(data, size));
    std::unique_ptr<TMenuParameters> items = CutterMenu();
    const int count = items->Count();
    FUZZ_CHECK(count > 0, "the cutter's menu reads as no items");
    const TMenuSettingsFile::TLoadResult loaded = TMenuSettingsFile::Apply(TMenuSettingsFile::SplitLines(text), *items);
    FUZZ_CHECK(loaded.Read, "a settings text not read");
    FUZZ_CHECK(items->Count() == count, "applying settings changed the items");
    for (int i = 0; i < count; ++i) {
        const TMenuParameter* item = items->Item(i);
        if (item->Mode() == emNumeric || item->Mode() == emEnumText)
            FUZZ_CHECK(item->Value() >= item->Minimum() && item->Value() <= item->Maximum(), "a setting outside the range");
    }

    const qint16 x = Factor(loaded.XCalib);
    const qint16 y = Factor(loaded.YCalib);
    const QString file = FileText(*items, x, y);
    FUZZ_CHECK(LinearIn(file.size(), text.size()), "the settings file grows beyond its input");

    std::unique_ptr<TMenuParameters> fresh = CutterMenu();
    const TMenuSettingsFile::TLoadResult again = TMenuSettingsFile::Apply(TMenuSettingsFile::SplitLines(file), *fresh);
    FUZZ_CHECK(again.CalibrationValid && again.XCalib == x && again.YCalib == y, "the calibration read back differs");
    FUZZ_CHECK(FileText(*fresh, x, y) == file, "the settings file read back is saved differently");
    // The file never holds the active configuration ("CONFIGUSER"), though one that names it
    // selects it when read.
    for (int i = 0; i < count; ++i) {
        if (items->Item(i)->NativeParam() != QLatin1String("CONFIGUSER"))
            FUZZ_CHECK(fresh->Item(i)->Value() == items->Item(i)->Value(), "a setting read back differs");
    }
    return 0;
}
