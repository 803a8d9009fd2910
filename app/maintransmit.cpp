// Sending cut files: the Transmit File command, the recent files, drops and handed-over files,
// the queue folder, and the firmware flash.
#include "mainunit.h"

#include "barcodeserver.h"
#include "comport.h"
#include "cutfile.h"
#include "cuttercommands.h"
#include "messagepump.h"
#include "infoview.h"
#include "menuparameter.h"
#include "menuparameters.h"
#include "optionsdlg.h"
#include "plotestimate.h"
#include "plotfile.h"
#include "plotpreview.h"
#include "queuewatcher.h"
#include "settingsstore.h"
#include "userdialogs.h"
#include "varnocutter.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#endif

namespace {

const QString kRecentSection = QStringLiteral("Recent Files");
constexpr int kFreeRetryMs = 100; // how soon a pass looks again while the link is taken

QString TextOr(const QString& text, const char* fallback)
{
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// One version of a file: another program may replace a queued job by a new one of the same
// name, or write into it, while it goes out.
struct TFileStamp {
    bool Exists = false;
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 ModifiedNs = 0;

    static TFileStamp Of(const QString& path)
    {
        TFileStamp stamp;
#ifdef Q_OS_UNIX
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return stamp;
        stamp.Device = st.st_dev;
        stamp.Inode = st.st_ino;
        stamp.Size = st.st_size;
        stamp.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#else
        const QFileInfo info(path);
        if (!info.isFile())
            return stamp;
        stamp.Size = info.size();
        stamp.ModifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
        stamp.Exists = true;
        return stamp;
    }
    bool SameFile(const TFileStamp& o) const { return Device == o.Device && Inode == o.Inode; }
    bool operator==(const TFileStamp&) const = default;
};

// Whether a program (this one included) has the file open for writing. Nothing here can deny
// others the writing, but a read lease is granted only while nobody writes; it is given back at
// once. Where no lease is to be had (not the file's owner, a network share) nothing is known.
bool BeingWritten(int fd)
{
#ifdef Q_OS_LINUX
    // A writer opening the file in between breaks the lease with this signal, which is ignored
    // unless handled (the default would end the program).
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
#else
    Q_UNUSED(fd);
    return false;
#endif
}

} // namespace

void TMainForm::CreateTransmit()
{
    setAcceptDrops(true);
    connect(tbbTransmit, &QAction::triggered, this, &TMainForm::mnuTransmitFileClick);
    connect(mnuTransmitFile, &QAction::triggered, this, &TMainForm::mnuTransmitFileClick);
    connect(mnuClearMRU, &QAction::triggered, this, &TMainForm::mnuClearMRUClick);
    // The flash waits in message loops of its own: it starts after the menu has closed.
    connect(alFlash, &QAction::triggered, this, [this] { alFlashExecute(false); }, Qt::QueuedConnection);
    FQueue = new TQueueWatcher(this);
    FQueue->setObjectName(QStringLiteral("Queue"));
    FQueue->OnFilesChanged = [this](const QStringList& added, const QStringList& removed) {
        QueueFilesChanged(added, removed);
    };
    CreateQueuePreview();
}

void TMainForm::CreateQueuePreview()
{
    dckQueuePreview = new QDockWidget(QStringLiteral("Next job"), this);
    dckQueuePreview->setObjectName(QStringLiteral("dckQueuePreview"));
    Caption(dckQueuePreview, 4204);
    FQueuePreview = new TPlotPreview(dckQueuePreview);
    FQueuePreview->setObjectName(QStringLiteral("QueuePreview"));
    dckQueuePreview->setWidget(FQueuePreview);
    addDockWidget(Qt::RightDockWidgetArea, dckQueuePreview);
    dckQueuePreview->hide();
}

void TMainForm::UpdateQueuePreview()
{
    const QString head = FQueuedFiles.value(0);
    dckQueuePreview->setVisible(!head.isEmpty());
    FQueuePreview->SetCutter(CutterContext());
    if (head == FQueuePreviewHead)
        return;
    FQueuePreviewHead = head;
    FQueuePreview->ShowFile(head);
}

TCutterContext TMainForm::CutterContext() const
{
    TCutterContext cutter;
    if (FCutterItems)
        if (const TMenuParameter* velocity = FCutterItems->Item(FCutterItems->IndexOf(QStringLiteral("VELOCITY"))))
            cutter.Velocity = velocity->Value();
    // The Info view's reading is the later one; the identification's when the view has none.
    if (FInfoView && FInfoView->MediaWidth() > 0)
        cutter.MediaWidth = FInfoView->MediaWidth() / 10.0;
    else if (VarnoCutter1->MediaLoaded && VarnoCutter1->MediaWidth > 0)
        cutter.MediaWidth = VarnoCutter1->MediaWidth;
    return cutter;
}

bool TMainForm::ConfirmMediaFits(const QString& path)
{
    const TCutterContext cutter = CutterContext();
    // A pipe or device is not read ahead: that would block on one nobody writes into, and
    // take the bytes the cutter is to get.
    if (cutter.MediaWidth <= 0 || !QFileInfo(path).isFile())
        return true;
    // A file that is no plot file here still goes out as it is: the cutter may know better.
    const TPlotFile plot = TPlotFile::Read(path);
    if (!plot.Valid() || !PlotEstimate::WiderThanMedia(plot, cutter))
        return true;
    const bool inches = !MetricUnits();
    const QString text = Text(4205).arg(QFileInfo(path).fileName(),
        PlotEstimate::LengthText(PlotEstimate::JobWidth(plot), inches), PlotEstimate::LengthText(cutter.MediaWidth, inches));
    return FDialogs->Message(this, QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text,
               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

bool TMainForm::LinkFree() const
{
    // The barcode server holds the link open between its reads: files wait until it stops.
    return !FBusy && !FWorking && VarnoCutter1->State() == lsIdle && !tmrDropDelay->isActive()
        && !(FBarcodeServer && FBarcodeServer->Running());
}

bool TMainForm::SendCutFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        ShowMessage(QMessageBox::Critical, Text(3035) + path, QMessageBox::Ok);
        return false;
    }
    // A view may have left the link open in command mode: the file must find the cutter
    // taking plot data again.
    if (VarnoCutter1->Connected() && VarnoCutter1->State() == lsIdle)
        IdleTimerTimer();
    SelectNode(0);
    FPanels[1]->setText(QStringLiteral(" ") + info.fileName()
        + CutFile::SizeText(info.size(), FSettings.ShowThousandsDelimiter));
    // Stop is offered while the file goes out.
    const bool wasOpen = VarnoCutter1->Connected();
    if (!wasOpen)
        LinkOpened();
    Enable(pnlItems, false);
    VarnoCutter1->SetShowProgress(true);
    ProgressBar1->setMaximum(500);
    const CutFile::TResult result = CutFile::Send(*VarnoCutter1, path);
    ProgressBar1->setMaximum(100);
    Enable(pnlItems, true);
    if (!wasOpen && !VarnoCutter1->Connected())
        LinkClosed();
    FPanels[1]->clear();
    return result.Complete();
}

void TMainForm::mnuTransmitFileClick()
{
    if (!LinkFree())
        return;
    const QString file = FDialogs->TransmitFileName(this, TextOr(Text(2204), "Transmit File"),
        FRecentFiles.isEmpty() ? FSettings.Path : QFileInfo(FRecentFiles.first()).absolutePath(),
        TextOr(Text(2205), "All cutfiles|*.dmp;*.hgl;*.plt"), Text(2139), CutterContext());
    if (file.isEmpty() || !ConfirmMediaFits(file))
        return;
    pnlClient->setEnabled(false);
    // Only a file that reached the cutter whole counts as sent.
    if (SendCutFile(file))
        AddRecentFile(file);
    pnlClient->setEnabled(true);
}

// ---- recent files

void TMainForm::AddRecentFile(const QString& path)
{
    FRecentFiles.removeAll(path);
    FRecentFiles.prepend(path);
    TrimRecentFiles();
}

void TMainForm::TrimRecentFiles()
{
    while (FRecentFiles.size() > FRecentFilesMaximum)
        FRecentFiles.removeLast();
    SaveRecentFiles();
    UpdateRecentMenu();
}

void TMainForm::mnuClearMRUClick()
{
    FRecentFiles.clear();
    SaveRecentFiles();
    UpdateRecentMenu();
}

void TMainForm::LoadRecentFiles()
{
    const TSettingsStore store(FSettingsKey);
    FRecentFiles.clear();
    for (int i = 1; i <= TOptionsDlg::MaxRecentFiles; ++i) {
        const QString path = store.ReadString(kRecentSection, QStringLiteral("File%1").arg(i), QString());
        if (!path.isEmpty() && !FRecentFiles.contains(path))
            FRecentFiles << path;
    }
    TrimRecentFiles();
}

void TMainForm::SaveRecentFiles()
{
    TSettingsStore store(FSettingsKey);
    for (int i = 1; i <= TOptionsDlg::MaxRecentFiles; ++i) {
        const QString name = QStringLiteral("File%1").arg(i);
        if (i <= FRecentFiles.size())
            store.WriteString(kRecentSection, name, FRecentFiles.at(i - 1));
        else
            store.DeleteValue(kRecentSection, name);
    }
    store.Flush();
}

void TMainForm::UpdateRecentMenu()
{
    for (QAction* action : mnuReopen->actions())
        if (action->property("recentFile").isValid()) {
            mnuReopen->removeAction(action);
            action->deleteLater();
        }
    QAction* before = mnuReopen->actions().value(0);
    for (int i = 0; i < FRecentFiles.size(); ++i) {
        const QString path = FRecentFiles.at(i);
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)), mnuReopen);
        action->setObjectName(QStringLiteral("mnuRecent%1").arg(i + 1));
        action->setProperty("recentFile", path);
        // The entry stays whatever the outcome; the transfer runs after the menu has closed.
        connect(action, &QAction::triggered, this, [this, path] {
            if (!LinkFree() || !ConfirmMediaFits(path))
                return;
            pnlClient->setEnabled(false);
            SendCutFile(path);
            pnlClient->setEnabled(true);
        }, Qt::QueuedConnection);
        mnuReopen->insertAction(before, action);
    }
    Enable(mnuClearMRU, !FRecentFiles.isEmpty());
}

// ---- drops and handed-over files

void TMainForm::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e)
{
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    e->acceptProposedAction();
    DropFiles(paths);
}

void TMainForm::DropFiles(const QStringList& paths)
{
    FDroppedFiles += paths;
    ProcessDroppedFiles();
}

void TMainForm::ProcessDroppedFiles()
{
    if (FDroppedFiles.isEmpty() || FDropScheduled)
        return;
    // Never inside the event that brought the files, and only once the window and the link
    // are free: the transfer waits in the event loop.
    FDropScheduled = true;
    QTimer::singleShot(FDropping || !LinkFree() || FQueueBusy ? kFreeRetryMs : 0, this, [this] {
        FDropScheduled = false;
        if (FDropping || !LinkFree() || FQueueBusy) {
            ProcessDroppedFiles();
            return;
        }
        FDropping = true;
        while (!FDroppedFiles.isEmpty() && !FClosed) {
            const QString path = FDroppedFiles.takeFirst();
            if (CutFile::IsMenuSettingsFile(path))
                DropMenuSettingsFile(path);
            else if (CutFile::IsCutFile(path))
                SendDroppedFile(path);
        }
        FDropping = false;
        // The queue may have waited for the drop.
        ScheduleQueuePass();
    });
}

bool TMainForm::SendDroppedFile(const QString& path)
{
    if (!ConfirmMediaFits(path))
        return false;
    SelectNode(0);
    const bool sent = SendCutFile(path);
    // Only a complete transfer counts as sent.
    if (sent)
        AddRecentFile(path);
    return sent;
}

void TMainForm::DropMenuSettingsFile(const QString& path)
{
    const int configuration = ReadActiveConfiguration();
    if (configuration <= 0)
        return;
    // The file goes into the active configuration's menu list, then to the cutter: once the
    // view has read the list and let go of the link.
    FAfterLoad = [this, path] { ApplyDroppedMenuSettings(path); };
    SelectNode(1);
}

void TMainForm::ApplyDroppedMenuSettings(const QString& path)
{
    QTimer::singleShot(LinkFree() ? 0 : kFreeRetryMs, this, [this, path] {
        if (FClosed)
            return;
        if (!LinkFree()) {
            ApplyDroppedMenuSettings(path);
            return;
        }
        if (LoadMenuSettingsFile(path))
            cmdApplyMenuClick();
    });
}

// ---- the queue folder

void TMainForm::SetQueueTiming(int quietMs, int rescanMs, int retryMs, int settleMs)
{
    FQueue->SetTiming(quietMs, rescanMs);
    FQueueRetryMs = qMax(1, retryMs);
    FQueueSettleMs = qMax(0, settleMs);
}

void TMainForm::SetupQueue(bool sendWaiting)
{
    const bool wasActive = FQueue->Active();
    FQueue->SetFilter(FQueueFilter);
    FQueue->SetFolder(FQueueFolder);
    FQueue->SetActive(FQueueEnabled);
    if (sendWaiting && !wasActive && FQueue->Active())
        QueueFilesChanged(FQueue->Listing(), {});
}

void TMainForm::QueueFilesChanged(const QStringList& added, const QStringList& removed)
{
    const QDir folder(FQueue->Folder());
    for (const QString& name : removed) {
        const QString path = folder.filePath(name);
        // The file being sent stays until its transfer is over.
        if (!(FQueueBusy && !FQueuedFiles.isEmpty() && FQueuedFiles.first() == path))
            FQueuedFiles.removeAll(path);
    }
    for (const QString& name : added) {
        const QString path = folder.filePath(name);
        if (!FQueuedFiles.contains(path))
            FQueuedFiles << path;
    }
    ScheduleQueuePass();
}

void TMainForm::ScheduleQueuePass(int delayMs)
{
    // Every change of the list comes through here.
    UpdateQueuePreview();
    if (FQueuePassScheduled && delayMs > 0)
        return;
    FQueuePassScheduled = true;
    QTimer::singleShot(delayMs, this, [this] {
        FQueuePassScheduled = false;
        QueuePass();
    });
}

bool TMainForm::QueueFileReady(const QString& path)
{
    // Another program may still be writing the file: it must open, and it must have been left
    // unchanged for a while (nothing here can deny others the writing).
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A writer may pause for longer than any quiet time: while it holds the file the job waits.
    if (BeingWritten(file.handle())) {
        FPanels[1]->setText(QStringLiteral(" ") + Text(4208).arg(QFileInfo(path).fileName()));
        return false;
    }
    const QDateTime changed = QFileInfo(file).lastModified();
    return changed.msecsTo(QDateTime::currentDateTime()) >= FQueueSettleMs;
}

void TMainForm::QueuePass()
{
    if (FQueueBusy || FQueuedFiles.isEmpty() || FClosed)
        return;
    if (!LinkFree() || FDropping) {
        ScheduleQueuePass(kFreeRetryMs);
        return;
    }
    const QString path = FQueuedFiles.first();
    if (!QFileInfo(path).isFile()) {
        FQueuedFiles.removeFirst();
        ScheduleQueuePass();
        return;
    }
    if (!QueueFileReady(path)) {
        ScheduleQueuePass(FQueueRetryMs);
        return;
    }
    const TFileStamp before = TFileStamp::Of(path);
    FQueueBusy = true;
    const bool sent = SendCutFile(path);
    FQueueBusy = false;
    if (FAbortRequested && !sent)
        return; // stays first; the next change of the list sends it again
    // A file that is not the one sent (replaced, or written into meanwhile) is a job of its
    // own: it stays, first in the list, and goes once it has settled.
    const TFileStamp after = TFileStamp::Of(path);
    const bool changed = after.Exists && after != before;
    if (!sent || (changed && after.SameFile(before))) {
        // A job that did not reach the cutter whole is never deleted; the user is told.
        const TLinkFailure& failure = VarnoCutter1->LastFailure();
        const QString why = sent ? Text(4209)
            : failure.Failed()   ? failure.Text()
                                 : Text(4207);
        const QString note = Text(4206).arg(QFileInfo(path).fileName(), why);
        FQueueLog << note;
        FPanels[1]->setText(QStringLiteral(" ") + note);
    } else if (!changed && FSettings.DeleteSpooledFiles && QFile::remove(path)) {
        // The folder may have changed while the file went out.
        if (QFileInfo(path).absolutePath() == QDir(FQueue->Folder()).absolutePath())
            FQueue->Forget(QFileInfo(path).fileName());
    }
    // A failed job leaves the list so that the queue goes on.
    if (!changed && !FQueuedFiles.isEmpty() && FQueuedFiles.first() == path)
        FQueuedFiles.removeFirst();
    ScheduleQueuePass();
}

// ---- firmware flash

void TMainForm::alFlashExecute(bool fromCommandLine)
{
    if (!LinkFree())
        return;
    if (!fromCommandLine) {
        const QString file = FDialogs->OpenFileName(this, TextOr(Text(2206), "Select Firmware File"),
            FSettings.Path, TextOr(Text(2207), "All files (*.*)|*.*"));
        if (file.isEmpty())
            return;
        FFlashFile = file;
    }
    if (!BeginWork())
        return;
    const auto restore = [this] {
        VarnoCutter1->SetAutoDetectBaudrate(mnuAutodetectbaudrate->isChecked());
        if (VarnoCutter1->Connected())
            VarnoCutter1->Close();
        EndWork();
    };
    VarnoCutter1->SetLanguage(lngEncapsulated);
    VarnoCutter1->Open();
    if (!VarnoCutter1->Connected()) {
        EndWork();
        return;
    }
    const bool identified = VarnoCutter1->QueryMachine();
    VarnoCutter1->Close();
    if (!identified) {
        EndWork();
        return;
    }
    const QString firmware = VarnoCutter1->Firmware;
    const QString question = Text(3024) + firmware.left(qMax<qsizetype>(0, firmware.size() - 3)) + QStringLiteral(" rev. ")
        + firmware.right(3) + Text(3025) + QFileInfo(FFlashFile).fileName();
    if (FDialogs->Message(this, QMessageBox::Question, QGuiApplication::applicationDisplayName(), question,
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        EndWork();
        return;
    }
    VarnoCutter1->SetAutoDetectBaudrate(false);
    VarnoCutter1->SetLanguage(lngEncapsulated);
    VarnoCutter1->Open();
    if (!VarnoCutter1->Connected()) {
        restore();
        return;
    }
    if (UsbLink()) {
        VarnoCutter1->Close();
        pnlClient->setEnabled(false);
        FlashDone(SendCutFile(FFlashFile));
        pnlClient->setEnabled(true);
    } else {
        FlashDone(FlashSerial(FFlashFile));
    }
    restore();
}

bool TMainForm::FlashSerial(const QString& file)
{
    pnlClient->setEnabled(false);
    const bool sent = CutFile::SendFirmware(*VarnoCutter1, [&] { return SendCutFile(file); });
    pnlClient->setEnabled(true);
    return sent;
}

void TMainForm::FlashDone(bool sent)
{
    if (sent)
        ShowMessage(QMessageBox::Information, Text(3026), QMessageBox::Ok);
}
