#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class TMenuParameter;

// The rows of the menu item list: one per shown item, with the Parameter, Value and Units
// columns. The texts of the Value and Units columns are put in by the list component; names,
// icons, check marks and the bold font of modified items come from the item itself.
class TMenuItemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { ItemRole = Qt::UserRole + 1 };
    enum { colParameter = 0, colValue = 1, colUnits = 2, ColumnCount = 3 };

    struct TRow {
        TMenuParameter* Item = nullptr;
        QString Value;
        QString Units;
    };

    explicit TMenuItemsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SetRows(std::vector<TRow> rows);
    void Clear() { SetRows({}); }
    void RemoveRow(int row);

    TMenuParameter* ItemAt(int row) const;
    int RowOf(const TMenuParameter* item) const;
    // New Value column text; the whole row is redrawn (font and check mark may have changed).
    void SetValueText(int row, const QString& text);
    void SetRowTexts(int row, const QString& value, const QString& units);
    void RowChanged(int row);

    void SetCaptions(const QStringList& captions);
    QString Caption(int column) const { return FCaptions.value(column); }
    // Icon n belongs to the item image index n.
    void SetIcons(const QList<QIcon>& icons) { FIcons = icons; }
    void SetCheckboxes(bool on);

    // Orders the rows by item name, ordinal and case-sensitive; direction +1 ascending, -1
    // descending. Equal names keep their order. Selection and current row follow their items.
    void Sort(int direction);

private:
    std::vector<TRow> FRows;
    QStringList FCaptions;
    QList<QIcon> FIcons;
    bool FCheckboxes = false;
};
