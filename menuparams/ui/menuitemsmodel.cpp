/*
 * Holds the rows of the menu item list as TRow records, each pointing at a menu parameter and
 * carrying Value and Units texts that are put in from outside. data reads names, icons, check
 * marks and the bold font from the item on every call, so SetValueText and RowChanged only
 * announce a redraw. Rows change through SetRows (a full reset), RemoveRow or Sort, which moves
 * persistent indexes so that selection follows the items. setData accepts only check states, and
 * only while SetCheckboxes is on.
 */
#include "menuitemsmodel.h"

#include "menuparameter.h"

#include <QFont>

#include <algorithm>

TMenuItemsModel::TMenuItemsModel(QObject* parent)
    : QAbstractTableModel(parent)
    , FCaptions({QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("Units")})
{
}

int TMenuItemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TMenuItemsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TMenuItemsModel::data(const QModelIndex& index, int role) const
{
    // Out-of-range rows give an empty variant rather than indexing past FRows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TRow& row = FRows[index.row()];
    const TMenuParameter* item = row.Item;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case colParameter: return item->Parameter();
        case colValue: return row.Value;
        case colUnits: return row.Units;
        default: return {};
        }
    case Qt::DecorationRole:
        // A negative or too-large image index gives no icon, so items without an image still draw.
        if (index.column() == colParameter && item->ImageIndex() >= 0 && item->ImageIndex() < FIcons.size())
            return FIcons.at(item->ImageIndex());
        return {};
    case Qt::CheckStateRole:
        // While check boxes are off, no check state is reported, so views draw no box at all.
        if (FCheckboxes && index.column() == colParameter)
            return item->Checked() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::FontRole:
        // Only modified items get a font: a default font with bold set. Other rows fall back to
        // the view's own font.
        if (item->Modified()) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case ItemRole:
        // The item travels as a raw void pointer. Whoever reads ItemRole must cast it back to
        // TMenuParameter.
        return QVariant::fromValue(static_cast<void*>(row.Item));
    default:
        return {};
    }
}

bool TMenuItemsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Every role except the check state is refused, which keeps cells from being edited in place.
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::CheckStateRole || !FCheckboxes)
        return false;
    FRows[index.row()].Item->SetChecked(value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant TMenuItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A section without a caption yields an empty string through QStringList::value, not a crash.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return FCaptions.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TMenuItemsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the Parameter column becomes checkable, matching the column where data reports the
    // check state.
    if (index.isValid() && FCheckboxes && index.column() == colParameter)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void TMenuItemsModel::SetRows(std::vector<TRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

void TMenuItemsModel::RemoveRow(int row)
{
    // RowOf returns -1 for an unlisted item, so this guard turns removing such an item into a
    // no-op.
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
}

TMenuParameter* TMenuItemsModel::ItemAt(int row) const
{
    return row >= 0 && row < rowCount() ? FRows[row].Item : nullptr;
}

int TMenuItemsModel::RowOf(const TMenuParameter* item) const
{
    if (!item)
        return -1;
    for (int i = 0; i < rowCount(); ++i) {
        if (FRows[i].Item == item)
            return i;
    }
    return -1;
}

void TMenuItemsModel::SetValueText(int row, const QString& text)
{
    if (row < 0 || row >= rowCount())
        return;
    FRows[row].Value = text;
    RowChanged(row);
}

void TMenuItemsModel::SetRowTexts(int row, const QString& value, const QString& units)
{
    if (row < 0 || row >= rowCount())
        return;
    FRows[row].Value = value;
    FRows[row].Units = units;
    RowChanged(row);
}

void TMenuItemsModel::RowChanged(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void TMenuItemsModel::SetCaptions(const QStringList& captions)
{
    FCaptions = captions;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void TMenuItemsModel::SetCheckboxes(bool on)
{
    if (on == FCheckboxes)
        return;
    FCheckboxes = on;
    // Only column 0 carries check marks, so only that column is redrawn. With no rows there is
    // nothing to announce.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void TMenuItemsModel::Sort(int direction)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(FRows.size());
    for (int i = 0; i < int(order.size()); ++i)
        order[i] = i;
    // A stable sort of row numbers keeps equal names in their old order. With direction +1,
    // compare giving c<0 makes -1<0 true, so a goes first. With -1 the same c gives +1, false,
    // which reverses the order.
    std::stable_sort(order.begin(), order.end(), [this, direction](int a, int b) {
        const int c = FRows[a].Item->Parameter().compare(FRows[b].Item->Parameter(), Qt::CaseSensitive);
        return (c < 0 ? -direction : c > 0 ? direction : 0) < 0;
    });
    std::vector<TRow> sorted;
    sorted.reserve(FRows.size());
    // newRowOf maps each old row to its new place. For example, order {2,0,1} gives newRowOf
    // {1,2,0}.
    std::vector<int> newRowOf(FRows.size());
    for (int i = 0; i < int(order.size()); ++i) {
        sorted.push_back(FRows[order[i]]);
        newRowOf[order[i]] = i;
    }
    // Persistent indexes (selection, current row) are remapped through newRowOf before
    // layoutChanged, so they stay on the same items.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.append(index(newRowOf[i.row()], i.column()));
    FRows = std::move(sorted);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
