#pragma once

#include <QWidget>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QStackedLayout;
class QTreeView;

// View styles in the order of the View menu (the stored option keeps the number).
enum TViewStyle : int {
    vsIcon = 0,
    vsSmallIcon = 1,
    vsList = 2,
    vsReport = 3,
};

// A list view with four styles over one item model: large icons, small icons and list show the
// first column through a QListView, details shows all columns through a QTreeView with column
// headers. Both views share one selection model, so a change of style keeps the selected row.
// Single selection, no in-place editing. Item icons should carry a 16 and a 32 pixel size:
// each style asks for the size it draws.
class TListView : public QWidget {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);

    // The model is not owned. nullptr detaches the views.
    void SetModel(QAbstractItemModel* model);
    QAbstractItemModel* Model() const { return FModel; }
    // Shared by both views; replaced by every SetModel.
    QItemSelectionModel* SelectionModel() const;

    TViewStyle ViewStyle() const { return FStyle; }
    void SetViewStyle(TViewStyle style);

    // Check boxes in front of the rows (the model decides what they show).
    bool Checkboxes() const { return FCheckboxes; }
    void SetCheckboxes(bool on);

    // Tool tip of both views.
    void SetHint(const QString& hint);

    int RowCount() const;
    // The selected row, -1 for none.
    int SelectedRow() const;
    // Selects a row and makes it the current one, scrolled into view; -1 clears the selection.
    void SelectRow(int row);

    // Widths of the detail columns as wide as their captions.
    void SizeColumnsToHeaders();

    QAbstractItemView* CurrentView() const;
    QTreeView* ReportView() const { return FReport; }
    QListView* IconView() const { return FIcons; }

signals:
    void columnClicked(int column);
    void rowDoubleClicked(int row);
    void checkboxesChanged(bool on);

private:
    QStackedLayout* FStack = nullptr;
    QTreeView* FReport = nullptr;
    QListView* FIcons = nullptr;
    QAbstractItemModel* FModel = nullptr;
    TViewStyle FStyle = vsReport;
    bool FCheckboxes = false;
};
