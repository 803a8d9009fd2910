/*
 * Shows one model in either a tree view (report style) or a list view (icon, small icon and list
 * styles), stacked so only one is visible. Both views share the report view's selection model, so
 * selection and current row survive a style change. SetModel must run before row selection does
 * anything, since SelectedRow and SelectRow return early without a model. Double clicks from
 * either view come out as row numbers, header clicks as columnClicked.
 */
#include "listview.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QStackedLayout>
#include <QTreeView>

namespace {

// Single whole-row selection with no in-place editing.
void CommonSetup(QAbstractItemView* view)
{
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

} // namespace

TListView::TListView(QWidget* parent)
    : QWidget(parent)
    , FStack(new QStackedLayout(this))
    , FReport(new QTreeView(this))
    , FIcons(new QListView(this))
{
    FStack->setContentsMargins(0, 0, 0, 0);
    FReport->setObjectName(QStringLiteral("ReportView"));
    FIcons->setObjectName(QStringLiteral("IconView"));
    CommonSetup(FReport);
    CommonSetup(FIcons);

    FReport->setRootIsDecorated(false);
    FReport->setItemsExpandable(false);
    FReport->setUniformRowHeights(true);
    FReport->setAllColumnsShowFocus(true);
    FReport->setIconSize(QSize(16, 16));
    FReport->header()->setSectionsClickable(true);
    FReport->header()->setSectionsMovable(false);
    FReport->header()->setStretchLastSection(false);

    FIcons->setMovement(QListView::Static);
    FIcons->setResizeMode(QListView::Adjust);
    FIcons->setWrapping(true);

    FStack->addWidget(FReport);
    FStack->addWidget(FIcons);
    setFocusProxy(FReport);

    connect(FReport->header(), &QHeaderView::sectionClicked, this, &TListView::columnClicked);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FReport), static_cast<QAbstractItemView*>(FIcons)}) {
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (index.isValid())
                emit rowDoubleClicked(index.row());
        });
    }
    // Run last so the stack starts on the report view with focus proxy and scrolling set up.
    SetViewStyle(vsReport);
}

void TListView::SetModel(QAbstractItemModel* model)
{
    FModel = model;
    // Captured before setModel because the report view then gets a new selection model and the old
    // one must be released here.
    QItemSelectionModel* old = FReport->selectionModel();
    FReport->setModel(model);
    // Both views work on the report view's selection model; the list view's own is dropped.
    QItemSelectionModel* ownIcons = FIcons->selectionModel();
    FIcons->setModel(model);
    QItemSelectionModel* created = FIcons->selectionModel();
    FIcons->setSelectionModel(FReport->selectionModel());
    // Only a selection model that setModel just created for the icon view is deleted; it is never
    // used.
    if (created != ownIcons)
        delete created;
    // Null on the first call; later the replaced model is deleted on the event loop rather than at
    // once.
    if (old && old != FReport->selectionModel())
        old->deleteLater();
}

QItemSelectionModel* TListView::SelectionModel() const
{
    return FReport->selectionModel();
}

void TListView::SetViewStyle(TViewStyle style)
{
    FStyle = style;
    switch (style) {
    case vsIcon:
        FIcons->setViewMode(QListView::IconMode);
        FIcons->setFlow(QListView::LeftToRight);
        FIcons->setIconSize(QSize(32, 32));
        FIcons->setWordWrap(true);
        // Equal cells, room for two lines of caption under the icon.
        FIcons->setGridSize(QSize(80, 32 + 2 * fontMetrics().height() + 8));
        break;
    case vsSmallIcon:
        // An empty grid lets list mode size cells by their content, undoing the icon style's fixed
        // cells.
        FIcons->setGridSize(QSize());
        FIcons->setViewMode(QListView::ListMode);
        FIcons->setFlow(QListView::LeftToRight);
        FIcons->setIconSize(QSize(16, 16));
        FIcons->setWordWrap(false);
        break;
    case vsList:
        FIcons->setGridSize(QSize());
        FIcons->setViewMode(QListView::ListMode);
        FIcons->setFlow(QListView::TopToBottom);
        FIcons->setIconSize(QSize(16, 16));
        FIcons->setWordWrap(false);
        break;
    case vsReport:
        break;
    }
    // setViewMode resets these.
    FIcons->setMovement(QListView::Static);
    FIcons->setWrapping(true);
    FIcons->setResizeMode(QListView::Adjust);

    // Taken before switching so keyboard focus moves to the view being shown.
    const bool hadFocus = FReport->hasFocus() || FIcons->hasFocus();
    QAbstractItemView* view = style == vsReport ? static_cast<QAbstractItemView*>(FReport) : FIcons;
    FStack->setCurrentWidget(view);
    setFocusProxy(view);
    if (hadFocus)
        view->setFocus();
    // Keeps the current row in sight after the switch.
    if (SelectionModel() && SelectionModel()->currentIndex().isValid())
        view->scrollTo(SelectionModel()->currentIndex());
}

void TListView::SetCheckboxes(bool on)
{
    // Emits checkboxesChanged only on a real change.
    if (on == FCheckboxes)
        return;
    FCheckboxes = on;
    emit checkboxesChanged(on);
}

void TListView::SetHint(const QString& hint)
{
    setToolTip(hint);
    FReport->setToolTip(hint);
    FIcons->setToolTip(hint);
}

int TListView::RowCount() const
{
    return FModel ? FModel->rowCount() : 0;
}

int TListView::SelectedRow() const
{
    QItemSelectionModel* sel = SelectionModel();
    if (!FModel || !sel)
        return -1;
    const QModelIndexList rows = sel->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TListView::SelectRow(int row)
{
    QItemSelectionModel* sel = SelectionModel();
    if (!FModel || !sel)
        return;
    // Any out-of-range row, -1 included, clears the selection.
    if (row < 0 || row >= FModel->rowCount()) {
        sel->clearSelection();
        return;
    }
    const QModelIndex index = FModel->index(row, 0);
    // Also makes the row current, and scrolls it into the view that is showing.
    sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    CurrentView()->scrollTo(index);
}

void TListView::SizeColumnsToHeaders()
{
    QHeaderView* header = FReport->header();
    // Columns are sized to the header's hint, not to the width of their contents.
    for (int i = 0; i < header->count(); ++i)
        header->resizeSection(i, header->sectionSizeHint(i));
}

QAbstractItemView* TListView::CurrentView() const
{
    return FStyle == vsReport ? static_cast<QAbstractItemView*>(FReport) : FIcons;
}
