/*
 * Lists the cutter's user configurations in a two-column model (caption, parameter) and runs the
 * rename, set-active and open commands on them. LoadUserNames opens the link, ReadNames fills the
 * host's item collection, and FillRows builds one row per configuration. Each caption item carries
 * its configuration number in ConfigurationRole, so rows are found by that number rather than by
 * position, since sorting reorders them. FUpdating is raised around every change the code makes to
 * the model, so that CaptionEdited reacts only to the user's own edits. The public commands take
 * the host's work token; the Locked variants assume it is held, open the link, exchange and close
 * it again.
 */
#include "usersview.h"

#include "cuttercommands.h"
#include "menuparameters.h"
#include "messagepump.h"
#include "programsettings.h"
#include "settingsstore.h"
#include "varnocutter.h"
#include "viewhost.h"
#include "viewimages.h"
#include "viewqueries.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace C = CutterCommands;
using ViewQueries::UserNameKey;

namespace {

// Number of the host text shown in the status bar while the names are read.
constexpr int stReadingInfo = 3001;
// Data role on each row's caption item that holds its configuration number, counted from 1.
constexpr int ConfigurationRole = Qt::UserRole + 1;
const QString kConfigUser = QStringLiteral("CONFIGUSER");
// Starting pixel widths of the caption and parameter columns; SetColumnsText may override them.
const int kDefaultWidths[2] = {300, 150};

// Callers treat a null result as the CONFIGUSER item being absent.
const TMenuParameter* ConfigUser(const TMenuParameters* items)
{
    return items->Item(items->IndexOf(kConfigUser));
}

// The description a cutter without name items would give: a text of up to 64 characters.
QString StoredNameDescription(int configuration, const QString& name)
{
    return UserNameKey(configuration) + QStringLiteral(" : string{64} = ") + name;
}

// Turns stored underscores back into blanks, the reverse of CleanName's Value, so "User_1" shows
// as "User 1".
QString Shown(QString name)
{
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The encapsulated language is set on every call, even on a link that is already open; the result
// is whether the cutter is connected afterwards. The baud-rate choice is applied only when
// autodetect is asked for, which rename does not do.
bool OpenLink(TViewHost& host, bool autodetect)
{
    TVarnoCutter* cutter = host.Cutter();
    if (autodetect)
        cutter->SetAutoDetectBaudrate(host.AutoDetectChoice());
    cutter->SetLanguage(lngEncapsulated);
    if (!cutter->Connected())
        cutter->Open();
    return cutter->Connected();
}

void CloseLink(TViewHost& host)
{
    if (host.Cutter()->Connected())
        host.Cutter()->Close();
}

} // namespace

TUsersView::TUsersView(QWidget* parent)
    : TListView(parent)
    , FModel(new QStandardItemModel(0, 2, this))
{
    setObjectName(QStringLiteral("lvwUsers"));
    FModel->setHorizontalHeaderLabels({QStringLiteral("Configuration Name"), QStringLiteral("User")});
    SetModel(FModel);
    ReportView()->setColumnWidth(0, kDefaultWidths[0]);
    ReportView()->setColumnWidth(1, kDefaultWidths[1]);
    // Editing starts only from the rename command.
    ReportView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both views need this, because either can be the current one when StartRename calls edit.
    IconView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // itemChanged also fires for icon and text changes made by the code; CaptionEdited filters
    // those out with FUpdating.
    connect(FModel, &QStandardItemModel::itemChanged, this, &TUsersView::CaptionEdited);
    connect(this, &TListView::columnClicked, this, &TUsersView::ColumnClick);
    connect(this, &TListView::rowDoubleClicked, this, [this](int) {
        // Not inside the view's own mouse handling: the exchange waits for the cutter.
        QTimer::singleShot(0, this, &TUsersView::OpenSelected);
    });
    CreatePopup();
}

void TUsersView::CreatePopup()
{
    pmUsers = new QMenu(this);
    pmUsers->setObjectName(QStringLiteral("pmUsers"));
    mnuOpen = pmUsers->addAction(QStringLiteral("Open"), this, &TUsersView::OpenSelected);
    mnuOpen->setObjectName(QStringLiteral("mnuUserOpen"));
    mnuSetActive = pmUsers->addAction(QStringLiteral("Set Active"), this, &TUsersView::SetActive);
    mnuSetActive->setObjectName(QStringLiteral("mnuUserSetActive"));
    mnuRename = pmUsers->addAction(QStringLiteral("Re&name"), this, &TUsersView::StartRename);
    mnuRename->setObjectName(QStringLiteral("mnuUserRename"));
    pmUsers->addSeparator();
    auto* styles = new QActionGroup(this);
    // The index of each style action equals its TViewStyle value, because the triggered lambda
    // casts i directly.
    const char* const names[4] = {"mnuUsersLargeIcons", "mnuUsersSmallIcons", "mnuUsersList", "mnuUsersDetails"};
    const char* const captions[4] = {"Lar&ge Icons", "S&mall Icons", "&List", "&Details"};
    for (int i = 0; i < 4; ++i) {
        mnuStyle[i] = pmUsers->addAction(QString::fromLatin1(captions[i]));
        mnuStyle[i]->setObjectName(QLatin1String(names[i]));
        mnuStyle[i]->setCheckable(true);
        styles->addAction(mnuStyle[i]);
        connect(mnuStyle[i], &QAction::triggered, this, [this, i] { SetViewStyle(TViewStyle(i)); });
    }
    mnuStyle[vsReport]->setChecked(true);
    pmUsers->addSeparator();
    // The group makes the two sort actions mutually exclusive when checked.
    auto* sorts = new QActionGroup(this);
    mnuSortAscending = pmUsers->addAction(QStringLiteral("Sort &Ascending"), this, [this] { Sort(true); });
    mnuSortAscending->setObjectName(QStringLiteral("mnuUsersSortAscending"));
    mnuSortDescending = pmUsers->addAction(QStringLiteral("Sort Des&cending"), this, [this] { Sort(false); });
    mnuSortDescending->setObjectName(QStringLiteral("mnuUsersSortDescending"));
    for (QAction* a : {mnuSortAscending, mnuSortDescending}) {
        a->setCheckable(true);
        sorts->addAction(a);
    }
    connect(pmUsers, &QMenu::aboutToShow, this, &TUsersView::UpdatePopup);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { pmUsers->popup(mapToGlobal(pos)); });
    // Sets the initial state: with nothing selected, the row commands start disabled.
    UpdatePopup();
}

void TUsersView::UpdatePopup()
{
    // 0 means no row is selected, which disables Open, Set Active and Rename.
    const int n = SelectedConfiguration();
    for (QAction* a : {mnuOpen, mnuSetActive, mnuRename})
        a->setEnabled(n > 0);
    // For a selected caption "User 1", the item reads Re&name "User 1"...; with no selection it
    // has no name.
    mnuRename->setText(n > 0 ? QStringLiteral("Re&name \"%1\"...").arg(Caption(n)) : QStringLiteral("Re&name"));
    mnuStyle[ViewStyle()]->setChecked(true);
}

bool TUsersView::LoadUserNames(TViewHost& host)
{
    // On a failed open the status text and progress stay untouched.
    if (!OpenLink(host, true))
        return false;
    host.SetStatusText(host.Text(stReadingInfo));
    host.SetProgress(0);
    // FillRows runs only when ReadNames succeeded; progress is reset and the link is closed in
    // both cases.
    const bool result = ReadNames(host) && FillRows(host);
    host.SetProgress(0);
    CloseLink(host);
    return result;
}

bool TUsersView::ReadNames(TViewHost& host)
{
    TVarnoCutter* cutter = host.Cutter();
    TMenuParameters* items = host.CutterItems();
    if (!cutter->SendPromptedData(C::Opener()))
        return false;
    // The items are cleared only after the opener succeeds, so an earlier failure leaves the
    // previous items in place.
    items->Clear();
    if (!cutter->SendPromptedData(C::MenuConfigUser()))
        return false;
    items->Add(QString::fromLatin1(cutter->Report()));
    const TMenuParameter* user = ConfigUser(items);
    if (!user)
        return false;
    // The maximum of CONFIGUSER is the number of configurations; a maximum of 4 means the cutter
    // has no name items.
    const int count = user->Maximum();
    if (count == 4) {
        // No name items on the cutter: the names are kept here.
        const TSettingsStore store(host.SettingsKey());
        for (int n = 1; n <= 4; ++n) {
            // A name that was never stored falls back to "User_n", for example "User_3" for
            // configuration 3.
            const QString name = TProgramSettings::UserName(store, n, QStringLiteral("User_") + QString::number(n));
            items->AddParameter(StoredNameDescription(n, name));
            ViewQueries::Step(host, 12);
            MessagePump::ProcessMessages();
        }
    } else {
        for (int n = 1; n <= count; ++n) {
            if (!cutter->SendPromptedData(C::Menu(UserNameKey(n).toLatin1())))
                return false;
            items->Add(QString::fromLatin1(cutter->Report()));
            ViewQueries::Step(host, 6);
            MessagePump::ProcessMessages();
            if (host.AbortRequested())
                return false;
        }
    }
    items->Localize(host.MenuLanguage());
    // End is sent with SendData rather than as a prompted request; its result is the result of the
    // whole read.
    return cutter->SendData(C::End());
}

bool TUsersView::FillRows(TViewHost& host)
{
    TMenuParameters* items = host.CutterItems();
    TMenuParameter* user = items->Item(items->IndexOf(kConfigUser));
    const QScopedValueRollback updating(FUpdating, true);
    // Row building runs under FUpdating, so the icon and text changes below never reach
    // CaptionEdited.
    FModel->removeRows(0, FModel->rowCount());
    FActive = 0;
    // user is not null here, because FillRows only runs after ReadNames has found CONFIGUSER.
    for (int n = 1; n <= user->Maximum(); ++n) {
        TMenuParameter* name = items->Item(items->IndexOf(UserNameKey(n)));
        if (!name) {
            // A configuration whose name the cutter did not give cannot be shown.
            FModel->removeRows(0, FModel->rowCount());
            items->Clear();
            return false;
        }
        // The tag records the configuration number on the name item itself.
        name->SetTag(n);
        // The caption is the name item's first option with blanks restored; the second column
        // shows the item's Parameter text.
        auto* caption = new QStandardItem(Shown(name->Options().value(0)));
        caption->setData(n, ConfigurationRole);
        caption->setIcon(ViewImages::UserIcon(n, false));
        caption->setEditable(true);
        auto* parameter = new QStandardItem(name->Parameter());
        parameter->setEditable(false);
        FModel->appendRow({caption, parameter});
    }
    // CONFIGUSER's value is the active configuration; its tag mirrors that value.
    FActive = user->Value();
    user->SetTag(FActive);
    SetRowImage(FActive, true);
    // When the value matches no row, for example 0, nothing is selected.
    if (QStandardItem* active = RowItem(FActive)) {
        SelectRow(active->row());
        CurrentView()->setFocus();
    }
    MessagePump::ProcessMessages();
    return true;
}

// Linear search by configuration number; returns nullptr for 0 or for a number that has no row.
QStandardItem* TUsersView::RowItem(int configuration) const
{
    for (int row = 0; row < FModel->rowCount(); ++row) {
        QStandardItem* item = FModel->item(row, 0);
        if (item->data(ConfigurationRole).toInt() == configuration)
            return item;
    }
    return nullptr;
}

int TUsersView::SelectedConfiguration() const
{
    const int row = SelectedRow();
    return row < 0 ? 0 : FModel->item(row, 0)->data(ConfigurationRole).toInt();
}

QString TUsersView::Caption(int configuration) const
{
    const QStandardItem* item = RowItem(configuration);
    return item ? item->text() : QString();
}

void TUsersView::SetRowImage(int configuration, bool active)
{
    if (QStandardItem* item = RowItem(configuration)) {
        // Without FUpdating, the icon change would reach CaptionEdited as if it were an edit.
        const QScopedValueRollback updating(FUpdating, true);
        item->setIcon(ViewImages::UserIcon(configuration, active));
    }
}

void TUsersView::SetCaption(int configuration, const QString& caption)
{
    if (QStandardItem* item = RowItem(configuration)) {
        const QScopedValueRollback updating(FUpdating, true);
        item->setText(caption);
    }
}

void TUsersView::StartRename()
{
    const int row = SelectedRow();
    if (row >= 0)
        CurrentView()->edit(FModel->index(row, 0));
}

void TUsersView::CaptionEdited(QStandardItem* item)
{
    // Only user edits in the caption column go on to Rename; text and number are captured before
    // the deferred call.
    if (FUpdating || item->column() != 0)
        return;
    const int n = item->data(ConfigurationRole).toInt();
    const QString text = item->text();
    // The exchange waits for the cutter: it runs after the editor has closed.
    QTimer::singleShot(0, this, [this, n, text] { Rename(n, text); });
}

void TUsersView::Rename(int configuration, const QString& text)
{
    if (!FHost)
        return;
    // The token is refused while another exchange runs, and it is released when the method
    // returns.
    TViewWork work(*FHost);
    if (!work)
        return;
    RenameLocked(*FHost, configuration, text);
}

TUsersView::TCleanName TUsersView::CleanName(const QString& text, int maximum)
{
    TCleanName name;
    // For example, "My,Cut Name" with maximum 6 gives the caption "My Cut" and the value "My_Cut";
    // a negative maximum gives an empty name.
    name.Caption = text.left(qMax(0, maximum));
    name.Caption.replace(QLatin1Char(','), QLatin1Char(' '));
    name.Value = name.Caption;
    name.Value.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name;
}

void TUsersView::RenameLocked(TViewHost& host, int configuration, const QString& text)
{
    if (!RowItem(configuration) || !OpenLink(host, false))
        return;
    TVarnoCutter* cutter = host.Cutter();
    cutter->SendPromptedData(C::Opener());
    const TMenuParameter* known = ConfigUser(host.CutterItems());
    // Stored mode is decided from the host's CONFIGUSER item as it was last loaded; if that item
    // is missing, the name is handled as a cutter item.
    const bool stored = known && known->Maximum() == 4;
    TMenuParameters temp;
    if (stored) {
        // In stored mode the name item comes from a built description, so its length limit is the
        // one given there.
        temp.AddParameter(StoredNameDescription(configuration, Caption(configuration)));
    } else {
        if (!cutter->SendPromptedData(C::Menu(UserNameKey(configuration).toLatin1()))) {
            CloseLink(host);
            return;
        }
        temp.Add(QString::fromLatin1(cutter->Report()));
    }
    const TMenuParameter* nameItem = temp.Item(temp.IndexOf(UserNameKey(configuration)));
    // CONFIGUSER is read again into temp, which later tells whether this is the active
    // configuration.
    if (!nameItem || !cutter->SendPromptedData(C::MenuConfigUser())) {
        // Without the name's description its length is unknown: nothing is renamed.
        cutter->WriteStr(C::End());
        CloseLink(host);
        return;
    }
    temp.Add(QString::fromLatin1(cutter->Report()));
    const TCleanName name = CleanName(text, nameItem->Maximum());
    // The row shows the cleaned caption before the name is stored or sent.
    SetCaption(configuration, name.Caption);
    if (stored) {
        TSettingsStore store(host.SettingsKey());
        TProgramSettings::SetUserName(store, configuration, name.Value);
        store.Flush();
    } else {
        // With the value "My_Cut", the request reads: SET, the configuration's name key, " =
        // My_Cut. ".
        const QByteArray set = "SET " + UserNameKey(configuration).toLatin1() + " = " + name.Value.toLatin1() + ". ";
        cutter->SendPromptedData(C::Opener() + set);
        const TMenuParameter* user = ConfigUser(&temp);
        // The cutter shows the active configuration's name: it is told to show the new one.
        if (user && user->Value() == configuration)
            cutter->SendPromptedData(C::UpdateDisplay() + ' ');
    }
    cutter->SendData(C::End());
    CloseLink(host);
}

void TUsersView::SetActive()
{
    if (!FHost)
        return;
    TViewWork work(*FHost);
    if (!work)
        return;
    SetActiveLocked(*FHost, SelectedConfiguration());
}

void TUsersView::SetActiveLocked(TViewHost& host, int configuration)
{
    if (configuration <= 0 || !OpenLink(host, true))
        return;
    SetRowImage(FActive, false);
    // A single request sets the active configuration, restores NVRAM, updates the display and ends
    // the session.
    const QByteArray request = C::Opener() + "SET CONFIGUSER " + QByteArray::number(configuration)
        + ". RESTORE NVRAM. UPDATE_DISPLAY. END.";
    host.Cutter()->SendPromptedData(request);
    SetRowImage(configuration, true);
    FActive = configuration;
    TMenuParameters* items = host.CutterItems();
    // Keeps the host's CONFIGUSER item in step with the cutter for later readers of the host
    // items.
    if (TMenuParameter* user = items->Item(items->IndexOf(kConfigUser))) {
        user->SetValue(configuration);
        user->SetTag(configuration);
    }
    CloseLink(host);
}

void TUsersView::OpenSelected()
{
    const int n = SelectedConfiguration();
    if (n <= 0 || !FHost)
        return;
    {
        TViewWork work(*FHost);
        if (!work)
            return;
        SetActiveLocked(*FHost, n);
    }
    if (OnOpen)
        OnOpen(n);
}

void TUsersView::ColumnClick(int column)
{
    // The first click sorts ascending, because FSortDirection starts at 1; every click flips it.
    // Only column 0 moves the menu check, since the menu sorts by name.
    SortRows(column, FSortDirection);
    if (column == 0)
        (FSortDirection > 0 ? mnuSortAscending : mnuSortDescending)->setChecked(true);
    FSortDirection = -FSortDirection;
}

void TUsersView::Sort(bool ascending)
{
    FSortDirection = ascending ? 1 : -1;
    SortRows(0, FSortDirection);
    (ascending ? mnuSortAscending : mnuSortDescending)->setChecked(true);
}

void TUsersView::SortRows(int column, int direction)
{
    // The selection is remembered by configuration number and restored once the rows are back in
    // their new order.
    const int selected = SelectedConfiguration();
    const QScopedValueRollback updating(FUpdating, true);
    QList<QList<QStandardItem*>> rows;
    // takeRow detaches the items without deleting them, so the same items are appended again after
    // sorting.
    while (FModel->rowCount() > 0)
        rows << FModel->takeRow(0);
    // Any column outside 0..1 is clamped into that range.
    const int c = qBound(0, column, 1);
    std::stable_sort(rows.begin(), rows.end(), [c, direction](const auto& a, const auto& b) {
        // Multiplying by direction turns the order around for -1; stable_sort keeps rows with
        // equal text in their current order.
        return QString::compare(a.at(c)->text(), b.at(c)->text(), Qt::CaseInsensitive) * direction < 0;
    });
    for (const auto& row : rows)
        FModel->appendRow(row);
    if (QStandardItem* item = RowItem(selected))
        SelectRow(item->row());
}

QString TUsersView::ColumnsText() const
{
    // For the default widths, this gives "300,150".
    return QStringLiteral("%1,%2").arg(ReportView()->columnWidth(0)).arg(ReportView()->columnWidth(1));
}

void TUsersView::SetColumnsText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    for (int i = 0; i < 2 && i < parts.size(); ++i) {
        bool ok = false;
        const int width = parts.at(i).trimmed().toInt(&ok);
        // A missing part, a value that does not parse, or a width outside 1..4999 leaves that
        // column's current width.
        if (ok && width > 0 && width < 5000)
            ReportView()->setColumnWidth(i, width);
    }
}
