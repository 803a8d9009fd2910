#pragma once

#include "listview.h"
#include "menuparameters.h"
#include "menuparametersowner.h"
#include "menutypes.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>

class TMenuItemsModel;

// Shows a menu parameter collection in a list view (columns Parameter, Value, Units) and edits
// the selected item in linked controls: a spin edit with range and units labels for numbers, an
// option list box or combo box for option items. Every edit goes into the item through
// SetValue (clamped, change-tracked), refreshes its row and raises OnValueChange.
//
// Use: SetListView while the collection is empty, link the editor controls, fill Items() (the
// collection's Add), then Update. Linked controls may be destroyed at any time; the component
// forgets them.
class TMenuParameterList : public QObject, public TMenuParametersOwner {
    Q_OBJECT
public:
    using TItemEvent = std::function<void(TMenuParameterList* sender, TMenuParameter* item)>;
    using TSortedEvent = std::function<void(TMenuParameterList* sender, bool ascending)>;

    explicit TMenuParameterList(QObject* owner = nullptr);
    ~TMenuParameterList() override;

    TMenuParameters* Items() const { return FItems.get(); }
    // Replaces the collection and destroys the previous one; the rows go with it.
    void SetItems(std::unique_ptr<TMenuParameters> items);

    TMenuParameter* Selected() const { return FSelected; }

    TListView* ListView() const { return FListView; }
    // Ignored while the collection holds items. Sets up the columns and starts a new, empty
    // collection.
    void SetListView(TListView* view);

    QLabel* UnitsLabel() const { return FUnitsLabel; }
    void SetUnitsLabel(QLabel* label);
    QLabel* ParameterLabel() const { return FParameterLabel; }
    void SetParameterLabel(QLabel* label);
    QLabel* RangeLabel() const { return FRangeLabel; }
    void SetRangeLabel(QLabel* label);
    // Only one option control is in use: linking one forgets the other.
    QComboBox* OptionsComboBox() const { return FOptionsCombo; }
    void SetOptionsCombo(QComboBox* combo);
    QListWidget* OptionsListBox() const { return FOptionsList; }
    void SetOptionsList(QListWidget* list);
    QDoubleSpinBox* SpinEdit() const { return FSpinEdit; }
    void SetSpinEdit(QDoubleSpinBox* spin);

    TMenuLanguage Language() const { return FLanguage; }
    void SetLanguage(TMenuLanguage language);
    // Units of speed values in the list; the collection keeps its own setting.
    TMenuUnits MenuUnits() const { return FMenuUnits; }
    void SetMenuUnits(TMenuUnits units);
    bool ShowAllParameters() const { return FShowAllParameters; }
    void SetShowAllParameters(bool value);
    bool ShowThousandSeparator() const { return FShowThousandSeparator; }
    void SetShowThousandSep(bool value);
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool value);

    // Captions and hint from the language library, localisation, rows; selects the first row.
    void Update();
    // Redraws every row from its item (after ApplyChanges, CancelChanges or SetAllItems) without
    // rebuilding the list: selection and order stay.
    void RefreshRows();
    // Sorts the rows by name and keeps them sorted.
    void Sort(bool ascending);
    bool Sorted() const { return FSorted; }
    int SortDirection() const { return FSortDirection; }

    // Navigation over the items the list shows, in collection order. An item not in the
    // collection starts before the first one.
    TMenuParameter* GetNextItem(TMenuParameter* item) const;
    TMenuParameter* GetPreviousItem(TMenuParameter* item) const;
    // Selects the item's row; ignored for none and for items without a row.
    void SetSelected(TMenuParameter* item);
    int GetItemIndex(const TMenuParameter* item) const;
    // True when the item gets a row in the list.
    bool IsListed(const TMenuParameter* item) const;

    // The icons of "MenuItemKeys", by item image index; null pixmaps when missing.
    int ImageCount() const { return FSmallImages.size(); }
    QPixmap SmallImage(int index) const { return FSmallImages.value(index); }
    QPixmap LargeImage(int index) const { return FLargeImages.value(index); }

    TMenuItemsModel* Model() const { return FModel; }

    // The texts of a row as the list shows them.
    QString ValueText(const TMenuParameter& item) const;
    QString UnitsText(const TMenuParameter& item) const;
    // Option texts as the option controls show them (speeds converted in English units).
    QStringList DisplayOptions(const TMenuParameter& item) const;

    // Spin edit value -> cutter value: display = cutter value x multiplier / 10^decimals,
    // truncated toward zero after a correction of half a display digit, so that 1.15 with two
    // decimals gives 115 although 1.15 x 100 is not exact in binary. False for multiplier 0.
    static bool SpinToValue(double spin, int decimals, int multiplier, int* value);

    TItemEvent OnSelectItem;
    TItemEvent OnValueChange;
    TSortedEvent OnSorted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TMenuParametersOwner
    void MenuItemsCleared() override;
    void MenuItemRemoved(TMenuParameter* item) override;

    void NewCollection();
    void HookListView(bool hook);
    void RowSelectionChanged();
    void ColumnClick(int column);
    void ApplySort();
    void ShowEditors(TMenuParameter* item);
    void HideEditors(bool parameterLabel);
    void FillSpinEdit(const TMenuParameter& item);
    void FillOptionsList(const TMenuParameter& item);
    QString RangeText(const TMenuParameter& item) const;
    void SpinEditChange(double value);
    void OptionClick(int index);
    void ValueEdited(int row, TMenuParameter* item);
    void EnterPressed(QWidget* from);
    bool SpinKeyAllowed(const QString& text) const;
    void LoadImages();

    std::unique_ptr<TMenuParameters> FItems;
    TMenuParameter* FSelected = nullptr;
    QList<QPixmap> FSmallImages;
    QList<QPixmap> FLargeImages;
    TMenuItemsModel* FModel = nullptr;
    QPointer<TListView> FListView;
    QPointer<QLabel> FUnitsLabel;
    QPointer<QLabel> FParameterLabel;
    QPointer<QLabel> FRangeLabel;
    QPointer<QComboBox> FOptionsCombo;
    QPointer<QListWidget> FOptionsList;
    QPointer<QDoubleSpinBox> FSpinEdit;
    QList<QMetaObject::Connection> FViewConnections;
    QMetaObject::Connection FSpinConnection;
    QMetaObject::Connection FComboConnection;
    QMetaObject::Connection FListConnection;
    TMenuLanguage FLanguage = mlEnglish;
    TMenuUnits FMenuUnits = muMetric;
    bool FShowAllParameters = false;
    bool FShowThousandSeparator = false;
    bool FAutoCheck = false;
    int FOptionsListHeight = 0;
    int FSortDirection = 1;
    bool FSorted = false;
    bool FUpdating = false;
    bool FDestroying = false;
};
