// The item tree and the views it selects: the dispatch on a node change, the shared state the
// views read through the host interface, the menu list's Apply and Cancel, and the menu
// settings files of the File menu.
#include "mainunit.h"

#include "barcodeserver.h"
#include "barcodeview.h"
#include "comport.h"
#include "folderbrowser.h"
#include "cuttercommands.h"
#include "gradientpanel.h"
#include "infoview.h"
#include "menuparameterlist.h" // before the form, whose header needs it
#include "menuparamform.h"
#include "menuparameters.h"
#include "menusettingsfile.h"
#include "menusettingsview.h"
#include "messagepump.h"
#include "originview.h"
#include "qttranslation.h"
#include "settingsstore.h"
#include "toolpropertiesview.h"
#include "userdialogs.h"
#include "usersview.h"
#include "varnocutter.h"
#include "varnoinfo.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Name of the section of the settings store under which the view properties are read and written.
const QString Main = QStringLiteral("Main");

// Texts of the language library.
constexpr int stCurrentSettings = 2104;
// Header texts of the settings band for the user menu and the service menu. The user one also
// heads a configuration name or the name of a loaded file.
constexpr int stUserMenu = 2113;
constexpr int stSystemMenu = 2114;
// Titles and filters of the open and save dialogs. When the language library lacks one, TextOr
// falls back to the English literal.
constexpr int stSaveTitle = 2200;
constexpr int stSaveFilter = 2201;
constexpr int stOpenTitle = 2202;
constexpr int stOpenFilter = 2203;
// Column headers of the users list, set again by LanguageApplied on each language change.
constexpr int stConfigurationColumn = 2410;
constexpr int stUserColumn = 2411;

// Used when the language library has no filter text: pairs of description and pattern, separated
// by '|'.
const QString kMenuFilter = QStringLiteral("Menu settings (*.mne)|*.mne|All files (*.*)|*.*");

// Text returns an empty string for a missing number, so an empty result here means the built-in
// English text is used instead.
QString TextOr(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

// Joins the first columns' widths into a comma list, for example "120,80,200" for three columns.
// SaveViewProperties stores this and SetColumnWidths reads it back.
QString ColumnWidths(const QTreeView* view, int columns)
{
    QStringList widths;
    for (int i = 0; i < columns; ++i)
        widths << QString::number(view->columnWidth(i));
    return widths.join(QLatin1Char(','));
}

void SetColumnWidths(QTreeView* view, const QString& text)
{
    // Empty pieces are dropped, so "120,,80" yields two widths, and 80 goes to column 1 rather
    // than column 2.
    const QStringList widths = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < widths.size(); ++i) {
        const int width = widths.at(i).trimmed().toInt();
        // A piece that is not a number converts to 0; it, and any width of 5000 or more, leaves
        // that column as it is.
        if (width > 0 && width < 5000)
            view->setColumnWidth(i, width);
    }
}

} // namespace

// Builds every view inside pnlClient and wires the view commands. It uses pmGradient, pmToolPages,
// mnuViewStyle, alRefresh and the node actions, so it must run after those exist.
void TMainForm::CreateViews()
{
    VarnoInfo1 = new TVarnoInfo(this);
    FQtTranslation = std::make_unique<TQtTranslation>();

    FInfoView = new TInfoView(pnlClient);
    // The info view's modify link goes to node 1, the same node mnuUserConfigurations selects. The
    // link's argument is ignored.
    FInfoView->OnModifySettings = [this](int) { SelectNode(1); };
    const struct {
        const char* name;
        int text;
        int hint;
    } infoCaptions[] = {{"lblModel", 2150, 2151}, {"lblMediaWidth", 2152, 2153}, {"lblMediaLength", 2154, 2155},
        {"lblRomRevision", 2156, 2157}, {"lblSerialNumber", 2158, 2159}, {"lblModifySettings", 2160, 2161}};
    // Each label of the info view gets its text and hint number from the language library through
    // Caption.
    for (const auto& c : infoCaptions)
        Caption(FInfoView->Label(c.name), c.text, c.hint);

    // The settings area: a header band, below it the users list or the menu list.
    ScrollBoxSettings = new QWidget(pnlClient);
    ScrollBoxSettings->setObjectName(QStringLiteral("ScrollBoxSettings"));
    pnlCutterSettings = new TGradientPanel(ScrollBoxSettings);
    pnlCutterSettings->setObjectName(QStringLiteral("pnlCutterSettings"));
    // The band starts with the stored gradient colours. Its context menu is pmGradient, whose
    // entries change these colours.
    pnlCutterSettings->SetColorBegin(FGradientBegin);
    pnlCutterSettings->SetColorEnd(FGradientEnd);
    pnlCutterSettings->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click position is relative to the panel, so it is mapped to screen coordinates before
    // the popup opens there.
    connect(pnlCutterSettings, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { pmGradient->popup(pnlCutterSettings->mapToGlobal(pos)); });
    lblCutterSettings = new QLabel(QStringLiteral("Current Cutter Settings"), pnlCutterSettings);
    lblCutterSettings->setObjectName(QStringLiteral("lblCutterSettings"));
    QFont bold = lblCutterSettings->font();
    bold.setBold(true);
    // The heading is 1.2 times the label's font, so a 10 pt font becomes 12 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lblCutterSettings->setFont(bold);
    auto* band = new QHBoxLayout(pnlCutterSettings);
    band->setContentsMargins(10, 6, 10, 6);
    band->addWidget(lblCutterSettings);
    // The band's height is the label's preferred height plus 12, matching the 6 top and 6 bottom
    // margins of the band layout.
    pnlCutterSettings->setFixedHeight(lblCutterSettings->sizeHint().height() + 12);

    FUsersView = new TUsersView(ScrollBoxSettings);
    FUsersView->SetHost(this);
    FUsersView->OnOpen = [this](int configuration) { UsersOpen(configuration); };
    FMenuSettings = new TMenuSettingsView(ScrollBoxSettings);
    FMenuSettings->OnApply = [this] { cmdApplyMenuClick(); };
    FMenuSettings->OnCancel = [this] { cmdCancelMenuClick(); };
    // The item is found again by its native key after Update, rather than kept as a pointer across
    // the test.
    FMenuSettings->OnTest = [this](TMenuParameter* item) {
        // The list shows what the test stored, with the tested item selected again.
        TMenuParameterList* list = FMenuSettings->MenuList();
        const QString key = item->NativeParam();
        FToolView->PostTest(list->Items(), key, [list, key] {
            list->Update();
            list->SetSelected(list->Items()->Item(list->Items()->IndexOf(key)));
        });
    };
    QMenu* listPopup = FMenuSettings->Popup();
    listPopup->addSeparator();
    // The list's popup holds the same view style and Refresh actions as the main menu, so checks
    // and enabling stay in step in both places.
    for (QAction* a : mnuViewStyle)
        listPopup->addAction(a);
    listPopup->addSeparator();
    listPopup->addAction(alRefresh);
    // Both popups carry sort entries, under different object names; each gets the same two text
    // numbers.
    for (QMenu* popup : {FUsersView->Popup(), listPopup}) {
        Caption(popup->findChild<QAction*>(popup == listPopup ? "mnuSortAscending" : "mnuUsersSortAscending"), 1130);
        Caption(popup->findChild<QAction*>(popup == listPopup ? "mnuSortDescending" : "mnuUsersSortDescending"), 1131);
    }
    for (const auto& c : {std::pair{"cmdCancelMenu", 2300}, std::pair{"cmdApplyMenu", 2302}})
        Caption(FMenuSettings->findChild<QObject*>(QLatin1String(c.first)), c.second);
    Caption(FMenuSettings->findChild<QLabel*>(QStringLiteral("lblNewValue")), 2102);
    Caption(FMenuSettings->findChild<QLabel*>(QStringLiteral("lblRangeCaption")), 2100);

    // The header band keeps its fixed height, and the users list and menu list each take stretch
    // 1. ShowView keeps only one of the two visible.
    auto* settings = new QVBoxLayout(ScrollBoxSettings);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setSpacing(0);
    settings->addWidget(pnlCutterSettings);
    settings->addWidget(FUsersView, 1);
    settings->addWidget(FMenuSettings, 1);

    FOriginView = new TOriginView(pnlClient);
    FOriginView->SetHost(this);
    // The box waits in a loop of its own: it is shown once the load has ended.
    FOriginView->OnNoMedia = [this](const QString& text) {
        // A zero-delay timer defers the critical box until control is back in the event loop,
        // after LoadOrigin's wait has ended.
        QTimer::singleShot(0, this, [this, text] { ShowMessage(QMessageBox::Critical, text, QMessageBox::Abort); });
    };
    FToolView = new TToolPropertiesView(pnlClient);
    FToolView->SetHost(this);
    FToolView->SetPagePopup(pmToolPages);
    FToolView->SetPageStyle(FToolPageStyle);
    for (const auto& c : {std::pair{"cmdCancel", 2300}, std::pair{"cmdApply", 2302}})
        Caption(FToolView->findChild<QObject*>(QLatin1String(c.first)), c.second);

    // All views share pnlClient's layout. Only their visibility, set by ShowView, decides which
    // one is seen.
    pnlClient->layout()->addWidget(FInfoView);
    pnlClient->layout()->addWidget(ScrollBoxSettings);
    pnlClient->layout()->addWidget(FOriginView);
    pnlClient->layout()->addWidget(FToolView);
    FBarcodeView = new TBarcodeView(pnlClient);
    FBarcodeView->OnServerChange = [this](bool online) { BarcodeServerChanged(online); };
    pnlClient->layout()->addWidget(FBarcodeView);
    // Before any node has been read, only the logo is visible.
    ShowView(vwLogo);

    // Enabled by the node changes and the link's idle state as the selected node allows.
    for (QObject* o : std::initializer_list<QObject*>{alOpen, alSave, alSaveAs, alRefresh})
        Enable(o, false);
    // These commands select fixed absolute nodes 1 to 4. SelectNode turns a disabled node into
    // node 0.
    connect(mnuUserConfigurations, &QAction::triggered, this, [this] { SelectNode(1); });
    connect(mnuChangeOrigin, &QAction::triggered, this, [this] { SelectNode(2); });
    connect(mnuToolProperties, &QAction::triggered, this, [this] { SelectNode(3); });
    connect(alCoilSetup, &QAction::triggered, this, [this] {
        // The coil page is chosen before the node is selected, so it is the page shown once node
        // 3's view has been read.
        FToolView->ShowPage(TToolPropertiesView::CoilPage);
        SelectNode(3);
    });
    connect(mnuInfo, &QAction::triggered, this, [this] { SelectNode(4); });
    connect(alRefresh, &QAction::triggered, this, &TMainForm::alRefreshExecute);
    connect(alOpen, &QAction::triggered, this, &TMainForm::alOpenExecute);
    ConnectReportActions();
    connect(alSave, &QAction::triggered, this, &TMainForm::alSaveExecute);
    // Save and Save As both ask for a file name, so both run alSaveExecute.
    connect(alSaveAs, &QAction::triggered, this, &TMainForm::alSaveExecute);
}

void TMainForm::ConnectParamForm()
{
    // Hands the menu parameter form to the menu settings view. This must follow the creation of
    // FMenuParamForm.
    FMenuSettings->SetParamForm(FMenuParamForm);
}

TMenuParameterList* TMainForm::MenuParameterList() const
{
    return FMenuSettings->MenuList();
}

void TMainForm::PrepareItemTree()
{
    // The service node stays only when Shift was held at start.
    if (!FShiftAtStart) {
        // Deleting the tree item also removes it from the tree. Setting the pointer to null keeps
        // SystemNodeSelected false for the rest of the run.
        delete FServiceNode;
        FServiceNode = nullptr;
    }
}

bool TMainForm::NodeAvailable(int absoluteIndex) const
{
    // A node counts only when it is in range and enabled. Nodes whose views are not there yet stay
    // disabled.
    return absoluteIndex >= 0 && absoluteIndex < ItemNodes.size()
        && (ItemNodes.at(absoluteIndex)->flags() & Qt::ItemIsEnabled);
}

void TMainForm::UpdateItemListEntries()
{
    // Entries of nodes whose views come later cannot be chosen either.
    auto* model = qobject_cast<QStandardItemModel*>(cbItemList->model());
    // A combo box backed by another kind of model is left as it is.
    if (!model)
        return;
    // Combo entry i belongs to node i+1, because node 0 (the cutter) has no entry; ChangeNode sets
    // the combo to absoluteIndex - 1 for the same reason.
    for (int i = 0; i < model->rowCount(); ++i) {
        if (QStandardItem* entry = model->item(i))
            entry->setEnabled(NodeAvailable(i + 1));
    }
}

// ---- host interface

void TMainForm::SetStatusText(const QString& text)
{
    // Panel 1 of FPanels is the panel that carries the views' status texts.
    FPanels[1]->setText(text);
}

int TMainForm::Progress() const
{
    return ProgressBar1->value();
}

void TMainForm::SetProgress(int percent)
{
    // Values are clamped, so 130 shows as 100 and -5 as 0.
    ProgressBar1->setValue(qBound(0, percent, 100));
}

bool TMainForm::ServiceView() const
{
    // Shift is queried on each call, so holding Shift while a node is read also counts, even
    // without Shift at start.
    return FShiftAtStart || QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool TMainForm::AutoDetectChoice() const
{
    return mnuAutodetectbaudrate->isChecked();
}

TMenuLanguage TMainForm::MenuLanguage() const
{
    // An index outside 0 to LanguageCount-1, including the -1 held before any language is loaded,
    // gives English.
    return FLanguageIndex >= 0 && FLanguageIndex < TProgramSettings::LanguageCount ? TMenuLanguage(FLanguageIndex)
                                                                                   : mlEnglish;
}

bool TMainForm::MetricUnits() const
{
    return mnuMetricUnits->isChecked();
}

void TMainForm::StartIdleTimer(int intervalMs)
{
    // An interval of 0 or less keeps the timer's previous interval.
    if (intervalMs > 0)
        IdleTimer->setInterval(intervalMs);
    IdleTimer->start();
}

void TMainForm::StopIdleTimer()
{
    IdleTimer->stop();
}

void TMainForm::LeaveView()
{
    SelectNode(0);
}

void TMainForm::ShowCutter(const QString& displayName, const QImage& picture)
{
    // Node 0 takes the cutter's display name. A null picture keeps the logo shown now.
    if (!ItemNodes.isEmpty())
        ItemNodes.first()->setText(0, displayName);
    if (!picture.isNull())
        imgLogo->setPixmap(QPixmap::fromImage(picture));
}

// Allows one exchange at a time: it returns false while one runs, and a true result must be
// matched by EndWork.
bool TMainForm::BeginWork()
{
    if (FWorking)
        return false;
    FWorking = true;
    return true;
}

void TMainForm::EndWork()
{
    FWorking = false;
    // A node chosen while the exchange ran is read now.
    if (FPendingNode >= 0)
        ScheduleNodeRun();
}

// ---- node selection and dispatch

void TMainForm::SelectNode(int absoluteIndex)
{
    // Out-of-range indexes are ignored outright, while an in-range but disabled node becomes node
    // 0.
    if (absoluteIndex < 0 || absoluteIndex >= ItemNodes.size())
        return;
    if (!NodeAvailable(absoluteIndex))
        absoluteIndex = 0;
    tvItems->setFocus();
    {
        // The blocker keeps setCurrentItem from reaching tvItemsCurrentChanged; the node is queued
        // below instead, so it is read once.
        const QSignalBlocker blocker(tvItems);
        tvItems->setCurrentItem(ItemNodes.at(absoluteIndex));
    }
    // Only the latest choice is kept: two selections before the timer fires read just the second
    // node.
    FPendingNode = absoluteIndex;
    ScheduleNodeRun();
}

void TMainForm::tvItemsCurrentChanged(QTreeWidgetItem* item)
{
    // An item that is not in ItemNodes is ignored.
    const int index = int(ItemNodes.indexOf(item));
    if (index < 0)
        return;
    // A disabled node the user moved to is replaced by node 0 through SelectNode, which also
    // resets the tree.
    if (!NodeAvailable(index)) {
        SelectNode(0);
        return;
    }
    FPendingNode = index;
    ScheduleNodeRun();
}

void TMainForm::ScheduleNodeRun()
{
    // Never inside the tree's own signal or a wait's callback: the reading waits for the cutter.
    if (FNodeRunScheduled)
        return;
    FNodeRunScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before the run, so a request made during the read schedules a fresh
        // run.
        FNodeRunScheduled = false;
        RunPendingNode();
    });
}

void TMainForm::RunPendingNode()
{
    // The pending node is kept while an exchange runs, so it is not lost.
    if (FPendingNode < 0 || FWorking)
        return; // EndWork schedules it again
    const int index = FPendingNode;
    FPendingNode = -1;
    tvItemsChange(index);
}

void TMainForm::alRefreshExecute()
{
    // Reading the selected node again replaces the view's content with the cutter's current
    // values.
    SelectNode(FSelectedIndex);
}

void TMainForm::RefreshView()
{
    SelectNode(FSelectedIndex);
}

void TMainForm::tvItemsChange(int absoluteIndex)
{
    TViewWork work(*this);
    // When work is false, the node is not read and ViewChanged is not emitted.
    if (!work)
        return;
    // On failure, the tree is moved back to node 0 without a signal, and node 0 is shown, which
    // reads nothing.
    bool loaded = ChangeNode(absoluteIndex);
    if (!loaded) {
        // A view that cannot be read leaves the logo.
        {
            const QSignalBlocker blocker(tvItems);
            tvItems->setCurrentItem(ItemNodes.at(0));
        }
        ChangeNode(0);
    }
    // Listeners get node 0 with loaded false when the chosen node failed.
    emit ViewChanged(loaded ? absoluteIndex : 0, loaded);
    std::function<void()> after;
    // The callback is taken out before it runs, so it runs at most once, is dropped when the load
    // failed, and can set a new one itself.
    std::swap(after, FAfterLoad);
    if (loaded && after)
        after();
}

bool TMainForm::ChangeNode(int absoluteIndex)
{
    QTreeWidgetItem* node = ItemNodes.at(absoluteIndex);
    // Each node starts with an empty progress bar and every file, report and Refresh command
    // disabled. Only Refresh is enabled again below, and only on success.
    ProgressBar1->setValue(0);
    FSelectedIndex = absoluteIndex;
    EnableCalibrate();
    for (QObject* o : std::initializer_list<QObject*>{alOpen, alSave, alSaveAs, alPrint, alPreview, alExportPdf, alRefresh})
        Enable(o, false);
    FMenuSettings->SetPopupAuto(false);
    FMenuSettings->ClearSortChecks();

    bool loaded = true;
    // Nodes without a parent are dispatched by their top-level position, and child nodes by their
    // position under their parent. For example, node 0 is top-level item 0 and falls to the logo
    // case.
    const bool level1 = node->parent() != nullptr;
    if (!level1) {
        switch (tvItems->indexOfTopLevelItem(node)) {
        case 1: // Users
            lblCutterSettings->setText(Text(stCurrentSettings));
            ShowView(vwUsers);
            loaded = FUsersView->LoadUserNames(*this);
            break;
        case 2: // Barcode Server: nothing is read
            ShowView(vwBarcode);
            break;
        default: // the cutter (logo)
            ShowView(vwLogo);
            break;
        }
    } else {
        switch (node->parent()->indexOfChild(node)) {
        case 0: // User Configurations
            lblCutterSettings->setText(Text(stCurrentSettings));
            // The user menu shows all parameters only in the service view. The service node below
            // shows them in every case.
            FMenuSettings->MenuList()->SetShowAllParameters(ServiceView());
            loaded = LoadMenuView(false);
            break;
        case 1: // Change Origin
            ShowView(vwOrigin);
            FToolView->ResetTestOffset();
            loaded = FOriginView->LoadOrigin(*this);
            break;
        case 2: // Tool Properties
            FToolView->PrepareLoad(ServiceView());
            ShowView(vwTool);
            FToolView->ResetTestOffset();
            loaded = FToolView->LoadToolProperties(*this);
            break;
        case 3: // Info
            FToolView->ResetTestOffset();
            ShowView(vwInfo);
            loaded = FInfoView->LoadInfo(*this);
            break;
        case 4: // System Information, the service node
            FMenuSettings->MenuList()->SetShowAllParameters(true);
            loaded = LoadMenuView(true);
            break;
        default:
            ShowView(vwLogo);
            break;
        }
    }
    // On failure the combo keeps its entry and Refresh stays disabled; the caller falls back to
    // node 0.
    if (!loaded)
        return false;
    // Node 0 gives index -1, which leaves the combo with no entry selected.
    cbItemList->setCurrentIndex(absoluteIndex - 1);
    // Refresh is offered only for child nodes, since top-level nodes read nothing to refresh, or
    // only the users.
    Enable(alRefresh, level1);
    return true;
}

bool TMainForm::LoadMenuView(bool system)
{
    // The user and service menus both use the settings view; only the header text and the system
    // flag passed on differ.
    FMenuSettings->SetPopupAuto(true);
    ShowView(vwSettings);
    lblCutterSettings->setText(Text(system ? stSystemMenu : stUserMenu));
    return FMenuSettings->LoadMenuView(*this, system);
}

void TMainForm::ShowView(TView view)
{
    // The scroll box holds both the users list and the menu list, so it is visible for either of
    // them, and the inner widget picks which one.
    FInfoView->setVisible(view == vwInfo);
    ScrollBoxSettings->setVisible(view == vwUsers || view == vwSettings);
    FUsersView->setVisible(view == vwUsers);
    FMenuSettings->setVisible(view == vwSettings);
    FOriginView->setVisible(view == vwOrigin);
    FToolView->setVisible(view == vwTool);
    FBarcodeView->setVisible(view == vwBarcode);
    // The logo (with the cutter's picture) fills the area no view takes.
    imgLogo->setVisible(view == vwLogo);
}

bool TMainForm::SystemNodeSelected() const
{
    // False when the service node was removed at start, or when the selection is not that node.
    return FServiceNode && FSelectedIndex >= 0 && FSelectedIndex < ItemNodes.size()
        && ItemNodes.at(FSelectedIndex) == FServiceNode;
}

// ---- Users view

void TMainForm::UsersOpen(int configuration)
{
    // The header is set only after node 1 has been read, because reading the node sets the header
    // itself. For example, it becomes "<user menu text> : <caption of the configuration>".
    FAfterLoad = [this, configuration] {
        lblCutterSettings->setText(Text(stUserMenu) + QStringLiteral(" : ") + FUsersView->Caption(configuration));
    };
    SelectNode(1);
}

// ---- menu list: Apply and Cancel

void TMainForm::cmdApplyMenuClick()
{
    TViewWork work(*this);
    // The changes and the optional save run under the same work guard.
    if (!work)
        return;
    const bool system = SystemNodeSelected();
    QString refused;
    // A refusal is shown only when it comes with a reason; a failure with an empty reason stays
    // silent.
    if (!FMenuSettings->ApplyMenuChanges(*this, system, &refused) && !refused.isEmpty())
        ShowMessage(QMessageBox::Warning, refused, QMessageBox::Ok);
    // Only for the user menu with disk sync on. The Locked save is used because this method
    // already holds the work guard.
    if (!system && FSettings.SyncDiskWithCutter) {
        const QString file = FDialogs->SaveFileName(this, TextOr(Text(stSaveTitle), QStringLiteral("Save menu settings")),
            QDir(FSettings.MenuPath).filePath(ProposedFileName()), TextOr(Text(stSaveFilter), kMenuFilter),
            QStringLiteral("mne"));
        // A cancelled dialog returns an empty name, and then nothing is saved.
        if (!file.isEmpty())
            SaveMenuSettingsFileLocked(file);
    }
    // A new speed takes effect when the cutter leaves command mode: the next opening looks
    // for it.
    const TMenuParameters* items = FMenuSettings->MenuList()->Items();
    // The check runs only when the list yields an item for BAUD_RATE.
    if (const TMenuParameter* baud = items->Item(items->IndexOf(QStringLiteral("BAUD_RATE")))) {
        // FLastBaudRate starts at -1, so the first Apply that finds the item always turns
        // auto-detection on.
        if (baud->Value() != FLastBaudRate) {
            VarnoCutter1->SetAutoDetectBaudrate(true);
            FLastBaudRate = baud->Value();
        }
    }
}

void TMainForm::cmdCancelMenuClick()
{
    // Reading the view again drops every edit.
    RefreshView();
}

// ---- menu settings files

QString TMainForm::ProposedFileName() const
{
    // The selected configuration's caption comes first, then the active one's; for example
    // "Leather" becomes "Leather.mne". No caption gives an empty name.
    QString name = FUsersView->SelectedCaption();
    if (name.isEmpty())
        name = FUsersView->Caption(FUsersView->ActiveConfiguration());
    return name.isEmpty() ? QString() : name + QStringLiteral(".mne");
}

void TMainForm::alOpenExecute()
{
    // Ignored while an exchange runs. The dialog starts in the menu folder.
    if (FWorking)
        return;
    const QString file = FDialogs->OpenFileName(this, TextOr(Text(stOpenTitle), QStringLiteral("Load menu settings")),
        FSettings.MenuPath, TextOr(Text(stOpenFilter), kMenuFilter));
    if (!file.isEmpty())
        LoadMenuSettingsFile(file);
}

void TMainForm::alSaveExecute()
{
    if (FWorking)
        return;
    const QString file = FDialogs->SaveFileName(this, TextOr(Text(stSaveTitle), QStringLiteral("Save menu settings")),
        QDir(FSettings.MenuPath).filePath(ProposedFileName()), TextOr(Text(stSaveFilter), kMenuFilter),
        QStringLiteral("mne"));
    if (!file.isEmpty())
        SaveMenuSettingsFile(file);
}

bool TMainForm::LoadMenuSettingsFile(const QString& fileName)
{
    TViewWork work(*this);
    // False without reading the file when the work guard cannot be taken.
    if (!work)
        return false;
    return LoadMenuSettingsFileLocked(fileName);
}

bool TMainForm::LoadMenuSettingsFileLocked(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
        return false;
    }
    // The whole file is read as Latin-1 and split into lines by TMenuSettingsFile.
    const QStringList lines = TMenuSettingsFile::SplitLines(QString::fromLatin1(file.readAll()));
    file.close();
    // completeBaseName drops only the last suffix, so "a.b.mne" names the configuration "a.b".
    const QString name = QFileInfo(fileName).completeBaseName();
    // The file names the configuration it holds.
    if (const int configuration = FUsersView->SelectedConfiguration())
        FUsersView->RenameLocked(*this, configuration, name);
    lblCutterSettings->setText(Text(stUserMenu) + QStringLiteral(" : ") + name);
    TMenuParameterList* list = FMenuSettings->MenuList();
    // The file's values go into the list's items first. The result carries the file's calibration
    // factors and whether they parsed.
    const TMenuSettingsFile::TLoadResult result = TMenuSettingsFile::Apply(lines, *list->Items());
    // With cutter sync on, the loaded values are sent at once, to the user or service menu as
    // selected.
    if (FSettings.SyncCutterMenu) {
        QString refused;
        if (!FMenuSettings->ApplyMenuChanges(*this, SystemNodeSelected(), &refused) && !refused.isEmpty())
            ShowMessage(QMessageBox::Warning, refused, QMessageBox::Ok);
    }
    // The file's factors travel with it when linked; an absent one leaves the cutter's.
    if (FSettings.LinkCalibration && result.CalibrationValid && result.XCalib != TMenuSettingsFile::NoCalibration
        && result.YCalib != TMenuSettingsFile::NoCalibration)
        WriteCalibration(qint16(result.XCalib), qint16(result.YCalib));
    list->Update();
    // A bad calibration value is reported after the rest of the file was applied, and the load
    // still counts as done.
    if (!result.CalibrationValid)
        ShowError(QStringLiteral("A calibration value of \"%1\" is not a valid integer value.").arg(QDir::toNativeSeparators(fileName)));
    return true;
}

bool TMainForm::SaveMenuSettingsFile(const QString& fileName)
{
    TViewWork work(*this);
    if (!work)
        return false;
    return SaveMenuSettingsFileLocked(fileName);
}

bool TMainForm::SaveMenuSettingsFileLocked(const QString& fileName)
{
    QString path = fileName;
    // A bare name goes into the menu folder, so "A.mne" becomes "<MenuPath>/A.mne". A name with
    // either kind of separator is used as given.
    if (!fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\')))
        path = QDir(FSettings.MenuPath).filePath(fileName);
    // Linked factors are the cutter's own, read now: a file without them is not written.
    if (FSettings.LinkCalibration && !ReadLinkedCalibration()) {
        ShowError(QStringLiteral("The calibration of the cutter cannot be read; \"%1\" was not written.")
                .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // Factors never read from the cutter are written as absent, so that loading the file
    // with "Link Calibration" on cannot overwrite the cutter's own.
    if (!TMenuSettingsFile::Save(path, *FMenuSettings->MenuList()->Items(), FCalibrationX, FCalibrationY)) {
        ShowError(QStringLiteral("Cannot create file \"%1\".").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // After a successful write, the selected configuration takes the file's base name.
    if (const int configuration = FUsersView->SelectedConfiguration())
        FUsersView->RenameLocked(*this, configuration, QFileInfo(path).completeBaseName());
    return true;
}

int TMainForm::ReadActiveConfiguration()
{
    // Pending events run first, so a link state changed by them is seen by the check below.
    MessagePump::ProcessMessages();
    // Over USB, or on a serial line waiting for prompts, an exchange is already under way.
    const bool open = (VarnoCutter1->Port() == prtUSB && VarnoCutter1->USB())
        || (ComPort1->Connected() && ComPort1->EventChar() == '>');
    // Otherwise this method opens the link itself in the encapsulated language and sends the
    // opener. Any failure returns 0 and closes what was opened.
    if (!open) {
        VarnoCutter1->SetLanguage(lngEncapsulated);
        VarnoCutter1->Open();
        if (!VarnoCutter1->Connected())
            return 0;
        if (!VarnoCutter1->SendPromptedData(CutterCommands::Opener())) {
            VarnoCutter1->Close();
            return 0;
        }
    }
    int result = 0;
    // The reply is parsed as a menu parameter description, and its value is the configuration
    // number. A reply that does not parse leaves 0.
    if (VarnoCutter1->SendPromptedData(CutterCommands::MenuConfigUser())) {
        TMenuParameter item;
        if (item.ParseDescription(QString::fromLatin1(VarnoCutter1->Report())))
            result = item.Value();
    }
    // Only a link opened here is ended with End and closed; a link found open stays open.
    if (!open) {
        VarnoCutter1->WriteStr(CutterCommands::End());
        if (VarnoCutter1->Connected())
            VarnoCutter1->Close();
    }
    return result;
}

// ---- language, units and stored properties

void TMainForm::LanguageApplied(int index)
{
    // Runs after a language library was loaded: the Qt texts, the parameter language, the users
    // list headers, the barcode texts and the item list entries follow it.
    FQtTranslation->Select(index);
    FMenuSettings->MenuList()->SetLanguage(MenuLanguage());
    if (auto* model = qobject_cast<QStandardItemModel*>(FUsersView->Model())) {
        model->setHeaderData(0, Qt::Horizontal, TextOr(Text(stConfigurationColumn), QStringLiteral("Configuration Name")));
        model->setHeaderData(1, Qt::Horizontal, TextOr(Text(stUserColumn), QStringLiteral("User")));
    }
    FBarcodeView->SetTexts([this](int number) { return Text(number); });
    UpdateItemListEntries();
}

// ---- barcode server

void TMainForm::CreateBarcodeServer()
{
    // The browser takes the stored root, folder and filter before the server is created on the
    // window's cutter connection.
    TFolderBrowser* browser = FBarcodeView->Browser();
    browser->SetDrive(FSettings.BarcodeRootDrive);
    browser->SetFolder(FSettings.BarcodeRootFolder);
    browser->SetFilterIndex(FSettings.BarcodeFileExtension);
    FBarcodeServer = new BarcodeServer(*VarnoCutter1, FSettingsKey, this);
    FBarcodeView->SetServer(FBarcodeServer);
}

void TMainForm::StoreBarcodeOptions()
{
    // The reverse of CreateBarcodeServer's set-up: the browser's current choices go back into the
    // options.
    const TFolderBrowser* browser = FBarcodeView->Browser();
    FSettings.BarcodeRootDrive = browser->Drive();
    FSettings.BarcodeRootFolder = browser->Folder();
    FSettings.BarcodeFileExtension = browser->FilterIndex();
}

void TMainForm::BarcodeServerChanged(bool online)
{
    // Stop would take the server's link away: it is offered again once the server stops.
    tbbStop->setVisible(!online);
    if (online)
        SelectNode(int(ItemNodes.size()) - 1);
}

void TMainForm::RestoreViewProperties()
{
    const TSettingsStore store(FSettingsKey);
    // Stored values are read with the views' current settings as defaults, so a missing entry
    // changes nothing.
    FUsersView->SetColumnsText(store.ReadString(Main, QStringLiteral("lvwUsers.Columns"), FUsersView->ColumnsText()));
    const int style = store.ReadInteger(Main, QStringLiteral("lvwUsers.ViewStyle"), FUsersView->ViewStyle());
    // A stored style outside 0 to 3 is clamped, so 7 gives 3.
    FUsersView->SetViewStyle(TViewStyle(qBound(0, style, 3)));
    SetColumnWidths(FMenuSettings->ListView()->ReportView(),
        store.ReadString(Main, QStringLiteral("lvwMenuItems.Columns"), QString()));
}

void TMainForm::SaveViewProperties()
{
    TSettingsStore store(FSettingsKey);
    store.WriteString(Main, QStringLiteral("lvwUsers.Columns"), FUsersView->ColumnsText());
    store.WriteInteger(Main, QStringLiteral("lvwUsers.ViewStyle"), FUsersView->ViewStyle());
    // Three column widths of the menu list's report view are stored, in the form SetColumnWidths
    // reads back.
    store.WriteString(Main, QStringLiteral("lvwMenuItems.Columns"), ColumnWidths(FMenuSettings->ListView()->ReportView(), 3));
}
