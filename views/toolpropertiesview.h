#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TExchangeQueue;
class TMenuParameter;
class TMenuParameters;
class TViewHost;

// The "Tool Properties" view: the cutter's tool, pressures and offsets, media alignment, coil
// and (in the service view) calibration settings on four pages. Tool, marker and calibration
// values are edited here and sent with Apply; the tool and align-mode choices and the coil
// values go to the cutter's working memory at once, to be stored by Apply or dropped by
// Cancel. Test cuts the pattern of the value being edited, each test beside the previous one.
class TToolPropertiesView : public QWidget {
    Q_OBJECT
public:
    // The pause after storing settings before a test pattern follows; tests may shorten it.
    struct TTiming {
        int AfterStore = 1000;
    };

    explicit TToolPropertiesView(QWidget* parent = nullptr);
    ~TToolPropertiesView() override;

    void SetHost(TViewHost* host);
    void SetTiming(const TTiming& timing) { FTiming = timing; }

    // Reads the items the pages show and binds them; the link stays open for the idle timer.
    // False at the first failed request (the link is then closed).
    bool LoadToolProperties(TViewHost& host);

    // Binds a spin edit (with its caption and units labels) to the host item of that key;
    // false, with the row hidden, when the cutter has no such item.
    bool BindSpinEdit(TViewHost& host, const QString& key, QDoubleSpinBox* spin, QLabel* caption, QLabel* units);
    // Binds a combo box to an option item; false when absent (row hidden) or no option item.
    bool BindComboBox(TViewHost& host, const QString& key, QComboBox* combo, QLabel* caption);

    // The tool family of the tool combo's choice enables its rows: 0 pen, 1 drag knife,
    // 2 tangential knife, 3 pouncer, 4 extra pen; -1 a word not known.
    void UpdateToolControls();
    static int ToolFamily(const QString& toolWord);

    // A spin value in the item's own units: scaled back by its decimals and multiplier.
    static int ItemValue(double spinValue, int decimals, int multiplier);

    // Before a load: every row hidden, the Calibration page only in the service view.
    void PrepareLoad(bool serviceView);
    // The pages in their order; the last one only in the service view.
    static constexpr int CoilPage = 2;
    static constexpr int CalibrationPage = 3;
    void ShowPage(int index);
    // Tabs (0), buttons (1) or flat buttons (2).
    void SetPageStyle(int style);

    // Where the next test pattern starts across the media; a new view starts at 0.
    int TestOffset() const { return FTestOffset; }
    void ResetTestOffset() { FTestOffset = 0; }
    // The test cut of an item: settings edited so far are stored first (with the emulation
    // set to the first one for the pattern), then the pattern is cut at the test offset and
    // the offset moves on. offset is in and out.
    // The same test cut for another collection (the menu list's), at this view's offset, queued
    // like the view's own exchanges; after runs once it is done.
    void PostTest(TMenuParameters* items, const QString& key, std::function<void()> after);
    static bool RunTest(TViewHost& host, TMenuParameters& items, const TMenuParameter& item, int& offset,
        const TTiming& timing);

    QTabWidget* Pages() const { return pcToolProperties; }
    // The view is on screen with its Calibration page in front.
    bool CalibrationPageShown() const;
    QDoubleSpinBox* Spin(const char* name) const;
    QComboBox* Combo(const char* name) const;
    QLabel* Label(const char* name) const;
    QPushButton* ApplyButton() const { return cmdApply; }
    QPushButton* CancelButton() const { return cmdCancel; }
    QPushButton* TestButton() const { return cmdTest; }
    // Exchanges waiting or running.
    TExchangeQueue* Queue() const { return FQueue; }

    // The pop-up of the page control (its styles), shown on a right click on the tabs.
    void SetPagePopup(QMenu* popup) { FPagePopup = popup; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct TRow;
    bool ReadItems(TViewHost& host);
    void BindRows(TViewHost& host);
    bool BindRowKeys(TViewHost& host, TRow& row);
    void PlaceRow(const TRow& row, int slot);
    TRow* RowOf(const QObject* control);
    TMenuParameter* BoundItem(const QObject* control) const;
    void ShowRow(const TRow& row, bool shown);
    void EnableRow(const TRow& row, bool enabled);
    void UpdateButtons();

    // Control events.
    void seToolChange(QDoubleSpinBox* spin);
    void seCoilChange(QDoubleSpinBox* spin);
    void ComboChange(QComboBox* combo);
    void seToolClick(QDoubleSpinBox* spin);
    void cbActiveToolClick();
    void pcToolPropertiesChange();
    void ApplySettings();
    void CancelSettings();
    void cmdTestClick();

    // The exchanges behind them, run from the queue.
    bool CheckLink();
    bool SendItem(TMenuParameter& item);
    void SendCoil(QDoubleSpinBox* spin);
    void SendChoice(QComboBox* combo);
    void StoreOrRestore(bool store);
    void ReadBack(QDoubleSpinBox* spin);

    TViewHost* FHost = nullptr;
    TTiming FTiming;
    TExchangeQueue* FQueue = nullptr;
    QMenu* FPagePopup = nullptr;
    bool FBusy = false;
    int FTestOffset = 0;
    std::vector<TRow> FRows;
    QTabWidget* pcToolProperties = nullptr;
    QPushButton* cmdTest = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;
    QString FTestKey;
};
