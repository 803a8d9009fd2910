#pragma once

#include "comport.h"
#include "linkfailure.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QTimer;
class TVarnoCutter;

// Serves a cutter that reads barcodes: what the cutter reports between jobs is collected from
// the link, "<BC>barcode</BC>" sends the cut file named by the barcode from the chosen folder,
// "<EC>text</EC>" is logged. Collecting and parsing run from timers; a file is sent from a
// queued call, one at a time, holding the link as one operation for the whole transfer, so no
// reading or other exchange reaches the cutter in between.
class BarcodeServer : public QObject {
public:
    static constexpr int CollectIntervalMs = 1000;
    static constexpr int ParseIntervalMs = 3000;
    // Unparsed text kept between passes; older text beyond it is dropped as noise.
    static constexpr int MaxBufferBytes = 64 * 1024;
    // A message whose closing tag has not come after this much text is taken for noise.
    static constexpr int MaxMessageBytes = 4096;
    // Barcodes waiting for their files; more are refused until the queue drains.
    static constexpr int MaxPendingFiles = 64;

    // settingsKey: where "Barcode Server Running" is written (empty: nowhere).
    explicit BarcodeServer(TVarnoCutter& cutter, const QString& settingsKey = QString(), QObject* parent = nullptr);
    ~BarcodeServer() override;
    BarcodeServer(const BarcodeServer&) = delete;
    BarcodeServer& operator=(const BarcodeServer&) = delete;

    // 0 when serving, -1 when the link could not be opened or the cutter cannot read barcodes.
    int StartServer();
    void StopServer();
    // Serving again after a transfer, without asking the cutter again.
    int ResumeServer();
    int SendBarcodeFile(const QString& path);
    int SendRaw(const QByteArray& text);
    // Sends a file after the current event, after the files already waiting.
    void QueueFile(const QString& path);
    bool Running() const { return FRunning; }
    // A file transfer is under way or waiting.
    bool Busy() const { return FSending || !FPending.empty(); }

    // Where the files of the barcodes are, and their extension (".plt").
    QString Folder() const { return FFolder; }
    void SetFolder(const QString& folder) { FFolder = folder; }
    QString Extension() const { return FExtension; }
    void SetExtension(const QString& extension) { FExtension = extension; }
    // The extension of a filter entry as shown: "*.plt" gives ".plt".
    static QString FilterExtension(const QString& shown);
    // The file a barcode names.
    QString BarcodePath(const QString& barcode) const;
    // A barcode names a file inside the folder only: no separators, no "..", no control
    // characters, not empty.
    static bool IsFileName(const QString& barcode);

    // The command that makes the cutter read markers in barcode mode.
    static QByteArray StartCutterCommand();

    struct TMessage {
        enum TKind { mkBarcode, mkCutter };
        TKind Kind = mkBarcode;
        QByteArray Text;
        bool operator==(const TMessage&) const = default;
    };
    // Takes the complete messages out of received text; what may still become a message stays.
    static QList<TMessage> TakeMessages(QByteArray* buffer);

    QByteArray Buffer() const { return FBuffer; }
    int PendingFiles() const { return int(FPending.size()); }
    // Tests run the timers faster.
    void SetIntervals(int collectMs, int parseMs);

    // A line for the barcode log, a line for the message log ("SERVER: ", "CUTTER: "), both logs
    // cleared at a start.
    std::function<void(const QString& barcode)> OnBarcode;
    std::function<void(const QString& line)> OnMessage;
    std::function<void()> OnClearLogs;
    // A barcode's file went out (complete or not, with the bytes taken).
    std::function<void(const QString& path, qint64 written, bool complete)> OnFileSent;
    // The server ended by itself: the link was lost while serving, or could not be opened again
    // after a transfer.
    std::function<void()> OnStopped;

private:
    void Message(const QString& line);
    void SetRunning(bool running);
    // The port keeps what arrives for the collect timer instead of the reply handling.
    void QuietPort();
    void Serve(bool clearLogs);
    // Not serving: timers off, the link closed, the port's notifications back.
    void Suspend();
    void CollectTimer();
    void Collect();
    void LinkLost(const TLinkFailure& failure);
    void ParseTimer();
    void Handle(const TMessage& message);
    void ScheduleSend(int delayMs);
    void SendPending();

    TVarnoCutter& FCutter;
    QString FSettingsKey;
    QString FFolder;
    QString FExtension = QStringLiteral(".plt");
    QTimer* FCollectTimer;
    QTimer* FParseTimer;
    QByteArray FBuffer;
    bool FParsing = false;
    bool FRunning = false;
    bool FSending = false;
    bool FSendScheduled = false;
    bool FStopRequested = false; // stopped while a transfer or a read ran
    bool FReading = false; // a USB read is waiting for the cutter
    bool FReadScheduled = false;
    std::deque<QString> FPending;
    // The port's notifications as they were when serving began.
    bool FSaved = false;
    TComEvents FSavedEvents = 0;
    char FSavedEventChar = 0;
};
