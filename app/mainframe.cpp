// The main window's frame: menus, actions, toolbars, the status bar, the item-list panel and
// the small commands that show, hide and arrange them.
#include "mainunit.h"

#include "gradientpanel.h"
#include "menuparameters.h"
#include "menuparameterlist.h" // before the form, whose header needs it
#include "menuparamform.h"
#include "menusettingsview.h"
#include "plotpreview.h"
#include "statusbarlayout.h"
#include "toolpropertiesview.h"
#include "userdialogs.h"
#include "varnocutter.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A dynamic property that marks a control whose feature is not ready yet; Enable reads it, so such
// a control stays disabled whatever a caller asks.
const char* const PendingProperty = "orvantaPending";

// Returns the theme icon, or the style's standard icon when the theme has none, rebuilt with a
// faded picture for its disabled state.
QIcon Icon(const QWidget* w, const char* theme, QStyle::StandardPixmap fallback)
{
    const QIcon icon = QIcon::fromTheme(QLatin1String(theme), w->style()->standardIcon(fallback));
    // The style greys a disabled icon by its brightness, which leaves black line art (preview,
    // help, exit) looking enabled: the grey picture is faded as well.
    QStyleOption option;
    option.palette = w->palette();
    QIcon faded;
    // One normal and one disabled pixmap are added for each size the icon offers; an icon that
    // lists no sizes leaves faded null, and the unfaded icon is returned.
    for (const QSize& size : icon.availableSizes()) {
        const QPixmap normal = icon.pixmap(size);
        const QPixmap grey = w->style()->generatedIconPixmap(QIcon::Disabled, normal, &option);
        // The faded copy keeps the size and device pixel ratio of the normal one, so the two line
        // up on high-density screens.
        QPixmap disabled(normal.size());
        disabled.setDevicePixelRatio(normal.devicePixelRatio());
        disabled.fill(Qt::transparent);
        QPainter painter(&disabled);
        // The style's grey picture is drawn at 45 percent opacity onto a transparent pixmap, which
        // fades its dark lines too.
        painter.setOpacity(0.45);
        painter.drawPixmap(0, 0, grey);
        painter.end();
        faded.addPixmap(normal, QIcon::Normal);
        faded.addPixmap(disabled, QIcon::Disabled);
    }
    return faded.isNull() ? icon : faded;
}

} // namespace

// Creates an action owned by the window, with the literal caption. text and hint are string
// numbers handed to Caption, which is called only when at least one is nonzero, so Action(name,
// caption) keeps the literal caption alone.
QAction* TMainForm::Action(const char* name, const QString& caption, int text, int hint)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    if (text || hint)
        Caption(action, text, hint);
    return action;
}

// A null parent puts the menu on the menu bar; any other parent takes it as a submenu. Tooltips
// are turned on so the actions' hints show in it.
QMenu* TMainForm::Menu(QMenu* parent, const char* name, const QString& caption, int text)
{
    QMenu* menu = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    menu->setToolTipsVisible(true);
    if (text)
        Caption(menu, text);
    return menu;
}

// The flag is set before Enable is called, so this call already disables the control, and later
// Enable(true) calls leave it disabled.
void TMainForm::MarkPending(QObject* control)
{
    control->setProperty(PendingProperty, true);
    Enable(control, false);
}

void TMainForm::Enable(QObject* control, bool enabled)
{
    // A null control is ignored, so callers may pass controls that do not exist.
    if (!control)
        return;
    // A pending control is forced off: Enable(x, true) on a control marked by MarkPending still
    // disables it.
    enabled = enabled && !control->property(PendingProperty).toBool();
    if (auto* action = qobject_cast<QAction*>(control)) {
        action->setEnabled(enabled);
        // A menu hands its own enabled state to its action whenever the window's changes:
        // both must agree.
        if (QMenu* menu = action->menu<QMenu*>())
            menu->setEnabled(enabled);
    } else if (auto* widget = qobject_cast<QWidget*>(control))
        widget->setEnabled(enabled);
}

// Builds the window's commands as window-owned QActions. CreateMenus and CreateToolBars add these
// pointers, so this must run before them.
void TMainForm::CreateActions()
{
    // File
    alOpen = Action("alOpen", QStringLiteral("&Open..."), 1001);
    // Each icon goes through Icon, so its disabled look is the faded one.
    alOpen->setIcon(Icon(this, "document-open", QStyle::SP_DialogOpenButton));
    alOpen->setShortcut(QKeySequence::Open);
    alSave = Action("alSave", QStringLiteral("&Save"), 1003);
    alSave->setIcon(Icon(this, "document-save", QStyle::SP_DialogSaveButton));
    alSave->setShortcut(QKeySequence::Save);
    alSaveAs = Action("alSaveAs", QStringLiteral("Save &As..."), 1005);
    alSaveAs->setIcon(Icon(this, "document-save-as", QStyle::SP_DialogSaveButton));
    // The second number is the hint's string, given separately from the caption's.
    alPrint = Action("alPrint", QStringLiteral("&Print..."), 1007, 2132);
    alPrint->setIcon(Icon(this, "document-print", QStyle::SP_FileIcon));
    alPrint->setShortcut(QKeySequence::Print);
    // The menu item carries its own caption; the action only the hint.
    alPreview = Action("alPreview", QStringLiteral("Print Pre&view"), 0, 2133);
    Caption(alPreview, 1009);
    alPreview->setIcon(Icon(this, "document-print-preview", QStyle::SP_FileDialogContentsView));
    // The report as a PDF file, for mailing a cutter's settings to service.
    alExportPdf = Action("alExportPdf", QStringLiteral("Export &PDF..."));
    // With no string numbers, Export PDF keeps its English caption, and its status tip is set
    // directly.
    alExportPdf->setStatusTip(QStringLiteral("Export Machine Settings as PDF"));
    mnuLoadCalibration = Action("mnuLoadCalibration", QStringLiteral("Load &Calibration..."), 1017);
    mnuLoadCalibration->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    alExit = Action("alExit", QStringLiteral("E&xit"), 1015, 2137);
    alExit->setIcon(Icon(this, "application-exit", QStyle::SP_DialogCloseButton));
    alExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // The menu roles let Qt move Exit, Options and About into the application menu on macOS.
    alExit->setMenuRole(QAction::QuitRole);
    // Exit calls close, so it goes through the window's close event just like the title bar's
    // button.
    connect(alExit, &QAction::triggered, this, &QWidget::close);

    // View
    mnuStandard = Action("mnuStandard", QStringLiteral("&Standard Buttons"), 1022);
    mnuCommunication = Action("mnuCommunication", QStringLiteral("&Communication"), 1024);
    mnuRearrangeTB = Action("mnuRearrangeTB", QStringLiteral("&Rearrange Toolbars"), 1026);
    mnuItemList = Action("mnuItemList", QStringLiteral("It&em List"), 1028);
    mnuStatusBar = Action("mnuStatusBar", QStringLiteral("Status &Bar"), 1030);
    mnuShowHints = Action("mnuShowHints", QStringLiteral("Show &Hints"), 1032);
    // The five view toggles start checked; Rearrange Toolbars is a plain command and stays out of
    // this list.
    for (QAction* a : {mnuStandard, mnuCommunication, mnuItemList, mnuStatusBar, mnuShowHints}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    connect(mnuStandard, &QAction::triggered, this, &TMainForm::alViewStandardExecute);
    connect(mnuCommunication, &QAction::triggered, this, &TMainForm::alViewCommunicationExecute);
    connect(mnuRearrangeTB, &QAction::triggered, this, &TMainForm::mnuRearrangeTBClick);
    connect(mnuItemList, &QAction::triggered, this, &TMainForm::mnuItemListClick);
    connect(mnuStatusBar, &QAction::triggered, this, &TMainForm::mnuStatusBarClick);
    connect(mnuShowHints, &QAction::triggered, this, &TMainForm::mnuShowHintsClick);
    alRefresh = Action("alRefresh", QStringLiteral("&Refresh"), 1042, 2141);
    alRefresh->setIcon(Icon(this, "view-refresh", QStyle::SP_BrowserReload));
    alRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // The group is exclusive, so checking one view style unchecks the others; none is checked
    // here.
    FViewStyles = new QActionGroup(this);
    const char* const styleNames[4] = {"mnuViewLargeIcons", "mnuViewSmallIcons", "mnuViewList", "mnuViewDetails"};
    const char* const styleCaptions[4] = {"Lar&ge Icons", "S&mall Icons", "&List", "&Details"};
    for (int i = 0; i < 4; ++i) {
        // The string numbers step by two: Large Icons 1034, Small Icons 1036, List 1038, Details
        // 1040.
        mnuViewStyle[i] = Action(styleNames[i], QString::fromLatin1(styleCaptions[i]), 1034 + 2 * i);
        mnuViewStyle[i]->setCheckable(true);
        FViewStyles->addAction(mnuViewStyle[i]);
        // i is captured by value, so each action passes its own index.
        connect(mnuViewStyle[i], &QAction::triggered, this, [this, i] { mnuViewStyleClick(i); });
    }

    // Configuration
    mnuPort = Action("mnuPort", QStringLiteral("&Port..."), 1051);
    connect(mnuPort, &QAction::triggered, this, &TMainForm::tbbPortSetupClick);
    mnuAutodetectbaudrate = Action("mnuAutodetectbaudrate", QStringLiteral("&Autodetect baudrate"), 1053);
    mnuAutodetectbaudrate->setCheckable(true);
    connect(mnuAutodetectbaudrate, &QAction::triggered, this, &TMainForm::mnuAutodetectbaudrateClick);
    auto* languages = new QActionGroup(this);
    const char* const languageNames[TProgramSettings::LanguageCount] = {
        "mnuEnglish", "mnuGerman", "mnuFrench", "mnuDutch", "mnuSpanish", "mnuItalian", "mnuPolish"};
    const char* const languageCaptions[TProgramSettings::LanguageCount] = {
        "&English", "&German", "&French", "&Dutch", "&Spanish", "&Italian", "&Polish"};
    for (int i = 0; i < TProgramSettings::LanguageCount; ++i) {
        // The Polish item keeps its own caption in every language.
        mnuLanguage[i] = Action(languageNames[i], QString::fromLatin1(languageCaptions[i]), i < 6 ? 1057 + 2 * i : 0);
        mnuLanguage[i]->setCheckable(true);
        // The data holds the language's index, for code that reads the checked action.
        mnuLanguage[i]->setData(i);
        languages->addAction(mnuLanguage[i]);
        connect(mnuLanguage[i], &QAction::triggered, this, [this, i] { mnuLanguageClick(i); });
    }
    auto* units = new QActionGroup(this);
    mnuMetricUnits = Action("mnuMetricUnits", QStringLiteral("&Metric"), 1071, 1072);
    mnuEnglishUnits = Action("mnuEnglishUnits", QStringLiteral("&English"), 1073, 1074);
    for (QAction* a : {mnuMetricUnits, mnuEnglishUnits}) {
        a->setCheckable(true);
        units->addAction(a);
    }
    // Metric starts as the checked unit.
    mnuMetricUnits->setChecked(true);
    connect(mnuMetricUnits, &QAction::triggered, this, [this] { mnuUnitsClick(muMetric); });
    connect(mnuEnglishUnits, &QAction::triggered, this, [this] { mnuUnitsClick(muEnglish); });
    alConfigOptions = Action("alConfigOptions", QStringLiteral("&Options..."), 1075);
    alConfigOptions->setIcon(Icon(this, "preferences-system", QStyle::SP_FileDialogDetailedView));
    alConfigOptions->setMenuRole(QAction::PreferencesRole);
    connect(alConfigOptions, &QAction::triggered, this, &TMainForm::alConfigOptionsExecute);

    // Settings
    mnuUserConfigurations = Action("mnuUserConfigurations", QStringLiteral("&User Configuration"), 1081);
    mnuChangeOrigin = Action("mnuChangeOrigin", QStringLiteral("Change &Origin"), 1086, 1087);
    mnuToolProperties = Action("mnuToolProperties", QStringLiteral("Tool &Properties"), 1088, 1089);
    alCoilSetup = Action("alCoilSetup", QStringLiteral("Coil &Setup"));
    mnuInfo = Action("mnuInfo", QStringLiteral("&Info"), 1090, 1091);
    mnuCalibrate = Action("mnuCalibrate", QStringLiteral("&Calibrate..."), 1092, 1093);
    // The calibrate action has no menu item of its own, only its shortcut.
    alCalibrate = Action("alCalibrate", QStringLiteral("&Calibrate"), 1092, 1093);
    alCalibrate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // The action is added to the window itself so its shortcut works while no menu or toolbar
    // shows it; it uses mnuCalibrate's string numbers.
    addAction(alCalibrate);

    // Tests
    mnuConfidenceCut = Action("mnuConfidenceCut", QStringLiteral("&Confidence Cut"), 1102, 1103);
    mnuDINCut = Action("mnuDINCut", QStringLiteral("&DIN Cut"), 1104, 1105);
    mnuFrontSensor = Action("mnuFrontSensor", QStringLiteral("&Front Sensor..."), 1107, 1108);
    mnuRearSensor = Action("mnuRearSensor", QStringLiteral("&Rear Sensor..."), 1109, 1110);
    alFlash = Action("alFlash", QStringLiteral("&Flash"), 1111, 1112);
    alMachineType = Action("alMachineType", QStringLiteral("&Machine Type"));
    alMachineType->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_M));
    // Also added to the window; the Tests menu shows it only in service mode.
    addAction(alMachineType);

    // Help
    mnuContentsandIndex = Action("mnuContentsandIndex", QStringLiteral("&Contents and Index"), 1121);
    mnuContentsandIndex->setIcon(Icon(this, "help-contents", QStyle::SP_MessageBoxQuestion));
    mnuContentsandIndex->setShortcut(QKeySequence::HelpContents);
    mnuAbout = Action("mnuAbout", QStringLiteral("&About..."), 1127, 1128);
    mnuAbout->setIcon(Icon(this, "help-about", QStyle::SP_MessageBoxInformation));
    mnuAbout->setMenuRole(QAction::AboutRole);
    connect(mnuAbout, &QAction::triggered, this, &TMainForm::mnuAboutClick);

    // Communication toolbar
    tbbPortSetup = Action("tbbPortSetup", QStringLiteral("Port Setup"), 0, 2138);
    tbbPortSetup->setIcon(Icon(this, "network-wired", QStyle::SP_DriveNetIcon));
    connect(tbbPortSetup, &QAction::triggered, this, &TMainForm::tbbPortSetupClick);
    tbbTransmit = Action("tbbTransmit", QStringLiteral("Transmit"), 0, 2139);
    tbbTransmit->setIcon(Icon(this, "document-send", QStyle::SP_ArrowForward));
    tbbRecut = Action("tbbRecut", QStringLiteral("Recut"), 0, 2140);
    tbbRecut->setIcon(Icon(this, "media-playlist-repeat", QStyle::SP_BrowserReload));
    tbbStop = Action("tbbStop", QStringLiteral("Terminate Communications"), 0, 2143);
    tbbStop->setIcon(Icon(this, "process-stop", QStyle::SP_BrowserStop));
    tbbStop->setEnabled(false);
    connect(tbbStop, &QAction::triggered, this, &TMainForm::tbbStopClick);
    tbbHelp = Action("tbbHelp", QStringLiteral("Help"), 0, 2136);
    // The toolbar's Help button shares the Help menu item's already faded icon.
    tbbHelp->setIcon(mnuContentsandIndex->icon());

    // The drop-down of the Transmit button: Transmit file, then the Reopen submenu.
    pmTransmit = new QMenu(this);
    pmTransmit->setObjectName(QStringLiteral("pmTransmit"));
    mnuTransmitFile = Action("mnuTransmitFile", QStringLiteral("&Transmit file"), 1150, 1151);
    pmTransmit->addAction(mnuTransmitFile);
    mnuReopen = Menu(pmTransmit, "mnuReopen", QStringLiteral("Reopen"), 1152);
    mnuClearMRU = Action("mnuClearMRU", QStringLiteral("&Clear MRU List"), 1154);
    // At creation, the separator and Clear MRU List are the submenu's last entries.
    mnuReopen->addSeparator();
    mnuReopen->addAction(mnuClearMRU);
    tbbTransmit->setMenu(pmTransmit);

    // Menus of controls that arrive with the views: the tool page control's styles and the
    // colours of the settings header.
    pmToolPages = new QMenu(this);
    pmToolPages->setObjectName(QStringLiteral("pmToolPages"));
    auto* pageStyles = new QActionGroup(this);
    const char* const pageStyleNames[3] = {"mnuTabs", "mnuButtons", "mnuFlatButtons"};
    const char* const pageStyleCaptions[3] = {"Tabs", "Buttons", "Flat Buttons"};
    // Tabs, Buttons and Flat Buttons form an exclusive group; each one calls mnuTabStyleClick with
    // its index, 0 to 2.
    for (int i = 0; i < 3; ++i) {
        mnuTabStyle[i] = Action(pageStyleNames[i], QString::fromLatin1(pageStyleCaptions[i]));
        mnuTabStyle[i]->setCheckable(true);
        pageStyles->addAction(mnuTabStyle[i]);
        pmToolPages->addAction(mnuTabStyle[i]);
        connect(mnuTabStyle[i], &QAction::triggered, this, [this, i] { mnuTabStyleClick(i); });
    }
    pmGradient = new QMenu(this);
    pmGradient->setObjectName(QStringLiteral("pmGradient"));
    mnuColorFrom = Action("mnuColorFrom", QStringLiteral("From..."));
    mnuColorTo = Action("mnuColorTo", QStringLiteral("To..."));
    pmGradient->addAction(mnuColorFrom);
    pmGradient->addAction(mnuColorTo);
    connect(mnuColorFrom, &QAction::triggered, this, &TMainForm::mnuColorFromClick);
    connect(mnuColorTo, &QAction::triggered, this, &TMainForm::mnuColorToClick);

    // Help comes later.
    for (QObject* o : std::initializer_list<QObject*>{mnuContentsandIndex, tbbHelp})
        MarkPending(o);
}

// Builds the menu bar from the actions made by CreateActions, which must have run first; each
// menu's caption has its own string number.
void TMainForm::CreateMenus()
{
    mnuFile = Menu(nullptr, "mnuFile", QStringLiteral("&File"), 1000);
    mnuFile->addAction(alOpen);
    mnuFile->addAction(alSave);
    mnuFile->addAction(alSaveAs);
    mnuFile->addSeparator();
    mnuFile->addAction(alPrint);
    mnuFile->addAction(alPreview);
    mnuFile->addAction(alExportPdf);
    mnuFile->addSeparator();
    mnuFile->addAction(mnuLoadCalibration);
    mnuFile->addSeparator();
    mnuFile->addAction(alExit);

    mnuView = Menu(nullptr, "mnuView", QStringLiteral("&View"), 1020);
    mnuToolbar = Menu(mnuView, "mnuToolbar", QStringLiteral("&Toolbars"), 1021);
    mnuToolbar->addAction(mnuStandard);
    mnuToolbar->addAction(mnuCommunication);
    mnuToolbar->addSeparator();
    mnuToolbar->addAction(mnuRearrangeTB);
    // Each time the Toolbars submenu opens, Rearrange Toolbars is enabled or disabled to match
    // where the toolbars are now.
    connect(mnuToolbar, &QMenu::aboutToShow, this, &TMainForm::UpdateRearrange);
    mnuView->addAction(mnuItemList);
    mnuView->addAction(mnuStatusBar);
    mnuView->addAction(mnuShowHints);
    mnuView->addSeparator();
    mnuView->addAction(alRefresh);
    mnuView->addSeparator();
    for (QAction* a : mnuViewStyle)
        mnuView->addAction(a);

    mnuConfiguration = Menu(nullptr, "mnuConfiguration", QStringLiteral("&Configuration"), 1050);
    mnuConfiguration->addAction(mnuPort);
    mnuConfiguration->addAction(mnuAutodetectbaudrate);
    mnuConfiguration->addSeparator();
    // Display Language holds the language actions in index order.
    mnuDisplayLanguage = Menu(mnuConfiguration, "mnuDisplayLanguage", QStringLiteral("Display &Language"), 1055);
    for (QAction* a : mnuLanguage)
        mnuDisplayLanguage->addAction(a);
    mnuMeasurementUnits = Menu(mnuConfiguration, "mnuMeasurementUnits", QStringLiteral("Measurement &Units"), 1069);
    mnuMeasurementUnits->addAction(mnuMetricUnits);
    mnuMeasurementUnits->addAction(mnuEnglishUnits);
    mnuConfiguration->addSeparator();
    mnuConfiguration->addAction(alConfigOptions);

    mnuSettings = Menu(nullptr, "mnuSettings", QStringLiteral("&Settings"), 1080);
    mnuSettings->addAction(mnuUserConfigurations);
    mnuSettings->addAction(mnuChangeOrigin);
    mnuSettings->addAction(mnuToolProperties);
    mnuSettings->addAction(alCoilSetup);
    mnuSettings->addAction(mnuInfo);
    mnuSettings->addSeparator();
    mnuSettings->addAction(mnuCalibrate);

    mnuTests = Menu(nullptr, "mnuTests", QStringLiteral("&Tests"), 1100);
    mnuInternalTests = Menu(mnuTests, "mnuInternalTests", QStringLiteral("&Internal Tests"), 1101);
    mnuInternalTests->addAction(mnuConfidenceCut);
    mnuInternalTests->addAction(mnuDINCut);
    mnuMediaSensor = Menu(mnuTests, "mnuMediaSensor", QStringLiteral("Media &Sensor"), 1106);
    mnuMediaSensor->addAction(mnuFrontSensor);
    mnuMediaSensor->addAction(mnuRearSensor);
    mnuTests->addSeparator();
    mnuTests->addAction(alFlash);
    // The separator is kept so it can be hidden together with Machine Type.
    mnuMachineTypeSeparator = mnuTests->addSeparator();
    mnuTests->addAction(alMachineType);
    // The machine type is a service command: shown only with Shift held now or at start.
    connect(mnuTests, &QMenu::aboutToShow, this, [this] {
        const bool service = FShiftAtStart || QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
        mnuMachineTypeSeparator->setVisible(service);
        alMachineType->setVisible(service);
    });
    // Both start hidden, so the service command cannot be seen before the Tests menu first opens.
    mnuMachineTypeSeparator->setVisible(false);
    alMachineType->setVisible(false);

    mnuHelp = Menu(nullptr, "mnuHelp", QStringLiteral("&Help"), 1120);
    mnuHelp->addAction(mnuContentsandIndex);
    mnuHelp->addSeparator();
    mnuHelp->addAction(mnuAbout);
}

// Builds the Standard and Communication toolbars from the same actions the menus use, so a
// command's enabled state and icon are shared.
void TMainForm::CreateToolBars()
{
    tbStandard = addToolBar(QStringLiteral("Standard"));
    tbStandard->setObjectName(QStringLiteral("tbStandard"));
    tbStandard->addAction(alOpen);
    tbStandard->addAction(alSave);
    tbStandard->addSeparator();
    tbStandard->addAction(alPrint);
    tbStandard->addAction(alPreview);
    tbStandard->addSeparator();
    tbStandard->addAction(alRefresh);
    tbStandard->addSeparator();
    // The item-list combo sits in the Standard toolbar, at least 170 pixels wide and growing to
    // fit its longest entry.
    cbItemList = new QComboBox(tbStandard);
    cbItemList->setObjectName(QStringLiteral("cbItemList"));
    cbItemList->setMinimumWidth(170);
    cbItemList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only when the user makes a choice, so filling or setting the combo from code
    // selects no node.
    connect(cbItemList, &QComboBox::activated, this, &TMainForm::cbItemListChange);
    tbStandard->addWidget(cbItemList);
    tbStandard->addSeparator();
    tbStandard->addAction(tbbHelp);

    tbCommunication = addToolBar(QStringLiteral("Communication"));
    tbCommunication->setObjectName(QStringLiteral("tbCommunication"));
    tbCommunication->addAction(tbbPortSetup);
    tbCommunication->addSeparator();
    tbCommunication->addAction(tbbTransmit);
    // With MenuButtonPopup, clicking the button triggers Transmit and its arrow opens pmTransmit.
    if (auto* button = qobject_cast<QToolButton*>(tbCommunication->widgetForAction(tbbTransmit)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    tbCommunication->addAction(tbbRecut);
    tbCommunication->addSeparator();
    tbCommunication->addAction(tbbStop);

    // Hiding a toolbar by any means (its own close, the pop-up menu) unchecks its command.
    connect(tbStandard, &QToolBar::visibilityChanged, this, [this] { mnuStandard->setChecked(!tbStandard->isHidden()); });
    connect(tbCommunication, &QToolBar::visibilityChanged, this,
        [this] { mnuCommunication->setChecked(!tbCommunication->isHidden()); });
    // Floating or docking a toolbar changes whether Rearrange Toolbars has anything to do.
    connect(tbStandard, &QToolBar::topLevelChanged, this, &TMainForm::UpdateRearrange);
    connect(tbCommunication, &QToolBar::topLevelChanged, this, &TMainForm::UpdateRearrange);
}

// Lays out four status panels and moves ProgressBar1, which must already exist, into panel 2; the
// fixed widths come from TStatusBarLayout.
void TMainForm::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    // A positive width fixes the panel's width; zero lets it shrink freely and take its share of
    // space by stretch. FPanels gets the labels in creation order, so FPanels[i] is panel i.
    const auto panel = [this, bar](int index, int width, int stretch) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(index));
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        if (width > 0)
            label->setFixedWidth(width);
        else
            label->setMinimumWidth(0);
        bar->addWidget(label, stretch);
        FPanels << label;
        return label;
    };
    // Panels 1 and 2 share what the fixed panels leave.
    panel(0, TStatusBarLayout::StateWidth, 0);
    panel(1, 0, 1);
    QLabel* progressPanel = panel(2, 0, 1);
    panel(3, TStatusBarLayout::DescriptionWidth, 0);

    // The progress bar lives inside panel 2.
    bar->removeWidget(ProgressBar1);
    // The bar is taken out of the status bar and placed in the panel label, where a 1-pixel margin
    // layout and a 14-pixel height cap keep it inside the sunken frame.
    ProgressBar1->setParent(progressPanel);
    ProgressBar1->setMaximumHeight(14);
    auto* layout = new QHBoxLayout(progressPanel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(ProgressBar1);
    // Changing a widget's parent hides it, so it is shown again.
    ProgressBar1->show();
}

// Builds the central splitter: on the left, the item panel with its header and tree; on the right,
// the client panel with the logo.
void TMainForm::CreateItemPanel()
{
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Neither side can be dragged down to nothing; with the panel's minimum width of 80, the item
    // list stays at least that wide while shown.
    Splitter1->setChildrenCollapsible(false);

    pnlItems = new QFrame(Splitter1);
    pnlItems->setObjectName(QStringLiteral("pnlItems"));
    auto* header = new QFrame(pnlItems);
    header->setObjectName(QStringLiteral("pnlItemsHeader"));
    header->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    header->setAutoFillBackground(true);
    lblItemList = new QLabel(QStringLiteral("Item List"), header);
    lblItemList->setObjectName(QStringLiteral("lblItemList"));
    Caption(lblItemList, 2110);
    cmdCloseItems = new QToolButton(header);
    cmdCloseItems->setObjectName(QStringLiteral("cmdCloseItems"));
    cmdCloseItems->setIcon(Icon(this, "window-close", QStyle::SP_TitleBarCloseButton));
    cmdCloseItems->setAutoRaise(true);
    cmdCloseItems->setIconSize(QSize(12, 12));
    // The close button carries only a hint, string 2112.
    Caption(cmdCloseItems, 0, 2112);
    connect(cmdCloseItems, &QToolButton::clicked, this, &TMainForm::cmdCloseItemsClick);
    // The close button stays at the header's right edge.
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(6, 1, 1, 1);
    h->addWidget(lblItemList, 1);
    h->addWidget(cmdCloseItems, 0, Qt::AlignRight);

    tvItems = new QTreeWidget(pnlItems);
    tvItems->setObjectName(QStringLiteral("tvItems"));
    tvItems->setHeaderHidden(true);
    tvItems->setColumnCount(1);
    // Right-clicks are handled by the window, which pops up pmItems at the click.
    tvItems->setContextMenuPolicy(Qt::CustomContextMenu);
    Caption(tvItems, 0, 2111);
    // The designed nodes: the cutter with its settings views, then Users and the barcode
    // server. The service node goes again at start unless Shift is held.
    const auto node = [this](QTreeWidgetItem* parent, const char* caption, const char* theme, QStyle::StandardPixmap icon) {
        // Each node gets a theme icon, with the standard pixmap as fallback, faded for the
        // disabled state by Icon.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvItems);
        item->setText(0, QString::fromLatin1(caption));
        item->setIcon(0, Icon(this, theme, icon));
        return item;
    };
    // The cutter's node starts with an empty caption.
    QTreeWidgetItem* root = node(nullptr, "", "printer", QStyle::SP_ComputerIcon);
    node(root, "User Configurations", "preferences-desktop", QStyle::SP_FileDialogListView);
    node(root, "Change Origin", "go-home", QStyle::SP_ArrowUp);
    node(root, "Tool Properties", "preferences-other", QStyle::SP_FileDialogDetailedView);
    node(root, "Info", "dialog-information", QStyle::SP_MessageBoxInformation);
    // Kept so the service node can be found again.
    FServiceNode = node(root, "System Information", "preferences-system", QStyle::SP_DriveHDIcon);
    node(nullptr, "Users", "system-users", QStyle::SP_DirHomeIcon);
    node(nullptr, "Barcode Server", "network-server", QStyle::SP_DriveNetIcon);
    pmItems = new QMenu(this);
    pmItems->setObjectName(QStringLiteral("pmItems"));
    pmItems->addAction(alRefresh);
    // The position arrives in viewport coordinates and is mapped to the screen for the popup.
    connect(tvItems, &QTreeWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { pmItems->popup(tvItems->viewport()->mapToGlobal(pos)); });
    // Every change of the current node, whether by mouse, keys or code, reaches
    // tvItemsCurrentChanged.
    connect(tvItems, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem* current) { tvItemsCurrentChanged(current); });

    auto* v = new QVBoxLayout(pnlItems);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(header);
    v->addWidget(tvItems, 1);

    // The client area; until the views arrive it shows the logo view.
    pnlClient = new QFrame(Splitter1);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    static_cast<QFrame*>(pnlClient)->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The Base role with auto-fill paints the client area in the palette's base colour behind the
    // logo.
    pnlClient->setBackgroundRole(QPalette::Base);
    pnlClient->setAutoFillBackground(true);
    imgLogo = new QLabel(pnlClient);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setAlignment(Qt::AlignCenter);
    auto* c = new QVBoxLayout(pnlClient);
    c->addWidget(imgLogo);

    Splitter1->addWidget(pnlItems);
    Splitter1->addWidget(pnlClient);
    // When the window is resized, only the client side grows; the item panel keeps its width.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    pnlItems->setMinimumWidth(80);
    // Starting sizes in pixels: 190 for the items and 600 for the client, shared in that
    // proportion when the splitter's width differs.
    Splitter1->setSizes({190, 600});
    setCentralWidget(Splitter1);
}

// QMainWindow calls this for a right-click on the toolbars. A new menu is built each time around
// the shared actions, so its checks match the View menu.
QMenu* TMainForm::createPopupMenu()
{
    // The toolbars' pop-up: the same three commands as the View menu's toolbar submenu.
    UpdateRearrange();
    auto* menu = new QMenu(this);
    menu->addAction(mnuStandard);
    menu->addAction(mnuCommunication);
    menu->addSeparator();
    menu->addAction(mnuRearrangeTB);
    return menu;
}

void TMainForm::UpdateRearrange()
{
    // A toolbar counts when it is shown, not floating and docked at the top. Example: with
    // Standard floating and Communication hidden, Rearrange is disabled; either one docked at the
    // top enables it.
    const auto docked = [this](QToolBar* t) {
        return !t->isHidden() && !t->isFloating() && toolBarArea(t) == Qt::TopToolBarArea;
    };
    mnuRearrangeTB->setEnabled(docked(tbStandard) || docked(tbCommunication));
}

// Shows each toolbar exactly when its View toggle is checked.
void TMainForm::SetToolBarsFromChecks()
{
    tbStandard->setVisible(mnuStandard->isChecked());
    tbCommunication->setVisible(mnuCommunication->isChecked());
}

void TMainForm::mnuStatusBarClick()
{
    statusBar()->setVisible(mnuStatusBar->isChecked());
}

void TMainForm::mnuItemListClick()
{
    // Hiding the panel takes the splitter handle with it; showing it puts the handle back at
    // the panel's right edge.
    RememberItemPanelWidth();
    pnlItems->setVisible(mnuItemList->isChecked());
    // Focus moves to the tree only when the panel actually became visible.
    if (pnlItems->isVisible())
        tvItems->setFocus();
}

// The close button hides the panel and unchecks the View item itself, since hiding the panel does
// not trigger the action.
void TMainForm::cmdCloseItemsClick()
{
    RememberItemPanelWidth();
    pnlItems->hide();
    mnuItemList->setChecked(false);
}

// A zero width also leaves FItemPanelWidth unchanged.
void TMainForm::RememberItemPanelWidth()
{
    // A hidden panel has no width of its own: the last shown one is what is stored.
    if (!pnlItems->isHidden() && pnlItems->width() > 0)
        FItemPanelWidth = pnlItems->width();
}

void TMainForm::mnuShowHintsClick()
{
    SetShowHints(mnuShowHints->isChecked());
}

// Turning hints off also hides a tooltip already on screen.
void TMainForm::SetShowHints(bool on)
{
    FShowHints = on;
    if (!on)
        QToolTip::hideText();
}

// The toggle has already flipped its check when triggered, so the toolbar follows it, and
// Rearrange is rechecked because its candidates changed.
void TMainForm::alViewStandardExecute()
{
    tbStandard->setVisible(mnuStandard->isChecked());
    UpdateRearrange();
}

void TMainForm::alViewCommunicationExecute()
{
    tbCommunication->setVisible(mnuCommunication->isChecked());
    UpdateRearrange();
}

// Both breaks are removed first so the re-added toolbars do not start new rows; the break before
// Communication is removed again after adding, leaving Standard then Communication on one row.
// Visibility is read before and restored after, so a hidden toolbar stays hidden.
void TMainForm::mnuRearrangeTBClick()
{
    // Standard first, Communication right after it on the same top row.
    const bool standard = !tbStandard->isHidden();
    const bool communication = !tbCommunication->isHidden();
    removeToolBarBreak(tbCommunication);
    removeToolBarBreak(tbStandard);
    addToolBar(Qt::TopToolBarArea, tbStandard);
    addToolBar(Qt::TopToolBarArea, tbCommunication);
    removeToolBarBreak(tbCommunication);
    tbStandard->setVisible(standard);
    tbCommunication->setVisible(communication);
    UpdateRearrange();
}

// The style is stored and its action checked even when no tool view exists yet.
void TMainForm::mnuTabStyleClick(int style)
{
    FToolPageStyle = style;
    mnuTabStyle[style]->setChecked(true);
    if (FToolView)
        FToolView->SetPageStyle(style);
}

void TMainForm::mnuColorFromClick()
{
    // An invalid colour leaves the stored colour and the header as they were.
    const QColor c = FDialogs->PickColor(this, FGradientBegin);
    if (c.isValid()) {
        FGradientBegin = c;
        pnlCutterSettings->SetColorBegin(c);
    }
}

void TMainForm::mnuColorToClick()
{
    const QColor c = FDialogs->PickColor(this, FGradientEnd);
    if (c.isValid()) {
        FGradientEnd = c;
        pnlCutterSettings->SetColorEnd(c);
    }
}

void TMainForm::mnuUnitsClick(TMenuUnits units)
{
    SetMenuUnits(units);
    // The menu list shows the new units at once and keeps its edits; other views read again.
    if (!MenuListViewSelected())
        RefreshView();
}

// Checking the action here keeps the menu in step when units are set from code; the exclusive
// group unchecks the other unit.
void TMainForm::SetMenuUnits(TMenuUnits units)
{
    (units == muMetric ? mnuMetricUnits : mnuEnglishUnits)->setChecked(true);
    // The cutter items may not exist; the menu list is updated either way.
    if (FCutterItems)
        FCutterItems->SetMenuUnits(units);
    // The list keeps its own setting apart from its collection's: both change.
    TMenuParameterList* list = MenuParameterList();
    list->Items()->SetMenuUnits(units);
    list->SetMenuUnits(units);
    // The queue preview, when present, retranslates its texts.
    if (FQueuePreview)
        FQueuePreview->Retranslate();
}

void TMainForm::mnuViewStyleClick(int style)
{
    // Only 0 to 3 name one of the four view-style actions; any other value is ignored before it
    // reaches the settings.
    if (style < 0 || style > 3)
        return;
    // The chosen style is stored in the program settings and passed on to the menu settings view.
    FSettings.MenuView = style;
    mnuViewStyle[style]->setChecked(true);
    FMenuSettings->SetViewStyle(style);
}

void TMainForm::cbItemListChange(int index)
{
    // The combo's entries are one behind the nodes: entry 0 selects node 1.
    SelectNode(index + 1);
}
