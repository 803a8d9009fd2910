#pragma once

#include "linkfailure.h"
#include "progressdisplay.h"
#include "progresslabel.h"
#include "usbbuffer.h"
#include "usblink.h"
#include "usbpipe.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QFile;
class QLibrary;
class QTimer;
class TSettingsStore;

// Which driver library the USB transport loads.
enum TDriver { drvCutter, drvPrinter };

// The USB transport: loads the driver library at run time, opens the cutter's pipes through it
// (write, read, status), writes with software flow control through the status pipe, reads until
// the line falls silent, sends whole files with progress. Time-outs and Abort end every call.
// Everything runs on the user-interface thread; waits deliver events.
class TUSB : public TUSBLink {
public:
    enum TFlowControl { fcSoftware, fcNone };
    enum TEvent { evTxEmpty, evError };
    using TEvents = unsigned; // one bit per TEvent
    static constexpr TEvents EventBit(TEvent e) { return 1u << unsigned(e); }

    static constexpr int kMaxReadWriteTimeOut = 60000;
    // A reply ends after this long without a byte; also the pause of the flow control.
    static constexpr int kPollMs = 25;
    static constexpr int kFileBlock = 1024;

    // The driver library's entry point: a pipe by name, the caller owns the descriptor.
    using TOpenFile = std::function<int(const char* name, uint32_t flags)>;

    explicit TUSB(QObject* parent = nullptr);
    ~TUSB() override;

    // --- properties ---
    bool Connected() const override { return FConnected; }
    TEvents Events() const { return FEvents; }
    void SetEvents(TEvents events) { FEvents = events; }
    TUSBBuffer* Buffer() { return &FBuffer; }
    const TUSBBuffer* Buffer() const { return &FBuffer; }
    void SetBuffer(const TUSBBuffer& buffer) { FBuffer.Assign(buffer); }
    bool DriverLoaded() const override { return FDriverLoaded; }
    bool BulkTransfer() const { return FBulkTransfer; }
    void SetBulkTransfer(bool value) { FBulkTransfer = value; }
    bool WriteToFile() const { return FWriteToFile; }
    void SetWriteToFile(bool value) { FWriteToFile = value; }
    int ReadWriteTimeOut() const { return FReadWriteTimeOut; }
    void SetReadWriteTimeOut(int ms);
    TProgressDisplay* ProgressBar() const { return FProgressBar; }
    void SetProgressBar(TProgressDisplay* bar) { FProgressBar = bar; }
    TProgressLabel* ProgressLabel() const { return FProgressLabel; }
    void SetProgressLabel(TProgressLabel* label) { FProgressLabel = label; }
    bool ShowProgress() const { return FShowProgress; }
    void SetShowProgress(bool value) { FShowProgress = value; }
    TFlowControl FlowControl() const { return FFlowControl; }
    void SetFlowControl(TFlowControl value) { FFlowControl = value; }
    TDriver Driver() const { return FDriver; }
    void SetDriver(TDriver driver);
    char EventChar() const { return FEventChar; }
    void SetEventChar(char value) { FEventChar = value; }

    // Where the driver looks for the cutter: device folders (separated by ':'; empty: the
    // driver's default) and the USB identifiers. Handed to the driver at every Open.
    QString DeviceFolders() const { return FDeviceFolders; }
    void SetDeviceFolders(const QString& folders) { FDeviceFolders = folders; }
    quint16 VendorID() const { return FVendorID; }
    void SetVendorID(quint16 id) { FVendorID = id; }
    quint16 ProductID() const { return FProductID; }
    void SetProductID(quint16 id) { FProductID = id; }
    static constexpr quint16 kDefaultVendorID = 0x2DBA;
    static constexpr quint16 kDefaultProductID = 0; // any product of the vendor
    // "Device Folders", "Vendor ID" and "Product ID" (hexadecimal) of a settings section.
    void LoadSettings(const TSettingsStore& store, const QString& section);

    // --- operations ---
    void Open() override;
    void Close() override;
    int Write(const char* data, int count) override;
    int WriteStr(const QByteArray& text) override;
    // Bytes read (the text is terminated within capacity), or -1.
    int Read(char* buffer, int capacity);
    int ReadStr(QByteArray* out, int capacity = 8192) override;
    int LookStr(QByteArray* out, int capacity, int ms) override;
    int WriteFile(const QString& path) override;
    int GetTxBufferFree();
    static qint64 FileSize(const QString& path);
    void Abort() override;
    void DiscardInput() override;
    void DelayMS(double ms);
    bool LoadDriver(TDriver driver);
    bool UnloadDriver();
    TLinkFailure LastFailure() const override { return FFailure; }

    // The designed file name of a driver library ("VarnoUSB.dll"); it is looked up in the
    // platform's form beside the program first.
    static QString DriverFileName(TDriver driver);
    // An entry point of the caller's instead of a driver library's (null: none).
    void SetEntryPoint(TOpenFile entry);

    std::function<void()> OnTxEmpty;
    std::function<void()> OnAbort;
    std::function<void()> OnTimeOut;
    std::function<void(int error)> OnError;
    // Write-to-file mode: asks for the output file; an empty answer cancels the opening.
    std::function<QString()> OnChooseOutputFile;

protected:
    // The component's properties are set: the driver is loaded.
    void Loaded();

private:
    // Aborted, timed out, or a pipe failed: every loop ends.
    bool Stopped() const { return FAborted || FTimedOut || FPipeFailed; }
    void TimeOutTimer();
    void EnableTimer();
    void DisableTimer();
    // Delivers events, at most every few milliseconds: often enough for a person, rarely
    // enough not to slow a transfer.
    void Pump();
    bool OpenPipes();
    bool OpenOutputFile();
    bool DiscardStaleInput();
    void ShowProgressControls(bool visible);
    // One slice to the write pipe, waiting while it is full; -1 after a failure.
    int WriteSlice(const char* data, int count);
    int AdmittedBytes(int slice, int left) const;
    // Waits until the device has taken what was written; total drops to at most what it took.
    bool WaitTaken(const QByteArray& step, qint64* total);
    bool WaitForRoom(int slice);
    // One status report: the free space, or -1 when none came.
    int ReadStatus();
    // The free space of what the status pipe brought: its newest report, 0 when unreadable.
    int ParseStatus(const QByteArray& text);
    int ReadPoll(char* data, int capacity, bool* failed);
    void PipeFailed(int error, const QByteArray& step);
    void ConfigureDriver();
    void SetFailure(TFailureCause cause, const QByteArray& step, const QString& detail = QString());
    void UpdateProgress(qint64 total, qint64 sizeKiB, int* shown);

    bool FConnected = false;
    TEvents FEvents = 0;
    TUSBBuffer FBuffer;
    bool FDriverLoaded = false;
    bool FBulkTransfer = false;
    bool FWriteToFile = false;
    int FReadWriteTimeOut = 10000;
    QPointer<TProgressDisplay> FProgressBar;
    QPointer<TProgressLabel> FProgressLabel;
    bool FShowProgress = false;
    TFlowControl FFlowControl = fcSoftware;
    TDriver FDriver = drvCutter;
    char FEventChar = '\r';
    QString FDeviceFolders;
    quint16 FVendorID = kDefaultVendorID;
    quint16 FProductID = kDefaultProductID;

    std::unique_ptr<QLibrary> FLibrary;
    TOpenFile FOpenFile;
    bool FOwnEntryPoint = false;
    void (*FSetSearch)(const char*, unsigned, unsigned) = nullptr;
    const char* (*FLastError)() = nullptr;
    TUSBPipe FWritePipe;
    TUSBPipe FReadPipe;
    TUSBPipe FStatusPipe;
    std::unique_ptr<QFile> FOutputFile;
    int FTxFree = 0;
    QByteArray FBadStatus; // the last status report that was no number, for the failure
    bool FAborted = false;
    bool FTimedOut = false;
    bool FPipeFailed = false;
    QTimer* FTimer;
    QElapsedTimer FLastPump;
    TLinkFailure FFailure;
};
