#pragma once

#include "comport.h"
#include "cuttercommands.h"
#include "linkfailure.h"
#include "progressdisplay.h"
#include "usblink.h"
#include "varnoinfo.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

class QFile;
class QTimer;
class TCalibrationPrompt;
class TMenuParameters;

enum TPort { prtSerial, prtUSB };
// What the link is doing. Only one operation runs at a time.
enum TLinkState { lsIdle, lsOpening, lsWaiting, lsSending, lsClosing };
// lngNormal: plot data, replies end with carriage return; lngEncapsulated: command language,
// replies end with the prompt ">".
enum TLanguage { lngNormal, lngEncapsulated };

// The one connection to the cutter: drives a serial port or the USB transport, detects the
// serial speed, sends commands and waits for their replies (in the event loop), sends whole
// files with progress, and reports failures by number through OnError.
class TVarnoCutter : public QObject {
public:
    // OnError numbers.
    static constexpr int errUSBOpen = 0x10001; // the USB transport did not connect
    static constexpr int errPortOpen = 0x20001; // the serial port could not be opened
    static constexpr int errNoCTS = 0x20002; // clear-to-send off after opening
    static constexpr int errWrite = 0x20004; // fewer bytes written than asked
    static constexpr int errFileOpen = 0x20008; // the file to send could not be opened
    static constexpr int errNoBaudrate = 0x20010; // no speed answered, or detection stopped
    static constexpr int errBusy = 0x20020; // an operation was started while another ran

    // Speeds probed by detection, in order; a speed outside the table has position 6.
    static constexpr int SpeedTable[6] = {2400, 4800, 9600, 19200, 38400, 57600};
    static int SpeedPosition(int baud);
    // Reply time-out after a serial open at the speed of that position.
    static int SerialTimeOut(int position) { return 40000 - 5000 * position; }
    static constexpr int USBTimeOut = 20000;
    static constexpr int DetectionTimeOut = 750;

    explicit TVarnoCutter(QObject* parent = nullptr);
    ~TVarnoCutter() override;

    // One operation on the link, held for its whole length. Events delivered while it waits
    // (timers, port callbacks, hand-offs, message boxes) cannot start another: a second
    // operation is refused with errBusy and fcBusy, never interleaved. The operation's own
    // steps run inside it. A window holds one around a sequence of exchanges of its own.
    class TOperation {
    public:
        TOperation(TVarnoCutter* cutter, TLinkState state, const QByteArray& step = QByteArray());
        ~TOperation();
        TOperation(const TOperation&) = delete;
        TOperation& operator=(const TOperation&) = delete;
        // False when the operation was refused.
        explicit operator bool() const { return FAdmitted; }

    private:
        TVarnoCutter* FCutter;
        bool FAdmitted = false;
        bool FOutermost = false;
        TLinkState FPrevious = lsIdle;
    };

    TLinkState State() const { return FState; }
    // Why the last operation failed (Cause fcNone after a success of Open, SendPromptedData,
    // Write and WriteFile).
    const TLinkFailure& LastFailure() const { return FFailure; }
    void ClearFailure() { FFailure = TLinkFailure(); }
    // Records the failure of a step and returns false; the steps of a longer operation use it
    // for replies they cannot use.
    bool Fail(TFailureCause cause, const QByteArray& step, const QByteArray& reply = QByteArray(),
        const QString& detail = QString());

    bool Connected() const { return FConnected; }
    bool GetConnected() const { return FConnected; }
    bool AutoDetectBaudrate() const { return FAutoDetectBaudrate; }
    void SetAutoDetectBaudrate(bool value) { FAutoDetectBaudrate = value; }
    bool AutoUSB() const { return FAutoUSB; }
    void SetAutoUSB(bool value) { FAutoUSB = value; }
    TPort Port() const { return FPort; }
    void SetPort(TPort value) { FPort = value; }
    TLanguage Language() const { return FLanguage; }
    // A changed mode reopens an open link (without speed detection).
    void SetLanguage(TLanguage value);
    TComPort* ComPort() const { return FComPort; }
    void SetComPort(TComPort* port);
    TUSBLink* USB() const { return FUSB; }
    void SetUSB(TUSBLink* usb);
    TProgressDisplay* ProgressBar() const { return FProgressBar; }
    void SetProgressBar(TProgressDisplay* bar) { FProgressBar = bar; }
    bool ShowProgress() const { return FShowProgress; }
    void SetShowProgress(bool value);

    // The reply of the last SendPromptedData (trimmed when it came over the serial line).
    QByteArray Report() const { return FReport; }
    void SetReport(const QByteArray& value);

    // The access code of the memory service commands (a setting; built-in default).
    QByteArray ServiceCode() const { return FServiceCode; }
    void SetServiceCode(const QByteArray& code) { FServiceCode = code; }

    // The reply time-out now in force (0: none). Open sets it from the link's speed; a caller
    // that knows better may change it until the next Open.
    int TimeOutInterval() const { return FTimeOutInterval; }
    void SetTimeOutInterval(int ms) { SetTimerInterval(std::max(0, ms)); }
    // An upper bound for every reply time-out, also those Open sets (0: none). For a link that
    // is known to answer quickly, such as a local test device.
    int MaxTimeOut() const { return FMaxTimeOut; }
    void SetMaxTimeOut(int ms) { FMaxTimeOut = std::max(0, ms); }
    // An upper bound for the pauses the link takes to let the cutter settle (negative: none).
    // For a device that needs no settling, such as an in-memory test device.
    int MaxDelay() const { return FMaxDelay; }
    void SetMaxDelay(int ms) { FMaxDelay = ms; }

    void Open();
    void Close();
    // Switches to the given language and opens the link unless it is open; true when it is.
    bool OpenIn(TLanguage language);
    // Sends text and waits for its reply into Report; false on time-out, abort or a lost line.
    bool SendPromptedData(const QByteArray& text);
    // Write without awaiting a reply; true when every byte went out.
    bool SendData(const QByteArray& text);
    bool SendData(const char* data, int count);
    int WriteStr(const QByteArray& text);
    // Bytes written, or -1.
    int Write(const char* data, int count);
    // Sends a whole file; the bytes the operating system took, or -1 (serial) / 0 (USB).
    qint64 WriteFile(const QString& path);
    void Abort();
    void DelayMS(double ms);

    std::function<void()> OnOpen;
    std::function<void()> OnClose;
    std::function<void(int error)> OnError;

    // --- machine identification (machinequery.cpp) ---
    // Asks the cutter who it is and fills the members below; leaves the link open in plain mode.
    bool QueryMachine();
    // True when media is loaded (also when the cutter has no media sensors).
    bool CheckForMedia();

    QString ModelName; // "_" replaced by blanks
    QString Firmware;
    QString SerialNumber; // six digits, "-", five digits
    qint32 SerialHigh = 0;
    qint32 SerialLow = 0;
    QString BrandName;
    QString CutterClassName; // the class found from the firmware
    TCutterClass CutterClass = ccInvalid;
    TModelIndex ModelIndex = TVarnoInfo::NoModel;
    TBrandIndex BrandIndex = TVarnoInfo::AllBrands;
    quint32 ModelNumber = 0;
    bool MediaLoaded = false;
    qint32 MediaLength = 0; // mm
    qint32 MediaWidth = 0; // mm
    qint32 XCalibration = 0;
    qint32 YCalibration = 0;
    qint32 TangOrigin = 0;
    qint32 TangOriginF = 0;
    qint32 TangLat = 0;
    qint32 TangLong = 0;
    qint32 Pressure40G = 0;
    qint32 Pressure400G = 0;
    qint32 DragLanding = 0;
    qint32 PenLanding = 0;
    qint32 TangLanding = 0;
    // 0 no TOOL item, 1 it offers DRAG_KNIFE, 3 EXTRA_PEN without DRAG_KNIFE, 2 neither.
    quint8 ToolKind = 0;
    qint32 NTValue = 0;
    qint32 StatusWord = 0;
    bool StatusFlag = false;
    // False when the identification could not read the memory image (NTValue, StatusWord,
    // StatusFlag and, on cutters without calibration items, the factors are then unknown).
    bool NvramAvailable = false;
    // The cutter did not answer the memory service commands: the access code is not its own.
    bool ServiceCodeRefused = false;

    // --- memory image (nvram.cpp) ---
    static constexpr int NvramWords = 800;
    // count: in the capacity of words, out the number of words delivered.
    bool ReadNvram(quint16* words, int* count);
    bool ParseNVRAM(const QByteArray& reply, quint16* words, int* count);
    bool WriteNvram(const quint16* words, int count);

    // --- test and calibration plots (testplots.cpp); lengths in mm ---
    bool TrackingTest(int length, int width, bool farCornersFirst);
    bool CheckCalibration(int mediaLength, int mediaWidth);
    bool UserTests(int width, bool pattern, bool circles, bool dinText, bool largeCharacters, bool aosText,
        bool dataLabel, bool sendFile, bool extraDinCopies, const QString& path);
    bool SetCalibration(int x, int y);
    // Where CheckCalibration shows its two messages (none: not shown).
    TCalibrationPrompt* CalibrationPrompt() const { return FCalibrationPrompt; }
    void SetCalibrationPrompt(TCalibrationPrompt* prompt) { FCalibrationPrompt = prompt; }
    // The program's own resource library, which holds the "DIN" text plot.
    QString ProgramResources() const { return FProgramResources; }
    void SetProgramResources(const QString& libraryFileName) { FProgramResources = libraryFileName; }

    // --- calibration factors and memory image as the main window handles them (calibration.cpp) ---
    // The value that marks a factor as absent.
    static constexpr qint16 NoCalibration = 7777;
    // From the items X_CALIBRATION and Y_CALIBRATION, or from memory words 23 and 27 on cutters
    // without them; opens the link and closes it again. On failure both are NoCalibration
    // when the memory image could not be read.
    bool ReadCalibration(qint16* x, qint16* y);
    // Into the items, or into the memory image (which needs media loaded: OnRetryMedia is asked
    // while there is none). cancelled: no media and no retry wanted; nothing changed, true.
    bool WriteCalibration(qint16 x, qint16 y, bool* cancelled = nullptr);
    // The whole image behind an identification of the model; count in: capacity, out: words.
    bool ReadNvramImage(quint16* words, int* count);
    bool WriteNvramImage(const quint16* words, int count);
    // Asked while an older cutter has no media for a memory write; true: look again.
    std::function<bool()> OnRetryMedia;

    // --- the cutter's built-in test cuts (internaltests.cpp) ---
    enum TInternalTest { itConfidence, itDin };
    // Opens the link, starts the cut and closes the link; true when the cut command went out.
    bool InternalTest(TInternalTest test);

    // --- menu items (menuexchange.cpp); the link is left open ---
    // Every item of the user (or system) menu, in the cutter's order.
    bool ReadMenu(bool system, TMenuParameters* items, bool* refused = nullptr);
    // One "MENU name." request per name; the first refused name ends the reading (refused).
    bool ReadMenuItems(const QStringList& names, TMenuParameters* items, QString* refused = nullptr);
    // "SET " + line + "." for each NAME=value line, then "STORE NVRAM." in one sequence. A
    // refused line discards the changes already made ("RESTORE NVRAM.") and is named in refused.
    bool ApplySettings(const QStringList& lines, QString* refused = nullptr);

private:
    void BindComPort();
    void UnbindComPort();
    void ComPortTxEmpty();
    void ComPortRxFlag();
    void ComPortBeforeClose();
    void ComPortError();
    void TimeOutTimer();
    void SetTimerInterval(int ms);
    void EnableTimer();
    void DisableTimer();
    void SetPortEvents(char eventChar);
    void OpenSerial();
    bool DetectSpeed(int position);
    bool ProbeSpeeds(int position, bool* found);
    bool ReopenAtFoundSpeed();
    bool WaitForReply(const QByteArray& text);
    void DrainBeforeClose(qint64* total, bool* failed);
    qint64 SendFileSlices(QFile& file, bool* failed);
    void Error(int number);
    void NotifyOpen();
    void NotifyClose();
    // Reads the memory image behind a finished identification; false leaves the image's values unknown.
    bool QueryNvramValues(int statusWord);
    bool Discard(const QByteArray& refusedCommand);
    // The operation's failure as recorded when it ended without one of its own.
    bool WaitFailure(const QByteArray& step);
    // The USB transport's account of a failed step (fallback when it has none).
    bool UsbFailure(const QByteArray& step, TFailureCause fallback, const QString& detail = QString());

    QPointer<TComPort> FComPort;
    QPointer<TUSBLink> FUSB;
    QPointer<TProgressDisplay> FProgressBar;
    bool FConnected = false;
    bool FAutoDetectBaudrate = true;
    bool FAutoUSB = true;
    TPort FPort = prtSerial;
    TLanguage FLanguage = lngNormal;
    bool FShowProgress = false;
    QByteArray FReport;
    QByteArray FServiceCode;

    QTimer* FTimeOutTimer;
    int FTimeOutInterval = DetectionTimeOut;
    int FMaxTimeOut = 0;
    int FMaxDelay = -1;
    TLinkState FState = lsIdle;
    int FOperationDepth = -1; // event depth the running operation began at; -1: none
    TLinkFailure FFailure;
    QString FLineError;
    bool FAborted = false; // ends every wait
    bool FTimedOut = false; // the time-out ended the wait
    bool FAbortRequested = false; // Abort was called (stops speed detection too)
    bool FLineFailed = false; // the serial line failed during the current operation
    bool FTxDone = false;
    bool FReplyDone = false;
    bool FWaitingReply = false;
    TCalibrationPrompt* FCalibrationPrompt = nullptr;
    QString FProgramResources = QStringLiteral("Orvanta");
};
