/*
 * Links a collection of menu parameters to a TListView and a set of editor widgets. Update filters
 * items through IsListed, formats their Value and Units texts and loads them into a
 * TMenuItemsModel, optionally sorted. Selecting a row shows the editors for the item's mode and
 * fills them while FUpdating is set, so their change signals are not taken as edits. Edits write
 * back into the item, redraw its row and call OnValueChange. An event filter turns Enter into a
 * step to the next row and limits the keys the spin box takes.
 */
#include "menuparameterlist.h"

#include "listview.h"
#include "menuitemsmodel.h"
#include "menutextformat.h"
#include "messagepump.h"
#include "resourcelibrary.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QTreeView>

#include <climits>
#include <cmath>

namespace {

// Lets LibraryPtr release a loaded resource library on every return path.
struct LibraryDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using LibraryPtr = std::unique_ptr<TResourceLibrary, LibraryDeleter>;

const QString kConfigUser = QStringLiteral("CONFIGUSER");
const QStringList kDefaultCaptions = {QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("Units")};
const char* const kDesignHeight = "orvantaDesignHeight";
constexpr QRgb kTransparent = 0xff808000; // olive, the strips' background

double Power10(int decimals)
{
    // Gives 10 to the power decimals. Zero or negative decimals give 1.
    double p = 1.0;
    for (int i = 0; i < decimals; ++i)
        p *= 10.0;
    return p;
}

// The part of a hint shown as tool tip (a hint may carry a long part after "|").
QString ShortHint(const QString& hint)
{
    // Returns the text before the first '|', or the whole hint when it has none.
    return hint.section(QLatin1Char('|'), 0, 0);
}

// Whether a linked control is meant to be visible (its own flag, not its window's).
bool Shown(const QWidget* w)
{
    // isVisibleTo the window ignores whether the window itself is showing, so a hidden window
    // still reports which editor would show.
    return w && w->isVisibleTo(w->window());
}

QList<QPixmap> CutStrip(const QByteArray& data, int size)
{
    QList<QPixmap> images;
    QImage strip = QImage::fromData(data);
    if (strip.isNull() || strip.width() < size)
        return images;
    // After conversion to ARGB32, pixels equal to kTransparent are set to 0, which is fully
    // transparent.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < strip.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x) {
            if (line[x] == kTransparent)
                line[x] = 0;
        }
    }
    // The strip yields width/size images, each at most size high. A width of 80 with size 16 gives
    // 5 images, and extra pixels that do not fill a tile are dropped.
    for (int i = 0; i + 1 <= strip.width() / size; ++i)
        images.append(QPixmap::fromImage(strip.copy(i * size, 0, size, qMin(size, strip.height()))));
    return images;
}

} // namespace

TMenuParameterList::TMenuParameterList(QObject* owner)
    : QObject(owner)
    , FModel(new TMenuItemsModel(this))
{
    NewCollection();
    LoadImages();
}

TMenuParameterList::~TMenuParameterList()
{
    // Setting FDestroying first makes Update and RowSelectionChanged return at once while the
    // views are detached.
    FDestroying = true;
    HookListView(false);
    if (FListView && FListView->Model() == FModel)
        FListView->SetModel(nullptr);
    // Detaches the collection from this list, so it no longer refers to an object being destroyed.
    FItems->SetOwner(nullptr);
}

void TMenuParameterList::LoadImages()
{
    // Without the library the model keeps no icons, and rows draw without images.
    LibraryPtr lib(LoadResourceLibrary(kMenuItemKeysLibrary));
    if (!lib)
        return;
    FSmallImages = CutStrip(lib->BitmapData(QStringLiteral("SMENUITEMS")), 16);
    FLargeImages = CutStrip(lib->BitmapData(QStringLiteral("LMENUITEMS")), 32);
    QList<QIcon> icons;
    // Icon i holds a 16-pixel and a 32-pixel pixmap where both strips have one. If one strip is
    // shorter, its missing entries leave the icon with only the other size.
    const int n = qMax(FSmallImages.size(), FLargeImages.size());
    for (int i = 0; i < n; ++i) {
        QIcon icon;
        if (i < FSmallImages.size())
            icon.addPixmap(FSmallImages.at(i));
        if (i < FLargeImages.size())
            icon.addPixmap(FLargeImages.at(i));
        icons.append(icon);
    }
    FModel->SetIcons(icons);
}

void TMenuParameterList::NewCollection()
{
    // The new collection takes the list's current auto-check, units and separator settings, so
    // nothing has to be set again after the swap.
    auto items = std::make_unique<TMenuParameters>();
    items->SetAutoCheck(FAutoCheck);
    items->SetMenuUnits(FMenuUnits);
    items->SetShowThousandSep(FShowThousandSeparator);
    SetItems(std::move(items));
}

void TMenuParameterList::SetItems(std::unique_ptr<TMenuParameters> items)
{
    if (!items)
        items = std::make_unique<TMenuParameters>();
    // Rows point at the items: they go first.
    FSelected = nullptr;
    FModel->Clear();
    if (FItems)
        FItems->SetOwner(nullptr);
    FItems = std::move(items);
    FItems->SetOwner(this);
}

void TMenuParameterList::HookListView(bool hook)
{
    // Old connections are always dropped first, so hooking twice never doubles a signal.
    for (const QMetaObject::Connection& c : FViewConnections)
        disconnect(c);
    FViewConnections.clear();
    if (!hook || !FListView)
        return;
    // The view replaces its selection model on every SetModel, so this connection must be made
    // after the model is set, as SetListView does.
    FViewConnections << connect(FListView->SelectionModel(), &QItemSelectionModel::selectionChanged, this,
                                [this] { RowSelectionChanged(); });
    FViewConnections << connect(FListView, &TListView::columnClicked, this, &TMenuParameterList::ColumnClick);
    FViewConnections << connect(FListView, &TListView::checkboxesChanged, FModel, &TMenuItemsModel::SetCheckboxes);
}

void TMenuParameterList::SetListView(TListView* view)
{
    // A view can only be changed while the collection is empty. The rows of a filled collection
    // would otherwise belong to the old view.
    if (view == FListView || FItems->Count() > 0)
        return;
    HookListView(false);
    if (FListView && FListView->Model() == FModel)
        FListView->SetModel(nullptr);
    FListView = view;
    if (!view)
        return;
    // The order matters. The model goes in before the style, check boxes and column widths, which
    // all act on it. The collection is then renewed, and hooking comes last.
    FModel->SetCaptions(kDefaultCaptions);
    view->SetModel(FModel);
    view->SetViewStyle(vsReport);
    FModel->SetCheckboxes(view->Checkboxes());
    view->SizeColumnsToHeaders();
    NewCollection();
    HookListView(true);
}

void TMenuParameterList::SetUnitsLabel(QLabel* label)
{
    if (label == FUnitsLabel)
        return;
    FUnitsLabel = label;
    // Fills a newly linked label for the item already selected.
    if (label && FSelected)
        ShowEditors(FSelected);
}

void TMenuParameterList::SetParameterLabel(QLabel* label)
{
    if (label == FParameterLabel)
        return;
    FParameterLabel = label;
    if (label && FSelected)
        ShowEditors(FSelected);
}

void TMenuParameterList::SetRangeLabel(QLabel* label)
{
    if (label == FRangeLabel)
        return;
    FRangeLabel = label;
    if (label && FSelected)
        ShowEditors(FSelected);
}

void TMenuParameterList::SetOptionsCombo(QComboBox* combo)
{
    if (combo == FOptionsCombo)
        return;
    // The combo box and options list exclude each other: linking one unlinks the other through its
    // setter with nullptr.
    if (FOptionsCombo) {
        disconnect(FComboConnection);
        FOptionsCombo->removeEventFilter(this);
    }
    FOptionsCombo = combo;
    if (!combo)
        return;
    // With nullptr, SetOptionsList only unlinks and returns, so the two setters do not call each
    // other back and forth.
    SetOptionsList(nullptr);
    FComboConnection = connect(combo, &QComboBox::currentIndexChanged, this, &TMenuParameterList::OptionClick);
    combo->installEventFilter(this);
    if (FSelected)
        ShowEditors(FSelected);
}

void TMenuParameterList::SetOptionsList(QListWidget* list)
{
    if (list == FOptionsList)
        return;
    if (FOptionsList) {
        disconnect(FListConnection);
        FOptionsList->removeEventFilter(this);
    }
    FOptionsList = list;
    if (!list)
        return;
    SetOptionsCombo(nullptr);
    // The box shrinks to its options but never grows beyond the height it was designed with,
    // also when it is linked again later.
    // A box that was never sized (its window not laid out yet) still has the placeholder
    // height of a new widget; its preferred height stands in for the designed one.
    if (!list->property(kDesignHeight).isValid())
        list->setProperty(kDesignHeight, list->testAttribute(Qt::WA_Resized) ? list->height() : list->sizeHint().height());
    // The design height is stored on the widget as a property. A list linked again later keeps the
    // height from its first link.
    FOptionsListHeight = list->property(kDesignHeight).toInt();
    FListConnection = connect(list, &QListWidget::currentRowChanged, this, &TMenuParameterList::OptionClick);
    list->installEventFilter(this);
    if (FSelected)
        ShowEditors(FSelected);
}

void TMenuParameterList::SetSpinEdit(QDoubleSpinBox* spin)
{
    if (spin == FSpinEdit)
        return;
    if (FSpinEdit) {
        disconnect(FSpinConnection);
        FSpinEdit->removeEventFilter(this);
        if (QLineEdit* edit = FSpinEdit->findChild<QLineEdit*>())
            edit->removeEventFilter(this);
    }
    FSpinEdit = spin;
    if (!spin)
        return;
    // Connecting after the pointer is set lets SpinEditChange see the new spin box.
    FSpinConnection = connect(spin, &QDoubleSpinBox::valueChanged, this, &TMenuParameterList::SpinEditChange);
    // Keys reach the spin box or its edit field depending on where they come from.
    spin->installEventFilter(this);
    if (QLineEdit* edit = spin->findChild<QLineEdit*>())
        edit->installEventFilter(this);
    if (FSelected)
        ShowEditors(FSelected);
}

void TMenuParameterList::SetLanguage(TMenuLanguage language)
{
    if (language == FLanguage)
        return;
    FLanguage = language;
    // Language, units and the show-all setting all change texts or which items are listed, so the
    // rows are rebuilt.
    Update();
}

void TMenuParameterList::SetMenuUnits(TMenuUnits units)
{
    if (units == FMenuUnits)
        return;
    FMenuUnits = units;
    Update();
}

void TMenuParameterList::SetShowAllParameters(bool value)
{
    if (value == FShowAllParameters)
        return;
    FShowAllParameters = value;
    Update();
}

void TMenuParameterList::SetShowThousandSep(bool value)
{
    if (value == FShowThousandSeparator)
        return;
    FShowThousandSeparator = value;
    FItems->SetShowThousandSep(value);
    Update();
}

void TMenuParameterList::SetAutoCheck(bool value)
{
    if (value == FAutoCheck)
        return;
    FAutoCheck = value;
    FItems->SetAutoCheck(value);
    // Turning auto-check off leaves existing check marks as they are, so a rebuild is only needed
    // when it is turned on.
    if (value)
        Update();
}

bool TMenuParameterList::IsListed(const TMenuParameter* item) const
{
    // Hidden items appear only with FShowAllParameters. Items whose native parameter is CONFIGUSER
    // never appear, and neither does any mode other than numeric, enumerated text or string.
    if (!item || !(item->Visible() || FShowAllParameters) || item->NativeParam() == kConfigUser)
        return false;
    const TEncapMode mode = item->Mode();
    return mode == emNumeric || mode == emEnumText || mode == emString;
}

void TMenuParameterList::Update()
{
    if (FDestroying || !FListView)
        return;
    if (FLanguage != mlNone) {
        LibraryPtr lib(LoadResourceLibrary(MenuLanguageLibraryName(FLanguage)));
        if (lib) {
            QStringList captions;
            for (int i = 0; i < TMenuItemsModel::ColumnCount; ++i) {
                const QString text = LoadText(lib.get(), stColumnParameter + i);
                // An empty localized caption falls back to the English default for that column.
                captions << (text.isEmpty() ? kDefaultCaptions.at(i) : text);
            }
            FModel->SetCaptions(captions);
            FListView->SetHint(LoadText(lib.get(), stListHint));
            FItems->Localize(lib.get());
        }
    }

    // FSelected is cleared so that selecting row 0 below shows the editors even when row 0 holds
    // the item selected before.
    FSelected = nullptr;
    std::vector<TMenuItemsModel::TRow> rows;
    for (int i = 0; i < FItems->Count(); ++i) {
        TMenuParameter* item = FItems->Item(i);
        if (IsListed(item))
            rows.push_back({item, ValueText(*item), UnitsText(*item)});
    }
    // Painting is paused across the reset and sort, so the unsorted rows are never drawn.
    FListView->setUpdatesEnabled(false);
    FModel->SetRows(std::move(rows));
    if (FSorted)
        FModel->Sort(FSortDirection);
    FListView->setUpdatesEnabled(true);

    if (FModel->rowCount() == 0) {
        // With no rows, every editor is hidden, including the parameter label.
        HideEditors(true);
    } else {
        FListView->SelectRow(0);
        if (OnValueChange)
            OnValueChange(this, FModel->ItemAt(0));
    }
}

void TMenuParameterList::RefreshRows()
{
    // Recomputes Value and Units texts for the rows already shown, without rebuilding the row set
    // or the selection.
    for (int row = 0; row < FModel->rowCount(); ++row) {
        const TMenuParameter* item = FModel->ItemAt(row);
        FModel->SetRowTexts(row, ValueText(*item), UnitsText(*item));
    }
}

void TMenuParameterList::Sort(bool ascending)
{
    FSortDirection = ascending ? 1 : -1;
    FSorted = true;
    ApplySort();
}

void TMenuParameterList::ColumnClick(int column)
{
    if (column != TMenuItemsModel::colParameter)
        return;
    // The first click on the Parameter header sorts in the stored direction, and every later click
    // reverses it. Clicks on other columns are ignored.
    if (FSorted)
        FSortDirection = -FSortDirection;
    else
        FSorted = true;
    ApplySort();
}

void TMenuParameterList::ApplySort()
{
    FModel->Sort(FSortDirection);
    if (FListView) {
        QHeaderView* header = FListView->ReportView()->header();
        header->setSortIndicatorShown(true);
        header->setSortIndicator(TMenuItemsModel::colParameter,
                                 FSortDirection > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
        // After the sort the selected row has a new position, so it is scrolled back into view.
        const int row = FListView->SelectedRow();
        if (row >= 0)
            FListView->CurrentView()->scrollTo(FModel->index(row, 0));
    }
    if (OnSorted)
        OnSorted(this, FSortDirection == 1);
}

TMenuParameter* TMenuParameterList::GetNextItem(TMenuParameter* item) const
{
    if (!item)
        return nullptr;
    // Walks the collection order, not the possibly sorted row order, skipping items that have no
    // row.
    for (int i = GetItemIndex(item) + 1; i < FItems->Count(); ++i) {
        if (IsListed(FItems->Item(i)))
            return FItems->Item(i);
    }
    return nullptr;
}

TMenuParameter* TMenuParameterList::GetPreviousItem(TMenuParameter* item) const
{
    if (!item)
        return nullptr;
    for (int i = GetItemIndex(item) - 1; i >= 0; --i) {
        if (IsListed(FItems->Item(i)))
            return FItems->Item(i);
    }
    return nullptr;
}

void TMenuParameterList::SetSelected(TMenuParameter* item)
{
    if (!item || !FListView || GetItemIndex(item) < 0)
        return;
    // The row is looked up by its item: the rows may be sorted, and some items have no row.
    const int row = FModel->RowOf(item);
    if (row >= 0)
        FListView->SelectRow(row);
}

int TMenuParameterList::GetItemIndex(const TMenuParameter* item) const
{
    if (!item)
        return -1;
    for (int i = 0; i < FItems->Count(); ++i) {
        if (FItems->Item(i) == item)
            return i;
    }
    return -1;
}

QStringList TMenuParameterList::DisplayOptions(const TMenuParameter& item) const
{
    QStringList options = item.Options();
    // In English units, a speed option that is a positive integer is divided by 25 with integer
    // division. "100" becomes "4" and "30" becomes "1", while zero and non-numeric options stay
    // unchanged.
    if (item.TestPattern() == tpSpeed && FMenuUnits == muEnglish) {
        for (QString& option : options) {
            bool ok = false;
            const int n = option.trimmed().toInt(&ok);
            if (ok && n > 0)
                option = QString::number(n / 25);
        }
    }
    return options;
}

QString TMenuParameterList::ValueText(const TMenuParameter& item) const
{
    const TMenuTextFormat format(FShowThousandSeparator);
    // Decimals are clamped to 0..6, the same range FillSpinEdit and SpinToValue use.
    const int decimals = qBound(0, item.Decimals(), 6);
    switch (item.Mode()) {
    case emNumeric: {
        // A speed in English units shows in inches per second, as its Units column says.
        if (item.TestPattern() == tpSpeed && FMenuUnits == muEnglish)
            return format.Number(item.Value() / 25, decimals);
        // The stored value times the multiplier is formed in 64 bits, so a large value times a
        // large multiplier cannot overflow int.
        const qint64 scaled = qint64(item.Value()) * item.Multiplier();
        if (decimals == 0)
            return format.Number(double(scaled), 0);
        return format.Number(TMenuTextFormat::Scale(scaled, decimals), decimals);
    }
    case emEnumText:
        // An enumerated item shows the option at its value index. An index outside the options
        // gives an empty text.
        return DisplayOptions(item).value(item.Value());
    case emString:
        return item.Options().value(0);
    default:
        return {};
    }
}

QString TMenuParameterList::UnitsText(const TMenuParameter& item) const
{
    // Speed units follow the menu units, and gravity is always G. Any other item keeps its own
    // units text.
    if (item.TestPattern() == tpSpeed)
        return FMenuUnits == muMetric ? QStringLiteral("mm/s") : QStringLiteral("ips");
    if (item.TestPattern() == tpGravity)
        return QStringLiteral("G");
    return item.Units();
}

QString TMenuParameterList::RangeText(const TMenuParameter& item) const
{
    // Ranges are always written without thousands separators, as "min ... max units".
    const TMenuTextFormat format(false);
    const int decimals = qBound(0, item.Decimals(), 6);
    const auto scaled = [&](int v) {
        const qint64 s = qint64(v) * item.Multiplier();
        return decimals > 0 ? TMenuTextFormat::Scale(s, decimals) : double(s);
    };
    return format.Number(scaled(item.Minimum()), decimals) + QStringLiteral(" ... ")
        + format.Number(scaled(item.Maximum()), decimals) + QLatin1Char(' ') + item.Units();
}

bool TMenuParameterList::SpinToValue(double spin, int decimals, int multiplier, int* value)
{
    if (multiplier == 0 || !std::isfinite(spin))
        return false;
    double x = 0.0;
    if (decimals <= 0) {
        // The spin value is turned back into the item's stored integer. For example, spin 12.3
        // with 1 decimal and multiplier 2 gives 12.3·10/2 = 61.5, plus 0.05 is 61.55, truncated to
        // 61.
        x = spin / multiplier;
    } else {
        const double scale = Power10(qMin(decimals, 6));
        x = spin * scale / multiplier;
        // Half a display digit toward the value's own sign, so negative values truncate
        // the same way as positive ones.
        x += std::copysign(0.5 / scale, x);
    }
    // Results beyond the int range are clamped to INT_MAX or INT_MIN instead of overflowing the
    // conversion.
    x = std::trunc(x);
    *value = x >= double(INT_MAX) ? INT_MAX : x <= double(INT_MIN) ? INT_MIN : int(x);
    return true;
}

void TMenuParameterList::RowSelectionChanged()
{
    if (FDestroying || !FListView)
        return;
    const int row = FListView->SelectedRow();
    TMenuParameter* item = FModel->ItemAt(row);
    // No selected row clears FSelected, hides all editors and reports nullptr to OnSelectItem.
    if (!item) {
        FSelected = nullptr;
        HideEditors(true);
        if (OnSelectItem)
            OnSelectItem(this, nullptr);
        return;
    }
    // Reselecting the same item does nothing, so editors are not refilled and any text being typed
    // is kept.
    if (item == FSelected)
        return;
    FSelected = item;
    const QScopedValueRollback updating(FUpdating, true);
    ShowEditors(item);
    if (OnSelectItem)
        OnSelectItem(this, item);
}

void TMenuParameterList::HideEditors(bool parameterLabel)
{
    // Hides the value editors. The parameter label is hidden only on request, so string items can
    // still show their name.
    for (QWidget* w : {static_cast<QWidget*>(FSpinEdit.data()), static_cast<QWidget*>(FUnitsLabel.data()),
                       static_cast<QWidget*>(FRangeLabel.data()), static_cast<QWidget*>(FOptionsCombo.data()),
                       static_cast<QWidget*>(FOptionsList.data())}) {
        if (w)
            w->hide();
    }
    if (parameterLabel && FParameterLabel)
        FParameterLabel->hide();
}

void TMenuParameterList::ShowEditors(TMenuParameter* item)
{
    const QScopedValueRollback updating(FUpdating, true);
    const QString hint = ShortHint(item->Hint());
    if (FParameterLabel) {
        FParameterLabel->setText(item->Parameter());
        FParameterLabel->setToolTip(hint);
        FParameterLabel->show();
    }
    switch (item->Mode()) {
    case emNumeric:
        // Numeric items hide the option editors and show the spin box, units label and range
        // label. The units label shows the item's own Units text, not UnitsText.
        if (FOptionsCombo)
            FOptionsCombo->hide();
        if (FOptionsList)
            FOptionsList->hide();
        if (FSpinEdit) {
            FillSpinEdit(*item);
            FSpinEdit->show();
        }
        if (FUnitsLabel) {
            FUnitsLabel->setText(item->Units());
            FUnitsLabel->setToolTip(hint);
            FUnitsLabel->show();
        }
        if (FRangeLabel) {
            FRangeLabel->setText(RangeText(*item));
            FRangeLabel->setToolTip(hint);
            FRangeLabel->show();
        }
        break;
    case emEnumText:
        for (QWidget* w : {static_cast<QWidget*>(FSpinEdit.data()), static_cast<QWidget*>(FUnitsLabel.data()),
                           static_cast<QWidget*>(FRangeLabel.data())}) {
            if (w)
                w->hide();
        }
        if (FOptionsCombo) {
            // Clearing and refilling the combo box emits currentIndexChanged. FUpdating keeps
            // OptionClick from writing that index into the item.
            FOptionsCombo->clear();
            FOptionsCombo->addItems(DisplayOptions(*item));
            FOptionsCombo->setCurrentIndex(item->Value());
            FOptionsCombo->setToolTip(hint);
            FOptionsCombo->show();
        }
        if (FOptionsList) {
            FillOptionsList(*item);
            FOptionsList->show();
        }
        break;
    default:
        // String and other modes have no editor, so only the parameter label stays visible.
        HideEditors(false);
        break;
    }
}

void TMenuParameterList::FillSpinEdit(const TMenuParameter& item)
{
    const int decimals = qBound(0, item.Decimals(), 6);
    const double scale = Power10(decimals);
    const double m = item.Multiplier();
    FSpinEdit->setDecimals(decimals);
    // Stored integers are shown as value·multiplier/10^decimals. For example, minimum 5, maximum
    // 250, multiplier 2 and 1 decimal give a range of 1.0 to 50.0, and SpinToValue maps edits
    // back.
    FSpinEdit->setRange(item.Minimum() * m / scale, item.Maximum() * m / scale);
    FSpinEdit->setSingleStep(item.Increment() * m / scale);
    FSpinEdit->setValue(item.Value() * m / scale);
    FSpinEdit->setToolTip(ShortHint(item.Hint()));
}

void TMenuParameterList::FillOptionsList(const TMenuParameter& item)
{
    FOptionsList->clear();
    FOptionsList->addItems(DisplayOptions(item));
    FOptionsList->setCurrentRow(item.Value());
    // The list is sized to its rows plus its frame and capped at the design height. For example, 4
    // rows of 18 px and a 1 px frame give 74, which a design height of 60 caps. Without rows,
    // sizeHintForRow returns -1, which qMax turns into 0.
    const int rows = FOptionsList->count() * qMax(0, FOptionsList->sizeHintForRow(0));
    const int needed = rows + 2 * FOptionsList->frameWidth();
    FOptionsList->setFixedHeight(qMin(needed, FOptionsListHeight));
    FOptionsList->setToolTip(ShortHint(item.Hint()));
}

void TMenuParameterList::SpinEditChange(double value)
{
    // Signals raised while the editors are being filled are ignored, as are edits made with no
    // view linked.
    if (FUpdating || !FListView)
        return;
    const int row = FListView->SelectedRow();
    TMenuParameter* item = FModel->ItemAt(row);
    if (!item || item->Mode() != emNumeric)
        return;
    int v = 0;
    // A zero multiplier or a non-finite spin value leaves the item untouched.
    if (!SpinToValue(value, item->Decimals(), item->Multiplier(), &v))
        return;
    item->SetValue(v);
    ValueEdited(row, item);
}

void TMenuParameterList::OptionClick(int index)
{
    // A negative index, which comes from clearing the combo box or list, is not a choice and is
    // ignored.
    if (FUpdating || !FListView || index < 0)
        return;
    const int row = FListView->SelectedRow();
    TMenuParameter* item = FModel->ItemAt(row);
    if (!item || item->Mode() != emEnumText)
        return;
    item->SetValue(index);
    ValueEdited(row, item);
}

void TMenuParameterList::ValueEdited(int row, TMenuParameter* item)
{
    // With auto-check and visible check boxes, an item's check mark follows whether it now differs
    // from its original value.
    if (FAutoCheck && FListView->Checkboxes())
        item->SetChecked(item->Modified());
    FModel->SetValueText(row, ValueText(*item));
    if (OnValueChange)
        OnValueChange(this, item);
}

bool TMenuParameterList::SpinKeyAllowed(const QString& text) const
{
    const QLocale locale = FSpinEdit ? FSpinEdit->locale() : QLocale();
    for (const QChar c : text) {
        // Control characters: backspace and the editing shortcuts.
        if (c.category() == QChar::Other_Control)
            continue;
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))
            continue;
        // The locale's decimal point and group separator are accepted, so typing follows the spin
        // box's own number format.
        if (locale.decimalPoint() == QString(c) || locale.groupSeparator() == QString(c))
            continue;
        return false;
    }
    return true;
}

bool TMenuParameterList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    QWidget* from = nullptr;
    bool spin = false;
    // Keys typed into the spin box reach its inner line edit, whose parent is the spin box, so
    // both count as coming from the spin box.
    if (FSpinEdit && (watched == FSpinEdit || watched->parent() == FSpinEdit)) {
        from = FSpinEdit;
        spin = true;
    } else if (FOptionsList && watched == FOptionsList) {
        from = FOptionsList;
    } else if (FOptionsCombo && watched == FOptionsCombo) {
        from = FOptionsCombo;
    }
    if (!from)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        EnterPressed(from);
        // Enter is consumed here, so the editor never sees it and moves on to the next row
        // instead.
        return true;
    }
    if (spin && !SpinKeyAllowed(key->text()))
        return true;
    return QObject::eventFilter(watched, event);
}

void TMenuParameterList::EnterPressed(QWidget* from)
{
    if (!FListView)
        return;
    const int row = FListView->SelectedRow();
    // Nothing happens without a selection or on the last row.
    if (row < 0 || row + 1 >= FListView->RowCount())
        return;
    // Selecting the next row runs RowSelectionChanged at once through the selection model's
    // signal. The editors for the new item are therefore already shown or hidden when the checks
    // below run.
    FListView->SelectRow(row + 1);
    if (Shown(FSpinEdit)) {
        FSpinEdit->setFocus();
        FSpinEdit->selectAll();
    } else if (from == FSpinEdit) {
        // When leaving the spin box for an item that has no spin box, focus goes to whichever
        // option editor is now shown.
        if (Shown(FOptionsList))
            FOptionsList->setFocus();
        else if (Shown(FOptionsCombo))
            FOptionsCombo->setFocus();
    } else if (Shown(from)) {
        from->setFocus();
    }
}

void TMenuParameterList::MenuItemsCleared()
{
    // The model is cleared together with the collection, so no row keeps pointing at a cleared
    // item.
    FSelected = nullptr;
    FModel->Clear();
}

void TMenuParameterList::MenuItemRemoved(TMenuParameter* item)
{
    if (FSelected == item)
        FSelected = nullptr;
    // An item without a row gives RowOf -1, which RemoveRow ignores.
    FModel->RemoveRow(FModel->RowOf(item));
}
