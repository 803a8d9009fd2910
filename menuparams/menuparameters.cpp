/*
 * Keeps the cutter's menu items as owned TMenuParameter objects in arrival order, indexed by
 * NativeParam; the index is rebuilt lazily after deletions and replacements. Items are added one
 * per line from a cutter reply or a saved description file, with status notices filtered out.
 * Localize dresses them from a language library's records, keyed by name and offered options.
 * Edits go out as name=value lines, and DescriptionLines writes every item in the description form
 * that Add parses. An attached owner is told before items are cleared, removed or replaced.
 */
#include "menuparameters.h"

#include "menusettingsfile.h"

#include "commatext.h"
#include "menuparametersowner.h"
#include "menurecord.h"
#include "resourcelibrary.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include <array>

namespace {

struct LibraryDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using LibraryPtr = std::unique_ptr<TResourceLibrary, LibraryDeleter>;

const QString kConfigUser = QStringLiteral("CONFIGUSER");
// LoadItemKeys reads text records 1 to 998 and stops at the first empty one.
constexpr int kMaxItemKeys = 998;
// Used when the library's code page record is missing or not a number.
constexpr int kDefaultCodePage = 1252;

// Lines of a cutter reply that are status notices, not item descriptions.
constexpr QLatin1StringView kCountText(" ITEMS-");
// A line containing any of these texts anywhere is skipped by Add.
constexpr std::array<QLatin1StringView, 5> kStatusTexts = {
    QLatin1StringView("STORING TO NVRAM"),
    QLatin1StringView("STORING TO RAM"),
    QLatin1StringView("RESTORING FROM NVRAM"),
    QLatin1StringView("READY."),
    QLatin1StringView("ERROR : BAD COMMAND."),
};

// Localisation record names depend on the options a cutter offers: one record per option set.
struct SuffixRule {
    QLatin1StringView KeyPart;
    QLatin1StringView Option;
    bool AfterFirst;
    QLatin1StringView Suffix;
};
// For a key containing KeyPart, Suffix is appended when Option is offered; with AfterFirst set, it
// must not be the first option. So TOOL with KNIFE,POUNCER gives TOOL_P, while POUNCER,KNIFE
// leaves TOOL. Rules run in table order and can add up.
constexpr std::array<SuffixRule, 11> kSuffixRules = {{
    {QLatin1StringView("USERLANGUAGE"), QLatin1StringView("POLISH"), true, QLatin1StringView("_P")},
    {QLatin1StringView("TOOL"), QLatin1StringView("POUNCER"), true, QLatin1StringView("_P")},
    {QLatin1StringView("TOOL"), QLatin1StringView("TANGENTIAL_KNIFE"), true, QLatin1StringView("_T")},
    {QLatin1StringView("TOOL"), QLatin1StringView("EXTRA_PEN"), true, QLatin1StringView("_E")},
    {QLatin1StringView("DOT_OVERLAP"), QLatin1StringView("HALF"), true, QLatin1StringView("_HALF")},
    {QLatin1StringView("DOT_OVERLAP"), QLatin1StringView("ADVANCED"), true, QLatin1StringView("_ADV")},
    {QLatin1StringView("SPECIAL_LOAD"), QLatin1StringView("ZILO"), false, QLatin1StringView("_ZILO")},
    {QLatin1StringView("SPECIAL_LOAD"), QLatin1StringView("ZILO_SPROCKET"), false, QLatin1StringView("_SPROCKET")},
    {QLatin1StringView("PICK_UP_ROLL"), QLatin1StringView("PRINT_ONLY_JOB"), false, QLatin1StringView("_PRINT_CUT")},
    {QLatin1StringView("EMULATION"), QLatin1StringView("AUTO"), true, QLatin1StringView("_A")},
    {QLatin1StringView("MURVELIN"), QLatin1StringView("WHITE_BACKGROUND"), true, QLatin1StringView("_WB")},
}};

template <typename S>
qsizetype IndexOfNoCase(const QStringList& list, const S& s)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).compare(s, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IsStatusLine(const QString& line)
{
    // Lines of five characters or fewer, the empty line included, are treated as notices.
    if (line.size() <= 5)
        return true;
    // The count line is "N ITEMS-"; a line whose value holds " ITEMS-" is still an item (a saved
    // item description file writes such values back).
    for (qsizetype i = line.indexOf(kCountText); i >= 0; i = line.indexOf(kCountText, i + 1)) {
        // For example, "42 ITEMS-" is a notice, but "= ALL ITEMS-" inside a value is not, because
        // L precedes it.
        if (i > 0 && line.at(i - 1).isDigit())
            return true;
    }
    for (const QLatin1StringView t : kStatusTexts) {
        if (line.contains(t))
            return true;
    }
    return false;
}

QString ElementAt(const QStringList& list, qsizetype j)
{
    return j < list.size() ? list.at(j) : QString();
}

} // namespace

TMenuParameters::TMenuParameters()
    : FItemKeys(LoadItemKeys())
{
}

TMenuParameters::~TMenuParameters() = default;

QStringList TMenuParameters::LoadItemKeys()
{
    QStringList keys;
    LibraryPtr lib(LoadResourceLibrary(kMenuItemKeysLibrary));
    if (!lib)
        return keys;
    for (int i = 1; i <= kMaxItemKeys; ++i) {
        const QString key = LoadText(lib.get(), i);
        if (key.isEmpty())
            break;
        keys.append(key);
    }
    return keys;
}

void TMenuParameters::RebuildIndex() const
{
    FIndex.clear();
    // Walking backwards lets the lowest index win for a name that occurs twice, which SetItem can
    // cause.
    for (int i = int(FItems.size()) - 1; i >= 0; --i)
        FIndex.insert(FItems[i]->NativeParam(), i);
    FIndexValid = true;
}

int TMenuParameters::IndexOf(const QString& key) const
{
    if (!FIndexValid)
        RebuildIndex();
    // The lookup is exact and case-sensitive; it gives -1 when the name is absent.
    return FIndex.value(key, -1);
}

void TMenuParameters::AddParameter(const QString& description)
{
    Add(std::make_unique<TMenuParameter>(description, &FItemKeys));
}

void TMenuParameters::Add(std::unique_ptr<TMenuParameter> item)
{
    // Invalid items and names already present are destroyed here, so the first item of a name
    // stays.
    if (!item || item->Mode() == emInvalid)
        return;
    // IndexOf rebuilds a stale index first, so the incremental insert below keeps the index
    // complete.
    if (IndexOf(item->NativeParam()) >= 0)
        return;
    // The owner is set before UpdateText so the text follows this list's units and separator
    // setting.
    item->FOwner = this;
    FIndex.insert(item->NativeParam(), int(FItems.size()));
    FItems.push_back(std::move(item));
    FItems.back()->UpdateText();
}

void TMenuParameters::Add(const QString& text)
{
    Add(TMenuSettingsFile::SplitLines(text));
}

void TMenuParameters::Add(const QStringList& lines)
{
    const QStringList copy = lines;
    FIndex.reserve(FIndex.size() + copy.size());
    for (const QString& line : copy) {
        if (!IsStatusLine(line))
            AddParameter(line);
    }
}

void TMenuParameters::Clear()
{
    // The owner is told while the items still exist.
    if (FOwner)
        FOwner->MenuItemsCleared();
    FItems.clear();
    FIndex.clear();
    FIndexValid = true;
}

std::unique_ptr<TMenuParameter> TMenuParameters::Delete(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    // The owner hears of the removal while the item is still listed. The item is then detached and
    // handed back, and the index is marked stale because later positions shift.
    if (FOwner)
        FOwner->MenuItemRemoved(FItems[index].get());
    std::unique_ptr<TMenuParameter> item = std::move(FItems[index]);
    FItems.erase(FItems.begin() + index);
    item->FOwner = nullptr;
    FIndexValid = false;
    return item;
}

bool TMenuParameters::Modified() const
{
    for (const auto& item : FItems) {
        if (item->Modified())
            return true;
    }
    return false;
}

TMenuParameter* TMenuParameters::Item(int index) const
{
    return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

void TMenuParameters::SetItem(int index, std::unique_ptr<TMenuParameter> item)
{
    // Unlike Add, there is no mode or duplicate check. The old item is announced to the owner,
    // then destroyed when overwritten.
    if (!item || index < 0 || index >= Count())
        return;
    if (FOwner)
        FOwner->MenuItemRemoved(FItems[index].get());
    item->FOwner = this;
    FItems[index] = std::move(item);
    FIndexValid = false;
}

void TMenuParameters::ExportLines(const TMenuParameter& item, const QStringList& elements,
                                  QStringList& out) const
{
    const QString& name = item.NativeParam();
    switch (item.Mode()) {
    case emNumeric:
        out.append(name + QLatin1Char('=') + QString::number(item.Value()));
        break;
    case emEnumText:
        out.append(name + QLatin1Char('=') + item.NativeOptionAtValue());
        break;
    case emArray:
        // One line per element whose Options entry differs from the cutter's, as "NAME j=value",
        // with the value taken from elements. Native 1,2,3 edited to 1,5,3 gives "ARR 1=5".
        // Elements missing from Options count as empty.
        for (qsizetype j = 0; j < item.NativeOptions().size(); ++j) {
            if (ElementAt(item.Options(), j) != item.NativeOptions().at(j))
                out.append(name + QLatin1Char(' ') + QString::number(j) + QLatin1Char('=')
                           + ElementAt(elements, j));
        }
        break;
    case emString:
    case emInvalid:
        break;
    }
}

QStringList TMenuParameters::GetModifiedItems(bool clear)
{
    QStringList lines;
    for (const auto& item : FItems) {
        if (!item->Modified())
            continue;
        // With clear, each exported item is accepted first, so a second call leaves it out.
        if (clear)
            item->SetModified(false);
        ExportLines(*item, item->Options(), lines);
    }
    return lines;
}

QStringList TMenuParameters::GetCheckedItems() const
{
    QStringList lines;
    for (const auto& item : FItems) {
        if (item->Checked())
            ExportLines(*item, item->Options(), lines);
    }
    return lines;
}

QStringList TMenuParameters::GetAllItems(TMenuLanguage language)
{
    if (language != mlNone)
        Localize(language);
    QStringList lines;
    for (const auto& item : FItems) {
        if (item->NativeParam() == kConfigUser)
            continue;
        if (language == mlNone) {
            // In native form a string item becomes one entry, such as "NAME=hello\r\n20\r\n".
            if (item->Mode() == emString) {
                QString entry = item->NativeParam() + QLatin1Char('=');
                for (const QString& s : item->NativeOptions())
                    entry += s + QLatin1String("\r\n");
                lines.append(entry);
            } else {
                // Arrays exported with NativeOptions as elements list the cutter's value of each
                // edited element.
                ExportLines(*item, item->NativeOptions(), lines);
            }
            continue;
        }
        if (item->Mode() == emArray) {
            for (qsizetype j = 0; j < item->NativeOptions().size(); ++j) {
                const QString element = ElementAt(item->Options(), j);
                if (element != item->NativeOptions().at(j))
                    lines.append(item->Parameter() + QLatin1Char(' ') + QString::number(j)
                                 + QLatin1Char('=') + element);
            }
        } else if (item->Mode() != emInvalid) {
            // Localized lines pair the display name with the display text, with blanks around "=".
            lines.append(item->Parameter() + QLatin1String(" = ") + item->Text());
        }
    }
    return lines;
}

void TMenuParameters::SetAllItems(const QStringList& lines)
{
    // The value of a name is that of its first line, as a name=value list reads.
    QHash<QString, QString> firstValues;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Names are grouped in upper case, so only the first value given for a name, in any case,
        // is ever applied.
        const QString key = line.left(eq).toUpper();
        if (!firstValues.contains(key))
            firstValues.insert(key, line.mid(eq + 1));
    }
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        TMenuParameter* item = Item(IndexOf(name));
        if (!item)
            continue;
        const QString value = firstValues.value(name.toUpper());
        bool ok = true;
        if (item->Mode() == emNumeric) {
            const int v = value.toInt(&ok);
            // A number that fails to parse ends the whole call; items set by earlier lines keep
            // their new values.
            if (!ok)
                return;
            item->SetValue(v);
        } else if (item->Mode() == emEnumText) {
            // An option name is matched without regard to case, or else the value is read as an
            // index. A negative index is ignored and a too large one is clamped by SetValue.
            int position = int(IndexOfNoCase(item->NativeOptions(), value));
            if (position < 0) {
                position = value.toInt(&ok);
                if (!ok)
                    return;
            }
            if (position >= 0)
                item->SetValue(position);
        }
    }
}

void TMenuParameters::ApplyChanges()
{
    // Each modified item takes its current value as stored; CancelChanges does the reverse.
    for (const auto& item : FItems) {
        if (item->Modified())
            item->SetModified(false);
    }
}

void TMenuParameters::CancelChanges()
{
    for (const auto& item : FItems) {
        if (item->Modified())
            item->RevertValue();
    }
}

void TMenuParameters::SetMenuUnits(TMenuUnits units)
{
    if (units == FMenuUnits)
        return;
    FMenuUnits = units;
    for (const auto& item : FItems)
        item->UpdateText();
}

void TMenuParameters::Localize(TMenuLanguage language)
{
    const QString name = MenuLanguageLibraryName(language);
    // A language without a library name leaves every item as it is.
    if (name.isEmpty())
        return;
    LibraryPtr lib(LoadResourceLibrary(name));
    if (lib)
        Localize(lib.get());
}

void TMenuParameters::Localize(const TResourceLibrary* library)
{
    if (!library)
        return;
    bool ok = false;
    // Record texts are decoded with the library's own code page, such as 1250 for Polish.
    int codePage = LoadText(library, stRecordCodePage).toInt(&ok);
    if (!ok)
        codePage = kDefaultCodePage;
    for (const auto& item : FItems) {
        LocalizeItem(*item, *library, codePage);
        item->UpdateText();
    }
}

void TMenuParameters::LocalizeItem(TMenuParameter& item, const TResourceLibrary& library,
                                   int codePage) const
{
    // The hint is cleared first, so an item without a record loses it, while names, options and
    // units from an earlier localisation stay.
    item.FHint.clear();
    // The key comes from the cutter's names, so a later language finds its records the same way.
    const QString key = LocalizationKey(item.NativeParam(), item.NativeOptions());

    int type = 0;
    switch (item.Mode()) {
    case emEnumText: type = rtEnumText; break;
    case emNumeric: type = rtNumeric; break;
    case emString: type = rtString; break;
    case emArray: type = rtArray; break;
    case emInvalid: return;
    }
    if (key.isEmpty())
        return;
    bool found = false;
    // Records are looked up by their type as a decimal number and by the key.
    const QByteArray bytes = library.Raw(QString::number(type), key, &found);
    if (!found)
        return;
    const std::optional<TMenuRecord> record = TMenuRecord::Decode(type, bytes, codePage);
    if (!record)
        return;

    // Texts shorter than two characters count as absent.
    if (record->Name.size() >= 2)
        item.FParameter = record->Name;
    item.FVisible = record->Visible != 0;
    switch (item.Mode()) {
    case emNumeric:
        if (record->Hint.size() >= 2)
            item.FHint = record->Hint;
        if (record->Units != QLatin1String(" "))
            item.FUnits = record->Units;
        item.FTestPattern = record->TestPattern;
        // Decimals are kept within 0..6, the increment at least 1 and the multiplier non-negative,
        // whatever the record holds.
        item.FDecimals = qBound(0, record->Decimals, 6);
        item.FIncrement = qMax(1, record->Increment);
        item.FMultiplier = qMax(0, record->Multiplier);
        break;
    case emEnumText:
        if (record->Options.size() >= 2) {
            const QStringList options = record->Options.split(QLatin1Char(','));
            // Localized options replace the native ones only when the counts match, such as
            // EIN,AUS for ON,OFF.
            item.FOptions = options.size() == item.NativeOptions().size() ? options : item.NativeOptions();
        }
        if (record->Hint.size() >= 2)
            item.FHint = record->Hint + QLatin1Char('|');
        item.FTestPattern = record->TestPattern;
        break;
    case emString:
    case emArray:
        if (record->Hint.size() >= 2)
            item.FHint = record->Hint;
        break;
    case emInvalid:
        break;
    }
}

QString TMenuParameters::LocalizationKey(const QString& nativeParam, const QStringList& nativeOptions)
{
    QString key = nativeParam;
    // Any name containing LANGUAGE uses the shared key, so USER/LANGUAGE with POLISH as a later
    // option gives USERLANGUAGE_P.
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (key.contains(QLatin1String("LANGUAGE")))
        key = QStringLiteral("USERLANGUAGE");
    for (const SuffixRule& rule : kSuffixRules) {
        if (!key.contains(rule.KeyPart))
            continue;
        const qsizetype position = IndexOfNoCase(nativeOptions, rule.Option);
        if (rule.AfterFirst ? position > 0 : position >= 0)
            key += rule.Suffix;
    }
    return key;
}

QStringList TMenuParameters::DescriptionLines() const
{
    QStringList lines;
    // IsStatusLine skips this count line on reading, because a digit precedes " ITEMS-".
    lines.append(QString::number(Count()) + QLatin1String(" ITEMS-"));
    for (const auto& item : FItems) {
        QString line = item->NativeParam() + QLatin1String(" : ");
        switch (item->Mode()) {
        case emNumeric:
            // Numbers write the current value rather than the stored one.
            line += QStringLiteral("numeric{%1..%2} = %3").arg(item->Minimum()).arg(item->Maximum()).arg(item->Value());
            break;
        case emEnumText:
            // Options are joined as comma text, so entries with blanks or commas are quoted and
            // split back alike.
            line += QLatin1String("enumtext{") + TCommaText::Join(item->NativeOptions())
                + QLatin1String("} = ") + item->NativeOptionAtValue();
            break;
        // Written in full so that a saved file gives all items back.
        case emString:
            line += QStringLiteral("string{%1} = ").arg(item->Maximum()) + item->Options().value(0);
            break;
        case emArray:
            line += QStringLiteral("array{%1..%2} = ").arg(item->Minimum()).arg(item->Maximum())
                + TCommaText::Join(item->Options());
            break;
        case emInvalid:
            break;
        }
        lines.append(line);
    }
    return lines;
}

bool TMenuParameters::SaveToStream(QIODevice* stream) const
{
    if (!stream)
        return false;
    if (FItems.empty())
        return true;
    // Every line, the last included, ends in CR LF. Success needs every byte written.
    const QByteArray bytes = (DescriptionLines().join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toLatin1();
    return stream->write(bytes) == bytes.size();
}

bool TMenuParameters::SaveToFile(const QString& fileName) const
{
    // With no items the file is not touched. Otherwise QSaveFile replaces the file only on commit,
    // and a failed write leaves the old file.
    if (FItems.empty())
        return true;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!SaveToStream(&file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool TMenuParameters::LoadFromStream(QIODevice* stream)
{
    if (!stream)
        return false;
    // Clear runs first, so the owner is notified even for an empty stream; the result is true
    // whenever a stream is given.
    Clear();
    Add(QString::fromLatin1(stream->readAll()));
    return true;
}

bool TMenuParameters::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return LoadFromStream(&file);
}
