#pragma once

#include "listview.h"

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QStandardItem;
class QStandardItemModel;
class TMenuParameters;
class TViewHost;

// The "Users" view: the cutter's user configurations by name, one row each, the active one
// marked. A row can be renamed (on the cutter, or in the settings store for cutters with four
// configurations and no name items), made active, or opened in the settings view.
class TUsersView : public TListView {
    Q_OBJECT
public:
    explicit TUsersView(QWidget* parent = nullptr);

    // The host the view's own commands (rename, set active) work with.
    void SetHost(TViewHost* host) { FHost = host; }

    // Reads the configurations and their names into the host's items and the rows; opens and
    // closes the link. False at the first failed request.
    bool LoadUserNames(TViewHost& host);

    // Renames configuration n: the text is cut to the name's length with commas as blanks, and
    // stored with blanks as "_". Does nothing while another exchange runs.
    void Rename(int configuration, const QString& text);
    // Makes the selected row's configuration the active one.
    void SetActive();
    // Set Active, then OnOpen with the configuration.
    void OpenSelected();
    // Starts editing the selected row's caption.
    void StartRename();

    int SelectedConfiguration() const;
    int ActiveConfiguration() const { return FActive; }
    // The caption of a configuration's row; empty when there is none.
    QString Caption(int configuration) const;
    QString SelectedCaption() const { return Caption(SelectedConfiguration()); }

    // Sorting by a column header: the direction flips after every click.
    void ColumnClick(int column);
    void Sort(bool ascending);
    int SortDirection() const { return FSortDirection; }

    QMenu* Popup() const { return pmUsers; }
    void UpdatePopup();

    // Column widths, for the settings store ("300,150").
    QString ColumnsText() const;
    void SetColumnsText(const QString& text);

    struct TCleanName {
        QString Caption; // shown in the row
        QString Value;   // sent or stored
    };
    static TCleanName CleanName(const QString& text, int maximum);

    // "Open" chose a configuration.
    std::function<void(int configuration)> OnOpen;

    // Renames without taking the work token: for callers that hold it (menu settings files).
    void RenameLocked(TViewHost& host, int configuration, const QString& text);

private:
    bool ReadNames(TViewHost& host);
    bool FillRows(TViewHost& host);
    void SetActiveLocked(TViewHost& host, int configuration);
    QStandardItem* RowItem(int configuration) const;
    void SetRowImage(int configuration, bool active);
    void SetCaption(int configuration, const QString& caption);
    void CaptionEdited(QStandardItem* item);
    void SortRows(int column, int direction);
    void CreatePopup();

    TViewHost* FHost = nullptr;
    QStandardItemModel* FModel = nullptr;
    int FActive = 0;
    int FSortDirection = 1;
    bool FUpdating = false;

    QMenu* pmUsers = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuSetActive = nullptr;
    QAction* mnuRename = nullptr;
    QAction* mnuStyle[4] = {};
    QAction* mnuSortAscending = nullptr;
    QAction* mnuSortDescending = nullptr;
};
