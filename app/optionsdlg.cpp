/*
 * Builds the options dialog: four visible tab pages of program options and two hidden test-station
 * pages, with captions loaded by number from a resource library. Each Build method creates its
 * page's widgets and records every captioned label or button with its text number in FTexts, so
 * SetCaptions only works once all pages exist. Fill copies TProgramSettings and TOptionsState into
 * the widgets, and Apply copies them back. Test-station values come from a settings store at
 * construction. Per-class firmware choices are written to that store at once, and the other
 * test-station fields are written when OK is pressed.
 */
#include "optionsdlg.h"

#include "resourcelibrary.h"
#include "settingsstore.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Gap between a section title and the line that follows it.
constexpr int TitleLineGap = 8;

// Creates a line edit with a trailing folder icon that opens a directory picker, starting at the
// current text. Cancelling the picker returns an empty string and leaves the text unchanged. A
// chosen folder is shown with native separators.
QLineEdit* FolderEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    QAction* browse = edit->addAction(parent->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    QObject::connect(browse, &QAction::triggered, edit, [edit] {
        const QString dir = QFileDialog::getExistingDirectory(edit->window(), QString(), edit->text());
        if (!dir.isEmpty())
            edit->setText(QDir::toNativeSeparators(dir));
    });
    return edit;
}

// Creates a checkbox with no text. Its text is set later, either by SetCaptions through FTexts or
// directly on the hidden pages.
QCheckBox* CheckBox(QWidget* parent, const QString& name)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    return box;
}

QLineEdit* LineEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

// Order matters: the pages are built in tab order, so tab indices 0 to 3 match the text numbers in
// SetCaptions. FillTestStation must follow BuildFilesPage and BuildTestPage because it writes
// their widgets. SetCaptions comes last because FTexts is only complete after every Build call.
TOptionsDlg::TOptionsDlg(const TResourceLibrary* language, QWidget* parent)
    : QDialog(parent)
    , FTestStore(std::make_unique<TSettingsStore>(TTestStationSettings::Key()))
{
    setObjectName(QStringLiteral("OptionsDlg"));

    pcOptions = new QTabWidget(this);
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    const char* const pageNames[] = {"tsCommon", "tsMenu", "tsQueue", "tsDisplay"};
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(pcOptions);
        pages[i]->setObjectName(QString::fromLatin1(pageNames[i]));
        pcOptions->addTab(pages[i], QString());
    }
    BuildCommonPage(pages[0]);
    BuildMenuPage(pages[1]);
    BuildQueuePage(pages[2]);
    BuildDisplayPage(pages[3]);

    // The test-station pages are part of the dialog but never shown.
    auto* files = new QWidget(this);
    files->setObjectName(QStringLiteral("tsFiles"));
    BuildFilesPage(files);
    files->hide();
    auto* test = new QWidget(this);
    test->setObjectName(QStringLiteral("tsTest"));
    BuildTestPage(test);
    test->hide();

    // The OK text is a fixed literal; only the Cancel text comes from the language library.
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // OK goes through OKBtnClick, which writes the test-station values before accepting. Cancel
    // only rejects, although per-class firmware choices were already stored when they were made.
    connect(OKBtn, &QPushButton::clicked, this, &TOptionsDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcOptions);
    layout->addLayout(buttons);

    FillTestStation();
    SetCaptions(language);
}

TOptionsDlg::~TOptionsDlg() = default;

// Puts a title label and a sunken horizontal line in one row, with stretch 1 so the line fills the
// rest of the width. The label is registered in FTexts with its text number. The returned layout
// has no parent, so the caller must add it.
QHBoxLayout* TOptionsDlg::SectionTitle(QWidget* page, const QString& name, int textNumber)
{
    auto* title = new QLabel(page);
    title->setObjectName(name);
    auto* line = new QFrame(page);
    line->setObjectName(name + QStringLiteral("Line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* row = new QHBoxLayout;
    row->setSpacing(TitleLineGap);
    row->addWidget(title);
    row->addWidget(line, 1);
    FTexts.push_back({title, textNumber});
    return row;
}

// Signals are connected at the end, after all three linked widgets exist. Each handler touches the
// other widgets, so a handler firing too early would dereference a widget not yet created.
void TOptionsDlg::BuildCommonPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->addLayout(SectionTitle(page, QStringLiteral("lblCommonTitle"), 4125));
    cbRetainLastAction = CheckBox(page, QStringLiteral("cbRetainLastAction"));
    FTexts.push_back({cbRetainLastAction, 4102});
    v->addWidget(cbRetainLastAction);
    cbGotoAction = CheckBox(page, QStringLiteral("cbGotoAction"));
    FTexts.push_back({cbGotoAction, 4135});
    cbActions = new QComboBox(page);
    cbActions->setObjectName(QStringLiteral("cbActions"));
    auto* gotoRow = new QHBoxLayout;
    gotoRow->addWidget(cbGotoAction);
    gotoRow->addWidget(cbActions, 1);
    v->addLayout(gotoRow);
    cbAutoUSB = CheckBox(page, QStringLiteral("cbAutoUSB"));
    FTexts.push_back({cbAutoUSB, 4103});
    v->addWidget(cbAutoUSB);

    v->addLayout(SectionTitle(page, QStringLiteral("lblRecentTitle"), 4129));
    lblRecentFiles = new QLabel(page);
    lblRecentFiles->setObjectName(QStringLiteral("lblRecentFiles"));
    FTexts.push_back({lblRecentFiles, 4130});
    seRecentFiles = new QSpinBox(page);
    seRecentFiles->setObjectName(QStringLiteral("seRecentFiles"));
    // QSpinBox clamps any value outside this range, so Fill cannot show a RecentFilesMaximum
    // beyond the limits.
    seRecentFiles->setRange(MinRecentFiles, MaxRecentFiles);
    lblRecentFiles->setBuddy(seRecentFiles);
    lblRecentEntries = new QLabel(page);
    lblRecentEntries->setObjectName(QStringLiteral("lblRecentEntries"));
    FTexts.push_back({lblRecentEntries, 4131});
    auto* recentRow = new QHBoxLayout;
    recentRow->addWidget(lblRecentFiles);
    recentRow->addWidget(seRecentFiles);
    recentRow->addWidget(lblRecentEntries);
    recentRow->addStretch(1);
    v->addLayout(recentRow);

    auto* logLabel = new QLabel(page);
    logLabel->setObjectName(QStringLiteral("lblLineLog"));
    FTexts.push_back({logLabel, 4180});
    edLineLog = new QLineEdit(page);
    edLineLog->setObjectName(QStringLiteral("edLineLog"));
    edLineLog->setClearButtonEnabled(true);
    // The save-style picker uses the "*.log" filter and DontConfirmOverwrite, so choosing an
    // existing file raises no overwrite prompt.
    QAction* browse = edLineLog->addAction(page->style()->standardIcon(QStyle::SP_DialogSaveButton), QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, edLineLog, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QString(), edLineLog->text(), QStringLiteral("*.log"),
            nullptr, QFileDialog::DontConfirmOverwrite);
        if (!file.isEmpty())
            edLineLog->setText(QDir::toNativeSeparators(file));
    });
    logLabel->setBuddy(edLineLog);
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(logLabel);
    logRow->addWidget(edLineLog, 1);
    v->addLayout(logRow);
    v->addStretch(1);

    connect(cbRetainLastAction, &QCheckBox::toggled, this, &TOptionsDlg::cbRetainLastActionToggled);
    connect(cbGotoAction, &QCheckBox::toggled, this, &TOptionsDlg::cbGotoActionToggled);
    // activated is emitted only on a user choice, not on the setCurrentIndex calls in Fill or
    // SetActions. Picking an action by hand therefore checks cbGotoAction.
    connect(cbActions, &QComboBox::activated, this, &TOptionsDlg::cbActionsActivated);
}

void TOptionsDlg::BuildMenuPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->addLayout(SectionTitle(page, QStringLiteral("lblMenuTitle"), 4126));
    auto* label = new QLabel(page);
    label->setObjectName(QStringLiteral("lblMenuLocation"));
    FTexts.push_back({label, 4109});
    deMenuLocation = FolderEdit(page, QStringLiteral("deMenuLocation"));
    label->setBuddy(deMenuLocation);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(deMenuLocation, 1);
    v->addLayout(row);
    cbSyncCutterMenu = CheckBox(page, QStringLiteral("cbSyncCutterMenu"));
    FTexts.push_back({cbSyncCutterMenu, 4105});
    cbSyncDiskMenu = CheckBox(page, QStringLiteral("cbSyncDiskMenu"));
    FTexts.push_back({cbSyncDiskMenu, 4106});
    cbLinkCalib = CheckBox(page, QStringLiteral("cbLinkCalib"));
    FTexts.push_back({cbLinkCalib, 4107});
    cbThousand = CheckBox(page, QStringLiteral("cbThousand"));
    FTexts.push_back({cbThousand, 4134});
    for (QWidget* w : {cbSyncCutterMenu, cbSyncDiskMenu, cbLinkCalib, cbThousand})
        v->addWidget(w);
    v->addStretch(1);
}

void TOptionsDlg::BuildQueuePage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->addLayout(SectionTitle(page, QStringLiteral("lblQueueTitle"), 4127));
    auto* label = new QLabel(page);
    label->setObjectName(QStringLiteral("lblQueueLocation"));
    // Uses the same text number as the menu location label on the previous page.
    FTexts.push_back({label, 4109});
    deQueue = FolderEdit(page, QStringLiteral("deQueue"));
    label->setBuddy(deQueue);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(deQueue, 1);
    v->addLayout(row);
    cbEnableQueue = CheckBox(page, QStringLiteral("cbEnableQueue"));
    FTexts.push_back({cbEnableQueue, 4110});
    cbDeleteQueue = CheckBox(page, QStringLiteral("cbDeleteQueue"));
    FTexts.push_back({cbDeleteQueue, 4111});
    v->addWidget(cbEnableQueue);
    v->addWidget(cbDeleteQueue);
    cbFilterExtension = CheckBox(page, QStringLiteral("cbFilterExtension"));
    FTexts.push_back({cbFilterExtension, 4137});
    edExtension = LineEdit(page, QStringLiteral("edExtension"));
    // Typing stops at MaxExtensionLength characters, and the width below is sized from the same
    // constant.
    edExtension->setMaxLength(MaxExtensionLength);
    // As wide as the longest extension needs (plus frame and cursor), not a folder field's width.
    edExtension->setMaximumWidth(edExtension->fontMetrics().horizontalAdvance(QString(MaxExtensionLength + 1, QLatin1Char('W'))) + 12);
    auto* extRow = new QHBoxLayout;
    extRow->addWidget(cbFilterExtension);
    extRow->addWidget(edExtension);
    extRow->addStretch(1);
    v->addLayout(extRow);
    v->addStretch(1);
}

void TOptionsDlg::BuildDisplayPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->addLayout(SectionTitle(page, QStringLiteral("lblDisplayTitle"), 4128));
    cbShowNUM = CheckBox(page, QStringLiteral("cbShowNUM"));
    FTexts.push_back({cbShowNUM, 4113});
    cbShowCAPS = CheckBox(page, QStringLiteral("cbShowCAPS"));
    FTexts.push_back({cbShowCAPS, 4114});
    cbShowTime = CheckBox(page, QStringLiteral("cbShowTime"));
    FTexts.push_back({cbShowTime, 4115});
    for (QWidget* w : {cbShowNUM, cbShowCAPS, cbShowTime})
        v->addWidget(w);
    v->addStretch(1);
}

// The test-station pages carry no numbered texts: they are never shown to users.
void TOptionsDlg::BuildFilesPage(QWidget* page)
{
    // The form rows use fixed English labels because these pages take no part in SetCaptions.
    auto* form = new QFormLayout(page);
    edParallelPortFile = LineEdit(page, QStringLiteral("edParallelPortFile"));
    form->addRow(QStringLiteral("Parallel port file :"), edParallelPortFile);
    edZiloTestFile = LineEdit(page, QStringLiteral("edZiloTestFile"));
    form->addRow(QStringLiteral("ZILO test file :"), edZiloTestFile);
    cbCutterClass = new QComboBox(page);
    cbCutterClass->setObjectName(QStringLiteral("cbCutterClass"));
    // One item per class, lettered from 'A': class 0 is "Class A" and class 1 is "Class B". The
    // item index is the class number passed to the store.
    for (int c = 0; c < TTestStationSettings::ClassCount; ++c)
        cbCutterClass->addItem(QStringLiteral("Class %1").arg(QChar(u'A' + c)));
    form->addRow(QStringLiteral("Cutter class :"), cbCutterClass);
    edFlashFile = LineEdit(page, QStringLiteral("edFlashFile"));
    // Read-only, so the field changes only through the browse action, which goes through
    // SelectFlashFile and stores the choice for the current class.
    edFlashFile->setReadOnly(true);
    QAction* browse = edFlashFile->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), edFlashFile->text(),
            QStringLiteral("Firmware files (MD*.0*);;All files (*)"));
        if (!file.isEmpty())
            SelectFlashFile(QDir::toNativeSeparators(file));
    });
    form->addRow(QStringLiteral("Firmware file :"), edFlashFile);
    cbFlashMode = new QComboBox(page);
    cbFlashMode->setObjectName(QStringLiteral("cbFlashMode"));
    cbFlashMode->addItems({QStringLiteral("Normal"), QStringLiteral("Turbo")});
    form->addRow(QStringLiteral("USB flash mode :"), cbFlashMode);
    connect(cbCutterClass, &QComboBox::activated, this, &TOptionsDlg::cbCutterClassActivated);
    connect(cbFlashMode, &QComboBox::activated, this, &TOptionsDlg::cbFlashModeActivated);
}

void TOptionsDlg::BuildTestPage(QWidget* page)
{
    auto* form = new QFormLayout(page);
    edMachineSettingsFile = LineEdit(page, QStringLiteral("edMachineSettingsFile"));
    form->addRow(QStringLiteral("Machine settings file :"), edMachineSettingsFile);
    cbSaveTestInfo = CheckBox(page, QStringLiteral("cbSaveTestInfo"));
    cbSaveTestInfo->setText(QStringLiteral("Save test info"));
    form->addRow(cbSaveTestInfo);
    edTestInfoFile = LineEdit(page, QStringLiteral("edTestInfoFile"));
    form->addRow(QStringLiteral("Test info file :"), edTestInfoFile);
    // Pairs the address of each member pointer with its object name, so the loop can assign the
    // fields.
    const std::pair<QCheckBox**, const char*> tools[] = {
        {&cbUseToolDepth, "cbUseToolDepth"}, {&cbUseToolTracking, "cbUseToolTracking"},
        {&cbUseToolUser1, "cbUseToolUser1"}, {&cbUseToolUser2, "cbUseToolUser2"}};
    for (const auto& [box, name] : tools) {
        *box = CheckBox(page, QString::fromLatin1(name));
        (*box)->setText(QString::fromLatin1(name + 2));
        form->addRow(*box);
    }
    // This keeps the file field enabled only while saving is checked. toggled fires only on a
    // change, so FillTestStation sets the starting enabled state itself.
    connect(cbSaveTestInfo, &QCheckBox::toggled, edTestInfoFile, &QWidget::setEnabled);
}

void TOptionsDlg::SetCaptions(const TResourceLibrary* language)
{
    setWindowTitle(LoadText(language, 4100));
    // Tab texts, in the page order set in the constructor.
    const int pageTexts[] = {4101, 4104, 4108, 4112};
    for (int i = 0; i < 4; ++i)
        pcOptions->setTabText(i, LoadText(language, pageTexts[i]));
    // Each entry is a QLabel or a QAbstractButton such as a checkbox. An entry of any other type
    // is skipped.
    for (const auto& [widget, number] : FTexts) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(LoadText(language, number));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(LoadText(language, number));
    }
    CancelBtn->setText(LoadText(language, 2300));
}

// Keeps the selected index across repopulation while it is still in range. For example, index 5
// with three new actions becomes -1, which means no selection. An index of -1 stays -1.
void TOptionsDlg::SetActions(const QStringList& actions)
{
    const int index = cbActions->currentIndex();
    cbActions->clear();
    cbActions->addItems(actions);
    cbActions->setCurrentIndex(index < actions.size() ? index : -1);
}

// state is non-const because QueueEnabled is forced to false when the queue folder does not exist.
// Setting both checkboxes can trigger their toggled handlers. If RetainLastAction and GotoAction
// are both true, Retain is checked first, then checking Goto unchecks Retain and enables
// cbActions, so Goto wins.
void TOptionsDlg::Fill(const TProgramSettings& settings, TOptionsState& state)
{
    cbRetainLastAction->setChecked(settings.RetainLastAction);
    cbGotoAction->setChecked(settings.GotoAction);
    // This relies on cbActions already holding the action list. With an empty combo the count is
    // 0, so every WhatAction maps to -1.
    cbActions->setCurrentIndex(settings.WhatAction >= 0 && settings.WhatAction < cbActions->count() ? settings.WhatAction : -1);
    cbAutoUSB->setChecked(state.AutoUSB);
    seRecentFiles->setValue(state.RecentFilesMaximum);
    deMenuLocation->setText(settings.MenuPath);
    cbSyncCutterMenu->setChecked(settings.SyncCutterMenu);
    cbSyncDiskMenu->setChecked(settings.SyncDiskWithCutter);
    cbLinkCalib->setChecked(settings.LinkCalibration);
    cbThousand->setChecked(settings.ShowThousandsDelimiter);
    deQueue->setText(state.QueueFolder);
    if (!QDir(state.QueueFolder).exists())
        state.QueueEnabled = false;
    cbEnableQueue->setChecked(state.QueueEnabled);
    cbDeleteQueue->setChecked(settings.DeleteSpooledFiles);
    cbFilterExtension->setChecked(settings.UseFileExtension);
    edExtension->setText(settings.SpoolerFileExtension);
    cbShowNUM->setChecked(settings.ShowNum);
    cbShowCAPS->setChecked(settings.ShowCaps);
    cbShowTime->setChecked(settings.ShowTime);
    edLineLog->setText(settings.LineLogFile);
}

// Copies the widgets back. WhatAction keeps its old value when no action is selected. Only the log
// file name is trimmed; the other texts are taken as typed.
void TOptionsDlg::Apply(TProgramSettings& settings, TOptionsState& state) const
{
    settings.RetainLastAction = cbRetainLastAction->isChecked();
    if (cbActions->currentIndex() >= 0)
        settings.WhatAction = cbActions->currentIndex();
    settings.GotoAction = cbGotoAction->isChecked();
    state.AutoUSB = cbAutoUSB->isChecked();
    state.RecentFilesMaximum = seRecentFiles->value();
    settings.MenuPath = deMenuLocation->text();
    settings.SyncCutterMenu = cbSyncCutterMenu->isChecked();
    settings.SyncDiskWithCutter = cbSyncDiskMenu->isChecked();
    settings.LinkCalibration = cbLinkCalib->isChecked();
    settings.ShowThousandsDelimiter = cbThousand->isChecked();
    state.QueueEnabled = cbEnableQueue->isChecked();
    state.QueueFolder = deQueue->text();
    settings.DeleteSpooledFiles = cbDeleteQueue->isChecked();
    settings.UseFileExtension = cbFilterExtension->isChecked();
    settings.SpoolerFileExtension = edExtension->text();
    settings.ShowNum = cbShowNUM->isChecked();
    settings.ShowCaps = cbShowCAPS->isChecked();
    settings.ShowTime = cbShowTime->isChecked();
    settings.LineLogFile = edLineLog->text().trimmed();
}

// Keeps the two choices exclusive. Retaining the last action disables the action list, and
// clearing it enables the list again.
void TOptionsDlg::cbRetainLastActionToggled(bool checked)
{
    if (checked)
        cbGotoAction->setChecked(false);
    cbActions->setEnabled(!checked);
}

// Unchecking Goto leaves cbActions enabled; only checking Retain disables it.
void TOptionsDlg::cbGotoActionToggled(bool checked)
{
    if (checked) {
        cbRetainLastAction->setChecked(false);
        cbActions->setEnabled(true);
    }
}

// Any user choice from the list implies going to that action.
void TOptionsDlg::cbActionsActivated(int)
{
    cbGotoAction->setChecked(true);
}

// Loads the stored test-station values into the hidden pages and applies the stored page style to
// the visible tabs.
void TOptionsDlg::FillTestStation()
{
    TTestStationSettings t;
    t.Load(*FTestStore);
    edParallelPortFile->setText(t.ParallelPortFile);
    edZiloTestFile->setText(t.ZiloTestFile);
    cbCutterClass->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the handler is called directly to load class 0's
    // firmware file and mode.
    cbCutterClassActivated(0);
    edMachineSettingsFile->setText(t.MachineSettingsFile);
    cbSaveTestInfo->setChecked(t.SaveTestInfo);
    edTestInfoFile->setText(t.TestInfoFile);
    // Set explicitly because setChecked emits toggled only on a change, and the connection in
    // BuildTestPage would not run if the value stayed false.
    edTestInfoFile->setEnabled(t.SaveTestInfo);
    cbUseToolDepth->setChecked(t.UseToolDepth);
    cbUseToolTracking->setChecked(t.UseToolTracking);
    cbUseToolUser1->setChecked(t.UseToolUser1);
    cbUseToolUser2->setChecked(t.UseToolUser2);
    ApplyPageStyle(t.PageStyle);
}

// "tsButtons" gives document-mode tabs with a base line, and "tsFlatButtons" gives document mode
// without the base. Any other value, including an empty one, gives normal tabs with a base.
void TOptionsDlg::ApplyPageStyle(const QString& style)
{
    const bool buttons = style == QLatin1String("tsButtons") || style == QLatin1String("tsFlatButtons");
    pcOptions->setDocumentMode(buttons);
    pcOptions->tabBar()->setDrawBase(style != QLatin1String("tsFlatButtons"));
}

// Shows the stored firmware file and mode for the chosen class. A stored mode outside the combo's
// range falls back to 0; for example, mode 2 with the two items "Normal" and "Turbo" shows
// "Normal". A negative index does nothing.
void TOptionsDlg::cbCutterClassActivated(int index)
{
    if (index < 0)
        return;
    edFlashFile->setText(TTestStationSettings::ReadFlashFile(*FTestStore, index));
    const int mode = TTestStationSettings::ReadFlashMode(*FTestStore, index);
    cbFlashMode->setCurrentIndex(mode >= 0 && mode < cbFlashMode->count() ? mode : 0);
}

// Writes the mode for the current class to the store at once, whether or not the dialog is later
// accepted. Both indices must be non-negative.
void TOptionsDlg::cbFlashModeActivated(int index)
{
    if (cbCutterClass->currentIndex() >= 0 && index >= 0)
        TTestStationSettings::WriteFlashMode(*FTestStore, cbCutterClass->currentIndex(), index);
}

// Shows the chosen file and stores it for the current class at once, so another class can be
// chosen without losing it.
void TOptionsDlg::SelectFlashFile(const QString& fileName)
{
    edFlashFile->setText(fileName);
    if (cbCutterClass->currentIndex() >= 0)
        TTestStationSettings::WriteFlashFile(*FTestStore, cbCutterClass->currentIndex(), fileName);
}

// Saves the non-class test-station fields over the freshly loaded values, then flushes the store.
// It then creates an empty file for each named file that does not exist yet. The result is false
// if any such creation failed; an empty name or an existing file counts as success.
bool TOptionsDlg::WriteTestStation()
{
    TTestStationSettings t;
    t.Load(*FTestStore);  // the per-class values were stored as they were chosen
    t.ParallelPortFile = edParallelPortFile->text();
    t.ZiloTestFile = edZiloTestFile->text();
    t.SaveTestInfo = cbSaveTestInfo->isChecked();
    t.UseToolDepth = cbUseToolDepth->isChecked();
    t.UseToolTracking = cbUseToolTracking->isChecked();
    t.UseToolUser1 = cbUseToolUser1->isChecked();
    t.UseToolUser2 = cbUseToolUser2->isChecked();
    t.MachineSettingsFile = edMachineSettingsFile->text();
    t.TestInfoFile = edTestInfoFile->text();
    t.Save(*FTestStore);
    FTestStore->Flush();

    bool ok = true;
    for (const QString& name : {t.MachineSettingsFile, t.TestInfoFile}) {
        if (name.isEmpty() || QFileInfo::exists(name))
            continue;
        QFile file(name);
        // NewOnly makes the open fail if the file appeared in the meantime. open is evaluated
        // before ok, so the second file is still tried after the first fails.
        ok = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && ok;
    }
    return ok;
}

void TOptionsDlg::OKBtnClick()
{
    // The result of WriteTestStation is not checked: the dialog is accepted either way.
    WriteTestStation();
    accept();
}
