#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;

// The folder of the barcode files: a drive list (the file system's roots and the mounted
// volumes), the folder list (the path down to the current folder, then its subfolders), the
// files of the current folder that match the filter, and the filter of cut-file extensions.
class TFolderBrowser : public QWidget {
public:
    explicit TFolderBrowser(QWidget* parent = nullptr);

    // The filter entries as shown, in order; the stored index selects one.
    static const QStringList& Filters();
    // Roots and mounted volumes, each once, sorted.
    static QStringList Drives();

    QString Drive() const;
    void SetDrive(const QString& drive);
    QString Folder() const { return FFolder; }
    // A missing folder gives way to its nearest existing parent.
    void SetFolder(const QString& folder);
    int FilterIndex() const;
    void SetFilterIndex(int index);
    // The shown filter entry ("*.plt").
    QString Filter() const;
    // The selected files' names, in list order.
    QStringList SelectedFiles() const;
    // The files of the folder as listed.
    QStringList Files() const;
    // Lists the folder again.
    void Refresh();

    // The folder, or the filter, changed.
    std::function<void(const QString& folder)> OnFolderChange;
    std::function<void(const QString& filter)> OnFilterChange;

private:
    void FillDrives();
    void FillFolders();
    void FillFiles();
    void DriveChanged(int index);
    void FolderActivated();
    void FilterChanged();

    QString FFolder;
    QComboBox* drivecbBarcodeRoot;
    QListWidget* dirlbBarcodeRoot;
    QListWidget* filelbBarcodeRoot;
    QComboBox* filtercbBarcodeRoot;
    QLabel* lnlBarcodeRoot;
};
