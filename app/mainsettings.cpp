// What the main window keeps in the settings store beside its named options: the window's
// placement, the stored properties of its components and the toolbar layout; and the Options
// and About commands.
#include "mainunit.h"

#include "linetraffic.h"

#include "aboutform.h"
#include "menuparameterlist.h"
#include "menuparameters.h"
#include "optionsdlg.h"
#include "settingsstore.h"
#include "userdialogs.h"
#include "varnocutter.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDockWidget>
#include <QDir>
#include <QFile>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

// Section name for every value in this file. It is also the subkey under which the toolbar layout
// is kept, as FSettingsKey + "\" + Main, apart from the values RestoreStoredProperties reads.
const QString Main = QStringLiteral("Main");
// Stored properties written by an older layout of the window are not restored.
constexpr int FormVersion = 1;

// Joins the color dialog's custom colors, in slot order, into one comma-separated string of color
// names, so that they fit in a single string value. SetCustomColors reads it back.
QString CustomColors()
{
    QStringList colors;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        colors << QColorDialog::customColor(i).name();
    return colors.join(QLatin1Char(','));
}

// Restores by position: entry i goes to custom slot i. Entries beyond customCount are ignored. An
// entry that does not parse as a color leaves its slot as it is. Empty text changes nothing.
void SetCustomColors(const QString& text)
{
    const QStringList colors = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < colors.size() && i < QColorDialog::customCount(); ++i) {
        const QColor c = QColor::fromString(colors.at(i).trimmed());
        if (c.isValid())
            QColorDialog::setCustomColor(i, c);
    }
}

// An empty folder means there is no queue folder, so nothing is created or removed. Otherwise the
// folder is created, with any missing parents, before the log is removed. A log that is not there
// is no error: the result of remove is not checked.
void RemoveCutLog(const QString& queueFolder)
{
    if (queueFolder.isEmpty())
        return;
    QDir().mkpath(queueFolder);
    // The cut log is another program's; a stale one must not be taken for this session's.
    QFile::remove(QDir(queueFolder).filePath(QStringLiteral("CutLog.txt")));
}

} // namespace

// Reads back what SaveStoredProperties writes, under the given key. Each read falls back to the
// control's current state, so a value that is missing keeps the built-in default. A store without
// FormVersion reads as 0 and is skipped whole, as is any store whose version is below the
// constant.
void TMainForm::RestoreStoredProperties(const QString& key)
{
    const TSettingsStore store(key);
    if (store.ReadInteger(Main, QStringLiteral("FormVersion"), 0) < FormVersion)
        return;
    // An empty placement means it was never written, for example when the window was not shown at
    // save time. The geometry is then left as built.
    const QByteArray placement = store.ReadBinary(Main, QStringLiteral("Placement"));
    if (!placement.isEmpty())
        restoreGeometry(placement);

    const auto check = [&](QAction* action, const char* name) {
        action->setChecked(store.ReadBool(Main, QLatin1String(name), action->isChecked()));
    };
    pnlItems->setVisible(store.ReadBool(Main, QStringLiteral("pnlItems.Visible"), !pnlItems->isHidden()));
    // A width is taken only if it lies in 1..MaxItemPanelWidth. The second pane keeps its size,
    // but never less than 1. For example, stored 300 with sizes {200, 0} gives {300, 1}.
    const int width = store.ReadInteger(Main, QStringLiteral("pnlItems.Width"), Splitter1->sizes().value(0));
    if (width > 0 && width <= MaxItemPanelWidth) {
        FItemPanelWidth = width;
        const QList<int> sizes = Splitter1->sizes();
        Splitter1->setSizes({width, qMax(1, sizes.value(1))});
    }
    check(mnuShowHints, "mnuShowHints.Checked");
    check(mnuStatusBar, "mnuStatusBar.Checked");
    check(mnuStandard, "mnuStandard.Checked");
    check(mnuCommunication, "mnuCommunication.Checked");
    check(mnuAutodetectbaudrate, "mnuAutodetectbaudrate.Checked");
    // Metric and English units are one stored flag: only the chosen action is checked here.
    const bool metric = store.ReadBool(Main, QStringLiteral("mnuMetricUnits.Checked"), mnuMetricUnits->isChecked());
    (metric ? mnuMetricUnits : mnuEnglishUnits)->setChecked(true);
    FQueueEnabled = store.ReadBool(Main, QStringLiteral("Queue.Enabled"), FQueueEnabled);
    FQueueFolder = store.ReadString(Main, QStringLiteral("Queue.WatchDir"), FQueueFolder);
    const int style = store.ReadInteger(Main, QStringLiteral("pcToolProperties.Style"), FToolPageStyle);
    // A style outside 0..2 falls back to 0. For example, a stored 5 gives 0.
    FToolPageStyle = style >= 0 && style <= 2 ? style : 0;
    SetCustomColors(store.ReadString(Main, QStringLiteral("ColorDialog1.CustomColors"), QString()));
    VarnoCutter1->SetAutoUSB(store.ReadBool(Main, QStringLiteral("VarnoCutter1.AutoUSB"), VarnoCutter1->AutoUSB()));
    const int port = store.ReadInteger(Main, QStringLiteral("VarnoCutter1.Port"), int(VarnoCutter1->Port()));
    // Any stored number other than prtUSB's value becomes prtSerial.
    VarnoCutter1->SetPort(port == int(prtUSB) ? prtUSB : prtSerial);
    const int recent = store.ReadInteger(Main, QStringLiteral("mruTxFiles.Maximum"), FRecentFilesMaximum);
    // The stored count is clamped to the dialog's range. For example, a value above MaxRecentFiles
    // becomes MaxRecentFiles.
    FRecentFilesMaximum = qBound(TOptionsDlg::MinRecentFiles, recent, TOptionsDlg::MaxRecentFiles);

    // These are applied only after every read, so the status bar, the toolbars and the hints
    // follow the restored checks.
    statusBar()->setVisible(mnuStatusBar->isChecked());
    SetToolBarsFromChecks();
    SetShowHints(mnuShowHints->isChecked());
    RestoreViewProperties();
}

// Writes under FSettingsKey, not a passed key, and sets FPropertiesSaved before anything else. The
// FormVersion written here is what lets RestoreStoredProperties accept the store next time.
void TMainForm::SaveStoredProperties()
{
    FPropertiesSaved = true;
    TSettingsStore store(FSettingsKey);
    store.WriteInteger(Main, QStringLiteral("FormVersion"), FormVersion);
    // The placement is written only once the window has been shown. Otherwise the placement stored
    // earlier stays.
    if (FShown)
        store.WriteBinary(Main, QStringLiteral("Placement"), saveGeometry());
    store.WriteBool(Main, QStringLiteral("pnlItems.Visible"), !pnlItems->isHidden());
    // FItemPanelWidth is refreshed before it is written. A width of 0 or less is not written, so
    // the stored width stays.
    RememberItemPanelWidth();
    if (FItemPanelWidth > 0)
        store.WriteInteger(Main, QStringLiteral("pnlItems.Width"), FItemPanelWidth);
    const auto check = [&](QAction* action, const char* name) {
        store.WriteBool(Main, QLatin1String(name), action->isChecked());
    };
    check(mnuShowHints, "mnuShowHints.Checked");
    check(mnuStatusBar, "mnuStatusBar.Checked");
    check(mnuStandard, "mnuStandard.Checked");
    check(mnuCommunication, "mnuCommunication.Checked");
    check(mnuAutodetectbaudrate, "mnuAutodetectbaudrate.Checked");
    check(mnuMetricUnits, "mnuMetricUnits.Checked");
    // The toolbar commands are the View menu's items.
    check(mnuStandard, "alViewStandard.Checked");
    check(mnuCommunication, "alViewCommunication.Checked");
    store.WriteBool(Main, QStringLiteral("Queue.Enabled"), FQueueEnabled);
    store.WriteString(Main, QStringLiteral("Queue.WatchDir"), FQueueFolder);
    store.WriteInteger(Main, QStringLiteral("pcToolProperties.Style"), FToolPageStyle);
    store.WriteString(Main, QStringLiteral("ColorDialog1.CustomColors"), CustomColors());
    store.WriteBool(Main, QStringLiteral("VarnoCutter1.AutoUSB"), VarnoCutter1->AutoUSB());
    store.WriteInteger(Main, QStringLiteral("VarnoCutter1.Port"), int(VarnoCutter1->Port()));
    store.WriteInteger(Main, QStringLiteral("mruTxFiles.Maximum"), FRecentFilesMaximum);
    // The main section is flushed before the view properties are saved.
    store.Flush();
    SaveViewProperties();
}

// Uses its own store, the Main subkey with a Toolbars section, apart from the values
// RestoreStoredProperties reads. An empty state leaves the docks and toolbars as built.
void TMainForm::LoadToolbarLayout()
{
    const TSettingsStore store(FSettingsKey + QStringLiteral("\\") + Main);
    const QByteArray state = store.ReadBinary(QStringLiteral("Toolbars"), QStringLiteral("State"));
    if (!state.isEmpty())
        restoreState(state);
    // The next job's drawing shows with the queue's files, whatever the stored layout says.
    dckQueuePreview->setVisible(!FQueuedFiles.isEmpty());
    // A toolbar of a window not yet shown reports no visibility change: read its state here.
    mnuStandard->setChecked(!tbStandard->isHidden());
    mnuCommunication->setChecked(!tbCommunication->isHidden());
}

// The counterpart of LoadToolbarLayout: it writes saveState() to the same subkey and section, then
// flushes.
void TMainForm::SaveToolbarLayout()
{
    TSettingsStore store(FSettingsKey + QStringLiteral("\\") + Main);
    store.WriteBinary(QStringLiteral("Toolbars"), QStringLiteral("State"), saveState());
    store.Flush();
}

// An empty folder takes the settings' default. The filter always comes from the settings, and any
// old cut log in the folder is removed.
void TMainForm::PrepareQueueFolder()
{
    if (FQueueFolder.isEmpty())
        FQueueFolder = FSettings.DefaultQueueFolder();
    FQueueFilter = FSettings.QueueFilter();
    RemoveCutLog(FQueueFolder);
}

// A log that cannot be opened is only reported: a warning shows the file name and the error on two
// lines. Nothing is retried.
void TMainForm::OpenLineLog()
{
    QString error;
    if (!LineTraffic::WriteToFile(FSettings.LineLogFile, &error))
        ShowMessage(QMessageBox::Warning, FSettings.LineLogFile + QStringLiteral("\n") + error, QMessageBox::Ok);
}

// The dialog gets the entries of cbItemList and the current state. Fill may change
// state.QueueEnabled, and that change is kept even when the dialog is cancelled.
void TMainForm::alConfigOptionsExecute()
{
    TOptionsDlg dialog(FLanguageLibrary, this);
    QStringList actions;
    for (int i = 0; i < cbItemList->count(); ++i)
        actions << cbItemList->itemText(i);
    dialog.SetActions(actions);
    TOptionsState state{FQueueEnabled, FQueueFolder, VarnoCutter1->AutoUSB(), FRecentFilesMaximum};
    dialog.Fill(FSettings, state);
    FQueueEnabled = state.QueueEnabled; // a queue folder that is gone switches the watcher off

    // On accept, the folder and filter are set and the old log is removed before SetupQueue(true).
    // That call sends the files already listed only if the watcher has just become active.
    if (FDialogs->Exec(&dialog) == QDialog::Accepted) {
        dialog.Apply(FSettings, state);
        VarnoCutter1->SetAutoUSB(state.AutoUSB);
        FRecentFilesMaximum = state.RecentFilesMaximum;
        TrimRecentFiles();
        Enable(mnuLoadCalibration, !FSettings.LinkCalibration);

        // Switching the queue on here sends the files already waiting in its folder.
        FQueueEnabled = state.QueueEnabled;
        FQueueFolder = state.QueueFolder;
        FQueueFilter = FSettings.QueueFilter();
        RemoveCutLog(FQueueFolder);
        SetupQueue(true);

        OpenLineLog();
        RebuildStatusPanels();
        if (FSettings.ShowTime)
            StatusBarTimer->start();
        else
            StatusBarTimer->stop();
    }
    // These steps run whether or not the dialog was accepted. FCutterItems may be null, in which
    // case only the menu list gets the separator setting.
    EnableCalibrate();
    if (FCutterItems)
        FCutterItems->SetShowThousandSep(FSettings.ShowThousandsDelimiter);
    MenuParameterList()->SetShowThousandSep(FSettings.ShowThousandsDelimiter);
}

void TMainForm::mnuAboutClick()
{
    // The form checks its logo itself. A non-empty LogoError is shown as a critical message, in
    // place of the box.
    TAboutForm form(FLanguageLibrary, this);
    // The branding is required: without its logo the box is not shown.
    if (!form.LogoError().isEmpty()) {
        ShowMessage(QMessageBox::Critical, form.LogoError(), QMessageBox::Ok);
        return;
    }
    FDialogs->Exec(&form);
}
