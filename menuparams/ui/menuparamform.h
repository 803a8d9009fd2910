#pragma once

#include "menuparameterlist.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TMenuParameter;

class TResourceLibrary;

// "Menu Parameter": the floating editor of one menu item, a small tool window that stays on
// top. Shows the item's icon and name, its value editors, and buttons to go to the previous or
// next item of the bound list (repeating while held), to cut the item's test pattern, and to
// cancel, apply or close. Its position is kept in the settings store, section "Parameter".
//
// Use (main window): create once, SetMenuList with the main list component; BindEditors when
// the list should edit through this window; from the list's OnSelectItem call ItemSelected and
// SetTestEnabled, from its OnValueChange SetChangesPending; set the On... events.
class TMenuParamForm : public QWidget {
    Q_OBJECT
public:
    explicit TMenuParamForm(QWidget* parent = nullptr, const QString& settingsKey = QStringLiteral("Orvanta"));
    ~TMenuParamForm() override;

    // Caption, button texts and hints from the language library.
    void SetCaptions(const TResourceLibrary* language);

    TMenuParameterList* MenuList() const { return FList; }
    void SetMenuList(TMenuParameterList* list);
    // Links the list's spin edit, option list, range, units and parameter labels to this
    // window's controls.
    void BindEditors();

    // The list selected another item (or none): icon and the previous/next buttons follow.
    void ItemSelected(TMenuParameter* item);
    // Cancel and apply are enabled while the list holds changes.
    void SetChangesPending(bool pending);
    void SetTestEnabled(bool enabled);
    // While the list is bound elsewhere, edits here are copied into these controls.
    void SetMainEditors(QDoubleSpinBox* spin, QListWidget* options);

    QDoubleSpinBox* SpinEdit() const { return seNewValue; }
    QListWidget* OptionsList() const { return lbMenuOptions; }

    // Whether tool tips show; asked each time the window is shown. Shown when not set.
    std::function<bool()> GetShowHints;
    std::function<void()> OnTestPattern;
    std::function<void()> OnCancel;
    std::function<void()> OnApply;
    // The window was closed (by its button, Escape or the title bar).
    std::function<void()> OnClose;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cmdPreviousClick();
    void cmdNextClick();
    void seNewValueChange(double value);
    void lbMenuOptionsClick(int row);
    void UpdateNavigation();
    void SavePosition();
    void RestorePosition();

    QString FSettingsKey;
    QPointer<TMenuParameterList> FList;
    QPointer<QDoubleSpinBox> FMainSpin;
    QPointer<QListWidget> FMainOptions;
    bool FShowHints = true;

    QLabel* ParameterImage = nullptr;
    QLabel* lblMenuParameter = nullptr;
    QLabel* lblNewValue = nullptr;
    QDoubleSpinBox* seNewValue = nullptr;
    QLabel* lblParameterUnits = nullptr;
    QLabel* lblRangeCaption = nullptr;
    QLabel* lblRange = nullptr;
    QListWidget* lbMenuOptions = nullptr;
    QToolButton* cmdPrevious = nullptr;
    QToolButton* cmdNext = nullptr;
    QPushButton* cmdTestPattern = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdClose = nullptr;
};
