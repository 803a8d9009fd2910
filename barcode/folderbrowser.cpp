/*
 * Shows one folder as a list of its path and subfolders, the files in it that match a filter, a
 * drive box and a filter box, and keeps all of them in step. Every folder change goes through
 * SetFolder: the constructor, a drive pick, a folder activation, SetDrive and Refresh all call it.
 * SetFolder resolves FFolder to an existing folder, selects the drive it lies on, refills the
 * folder and file lists, then reports through OnFolderChange. A filter change refills only the
 * files and reports through OnFilterChange.
 */
#include "folderbrowser.h"

#include "programsettings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStorageInfo>

namespace {

// Each entry's path travels with it.
constexpr int PathRole = Qt::UserRole;

// The folder itself when it exists, else its nearest existing parent, else the first drive.
QString ExistingFolder(const QString& folder)
{
    // A folder of another system ("c:\\") or no folder at all means nothing here.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return TFolderBrowser::Drives().value(0, QDir::rootPath());
    // Cleaning the absolute path removes "." and "..", so each ".." step climbs one real level. If
    // "/data/cuts/old" and "/data/cuts" are both missing, two steps give "/data".
    QDir dir(QDir::cleanPath(QDir(folder).absolutePath()));
    // The loop stops at a root even when that root does not exist, so it cannot climb forever.
    while (!dir.exists() && !dir.isRoot())
        dir.setPath(QDir::cleanPath(dir.absoluteFilePath(QStringLiteral(".."))));
    // Falls back to the first drive, or to the system root when no drive is listed.
    return dir.exists() ? dir.absolutePath() : TFolderBrowser::Drives().value(0, QDir::rootPath());
}

} // namespace

const QStringList& TFolderBrowser::Filters()
{
    // The position of each entry is the index that FilterIndex returns and SetFilterIndex clamps
    // to.
    static const QStringList filters = {QStringLiteral("*.plt"), QStringLiteral("*.dmp"), QStringLiteral("*.dmpl"),
        QStringLiteral("*.hgl"), QStringLiteral("*.hpgl"), QStringLiteral("*.prn")};
    // Checked only in debug builds.
    Q_ASSERT(filters.size() == TProgramSettings::BarcodeExtensionCount);
    return filters;
}

QStringList TFolderBrowser::Drives()
{
    QStringList drives;
    // A root and a mount point can name the same path, such as "/". Cleaning makes the two
    // spellings equal, so removeDuplicates drops the repeat.
    for (const QFileInfo& root : QDir::drives())
        drives << QDir::cleanPath(root.absoluteFilePath());
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            drives << QDir::cleanPath(volume.rootPath());
    }
    drives.removeDuplicates();
    // On Unix-like systems "/" sorts before every longer mount point, so the fallback drive there
    // is the root.
    drives.sort();
    return drives;
}

TFolderBrowser::TFolderBrowser(QWidget* parent)
    : QWidget(parent)
    , drivecbBarcodeRoot(new QComboBox(this))
    , dirlbBarcodeRoot(new QListWidget(this))
    , filelbBarcodeRoot(new QListWidget(this))
    , filtercbBarcodeRoot(new QComboBox(this))
    , lnlBarcodeRoot(new QLabel(this))
{
    drivecbBarcodeRoot->setObjectName(QStringLiteral("drivecbBarcodeRoot"));
    dirlbBarcodeRoot->setObjectName(QStringLiteral("dirlbBarcodeRoot"));
    filelbBarcodeRoot->setObjectName(QStringLiteral("filelbBarcodeRoot"));
    filtercbBarcodeRoot->setObjectName(QStringLiteral("filtercbBarcodeRoot"));
    lnlBarcodeRoot->setObjectName(QStringLiteral("lnlBarcodeRoot"));
    // Extended selection lets SelectedFiles return several names.
    filelbBarcodeRoot->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Filling the empty box selects the first entry, and FilterChanged does not run because the
    // connection is made later.
    filtercbBarcodeRoot->addItems(Filters());

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(lnlBarcodeRoot, 0, 0, 1, 2);
    grid->addWidget(dirlbBarcodeRoot, 1, 0);
    grid->addWidget(filelbBarcodeRoot, 1, 1);
    grid->addWidget(drivecbBarcodeRoot, 2, 0);
    grid->addWidget(filtercbBarcodeRoot, 2, 1);

    // The drive box must be filled first, because SetFolder matches against its entries. With no
    // drives, currentText is empty and ExistingFolder turns it into the system root.
    FillDrives();
    SetFolder(drivecbBarcodeRoot->currentText());
    // activated fires only on a user pick, not on setCurrentIndex, so SetFolder's own drive choice
    // does not loop back here.
    connect(drivecbBarcodeRoot, &QComboBox::activated, this, [this](int index) { DriveChanged(index); });
    connect(dirlbBarcodeRoot, &QListWidget::itemActivated, this, [this] { FolderActivated(); });
    connect(filtercbBarcodeRoot, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
}

void TFolderBrowser::FillDrives()
{
    // Keeps clear and addItems from emitting while the box is rebuilt.
    const QSignalBlocker blocker(drivecbBarcodeRoot);
    drivecbBarcodeRoot->clear();
    drivecbBarcodeRoot->addItems(Drives());
}

QString TFolderBrowser::Drive() const
{
    return drivecbBarcodeRoot->currentText();
}

void TFolderBrowser::SetDrive(const QString& drive)
{
    // A drive that is not there (any more) leaves the folder as it is.
    const QString path = QDir::cleanPath(drive);
    // The drive is cleaned before matching, the same way Drives() stores its entries.
    if (drivecbBarcodeRoot->findText(path) >= 0)
        SetFolder(path);
}

void TFolderBrowser::SetFolder(const QString& folder)
{
    FFolder = ExistingFolder(folder);
    // The drive is the longest root the folder lies on.
    int best = -1;
    for (int i = 0; i < drivecbBarcodeRoot->count(); ++i) {
        const QString root = drivecbBarcodeRoot->itemText(i);
        // The folder must equal the root or start with the root plus "/", so "/mnt/data2" does not
        // match the drive "/mnt/data". A root that already ends in "/" is used as it is.
        const bool on = FFolder == root || FFolder.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        // The longest match wins. For "/mnt/usb/cuts", both "/" and "/mnt/usb" match, and
        // "/mnt/usb" is chosen.
        if (on && (best < 0 || root.size() > drivecbBarcodeRoot->itemText(best).size()))
            best = i;
    }
    // When no root matches, the box keeps its previous selection.
    if (best >= 0) {
        const QSignalBlocker blocker(drivecbBarcodeRoot);
        drivecbBarcodeRoot->setCurrentIndex(best);
    }
    lnlBarcodeRoot->setText(QDir::toNativeSeparators(FFolder));
    FillFolders();
    FillFiles();
    // Runs after both lists are refilled, so a handler that calls Files() sees the new folder.
    if (OnFolderChange)
        OnFolderChange(FFolder);
}

void TFolderBrowser::FillFolders()
{
    dirlbBarcodeRoot->clear();
    // The path down to the folder, each step indented under the one before, then its subfolders.
    QStringList chain;
    // Each step up is prepended, so the chain runs from the root down. For example, "/data/cuts"
    // gives "/", "/data", "/data/cuts".
    for (QDir dir(FFolder);; dir.cdUp()) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot())
            break;
    }
    const auto add = [this](const QString& path, int depth) {
        // A root has no file name, so it shows its native path instead.
        const QString name = QDir(path).isRoot() ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
        // Two spaces per level of depth. At depth 2, "cuts" shows as "    cuts".
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, dirlbBarcodeRoot);
        item->setData(PathRole, path);
        return item;
    };
    for (int i = 0; i < chain.size(); ++i)
        dirlbBarcodeRoot->setCurrentItem(add(chain.at(i), i));
    const QStringList subfolders = QDir(FFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders)
        add(QDir(FFolder).filePath(name), int(chain.size()));
}

void TFolderBrowser::FillFiles()
{
    filelbBarcodeRoot->clear();
    const QStringList files = QDir(FFolder).entryList({Filter()}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    filelbBarcodeRoot->addItems(files);
}

void TFolderBrowser::Refresh()
{
    // A folder deleted in the meantime gives way to its nearest existing parent, and
    // OnFolderChange fires again.
    SetFolder(FFolder);
}

void TFolderBrowser::DriveChanged(int index)
{
    SetFolder(drivecbBarcodeRoot->itemText(index));
}

void TFolderBrowser::FolderActivated()
{
    // Uses the stored path, not the indented text.
    if (const QListWidgetItem* item = dirlbBarcodeRoot->currentItem())
        SetFolder(item->data(PathRole).toString());
}

int TFolderBrowser::FilterIndex() const
{
    return filtercbBarcodeRoot->currentIndex();
}

void TFolderBrowser::SetFilterIndex(int index)
{
    // Clamped to the filter range. With six filters, 9 becomes 5 and -1 becomes 0.
    filtercbBarcodeRoot->setCurrentIndex(qBound(0, index, int(Filters().size()) - 1));
}

QString TFolderBrowser::Filter() const
{
    return filtercbBarcodeRoot->currentText();
}

void TFolderBrowser::FilterChanged()
{
    FillFiles();
    if (OnFilterChange)
        OnFilterChange(Filter());
}

QStringList TFolderBrowser::SelectedFiles() const
{
    QStringList names;
    // Bare names without the folder, in the name order that FillFiles sorted them in.
    for (int i = 0; i < filelbBarcodeRoot->count(); ++i) {
        if (filelbBarcodeRoot->item(i)->isSelected())
            names << filelbBarcodeRoot->item(i)->text();
    }
    return names;
}

QStringList TFolderBrowser::Files() const
{
    QStringList names;
    for (int i = 0; i < filelbBarcodeRoot->count(); ++i)
        names << filelbBarcodeRoot->item(i)->text();
    return names;
}
