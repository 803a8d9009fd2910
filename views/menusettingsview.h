#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class TListView;
class TMenuParamForm;
class TMenuParameter;
class TMenuParameterList;
class TViewHost;

// The menu settings views ("User Configurations": the active configuration's user menu;
// "System Information": the system menu): every item in a list with its editor beside it or
// in the floating editor, Apply and Cancel. Edits live in the list's collection until they
// are applied or the view is read again.
class TMenuSettingsView : public QWidget {
    Q_OBJECT
public:
    // Pauses of a load, in milliseconds: before closing a link left open, after closing it,
    // before asking for the menu. A real cutter needs them; tests may shorten them.
    struct TTiming {
        int BeforeClose = 500;
        int AfterClose = 1000;
        int BeforeMenu = 500;
    };

    explicit TMenuSettingsView(QWidget* parent = nullptr);

    TMenuParameterList* MenuList() const { return MenuParameterList1; }
    TListView* ListView() const { return lvwMenuItems; }
    QMenu* Popup() const { return pmMenuItems; }

    void SetTiming(const TTiming& timing) { FTiming = timing; }
    // The floating editor, which shares the list's selection and the Apply and Cancel state.
    void SetParamForm(TMenuParamForm* form);

    // Reads the user (or system) menu into the list; true when the list shows a row.
    bool LoadMenuView(TViewHost& host, bool system);

    // Sends the list's changed items ("SET", or "SETSYS" for the system menu) and stores them.
    // True with nothing to send. A refused item ends it: refused then names the cutter's reply.
    // The items count as applied only when everything went through.
    bool ApplyMenuChanges(TViewHost& host, bool system, QString* refused = nullptr);

    // 0..2: icons, small icons, list, edited in the floating editor; 3: details with the
    // editor beside the list.
    void SetViewStyle(int style);
    int ViewStyle() const { return FStyle; }
    // Shows the floating editor for the selected row (not in the details style).
    void ShowProperties();

    // Whether a right click on the list opens its pop-up menu.
    void SetPopupAuto(bool on);
    // Unchecks both sort entries of the pop-up.
    void ClearSortChecks();

    // Apply and Cancel, from the buttons here or in the floating editor.
    std::function<void()> OnApply;
    std::function<void()> OnCancel;

private:
    bool ReadMenu(TViewHost& host, bool system);
    bool SendChanges(TViewHost& host, bool system, QString* refused);
    void SelectItem(TMenuParameter* item);
    void ValueChanged();
    void Sorted(bool ascending);
    void CreateDetails();
    void CreatePopup();

    TTiming FTiming;
    int FStyle = 3;
    TMenuParameterList* MenuParameterList1 = nullptr;
    TMenuParamForm* FParamForm = nullptr;
    TListView* lvwMenuItems = nullptr;
    QFrame* bvlMenuSettings = nullptr;
    QScrollArea* ScrollBoxMenuSetting = nullptr;
    QLabel* lblNewValue = nullptr;
    QListWidget* lbMenuOptions = nullptr;
    QDoubleSpinBox* seNewValue = nullptr;
    QLabel* lblRangeCaption = nullptr;
    QLabel* lblRange = nullptr;
    QLabel* lblParameterUnits = nullptr;
    QLabel* ParameterImage = nullptr;
    QPushButton* cmdTestPattern = nullptr;
    QPushButton* cmdCancelMenu = nullptr;
    QPushButton* cmdApplyMenu = nullptr;
    QMenu* pmMenuItems = nullptr;
    QAction* mnuProperties = nullptr;
    QAction* mnuSortAscending = nullptr;
    QAction* mnuSortDescending = nullptr;
};
