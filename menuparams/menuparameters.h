#pragma once

#include "menuparameter.h"
#include "menutypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;
class TMenuParametersOwner;
class TResourceLibrary;

// The menu items of one reading of the cutter, in the order the cutter sent them and unique by
// item key. Parses whole replies, keeps every item's edit state, exports the edits as
// name=value lines and dresses the items from a localisation library.
class TMenuParameters {
public:
    TMenuParameters();
    virtual ~TMenuParameters();
    TMenuParameters(const TMenuParameters&) = delete;
    TMenuParameters& operator=(const TMenuParameters&) = delete;

    // Position of the first item with exactly this key; -1 when none.
    virtual int IndexOf(const QString& key) const;
    // Parses one description line and adds the item unless it is invalid or a duplicate.
    void AddParameter(const QString& description);
    // A whole reply: split at line breaks, status lines left out.
    virtual void Add(const QString& text);
    virtual void Add(const QStringList& lines);
    // Takes ownership of a parsed item; invalid items and duplicates are destroyed.
    virtual void Add(std::unique_ptr<TMenuParameter> item);
    virtual void Clear();
    // Removes the item at a valid index without destroying it and hands it to the caller;
    // nothing for other indexes.
    virtual std::unique_ptr<TMenuParameter> Delete(int index);

    int Count() const { return int(FItems.size()); }
    bool Modified() const;
    TMenuParameter* Item(int index) const;
    // Destroys the item at a valid index and puts the new one in its place (the new one is
    // destroyed instead when the index is not valid).
    void SetItem(int index, std::unique_ptr<TMenuParameter> item);

    QStringList GetModifiedItems(bool clear);
    QStringList GetCheckedItems() const;
    QStringList GetAllItems(TMenuLanguage language);
    void SetAllItems(const QStringList& lines);
    void ApplyChanges();
    void CancelChanges();

    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool value) { FAutoCheck = value; }
    bool ShowThousandSeparator() const { return FShowThousandSeparator; }
    void SetShowThousandSep(bool value) { FShowThousandSeparator = value; }
    TMenuUnits MenuUnits() const { return FMenuUnits; }
    void SetMenuUnits(TMenuUnits units);
    TMenuParametersOwner* Owner() const { return FOwner; }
    void SetOwner(TMenuParametersOwner* owner) { FOwner = owner; }
    const QStringList& ItemKeys() const { return FItemKeys; }

    void Localize(TMenuLanguage language);
    void Localize(const TResourceLibrary* library);

    // The item description file (count line, then one description per item).
    virtual bool SaveToFile(const QString& fileName) const;
    virtual bool LoadFromFile(const QString& fileName);
    virtual bool SaveToStream(QIODevice* stream) const;
    virtual bool LoadFromStream(QIODevice* stream);
    QStringList DescriptionLines() const;

    // Name of the localisation record of an item: the key with "/" as "_", any "LANGUAGE" key
    // as "USERLANGUAGE", and suffixes for the option sets that need records of their own.
    static QString LocalizationKey(const QString& nativeParam, const QStringList& nativeOptions);

    // Item keys of the item key library, in the order of its icon strips.
    static QStringList LoadItemKeys();

private:
    void ExportLines(const TMenuParameter& item, const QStringList& elements, QStringList& out) const;
    void LocalizeItem(TMenuParameter& item, const TResourceLibrary& library, int codePage) const;
    void RebuildIndex() const;

    std::vector<std::unique_ptr<TMenuParameter>> FItems;
    bool FAutoCheck = false;
    bool FShowThousandSeparator = false;
    TMenuUnits FMenuUnits = muMetric;
    TMenuParametersOwner* FOwner = nullptr;
    QStringList FItemKeys;
    // Key -> first position; rebuilt lazily after removals.
    mutable QHash<QString, int> FIndex;
    mutable bool FIndexValid = true;
};
