/*
 * Shows the cutter's user or system menu as a list of items, with a side pane of editors for the
 * selected item in report style and a separate parameter form in the other styles. ReadMenu reads
 * the menu in one exchange and fills the list; edits mark items modified, and ValueChanged keeps
 * Cancel, Apply and the form in step. ApplyMenuChanges sends each modified item, stores them on
 * the cutter and only then accepts them. Both exchanges close the link, and Fail ends a failed one
 * by leaving command mode; Apply and Cancel from buttons or form go out through OnApply and
 * OnCancel.
 */
#include "menusettingsview.h"

#include "cuttercommands.h"
#include "listview.h"
#include "menuparameterlist.h" // before the form, whose header needs it
#include "menuparamform.h"
#include "menuparameters.h"
#include "menusettingsfile.h"
#include "messagepump.h"
#include "varnocutter.h"
#include "viewhost.h"
#include "viewqueries.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace C = CutterCommands;

namespace {

// Text indices handed to host.Text for the status line while reading and while sending.
constexpr int stReadingMenu = 3006;
constexpr int stSendingMenu = 3007;
// The store command goes out with six trailing blanks, as the cutter has always been sent it.
const QByteArray kStoreSuffix("      ");

// Sets the object name and hands the widget back, so creating and naming fit one expression.
template <typename W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Ends a failed exchange: the cutter leaves command mode and the link closes.
bool Fail(TViewHost& host)
{
    // Always false, so each failed step can end with return Fail(host); End goes out only over a
    // connected link, and the link closes only if still connected after it.
    TVarnoCutter* cutter = host.Cutter();
    if (cutter->Connected()) {
        cutter->WriteStr(C::End());
        if (cutter->Connected())
            cutter->Close();
    }
    host.SetProgress(0);
    return false;
}

} // namespace

TMenuSettingsView::TMenuSettingsView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlSettings"));
    lvwMenuItems = Named(new TListView(this), "lvwMenuItems");
    bvlMenuSettings = Named(new QFrame(this), "bvlMenuSettings");
    bvlMenuSettings->setFrameShape(QFrame::VLine);
    bvlMenuSettings->setFrameShadow(QFrame::Sunken);
    CreateDetails();

    // The list fills the list view and drives the side-pane editors wired below; SetViewStyle
    // wires these editors again on returning to report style.
    MenuParameterList1 = new TMenuParameterList(this);
    MenuParameterList1->setObjectName(QStringLiteral("MenuParameterList1"));
    MenuParameterList1->SetListView(lvwMenuItems);
    MenuParameterList1->SetOptionsList(lbMenuOptions);
    MenuParameterList1->SetRangeLabel(lblRange);
    MenuParameterList1->SetSpinEdit(seNewValue);
    MenuParameterList1->SetUnitsLabel(lblParameterUnits);
    // A new selection updates the picture and the form, a value change updates Cancel and Apply,
    // and a sort checks the matching menu action.
    MenuParameterList1->OnSelectItem = [this](TMenuParameterList*, TMenuParameter* item) { SelectItem(item); };
    MenuParameterList1->OnValueChange = [this](TMenuParameterList*, TMenuParameter*) { ValueChanged(); };
    MenuParameterList1->OnSorted = [this](TMenuParameterList*, bool ascending) { Sorted(ascending); };
    // A double-click acts like the Properties command, under the same conditions.
    connect(lvwMenuItems, &TListView::rowDoubleClicked, this, [this](int) { ShowProperties(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvwMenuItems, 1);
    layout->addWidget(bvlMenuSettings);
    layout->addWidget(ScrollBoxMenuSetting);
    CreatePopup();
}

void TMenuSettingsView::CreateDetails()
{
    ScrollBoxMenuSetting = Named(new QScrollArea(this), "ScrollBoxMenuSetting");
    ScrollBoxMenuSetting->setWidgetResizable(true);
    ScrollBoxMenuSetting->setFrameShape(QFrame::NoFrame);
    auto* panel = new QWidget(ScrollBoxMenuSetting);
    lblNewValue = Named(new QLabel(QStringLiteral("New Value :"), panel), "lblNewValue");
    lbMenuOptions = Named(new QListWidget(panel), "lbMenuOptions");
    lbMenuOptions->setFixedHeight(150);
    seNewValue = Named(new QDoubleSpinBox(panel), "seNewValue");
    seNewValue->setMinimumWidth(110);
    lblRangeCaption = Named(new QLabel(QStringLiteral("Range :"), panel), "lblRangeCaption");
    lblRange = Named(new QLabel(panel), "lblRange");
    lblParameterUnits = Named(new QLabel(panel), "lblParameterUnits");
    ParameterImage = Named(new QLabel(panel), "ParameterImage");
    ParameterImage->setFixedSize(32, 32);
    cmdTestPattern = Named(new QPushButton(QStringLiteral("&Test"), panel), "cmdTestPattern");
    cmdCancelMenu = Named(new QPushButton(QStringLiteral("Cancel"), panel), "cmdCancelMenu");
    cmdApplyMenu = Named(new QPushButton(QStringLiteral("Apply"), panel), "cmdApplyMenu");
    // The test cuts of the items come with the tool settings.
    cmdTestPattern->setEnabled(false);
    cmdCancelMenu->setEnabled(false);
    cmdApplyMenu->setEnabled(false);
    // The buttons only forward to OnApply and OnCancel; nothing is sent to the cutter from here.
    connect(cmdApplyMenu, &QPushButton::clicked, this, [this] {
        if (OnApply)
            OnApply();
    });
    connect(cmdCancelMenu, &QPushButton::clicked, this, [this] {
        if (OnCancel)
            OnCancel();
    });

    auto* grid = new QGridLayout(panel);
    grid->addWidget(ParameterImage, 0, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(lblNewValue, 1, 0, 1, 2);
    grid->addWidget(seNewValue, 2, 0);
    grid->addWidget(lblParameterUnits, 2, 1);
    grid->addWidget(lbMenuOptions, 3, 0, 1, 2);
    grid->addWidget(lblRangeCaption, 4, 0, 1, 2);
    grid->addWidget(lblRange, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdTestPattern);
    buttons->addWidget(cmdCancelMenu);
    buttons->addWidget(cmdApplyMenu);
    grid->addLayout(buttons, 7, 0, 1, 2);
    ScrollBoxMenuSetting->setWidget(panel);
    // The pane keeps 200 pixels; the list takes the rest of the width.
    ScrollBoxMenuSetting->setFixedWidth(200);
}

void TMenuSettingsView::CreatePopup()
{
    pmMenuItems = Named(new QMenu(this), "pmMenuItems");
    mnuProperties = pmMenuItems->addAction(QStringLiteral("&Properties"), this, &TMenuSettingsView::ShowProperties);
    mnuProperties->setObjectName(QStringLiteral("mnuProperties"));
    pmMenuItems->addSeparator();
    auto* sorts = new QActionGroup(this);
    mnuSortAscending = pmMenuItems->addAction(QStringLiteral("Sort &Ascending"), this, [this] { MenuParameterList1->Sort(true); });
    mnuSortAscending->setObjectName(QStringLiteral("mnuSortAscending"));
    mnuSortDescending = pmMenuItems->addAction(QStringLiteral("Sort Des&cending"), this, [this] { MenuParameterList1->Sort(false); });
    mnuSortDescending->setObjectName(QStringLiteral("mnuSortDescending"));
    for (QAction* a : {mnuSortAscending, mnuSortDescending}) {
        a->setCheckable(true);
        sorts->addAction(a);
    }
    // ExclusiveOptional lets both sort actions be unchecked, as ClearSortChecks leaves them.
    sorts->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    connect(pmMenuItems, &QMenu::aboutToShow, this, [this] {
        // Properties needs a selected row and is off while the form is already visible.
        mnuProperties->setEnabled(lvwMenuItems->SelectedRow() >= 0 && !(FParamForm && FParamForm->isVisible()));
    });
    connect(lvwMenuItems, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { pmMenuItems->popup(lvwMenuItems->mapToGlobal(pos)); });
    // The popup stays off until SetPopupAuto(true) gives the list a custom context menu.
    SetPopupAuto(false);
}

void TMenuSettingsView::SetPopupAuto(bool on)
{
    lvwMenuItems->setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

void TMenuSettingsView::ClearSortChecks()
{
    mnuSortAscending->setChecked(false);
    mnuSortDescending->setChecked(false);
}

// A null form detaches it; a given form shares the list and the main editors and reports Apply and
// Cancel through the same callbacks as the buttons.
void TMenuSettingsView::SetParamForm(TMenuParamForm* form)
{
    FParamForm = form;
    if (!form)
        return;
    form->SetMenuList(MenuParameterList1);
    form->SetMainEditors(seNewValue, lbMenuOptions);
    form->OnApply = [this] {
        if (OnApply)
            OnApply();
    };
    form->OnCancel = [this] {
        if (OnCancel)
            OnCancel();
    };
}

bool TMenuSettingsView::LoadMenuView(TViewHost& host, bool system)
{
    // After a failed read the view stays disabled, so a half-read list cannot be edited.
    setEnabled(false);
    host.SetBusy(true);
    const bool loaded = ReadMenu(host, system);
    host.SetBusy(false);
    if (loaded)
        setEnabled(true);
    return loaded;
}

bool TMenuSettingsView::ReadMenu(TViewHost& host, bool system)
{
    TVarnoCutter* cutter = host.Cutter();
    host.SetProgress(0);
    // A link another view left open is closed first, and the cutter given time to settle.
    MessagePump::PumpDelay(FTiming.BeforeClose);
    if (cutter->Connected())
        cutter->Close();
    MessagePump::PumpDelay(FTiming.AfterClose);
    cutter->SetAutoDetectBaudrate(host.AutoDetectChoice());
    cutter->SetLanguage(lngEncapsulated);
    cutter->Open();
    if (!cutter->Connected())
        return false;
    host.SetStatusText(host.Text(stReadingMenu));
    host.SetProgress(5);
    // Pending events run so the status text and progress just set are shown.
    MessagePump::ProcessMessages();
    if (!cutter->SendPromptedData(C::Opener()))
        return Fail(host);
    host.SetProgress(10);
    MessagePump::PumpDelay(FTiming.BeforeMenu);
    // Apply and Cancel go off before the items are replaced, so no earlier change can be applied
    // or cancelled meanwhile.
    cmdCancelMenu->setEnabled(false);
    cmdApplyMenu->setEnabled(false);
    if (!cutter->SendPromptedData(system ? C::SysMenu() : C::Menu()))
        return Fail(host);
    // The whole menu arrives as one report, split into lines before End is sent.
    const QStringList lines = TMenuSettingsFile::SplitLines(QString::fromLatin1(cutter->Report()));
    host.SetProgress(50);
    MessagePump::ProcessMessages();
    if (!cutter->SendData(C::End()))
        return Fail(host);
    host.SetProgress(60);
    TMenuParameters* items = MenuParameterList1->Items();
    // The old items are cleared only once the cutter has answered, so a failed read keeps the
    // previous list.
    items->Clear();
    host.SetProgress(70);
    items->Add(lines);
    host.SetProgress(80);
    MenuParameterList1->Update();
    host.SetProgress(100);
    if (cutter->Connected())
        cutter->Close();
    host.SetProgress(0);
    // The link closes normally for an empty menu too, but a list without rows counts as a failed
    // load.
    return lvwMenuItems->RowCount() > 0;
}

bool TMenuSettingsView::ApplyMenuChanges(TViewHost& host, bool system, QString* refused)
{
    // No edit may slip in between sending the changes and accepting them.
    const bool enabled = isEnabled();
    setEnabled(false);
    const bool applied = SendChanges(host, system, refused);
    // The previous enabled state returns, so a view disabled by a failed load stays disabled.
    setEnabled(enabled);
    if (applied) {
        // Nothing left to apply or cancel; the rows lose their changed look.
        ValueChanged();
        MenuParameterList1->RefreshRows();
        lvwMenuItems->CurrentView()->viewport()->update();
    }
    return applied;
}

bool TMenuSettingsView::SendChanges(TViewHost& host, bool system, QString* refused)
{
    // refused is cleared first, so afterwards it holds text only when the cutter answered an item
    // with an error.
    if (refused)
        refused->clear();
    host.SetProgress(0);
    TMenuParameters* items = MenuParameterList1->Items();
    // With nothing modified the call succeeds without any exchange, leaving the link as it was.
    if (!items->Modified())
        return true;
    TVarnoCutter* cutter = host.Cutter();
    cutter->SetLanguage(lngEncapsulated);
    // An open link is reused; only a closed one is opened.
    if (!cutter->Connected())
        cutter->Open();
    if (!cutter->Connected())
        return false;
    host.SetStatusText(host.Text(stSendingMenu));
    host.SetProgress(10);
    if (!cutter->SendPromptedData(C::Opener()))
        return Fail(host);
    // The items stay changed until the cutter has stored them: a failed apply can be repeated.
    const QStringList lines = items->GetModifiedItems(false);
    host.SetProgress(20);
    for (const QString& line : lines) {
        // A modified line L goes out as "SET L." or, for the system menu, "SETSYS L."; the first
        // one the cutter answers with an error stops the apply.
        const QByteArray set = (system ? "SETSYS " : "SET ") + line.toLatin1() + '.';
        if (!cutter->SendPromptedData(set))
            return Fail(host);
        if (C::IsError(cutter->Report())) {
            // The refused text is the command sent, a blank, then the cutter's answer without its
            // acknowledgement, trimmed.
            if (refused)
                *refused = QString::fromLatin1(set + ' ' + C::StripAcknowledgement(cutter->Report()).trimmed());
            return Fail(host);
        }
        ViewQueries::Step(host, 1);
    }
    host.SetProgress(90);
    // The six trailing blanks follow only the user-menu store; the system menu is stored with
    // StoreSys alone.
    if (!cutter->SendPromptedData((system ? C::StoreSys() : C::StoreNvram() + kStoreSuffix)))
        return Fail(host);
    if (cutter->WriteStr(C::End()) <= 0)
        return Fail(host);
    // Items count as applied only after the store and End have both gone out.
    items->ApplyChanges();
    host.SetProgress(100);
    if (cutter->Connected())
        cutter->Close();
    host.SetProgress(0);
    return true;
}

// A null item clears the picture; the form learns the selection, and its Test button follows the
// side pane's.
void TMenuSettingsView::SelectItem(TMenuParameter* item)
{
    if (item)
        ParameterImage->setPixmap(MenuParameterList1->LargeImage(item->ImageIndex()));
    else
        ParameterImage->clear();
    if (FParamForm) {
        FParamForm->ItemSelected(item);
        FParamForm->SetTestEnabled(cmdTestPattern->isEnabled());
    }
}

void TMenuSettingsView::ValueChanged()
{
    // Cancel and Apply are enabled exactly while some item is modified, and the form is told the
    // same.
    const bool modified = MenuParameterList1->Items()->Modified();
    cmdCancelMenu->setEnabled(modified);
    cmdApplyMenu->setEnabled(modified);
    if (FParamForm)
        FParamForm->SetChangesPending(modified);
}

void TMenuSettingsView::Sorted(bool ascending)
{
    (ascending ? mnuSortAscending : mnuSortDescending)->setChecked(true);
}

void TMenuSettingsView::SetViewStyle(int style)
{
    // Styles outside 0 to 3 are ignored and change nothing.
    if (style < 0 || style > 3)
        return;
    FStyle = style;
    lvwMenuItems->SetViewStyle(TViewStyle(style));
    // Only report style shows the side pane; other styles bind the form's editors, while report
    // style hides the form and points the list back at the side pane's editors.
    const bool details = style == vsReport;
    ScrollBoxMenuSetting->setVisible(details);
    bvlMenuSettings->setVisible(details);
    if (!details) {
        if (FParamForm)
            FParamForm->BindEditors();
        return;
    }
    if (FParamForm)
        FParamForm->hide();
    MenuParameterList1->SetOptionsList(lbMenuOptions);
    MenuParameterList1->SetRangeLabel(lblRange);
    MenuParameterList1->SetSpinEdit(seNewValue);
    MenuParameterList1->SetUnitsLabel(lblParameterUnits);
}

void TMenuSettingsView::ShowProperties()
{
    // Needs a form, a style other than report, rows and a selection; the form is then shown,
    // raised and given the selected item.
    if (!FParamForm || FStyle == vsReport || lvwMenuItems->RowCount() == 0 || lvwMenuItems->SelectedRow() < 0)
        return;
    FParamForm->show();
    FParamForm->raise();
    SelectItem(MenuParameterList1->Selected());
}
