#pragma once

#include "bytering.h"
#include "cutterprofile.h"
#include "dmplscanner.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVector>

#include <functional>

struct TRecut {
    int Count = 0;
    QByteArray Offset; // RECUT_OFFSET at the time
};

// The cutter itself, apart from any line: bytes from the host go in through Receive, replies
// come out through OnReply, one call per reply. Knows the command language (opener, menu,
// settings copies, queries, media and sensors) and plot mode (DMPL queries, memory service
// commands, test cuts, plot data). Not thread-safe; the owner serialises access.
class TCutterEngine : private TDmplEvents {
public:
    explicit TCutterEngine(const TCutterProfile& profile);

    void Receive(const QByteArray& bytes);

    std::function<void(const QByteArray&)> OnReply;
    // The serial speed changed (a new BAUD_RATE took effect at the end of a sequence).
    std::function<void(int)> OnSpeedChange;
    // What the cutter would show on its display about itself (a firmware load taken or refused).
    std::function<void(const QByteArray&)> OnNote;

    // A firmware image, as the cutter takes one in plot mode: the header line
    // STX "VFW1 <revision> <body length> <checksum>\n" (the checksum the sum of the body's bytes
    // modulo 2^32 in eight hex digits), then the body. A whole, matching image becomes the
    // firmware and the cutter restarts; a damaged one, or one cut short by a power cycle,
    // leaves the old firmware.
    static QByteArray FirmwareImage(const QByteArray& revision, const QByteArray& body);
    static constexpr qsizetype kMaxFirmwareBody = 16 * 1024 * 1024;
    QByteArray Firmware() const { return FProfile.Firmware; }
    int FirmwareLoads() const { return FFirmwareLoads; }

    const TCutterProfile& Profile() const { return FProfile; }
    int Speed() const { return FSpeed; }
    // Serve at another speed from the start (the program's --baud); also the stored setting.
    void SetSpeed(int baud);
    bool InCommandMode() const { return FCommandMode; }
    QByteArray Model() const { return FModel; }

    // What was received in plot mode, byte for byte (queries included): the last
    // PlotDataLimit() bytes; older ones fall out and are counted in PlotBytesDropped().
    QByteArray PlotData() const { return FPlotData.Bytes(); }
    qint64 PlotBytesTotal() const { return FPlotBytesTotal; }
    qint64 PlotBytesDropped() const { return FPlotData.Dropped(); }
    void ClearPlotData() { FPlotData.Clear(); }
    qsizetype PlotDataLimit() const { return FPlotData.Capacity(); }
    void SetPlotDataLimit(qsizetype bytes) { FPlotData.SetCapacity(bytes); }
    static constexpr qsizetype kDefaultPlotDataLimit = 8 * 1024 * 1024;
    // Commands, test cuts and recuts: the most recent ones are kept.
    static constexpr int kMaxRecords = 10000;

    QList<int> TestCuts() const { return FTestCuts; }
    int JobsEnded() const { return FJobs; }
    QList<QByteArray> Commands() const { return FCommands; }
    QList<TRecut> Recuts() const { return FRecuts; }
    int DisplayUpdates() const { return FDisplayUpdates; }
    int MarkerLoads() const { return FMarkerLoads; }
    int MemoryReads() const { return FMemoryReads; }
    int MemoryWrites() const { return FMemoryWrites; }

    // Menu values in wire form; empty when the item does not exist. config 0 = the active one.
    QByteArray Value(const QByteArray& key, bool system = false) const;
    QByteArray StoredValue(const QByteArray& key, int config = 0, bool system = false) const;
    QByteArray RamValue(const QByteArray& key, bool system = false) const;
    int ActiveConfiguration() const { return FActive; }
    QVector<quint16> Memory() const { return FMemory; }

    bool MediaLoaded() const { return FMediaLoaded; }
    void SetMediaLoaded(bool loaded);
    int OriginX() const { return FOriginX; }
    int OriginY() const { return FOriginY; }

    // Switched off and on (as after a firmware load): the stored settings and speed come back,
    // the RAM copy and any half-received input are lost.
    void PowerCycle();

    // The next command starting with prefix is answered with an error and not carried out.
    void RefuseNext(const QByteArray& prefix) { FRefuse = prefix; }

    static QByteArray BadCommand() { return "ERROR : BAD COMMAND."; }

private:
    using TValues = QHash<QByteArray, QByteArray>;

    // TDmplEvents
    void DmplReport() override;
    void DmplModelQuery() override;
    bool DmplService(char kind, const QByteArray& code) override;
    void DmplMemoryWrite(const QVector<quint16>& words) override;
    void DmplTestCut(int n) override;
    void DmplJobEnd() override;
    void DmplStroke() override { FHaveJob = true; }

    static QByteArray Slot(const TSimItem& item) { return (item.System ? "S:" : "U:") + item.Key; }
    void Byte(char c);
    // A byte in plot mode that belongs to a firmware image; false when it does not.
    bool FirmwareByte(char c);
    void FirmwareHeader();
    void FirmwareBody();
    void AbandonFirmware(const QByteArray& why);
    void FlushPlot();
    void Opened();
    void Execute(const QByteArray& command);
    void Answer(const QList<QByteArray>& lines);
    void AnswerPlot(const QByteArray& text);

    void Menu(const QByteArray& operand, bool system);
    void Set(const QByteArray& rest, bool system);
    void SetOrigin(const QByteArray& rest);
    void Store(const QByteArray& what);
    void Restore(const QByteArray& what);
    void Query(const QByteArray& operand);
    void Sweep(const QByteArray& operand);
    void End();
    int SensorReading(bool back) const;
    bool DmplActive() const;

    void LoadWorkingFromStored();
    void WriteStored(const TSimItem& item, const QByteArray& value);
    void SyncSerialFromMemory();

    TCutterProfile FProfile;
    QByteArray FModel;
    int FSpeed = 9600;
    bool FCommandMode = false;
    QByteArray FHeld;   // bytes that may be the start of the opener
    QByteArray FCommand;
    QByteArray FPlotChunk;
    TDmplScanner FScanner{this};

    TValues FWorking;
    TValues FStoredShared;
    QVector<TValues> FStoredConfig; // index 0 = configuration 1
    TValues FRam;
    int FActive = 1;
    QVector<quint16> FMemory;

    bool FMediaLoaded = true;
    int FOriginX = 0; // 0.1 mm from the media's near corner
    int FOriginY = 0;
    enum class TSweep { Off, Continuous, Stepped } FSweep = TSweep::Off;
    int FSweepOffset = 0;
    mutable int FSweepStep = 0;

    TByteRing FPlotData{kDefaultPlotDataLimit};
    qint64 FPlotBytesTotal = 0;
    QList<int> FTestCuts;
    int FJobs = 0;
    bool FHaveJob = false; // something was cut since power-on (RECUT has a file to repeat)
    QList<QByteArray> FCommands;
    QList<TRecut> FRecuts;
    int FDisplayUpdates = 0;
    int FMarkerLoads = 0;
    int FMemoryReads = 0;
    int FMemoryWrites = 0;
    bool FBarcodePending = false;
    QByteArray FRefuse;

    enum class TFirmware { Idle, Header, Body } FFirmwareState = TFirmware::Idle;
    QByteArray FFirmwareMatch; // the start of the header magic seen so far
    QByteArray FFirmwareHeader;
    QByteArray FFirmwareBody;
    QByteArray FFirmwareRevision;
    qsizetype FFirmwareLength = 0;
    quint32 FFirmwareSum = 0;
    int FFirmwareLoads = 0;
};
