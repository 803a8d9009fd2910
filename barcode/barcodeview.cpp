/*
 * Builds the barcode server panel: the folder browser beside a column with the online picture and
 * three buttons, and the two logs below. SetServer connects the server's callbacks to the logs and
 * the browser's folder and filter changes to the server. Detach undoes both, and it runs before
 * each new server and at destruction, so no callback reaches a view that is gone. Button clicks
 * run queued, and FActing keeps the start buttons from starting work while earlier work still
 * runs.
 */
#include "barcodeview.h"

#include "barcodeserver.h"
#include "folderbrowser.h"
#include "serverpictures.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPictureSize = 48;
// Texts of the language library.
constexpr int stBarcodesReceived = 4170;
constexpr int stMessages = 4172;

// Read-only and unwrapped. Once LogLines blocks are exceeded, QPlainTextEdit drops the oldest
// lines.
QPlainTextEdit* Log(QWidget* parent, const char* name)
{
    auto* log = new QPlainTextEdit(parent);
    log->setObjectName(QLatin1String(name));
    log->setReadOnly(true);
    log->setMaximumBlockCount(TBarcodeView::LogLines);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    return log;
}

// The leading space is kept here and again in SetTexts, so translated captions line up with the
// defaults.
QLabel* Caption(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(QLatin1Char(' ') + text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// The browser takes the rest of the top row, and the top row and both logs share the height
// equally. The view starts offline until a running server is set.
TBarcodeView::TBarcodeView(QWidget* parent)
    : QWidget(parent)
    , FBrowser(new TFolderBrowser(this))
    , imgBarcodeOnline(new QLabel(this))
    , imgBarcodeOffline(new QLabel(this))
    , btnBarcodeStartServer(new QPushButton(this))
    , btnBarcodeStartCutter(new QPushButton(QStringLiteral("Start Cutter"), this))
    , btnBarcodeSendFile(new QPushButton(QStringLiteral("Send File"), this))
    , lblBarcodeBC(Caption(this, "lblBarcodeBC", QStringLiteral("Barcodes received")))
    , mBarcodeBC(Log(this, "mBarcodeBC"))
    , lblBarcodeEC(Caption(this, "lblBarcodeEC", QStringLiteral("Server and cutter messages")))
    , mBarcodeEC(Log(this, "mBarcodeEC"))
{
    setObjectName(QStringLiteral("pnlBarcode"));
    auto* top = new QHBoxLayout;
    top->addWidget(FBrowser, 1);
    top->addWidget(CreateButtons());
    auto* v = new QVBoxLayout(this);
    v->addLayout(top, 1);
    v->addWidget(lblBarcodeBC);
    v->addWidget(mBarcodeBC, 1);
    v->addWidget(lblBarcodeEC);
    v->addWidget(mBarcodeEC, 1);
    ShowOnline(false);
}

TBarcodeView::~TBarcodeView()
{
    Detach();
}

QWidget* TBarcodeView::CreateButtons()
{
    imgBarcodeOnline->setObjectName(QStringLiteral("imgBarcodeOnline"));
    imgBarcodeOnline->setPixmap(ServerPictures::Online(kPictureSize));
    imgBarcodeOffline->setObjectName(QStringLiteral("imgBarcodeOffline"));
    imgBarcodeOffline->setPixmap(ServerPictures::Offline(kPictureSize));
    btnBarcodeStartServer->setObjectName(QStringLiteral("btnBarcodeStartServer"));
    btnBarcodeStartCutter->setObjectName(QStringLiteral("btnBarcodeStartCutter"));
    btnBarcodeSendFile->setObjectName(QStringLiteral("btnBarcodeSendFile"));
    // The work waits for the cutter: it runs after the click, never inside it.
    connect(btnBarcodeStartServer, &QPushButton::clicked, this, [this] { btnBarcodeStartServerClick(); }, Qt::QueuedConnection);
    connect(btnBarcodeStartCutter, &QPushButton::clicked, this, [this] { btnBarcodeStartCutterClick(); }, Qt::QueuedConnection);
    connect(btnBarcodeSendFile, &QPushButton::clicked, this, [this] { btnBarcodeSendFileClick(); }, Qt::QueuedConnection);

    auto* column = new QWidget(this);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(imgBarcodeOnline, 0, Qt::AlignHCenter);
    v->addWidget(imgBarcodeOffline, 0, Qt::AlignHCenter);
    for (QPushButton* b : {btnBarcodeStartServer, btnBarcodeStartCutter, btnBarcodeSendFile})
        v->addWidget(b);
    v->addStretch(1);
    return column;
}

// Detaches first, so an earlier server no longer writes here; a null server only detaches. The
// browser's current folder and filter are pushed to the new server at once, and it follows the
// browser's changes after that.
void TBarcodeView::SetServer(BarcodeServer* server)
{
    Detach();
    FServer = server;
    if (!FServer)
        return;
    FServer->OnBarcode = [this](const QString& barcode) { mBarcodeBC->appendPlainText(barcode); };
    FServer->OnMessage = [this](const QString& line) { mBarcodeEC->appendPlainText(line); };
    FServer->OnClearLogs = [this] {
        mBarcodeBC->clear();
        mBarcodeEC->clear();
    };
    FServer->OnStopped = [this] {
        ShowOnline(false);
        if (OnServerChange)
            OnServerChange(false);
    };
    // These read FServer when they are called. Detach clears them before FServer becomes null.
    FBrowser->OnFolderChange = [this](const QString& folder) { FServer->SetFolder(folder); };
    FBrowser->OnFilterChange = [this](const QString& filter) { FServer->SetExtension(BarcodeServer::FilterExtension(filter)); };
    FServer->SetFolder(FBrowser->Folder());
    FServer->SetExtension(BarcodeServer::FilterExtension(FBrowser->Filter()));
    ShowOnline(FServer->Running());
}

void TBarcodeView::Detach()
{
    FBrowser->OnFolderChange = nullptr;
    FBrowser->OnFilterChange = nullptr;
    if (!FServer)
        return;
    FServer->OnBarcode = nullptr;
    FServer->OnMessage = nullptr;
    FServer->OnClearLogs = nullptr;
    FServer->OnStopped = nullptr;
    FServer = nullptr;
}

// An empty text from the library keeps the caption that is there.
void TBarcodeView::SetTexts(const std::function<QString(int)>& text)
{
    const QString received = text(stBarcodesReceived);
    const QString messages = text(stMessages);
    if (!received.isEmpty())
        lblBarcodeBC->setText(QLatin1Char(' ') + received);
    if (!messages.isEmpty())
        lblBarcodeEC->setText(QLatin1Char(' ') + messages);
}

void TBarcodeView::SetLogLines(int lines)
{
    mBarcodeBC->setMaximumBlockCount(lines);
    mBarcodeEC->setMaximumBlockCount(lines);
}

// Start Cutter and Send File are enabled only while online.
void TBarcodeView::ShowOnline(bool online)
{
    FOnline = online;
    imgBarcodeOnline->setVisible(online);
    imgBarcodeOffline->setVisible(!online);
    btnBarcodeStartServer->setText(online ? QStringLiteral("Stop Server") : QStringLiteral("Start Server"));
    btnBarcodeStartCutter->setEnabled(online);
    btnBarcodeSendFile->setEnabled(online);
}

// FActing blocks a second click while StartServer waits for the cutter. If the view is destroyed
// during the call, nothing more is touched. After a stop, and after a failed start, the view shows
// offline and reports false.
void TBarcodeView::btnBarcodeStartServerClick()
{
    if (!FServer || FActing)
        return;
    FActing = true;
    const QPointer<TBarcodeView> self(this);
    bool online = false;
    // During a transfer the server is paused, not stopped: a click then stops it too.
    if (FServer->Running() || FServer->Busy())
        FServer->StopServer();
    else
        online = FServer->StartServer() == 0;
    if (!self)
        return;
    FActing = false;
    ShowOnline(online);
    if (OnServerChange)
        OnServerChange(online);
}

// Failures of SendRaw are reported only through the server's message log.
void TBarcodeView::btnBarcodeStartCutterClick()
{
    if (!FServer || FActing)
        return;
    FActing = true;
    const QPointer<TBarcodeView> self(this);
    FServer->SendRaw(BarcodeServer::StartCutterCommand());
    if (self)
        FActing = false;
}

// Queueing returns at once, so this needs no FActing guard. Each name is joined to the browser's
// folder, and names beyond MaxPendingFiles are refused by QueueFile.
void TBarcodeView::btnBarcodeSendFileClick()
{
    if (!FServer)
        return;
    // The files go one after the other, in the list's order, as the barcodes' files do.
    for (const QString& name : FBrowser->SelectedFiles())
        FServer->QueueFile(QDir(FBrowser->Folder()).filePath(name));
}
