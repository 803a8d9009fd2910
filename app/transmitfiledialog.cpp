/*
 * Builds the Transmit File dialog on Qt's own file dialog. It converts the designed filter,
 * selects the all-cut-files entry when there is one, and adds a plot preview that follows the
 * chosen file.
 */
#include "transmitfiledialog.h"

#include "plotpreview.h"
#include "userdialogs.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QItemSelectionModel>

namespace {

constexpr int kAllCutFilesFilter = 3;
constexpr int kPreviewWidth = 320;

} // namespace

TTransmitFileDialog::TTransmitFileDialog(QWidget* parent, const QString& caption, const QString& path,
    const QString& filter, const QString& okCaption, const TCutterContext& cutter)
    : QFileDialog(parent, caption, path, TUserDialogs::DialogFilter(filter))
{
    setObjectName(QStringLiteral("dlgTransmitFile"));
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    if (!okCaption.isEmpty())
        setLabelText(QFileDialog::Accept, okCaption);
    const QStringList filters = nameFilters();
    // Index 3 is the fourth name filter. With three or fewer filters, the dialog keeps its default
    // selection.
    if (filters.size() > kAllCutFilesFilter)
        selectNameFilter(filters.at(kAllCutFilesFilter));

    FPreview = new TPlotPreview(this);
    FPreview->setMinimumWidth(kPreviewWidth);
    // The preview gets the cutter context before any file is shown in it.
    FPreview->SetCutter(cutter);
    // The dialog's own grid: the preview takes a column of its own beside the list.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(FPreview, 0, grid->columnCount(), grid->rowCount(), 1);
    else
        layout()->addWidget(FPreview);
    // currentChanged passes the path of the entry the cursor moves onto, so the preview follows
    // browsing, not just accepted choices.
    connect(this, &QFileDialog::currentChanged, FPreview, &TPlotPreview::ShowFile);
    // A selection made without moving the current entry (a name typed, selectFile) counts too.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
        if (view->selectionModel())
            connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { FPreview->ShowFile(selectedFiles().value(0)); });
}
