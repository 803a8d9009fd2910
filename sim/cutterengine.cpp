/*
 * Simulates a cutter on a serial line. Receive hands each byte to Byte, which offers it to the
 * firmware loader first, then watches for the four-byte opener that starts command mode, and
 * otherwise gathers plot data that FlushPlot passes to the plot ring and, under DMPL emulation, to
 * the scanner. In command mode bytes gather until a '.', and Execute dispatches on the first word
 * and answers through OnReply. Item values live in three layers: the stored shared and
 * per-configuration values, some mirrored into memory words; the working values that commands read
 * and change; and an optional RAM copy. PowerCycle and RESTORE NVRAM reload the working values
 * from the stored ones.
 */
#include "cutterengine.h"

#include <algorithm>
#include <climits>

namespace {

// The bytes that switch from plot data to command mode; Byte matches them one at a time.
const QByteArray kOpener("\x1b;@:", 4);
const QByteArray kReady("READY.");
const QByteArray kBadValue("ERROR : BAD VALUE.");
const QByteArray kNoMedia("ERROR : NO MEDIA.");
// A command longer than this cannot be one the cutter knows; it is refused and dropped.
constexpr int kMaxCommand = 512;

// Blank text fails instead of reading as 0; spaces around the number are allowed.
bool ToInt(const QByteArray& text, int* out)
{
    bool ok = false;
    const QByteArray t = text.trimmed();
    *out = t.toInt(&ok);
    return ok && !t.isEmpty();
}

// The newest entries of a record; the oldest give way.
template <class T>
void Keep(QList<T>& list, const T& entry)
{
    // With a full list the oldest entry goes first, so a list grows no longer than kMaxRecords.
    if (list.size() >= TCutterEngine::kMaxRecords)
        list.removeFirst();
    list.append(entry);
}

// Clamps a 64-bit sum into int, e.g. INT_MAX + 10 gives INT_MAX, so sums of counters cannot wrap.
int Saturated(qint64 v) { return int(std::clamp<qint64>(v, INT_MIN, INT_MAX)); }

void Count(int& counter)
{
    if (counter < INT_MAX)
        ++counter;
}

// Splits at the first space or '=', and the '=' stays in rest: "SPEED=5" gives word "SPEED" and
// rest "=5".
QByteArray FirstWord(const QByteArray& text, QByteArray* rest)
{
    int i = 0;
    while (i < text.size() && text[i] != ' ' && text[i] != '=')
        ++i;
    *rest = text.mid(i).trimmed();
    return text.left(i);
}

} // namespace

TCutterEngine::TCutterEngine(const TCutterProfile& profile)
    : FProfile(profile)
{
    FModel = FProfile.Model;
    FSpeed = FProfile.BaudRate;
    FMediaLoaded = FProfile.MediaLoaded;
    FMemory = FProfile.Memory;
    FActive = FProfile.ActiveConfiguration;
    // At least one configuration slot, so FStoredConfig[FActive - 1] always has an entry to index.
    FStoredConfig.resize(qMax(1, FProfile.UserConfigurations));

    // The serial number lives in words 0 to 2 of the memory image.
    const QList<QByteArray> serial = FProfile.SerialNumber.split('-');
    if (FMemory.size() >= 3 && serial.size() == 2) {
        const uint high = serial[0].toUInt();
        const uint low = serial[1].toUInt();
        // Bits 16 to 19 of the first part go to bits 4 to 7 of word 0 and bits 16 and 17 of the
        // second part to bits 2 and 3, and the other bits of word 0 are kept; e.g. "123456-07890"
        // gives 1 in bits 4 to 7, word 1 = 0xE240 and word 2 = 7890.
        FMemory[0] = quint16((FMemory[0] & ~0x00FCu) | (((high >> 16) & 0xF) << 4) | (((low >> 16) & 0x3) << 2));
        FMemory[1] = quint16(high & 0xFFFF);
        FMemory[2] = quint16(low & 0xFFFF);
    }

    for (const TSimItem& item : FProfile.Items) {
        if (item.Shared) {
            // Shared items take their first value, so each item needs at least one;
            // per-configuration items take value c, or the last when there are fewer values than
            // configurations, e.g. {A,B} over three configurations gives A, B, B.
            FStoredShared[Slot(item)] = item.Values.first();
        } else {
            for (int c = 0; c < FStoredConfig.size(); ++c)
                FStoredConfig[c][Slot(item)] = item.Values[qMin(c, int(item.Values.size()) - 1)];
        }
        // A value held in a memory word replaces the stored shared value, read as a signed 16-bit
        // number, so 0xFFFF becomes -1.
        if (item.MemoryWord >= 0 && item.MemoryWord < FMemory.size())
            FStoredShared[Slot(item)] = QByteArray::number(qint16(FMemory[item.MemoryWord]));
    }
    if (const TSimItem* cu = FProfile.FindItem("CONFIGUSER", false))
        FActive = qBound(1, FStoredShared.value(Slot(*cu)).toInt(), int(FStoredConfig.size()));
    if (const TSimItem* baud = FProfile.FindItem("BAUD_RATE", false))
        FStoredShared[Slot(*baud)] = QByteArray::number(FSpeed);
    SyncSerialFromMemory();
    // Runs last so the working values see every stored value set above, the serial number
    // included.
    LoadWorkingFromStored();
}

void TCutterEngine::SetSpeed(int baud)
{
    // The speed changes even if the item refuses the value; only an accepted value reaches the
    // stored and working layers.
    FSpeed = baud;
    if (const TSimItem* item = FProfile.FindItem("BAUD_RATE", false)) {
        bool ok = false;
        const QByteArray v = item->Accept(QByteArray::number(baud), &ok);
        if (ok) {
            FStoredShared[Slot(*item)] = v;
            FWorking[Slot(*item)] = v;
        }
    }
}

void TCutterEngine::SetMediaLoaded(bool loaded)
{
    FMediaLoaded = loaded;
    // New or removed media resets the origin to the corner.
    FOriginX = FOriginY = 0;
}

void TCutterEngine::PowerCycle()
{
    // A restart in the middle of an image abandons it with a note that says how much arrived.
    if (FFirmwareState != TFirmware::Idle)
        AbandonFirmware("firmware image short: " + QByteArray::number(FFirmwareBody.size()) + " of "
            + QByteArray::number(FFirmwareLength) + " bytes; old firmware kept");
    FFirmwareMatch.clear();
    FCommandMode = false;
    FHeld.clear();
    FCommand.clear();
    FPlotChunk.clear();
    FScanner.Reset();
    FRam.clear();
    FSweep = TSweep::Off;
    FSweepOffset = 0;
    FOriginX = FOriginY = 0;
    FBarcodePending = false;
    LoadWorkingFromStored();
    // The reloaded baud rate can differ from the current speed; only a speed in SpeedTable is
    // taken up and reported.
    if (FProfile.FindItem("BAUD_RATE", false)) {
        const int speed = Value("BAUD_RATE").toInt();
        if (speed != FSpeed && TCutterProfile::SpeedTable().contains(speed)) {
            FSpeed = speed;
            if (OnSpeedChange)
                OnSpeedChange(speed);
        }
    }
}

QByteArray TCutterEngine::Value(const QByteArray& key, bool system) const
{
    const TSimItem* item = FProfile.FindItem(key, system);
    return item ? FWorking.value(Slot(*item)) : QByteArray();
}

QByteArray TCutterEngine::StoredValue(const QByteArray& key, int config, bool system) const
{
    const TSimItem* item = FProfile.FindItem(key, system);
    if (!item)
        return {};
    if (item->Shared)
        return FStoredShared.value(Slot(*item));
    // A config of zero or less means the active one; a number past the last configuration gives an
    // empty value.
    const int c = (config <= 0 ? FActive : config) - 1;
    return c < FStoredConfig.size() ? FStoredConfig[c].value(Slot(*item)) : QByteArray();
}

QByteArray TCutterEngine::RamValue(const QByteArray& key, bool system) const
{
    const TSimItem* item = FProfile.FindItem(key, system);
    return item ? FRam.value(Slot(*item)) : QByteArray();
}

void TCutterEngine::LoadWorkingFromStored()
{
    for (const TSimItem& item : FProfile.Items)
        FWorking[Slot(item)] = StoredValue(item.Key, FActive, item.System);
}

void TCutterEngine::WriteStored(const TSimItem& item, const QByteArray& value)
{
    // Per-configuration values are written to the active configuration only.
    if (item.Shared)
        FStoredShared[Slot(item)] = value;
    else
        FStoredConfig[FActive - 1][Slot(item)] = value;
    if (item.MemoryWord >= 0 && item.MemoryWord < FMemory.size())
        FMemory[item.MemoryWord] = quint16(value.toInt() & 0xFFFF);
}

void TCutterEngine::SyncSerialFromMemory()
{
    if (FMemory.size() < 3)
        return;
    // Reverses the constructor's packing: bits 4 to 7 of word 0 = 1 and word 1 = 0xE240 give
    // 123456, printed padded to six and five digits, as in "123456-07890".
    const uint high = ((uint(FMemory[0]) >> 4) & 0xF) * 65536 + FMemory[1];
    const uint low = ((uint(FMemory[0]) >> 2) & 0x3) * 65536 + FMemory[2];
    FProfile.SerialNumber = QByteArray::number(high).rightJustified(6, '0') + '-' + QByteArray::number(low).rightJustified(5, '0');
    if (const TSimItem* item = FProfile.FindItem("SERIAL_NUMBER", true)) {
        bool ok = false;
        // The result of Accept is stored whatever ok says.
        const QByteArray v = item->Accept(FProfile.SerialNumber, &ok);
        FStoredShared[Slot(*item)] = v;
        FWorking[Slot(*item)] = v;
    }
}

void TCutterEngine::Receive(const QByteArray& bytes)
{
    for (const char c : bytes)
        Byte(c);
    // Plot bytes are passed on once per Receive call, not once per byte.
    FlushPlot();
}

void TCutterEngine::Byte(char c)
{
    // The firmware loader sees a byte only outside command mode and while no opener bytes are
    // held.
    if (!FCommandMode && FHeld.isEmpty() && FirmwareByte(c))
        return;
    if (!FHeld.isEmpty() || c == kOpener[0]) {
        FHeld.append(c);
        // E.g. with ESC and ';' held, a following 'X' does not fit the opener: ESC goes to the
        // command or the plot data, and ';' and 'X' pass through Byte again.
        if (kOpener.startsWith(FHeld)) {
            if (FHeld.size() == kOpener.size()) {
                FHeld.clear();
                // Plot data before the opener reaches the ring and scanner before command mode
                // begins.
                FlushPlot();
                Opened();
            }
            return;
        }
        // Not the opener after all: the escape is an ordinary byte, the rest is read again.
        const QByteArray held = FHeld;
        FHeld.clear();
        if (FCommandMode)
            FCommand.append(held[0]);
        else
            FPlotChunk.append(held[0]);
        for (int i = 1; i < held.size(); ++i)
            Byte(held[i]);
        return;
    }
    if (!FCommandMode) {
        FPlotChunk.append(c);
        return;
    }
    // The '.' ends a command and is not part of its text.
    if (c == '.') {
        const QByteArray command = FCommand;
        FCommand.clear();
        Execute(command);
        return;
    }
    FCommand.append(c);
    // An over-long command is dropped, and later bytes start a new one.
    if (FCommand.size() > kMaxCommand) {
        FCommand.clear();
        Answer({BadCommand()});
    }
}

void TCutterEngine::FlushPlot()
{
    if (FPlotChunk.isEmpty())
        return;
    const QByteArray chunk = FPlotChunk;
    FPlotChunk.clear();
    FPlotData.Append(chunk);
    // The total counts every plot byte, while the ring keeps only its capacity.
    FPlotBytesTotal += chunk.size();
    // A file in another plot language has no "Z" the scanner could see, yet it is a job the
    // cutter can cut again.
    if (!DmplActive()) {
        FHaveJob = true;
        return;
    }
    FScanner.Feed(chunk);
}

bool TCutterEngine::DmplActive() const
{
    const QByteArray emulation = Value("EMULATION");
    // With no EMULATION item or no value the data counts as DMPL.
    return emulation.isEmpty() || emulation == "DMPL" || emulation == "AUTO";
}

void TCutterEngine::Opened()
{
    // An opener inside a sequence starts afresh; a half-received command is dropped.
    FCommandMode = true;
    FCommand.clear();
    Answer({kReady});
}

void TCutterEngine::Answer(const QList<QByteArray>& lines)
{
    if (OnReply)
        OnReply(lines.join("\r\n") + "\r\n>");
}

void TCutterEngine::AnswerPlot(const QByteArray& text)
{
    // Plot-language answers end with one CR and no prompt.
    if (OnReply)
        OnReply(text + "\r");
}

void TCutterEngine::Execute(const QByteArray& raw)
{
    const QByteArray command = raw.trimmed();
    // Every command is recorded, refused ones included.
    Keep(FCommands, command);
    // FRefuse refuses one command that begins with it, then clears.
    if (!FRefuse.isEmpty() && command.startsWith(FRefuse)) {
        FRefuse.clear();
        Answer({BadCommand()});
        return;
    }
    QByteArray rest;
    const QByteArray word = FirstWord(command, &rest);
    if (word == "MENU") {
        Menu(rest, false);
    } else if (word == "SYS_MENU") {
        Menu(rest, true);
    } else if (word == "SET") {
        Set(rest, false);
    } else if (word == "SETSYS") {
        Set(rest, true);
    } else if (word == "SET_ORIGIN") {
        SetOrigin(rest);
    } else if (word == "STORE") {
        Store(rest);
    } else if (word == "RESTORE") {
        Restore(rest);
    } else if (word == "QUERY") {
        Query(rest);
    } else if (word == "SWEEP_MEDIA_SENSORS") {
        Sweep(rest);
    } else if (word == "END" && rest.isEmpty()) {
        End();
    } else if (word == "UPDATE_DISPLAY" && rest.isEmpty()) {
        Count(FDisplayUpdates);
        Answer({kReady});
    } else if (word == "READ_MEDIA_SENSORS" && rest.isEmpty() && FProfile.HasSensors) {
        const QByteArray reading = "(" + QByteArray::number(SensorReading(false)) + "," + QByteArray::number(SensorReading(true)) + ")";
        // Each reading moves the continuous sweep one step on, through 0, 1, 2, 3 and back to 0.
        FSweepStep = (FSweepStep + 1) % 4;
        Answer({reading});
    } else if (word == "RECUT") {
        int n = 0;
        if (!ToInt(rest, &n) || n < 1)
            Answer({kBadValue});
        else if (FJobs == 0 && !FHaveJob)
            Answer({"ERROR : NO JOB."});
        else {
            Keep(FRecuts, TRecut{n, Value("RECUT_OFFSET")});
            Answer({kReady});
        }
    } else if (word == "LOAD_MARKERS" && rest.isEmpty()) {
        if (!FMediaLoaded) {
            Answer({kNoMedia});
            return;
        }
        Count(FMarkerLoads);
        // Models with both load-mode items read the barcode when either one asks for it: the
        // barcode server chooses the mode through SPECIAL_LOAD only.
        const bool barcode = Value("ALIGN_MODE") == "ZILO_BARCODE" || Value("SPECIAL_LOAD") == "ZILO_BARCODE";
        // The barcode is sent by End only if the profile has one.
        FBarcodePending = barcode && !FProfile.Barcode.isEmpty();
        Answer({kReady});
    } else {
        Answer({BadCommand()});
    }
}

void TCutterEngine::Menu(const QByteArray& operand, bool system)
{
    if (!operand.isEmpty()) {
        // An item name gives that item's line alone; otherwise the operand names a group, and no
        // operand lists every item of this kind.
        if (const TSimItem* item = FProfile.FindItem(operand, system)) {
            Answer({item->Describe(FWorking.value(Slot(*item)))});
            return;
        }
    }
    QList<QByteArray> lines;
    for (const TSimItem& item : FProfile.Items)
        if (item.System == system && (operand.isEmpty() || item.Group == operand))
            lines << item.Describe(FWorking.value(Slot(item)));
    if (lines.isEmpty()) {
        Answer({BadCommand()});
        return;
    }
    // E.g. three items give "3 ITEMS-" followed by three lines.
    lines.prepend(QByteArray::number(lines.size()) + " ITEMS-");
    Answer(lines);
}

void TCutterEngine::Set(const QByteArray& rest, bool system)
{
    QByteArray value;
    const QByteArray name = FirstWord(rest, &value);
    if (value.startsWith('='))
        value = value.mid(1).trimmed();
    const TSimItem* item = FProfile.FindItem(name, system);
    if (!item) {
        Answer({BadCommand()});
        return;
    }
    bool ok = !value.isEmpty();
    QByteArray accepted;
    const int eq = value.indexOf('=');
    // The element form needs at least one character before the '='; e.g. working "1,2,3" and "SET
    // NAME 1=9" give "1,9,3", and Accept then checks the whole list.
    if (ok && item->Kind == TItemKind::Array && eq > 0) {
        // One element: "SET NAME j=value."
        int index = -1;
        QList<QByteArray> elements = FWorking.value(Slot(*item)).split(',');
        ok = ToInt(value.left(eq), &index) && index >= 0 && index < elements.size();
        if (ok) {
            elements[index] = value.mid(eq + 1);
            accepted = item->Accept(elements.join(','), &ok);
        }
    } else if (ok) {
        accepted = item->Accept(value, &ok);
    }
    if (!ok) {
        Answer({kBadValue});
        return;
    }
    FWorking[Slot(*item)] = accepted;
    // Only items marked Persist reach the stored layer; others last until a reload.
    if (item->Persist)
        WriteStored(*item, accepted);
    if (!system && item->Key == "CONFIGUSER")
        FActive = qBound(1, accepted.toInt(), int(FStoredConfig.size()));
    Answer({kReady});
}

void TCutterEngine::SetOrigin(const QByteArray& rest)
{
    QByteArray v = rest;
    if (v.startsWith('='))
        v = v.mid(1);
    const QList<QByteArray> parts = v.split(',');
    int dx = 0, dy = 0;
    if (parts.size() != 2 || !ToInt(parts[0], &dx) || !ToInt(parts[1], &dy)) {
        Answer({kBadValue});
        return;
    }
    if (!FMediaLoaded) {
        Answer({kNoMedia});
        return;
    }
    // The command counts in steps of 0.025 mm; the origin can move only over the media.
    FOriginX = int(std::clamp<qint64>(qint64(FOriginX) + dx / 4, 0, FProfile.MediaLength));
    FOriginY = int(std::clamp<qint64>(qint64(FOriginY) + dy / 4, 0, FProfile.MediaWidth));
    Answer({kReady});
}

void TCutterEngine::Store(const QByteArray& what)
{
    // NVRAM stores the user items and SYS the system ones; per-configuration values go to the
    // active configuration.
    if (what == "NVRAM" || what == "SYS") {
        const bool system = what == "SYS";
        for (const TSimItem& item : FProfile.Items)
            if (item.System == system)
                WriteStored(item, FWorking.value(Slot(item)));
        Answer({"STORING TO NVRAM", kReady});
    } else if (what == "RAM") {
        FRam = FWorking;
        Answer({"STORING TO RAM", kReady});
    } else {
        Answer({BadCommand()});
    }
}

void TCutterEngine::Restore(const QByteArray& what)
{
    if (what == "NVRAM") {
        LoadWorkingFromStored();
        Answer({"RESTORING FROM NVRAM", kReady});
    } else if (what == "RAM" && !FRam.isEmpty()) {
        FWorking = FRam;
        Answer({"RESTORING FROM RAM", kReady});
    } else {
        Answer({BadCommand()});
    }
}

void TCutterEngine::Query(const QByteArray& operand)
{
    if (operand.isEmpty() || (operand == "ALL" && FProfile.QueryAll.isEmpty())) {
        // Older firmware knows no model list and answers "QUERY ALL." like "QUERY.".
        Answer({FModel, FProfile.Firmware});
    } else if (operand == "ALL") {
        Answer(FProfile.QueryAll);
    } else if (FProfile.QueryAll.contains(operand)) {
        // Naming a listed model changes the model that later queries report.
        FModel = operand;
        Answer({kReady});
    } else {
        Answer({BadCommand()});
    }
}

void TCutterEngine::Sweep(const QByteArray& operand)
{
    int steps = 0;
    if (!FProfile.HasSensors) {
        Answer({BadCommand()});
        return;
    }
    if (operand == "ON") {
        FSweep = TSweep::Continuous;
        FSweepStep = 0;
    } else if (operand == "OFF") {
        FSweep = TSweep::Off;
        FSweepOffset = 0;
    } else if (ToInt(operand, &steps)) {
        // Moves the media by a number of steps: negative takes it off the front sensor,
        // positive off the rear one. The step counter saturates like the position counters.
        FSweep = TSweep::Stepped;
        FSweepOffset = Saturated(qint64(FSweepOffset) + steps);
    } else {
        Answer({kBadValue});
        return;
    }
    Answer({kReady});
}

int TCutterEngine::SensorReading(bool back) const
{
    const TSensorReadings& r = back ? FProfile.BackSensor : FProfile.FrontSensor;
    if (!FMediaLoaded)
        return r.OffMedia;
    switch (FSweep) {
    case TSweep::Off:
        return r.OnMedia;
    case TSweep::Stepped:
        // A negative offset uncovers the front sensor and a positive one the rear; zero leaves
        // both on the media.
        return (back ? FSweepOffset > 0 : FSweepOffset < 0) ? r.OffMedia : r.OnMedia;
    case TSweep::Continuous: {
        // The media travels to and fro: on, half, off, half, ...
        static const int kPercent[4] = {100, 50, 0, 50};
        // E.g. OnMedia 200, OffMedia 40, step 1 gives 40 + 160 * 50 / 100 = 120.
        return r.OffMedia + (r.OnMedia - r.OffMedia) * kPercent[FSweepStep] / 100;
    }
    }
    return r.OnMedia;
}

void TCutterEngine::End()
{
    // READY is answered before any speed change is reported.
    Answer({kReady});
    FCommandMode = false;
    if (const TSimItem* item = FProfile.FindItem("BAUD_RATE", false)) {
        const int speed = FWorking.value(Slot(*item)).toInt();
        if (speed != FSpeed && TCutterProfile::SpeedTable().contains(speed)) {
            FSpeed = speed;
            if (OnSpeedChange)
                OnSpeedChange(speed);
        }
    }
    if (FBarcodePending) {
        FBarcodePending = false;
        if (OnReply)
            OnReply("<BC>" + FProfile.Barcode + "</BC>\r\n");
    }
}

void TCutterEngine::DmplReport()
{
    // Media left past the origin, or zero without media.
    const int length = FMediaLoaded ? FProfile.MediaLength - FOriginX : 0;
    const int width = FMediaLoaded ? FProfile.MediaWidth - FOriginY : 0;
    int tool = 0;
    if (const TSimItem* item = FProfile.FindItem("TOOL", false))
        tool = int(item->Options.indexOf(Value("TOOL")));
    // After a drawing the fourth number is the next free position across the media.
    const int next = FScanner.Drawn() ? Saturated(qint64(FScanner.MaxY()) + 50) : FScanner.Y();
    QList<int> numbers{FScanner.X(), FScanner.Y(), FScanner.MaxX(), next, FScanner.PenDown() ? 1 : 0, tool, length, width};
    if (FScanner.Drawn())
        numbers << FScanner.Strokes() << FJobs << 0;
    QList<QByteArray> text;
    for (int n : numbers)
        text << QByteArray::number(n);
    AnswerPlot("(" + text.join(',') + ")");
}

void TCutterEngine::DmplModelQuery()
{
    AnswerPlot("(" + FModel + " " + FProfile.Firmware + ")");
}

bool TCutterEngine::DmplService(char kind, const QByteArray& code)
{
    // A wrong code sends no answer; the caller sees false.
    if (code != FProfile.ServiceCode)
        return false; // a wrong code is ignored
    if (kind == 'R') {
        Count(FMemoryReads);
        QByteArray hex;
        hex.reserve(FMemory.size() * 4);
        for (quint16 w : FMemory)
            hex += QByteArray::number(w, 16).rightJustified(4, '0').toUpper();
        AnswerPlot("(" + hex + ")");
    } else if (kind == 'T') {
        AnswerPlot("(" + QByteArray::number(FProfile.NTReport[0]) + "," + QByteArray::number(FProfile.NTReport[1]) + ")");
    }
    return true;
}

void TCutterEngine::DmplMemoryWrite(const QVector<quint16>& words)
{
    Count(FMemoryWrites);
    // Words past the memory size are ignored; fewer words leave the rest as they were.
    for (int i = 0; i < words.size() && i < FMemory.size(); ++i)
        FMemory[i] = words[i];
    for (const TSimItem& item : FProfile.Items)
        if (item.MemoryWord >= 0 && item.MemoryWord < FMemory.size())
            FStoredShared[Slot(item)] = QByteArray::number(qint16(FMemory[item.MemoryWord]));
    SyncSerialFromMemory();
}

void TCutterEngine::DmplTestCut(int n)
{
    Keep(FTestCuts, n);
}

void TCutterEngine::DmplJobEnd()
{
    Count(FJobs);
}

// ---- firmware loading

namespace {
// A control byte first: no plot file ends in the middle of it.
const QByteArray kFirmwareMagic = "\x02VFW1 ";
constexpr int kMaxFirmwareHeader = 96;
} // namespace

QByteArray TCutterEngine::FirmwareImage(const QByteArray& revision, const QByteArray& body)
{
    // The byte sum wraps modulo 2^32, as FirmwareByte's running sum does.
    quint32 sum = 0;
    for (const char c : body)
        sum += uchar(c);
    // Magic, revision, body length, eight hex digits of the sum, a newline, then the body.
    return kFirmwareMagic + revision + ' ' + QByteArray::number(body.size()) + ' '
        + QByteArray::number(sum, 16).toUpper().rightJustified(8, '0') + '\n' + body;
}

bool TCutterEngine::FirmwareByte(char c)
{
    switch (FFirmwareState) {
    case TFirmware::Idle:
        if (FFirmwareMatch.isEmpty() && c != kFirmwareMagic.at(0))
            return false; // plot data, the common case
        FFirmwareMatch.append(c);
        if (!kFirmwareMagic.startsWith(FFirmwareMatch)) {
            // Not an image after all: the held bytes were plot data.
            const QByteArray held = FFirmwareMatch;
            FFirmwareMatch.clear();
            // The held bytes but the newest become plot data; the newest may begin a new match.
            FPlotChunk.append(held.left(held.size() - 1));
            if (c != kFirmwareMagic.at(0))
                return false;
            FFirmwareMatch.append(c);
            return true;
        }
        if (FFirmwareMatch.size() == kFirmwareMagic.size()) {
            FFirmwareMatch.clear();
            // Plot data before the image is passed on before the loader takes over.
            FlushPlot();
            FFirmwareState = TFirmware::Header;
            FFirmwareHeader.clear();
        }
        return true;
    case TFirmware::Header:
        if (c == '\n')
            FirmwareHeader();
        else if (FFirmwareHeader.size() >= kMaxFirmwareHeader)
            AbandonFirmware("firmware image damaged: header too long; old firmware kept");
        else
            FFirmwareHeader.append(c);
        return true;
    case TFirmware::Body:
        FFirmwareBody.append(c);
        FFirmwareSum += uchar(c);
        // Body bytes never reach the plot or command parsing; the body ends at exactly the
        // announced length.
        if (FFirmwareBody.size() == FFirmwareLength)
            FirmwareBody();
        return true;
    }
    return false;
}

void TCutterEngine::FirmwareHeader()
{
    const QList<QByteArray> fields = FFirmwareHeader.split(' ');
    bool lengthOk = false;
    bool sumOk = false;
    const qlonglong length = fields.value(1).toLongLong(&lengthOk);
    const quint32 sum = fields.value(2).toUInt(&sumOk, 16);
    // Needs three fields: a non-empty revision, a length from 1 to kMaxFirmwareBody and a sum of
    // exactly eight hex digits.
    if (fields.size() != 3 || fields.at(0).isEmpty() || !lengthOk || length < 1 || length > kMaxFirmwareBody || !sumOk
        || fields.at(2).size() != 8) {
        AbandonFirmware("firmware image damaged: bad header \"" + FFirmwareHeader + "\"; old firmware kept");
        return;
    }
    FFirmwareRevision = fields.at(0);
    FFirmwareLength = qsizetype(length);
    FFirmwareSum = 0;
    FFirmwareBody.clear();
    // The header buffer now holds the expected sum as decimal text until FirmwareBody reads it.
    FFirmwareHeader = QByteArray::number(sum);
    FFirmwareState = TFirmware::Body;
}

void TCutterEngine::FirmwareBody()
{
    const quint32 expected = FFirmwareHeader.toUInt();
    if (FFirmwareSum != expected) {
        AbandonFirmware("firmware image damaged: checksum " + QByteArray::number(FFirmwareSum, 16).toUpper()
            + " instead of " + QByteArray::number(expected, 16).toUpper() + "; old firmware kept");
        return;
    }
    const QByteArray revision = FFirmwareRevision;
    // The state is Idle before PowerCycle, so the restart does not abandon the new image.
    FFirmwareState = TFirmware::Idle;
    FFirmwareBody.clear();
    FProfile.Firmware = revision;
    ++FFirmwareLoads;
    if (OnNote)
        OnNote("firmware " + revision + " loaded; restarting");
    PowerCycle();
}

void TCutterEngine::AbandonFirmware(const QByteArray& why)
{
    // Back to Idle: the following bytes are plot or command data again.
    FFirmwareState = TFirmware::Idle;
    FFirmwareHeader.clear();
    FFirmwareBody.clear();
    FFirmwareMatch.clear();
    if (OnNote)
        OnNote(why);
}
