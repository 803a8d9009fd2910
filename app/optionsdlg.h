#pragma once

#include "programsettings.h"
#include "teststationsettings.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TResourceLibrary;
class TSettingsStore;

// Values the Options dialog edits that belong to other parts of the main window.
struct TOptionsState {
    bool QueueEnabled = false;   // the queue folder watcher runs
    QString QueueFolder;         // the folder it watches
    bool AutoUSB = false;        // the connection tries USB first
    int RecentFilesMaximum = 4;  // entries of the recent-files list
};

// The Options dialog: four pages of program options and two never-shown test-station pages
// whose values live under their own key and are written by the dialog itself.
//
// Use: create, SetActions, Fill, exec; on OK Apply, then act on the changed values.
class TOptionsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int MinRecentFiles = 4;
    static constexpr int MaxRecentFiles = 10;
    static constexpr int MaxExtensionLength = 5;

    explicit TOptionsDlg(const TResourceLibrary* language, QWidget* parent = nullptr);
    ~TOptionsDlg() override;

    // Captions by text number.
    void SetCaptions(const TResourceLibrary* language);

    // Entries of the start-up action list (the main window's item list).
    void SetActions(const QStringList& actions);

    // Fills the controls. A queue folder that does not exist switches the watcher off first:
    // state.QueueEnabled is cleared, and the caller stops its watcher accordingly.
    void Fill(const TProgramSettings& settings, TOptionsState& state);

    // Copies the controls back into the settings and the state.
    void Apply(TProgramSettings& settings, TOptionsState& state) const;

    // The OK steps of the test-station pages: store their values and create the named machine
    // settings and test info files when missing. False when such a file could not be created.
    bool WriteTestStation();

    // A firmware file chosen for the selected cutter class; stored at once.
    void SelectFlashFile(const QString& fileName);

    // The test-station store (tests read it back).
    TSettingsStore& TestStationStore() { return *FTestStore; }

private:
    // A section title followed by a line that starts a fixed gap to its right.
    QHBoxLayout* SectionTitle(QWidget* page, const QString& name, int textNumber);
    void BuildCommonPage(QWidget* page);
    void BuildMenuPage(QWidget* page);
    void BuildQueuePage(QWidget* page);
    void BuildDisplayPage(QWidget* page);
    void BuildFilesPage(QWidget* page);
    void BuildTestPage(QWidget* page);
    void FillTestStation();
    void ApplyPageStyle(const QString& style);

    void cbRetainLastActionToggled(bool checked);
    void cbGotoActionToggled(bool checked);
    void cbActionsActivated(int index);
    void cbCutterClassActivated(int index);
    void cbFlashModeActivated(int index);
    void OKBtnClick();

    std::unique_ptr<TSettingsStore> FTestStore;

    QTabWidget* pcOptions = nullptr;
    std::vector<std::pair<QWidget*, int>> FTexts;  // labels and boxes captioned by text number

    QCheckBox* cbRetainLastAction = nullptr;
    QCheckBox* cbGotoAction = nullptr;
    QComboBox* cbActions = nullptr;
    QCheckBox* cbAutoUSB = nullptr;
    QLabel* lblRecentFiles = nullptr;
    QSpinBox* seRecentFiles = nullptr;
    QLabel* lblRecentEntries = nullptr;

    QLineEdit* deMenuLocation = nullptr;
    QCheckBox* cbSyncCutterMenu = nullptr;
    QCheckBox* cbSyncDiskMenu = nullptr;
    QCheckBox* cbLinkCalib = nullptr;
    QCheckBox* cbThousand = nullptr;

    QLineEdit* deQueue = nullptr;
    QCheckBox* cbEnableQueue = nullptr;
    QCheckBox* cbDeleteQueue = nullptr;
    QCheckBox* cbFilterExtension = nullptr;
    QLineEdit* edExtension = nullptr;
    QLineEdit* edLineLog = nullptr; // the line traffic log file for a support case

    QCheckBox* cbShowNUM = nullptr;
    QCheckBox* cbShowCAPS = nullptr;
    QCheckBox* cbShowTime = nullptr;

    // Test-station pages.
    QLineEdit* edParallelPortFile = nullptr;
    QLineEdit* edZiloTestFile = nullptr;
    QComboBox* cbCutterClass = nullptr;
    QLineEdit* edFlashFile = nullptr;
    QComboBox* cbFlashMode = nullptr;
    QLineEdit* edMachineSettingsFile = nullptr;
    QCheckBox* cbSaveTestInfo = nullptr;
    QLineEdit* edTestInfoFile = nullptr;
    QCheckBox* cbUseToolDepth = nullptr;
    QCheckBox* cbUseToolTracking = nullptr;
    QCheckBox* cbUseToolUser1 = nullptr;
    QCheckBox* cbUseToolUser2 = nullptr;

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};
