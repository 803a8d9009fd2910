#pragma once

#include "comtransport.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class TSettingsStore;

// Events a TComPort reports (its Events set).
enum TComEvent : unsigned {
    evRxChar = 0x01, // bytes received
    evRxFlag = 0x02, // the event character received
    evTxEmpty = 0x04, // the operating system has sent every queued byte
};
using TComEvents = unsigned;

// The serial-port component: one serial line with the semantics the cutter link relies on.
// Every wait goes through the event loop; events are delivered from it, on the thread that
// owns the port.
class TComPort : public QObject {
public:
    explicit TComPort(QObject* parent = nullptr);
    ~TComPort() override;

    // Replaces the device (tests inject faults this way); closes the port first.
    void SetTransport(std::unique_ptr<TComTransport> transport);
    TComTransport* Transport() const { return FTransport.get(); }

    // Line settings. A new port name is used at the next Open; the other settings reach an
    // open port at once.
    QString Port() const { return FSettings.Port; }
    void SetPort(const QString& port);
    int BaudRate() const { return FSettings.BaudRate; }
    void SetBaudRate(int baud);
    int DataBits() const { return FSettings.DataBits; }
    void SetDataBits(int bits);
    TParity Parity() const { return FSettings.Parity; }
    void SetParity(TParity parity);
    TStopBits StopBits() const { return FSettings.StopBits; }
    void SetStopBits(TStopBits stopBits);
    TFlowControl FlowControl() const { return FSettings.FlowControl; }
    void SetFlowControl(TFlowControl flow);
    TComLineSettings LineSettings() const { return FSettings; }

    char EventChar() const { return FEventChar; }
    void SetEventChar(char c) { FEventChar = c; }
    TComEvents Events() const { return FEvents; }
    void SetEvents(TComEvents events) { FEvents = events; }

    int InputBufferSize() const { return FInputBufferSize; }
    void SetInputBufferSize(int size) { FInputBufferSize = size; }
    int OutputBufferSize() const { return FOutputBufferSize; }
    void SetOutputBufferSize(int size) { FOutputBufferSize = size; }
    // A write gives up after multiplier x bytes + constant milliseconds.
    int WriteTimeoutMultiplier() const { return FWriteTimeoutMultiplier; }
    int WriteTimeoutConstant() const { return FWriteTimeoutConstant; }
    void SetWriteTimeouts(int multiplier, int constant);

    // Opens the line; false (and LastError) when it cannot. An open port stays open.
    bool Open();
    void Close();
    bool Connected() const { return FConnected; }
    QString LastError() const { return FLastError; }

    // Writes count bytes, waiting (in the event loop) while the operating system's queue is
    // full, at most the write time-out. Returns how many bytes the operating system took,
    // -1 when the port is closed.
    int Write(const char* data, int count);
    int WriteStr(const QByteArray& text);
    // Waits until the operating system has sent every queued byte, the port closes or ms
    // passes (negative: no deadline). True when everything has left.
    bool Drain(int ms);
    // Bytes taken but not yet sent; 0 when closed, -1 when the device cannot tell.
    qint64 OutputCount() const;
    // Ends the Write or Drain waiting now (the user stopped): Write returns what the operating
    // system took so far, Drain false. A wait that starts later is not affected.
    void CancelWaits();

    // The most the port holds unread: far beyond any real reply. A device that sends more
    // without its reply being read (it never sends the event character) fails the line through
    // OnError rather than filling memory until the time-out.
    static constexpr qint64 MaxInputBytes = 16 * 1024 * 1024;

    int InputCount();
    QByteArray ReadAll();
    QByteArray ReadStr(int count);
    void ClearBuffer(bool input, bool output);

    // Clear-to-send; a device that cannot report modem lines (a pseudo-terminal, many
    // USB adapters) counts as active.
    bool CTS() const;

    // The serial devices present, as paths that SetPort takes.
    static QStringList EnumPorts();

    // The line settings under one section of a settings key: "Port", "BaudRate", "DataBits",
    // "Parity", "StopBits", "FlowControl", in the texts BaudRateText() etc. give.
    void StoreSettings(TSettingsStore& store, const QString& section) const;
    void LoadSettings(const TSettingsStore& store, const QString& section);

    static QString BaudRateText(int baud);
    static QString ParityText(TParity parity);
    static QString DataBitsText(int bits);
    static QString StopBitsText(TStopBits stopBits);
    static QString FlowControlText(TFlowControl flow);
    static bool ParseParity(const QString& text, TParity* parity);
    static bool ParseStopBits(const QString& text, TStopBits* stopBits);
    static bool ParseFlowControl(const QString& text, TFlowControl* flow);

    std::function<void()> OnBeforeOpen;
    std::function<void()> OnAfterOpen;
    std::function<void()> OnBeforeClose;
    std::function<void()> OnAfterClose;
    std::function<void(int count)> OnRxChar;
    std::function<void()> OnRxFlag;
    std::function<void()> OnTxEmpty;
    // The line failed while open (device gone, I/O error); the port closes right after.
    std::function<void(const QString& message)> OnError;

private:
    void BindTransport();
    void ApplySettings();
    void PullInput();
    void ScheduleRxChar();
    void ScheduleRxFlag();
    void FireRxChar();
    void FireRxFlag();
    void CheckTxEmpty();
    void TransportFailed(const QString& message);
    void InputOverflow();

    std::unique_ptr<TComTransport> FTransport;
    TComLineSettings FSettings;
    char FEventChar = '\r';
    TComEvents FEvents = evRxChar | evTxEmpty;
    int FInputBufferSize = 4096;
    int FOutputBufferSize = 2048;
    int FWriteTimeoutMultiplier = 10;
    int FWriteTimeoutConstant = 5000;

    bool FConnected = false;
    bool FClosing = false;
    quint64 FOpenCount = 0; // tells a deferred action which opening it belongs to
    QString FLastError;
    QByteArray FInput;
    bool FOverflow = false; // the unread input passed MaxInputBytes; the line is failing

    bool FWritable = false;
    bool FAwaitingWritable = false; // a write waits for the operating system to take more
    bool FDrained = true;
    bool FWaitCancelled = false;
    QTimer* FTxTimer;

    bool FRxCharPending = false;
    bool FRxFlagPending = false;
    bool FInRxChar = false;
    bool FInRxFlag = false;
};
