// The whole link against a device whose answers the fuzzer chooses: each thing the link
// writes is answered at once with the next piece of the input (pieces are separated by the
// byte 0x1E; an empty piece is silence, which ends in the time-out). The first byte chooses
// the operation and whether the serial speed is detected first.
//
// Whatever the device says, the operation ends, leaves the link idle, and reports success only
// with what success promises: an identification has a model and a firmware line (unless the
// cutter refused the query, which leaves the model unknown), a menu holds only valid items.
#include "comport.h"
#include "cuttercommands.h"
#include "faketransport.h"
#include "fuzzsupport.h"
#include "menuparameters.h"
#include "messagepump.h"
#include "varnocutter.h"

#include <memory>
#include <vector>

namespace C = CutterCommands;

namespace {

enum TOperationKind { opIdentify, opUserMenu, opSystemMenu, opMemoryImage, opMenuItems, opCalibration, opCount };

class TScriptedDevice {
public:
    TScriptedDevice(const QByteArray& script)
        : FAnswers(script.split('\x1e'))
    {
    }

    // Answers one write of the link.
    void Answer(TFakeTransport* line, const QByteArray& written)
    {
        // What the device answered to the "QUERY." that "END." follows.
        if (FLastRequest == C::Query() && written == C::End())
            QueryReports << FLastAnswer;
        FLastRequest = written;
        FLastAnswer.clear();
        if (FNext < FAnswers.size()) {
            FLastAnswer = FAnswers.at(FNext++);
            if (!FLastAnswer.isEmpty())
                line->Receive(FLastAnswer);
        }
    }

    QList<QByteArray> QueryReports;

private:
    QList<QByteArray> FAnswers;
    qsizetype FNext = 0;
    QByteArray FLastRequest;
    QByteArray FLastAnswer;
};

void CheckMenu(const TMenuParameters& items)
{
    for (int i = 0; i < items.Count(); ++i) {
        FUZZ_CHECK(items.Item(i)->Mode() != emInvalid, "an invalid item read from the cutter");
        FUZZ_CHECK(items.IndexOf(items.Item(i)->NativeParam()) == i, "an item read twice");
    }
}

void CheckIdentification(const TVarnoCutter& cutter, bool ok, const TScriptedDevice& device)
{
    if (!ok)
        return;
    const bool refused = !device.QueryReports.isEmpty() && C::IsError(device.QueryReports.last());
    if (!refused)
        FUZZ_CHECK(!cutter.ModelName.isEmpty() && !cutter.Firmware.isEmpty(), "an identification without model or firmware");
    FUZZ_CHECK(!cutter.ModelName.contains(QLatin1Char('\n')) && !cutter.Firmware.contains(QLatin1Char('\n')),
        "a model or firmware holding a line break");
    FUZZ_CHECK(cutter.MediaLength >= 0 && cutter.MediaWidth >= 0, "a negative media size");
}

void Run(TOperationKind kind, TVarnoCutter& cutter, const TScriptedDevice& device)
{
    switch (kind) {
    case opIdentify:
        CheckIdentification(cutter, cutter.QueryMachine(), device);
        break;
    case opUserMenu:
    case opSystemMenu: {
        TMenuParameters items;
        bool refused = false;
        const bool ok = cutter.ReadMenu(kind == opSystemMenu, &items, &refused);
        FUZZ_CHECK(!(ok && refused), "a refused menu read as a success");
        CheckMenu(items);
        break;
    }
    case opMemoryImage: {
        cutter.Open();
        std::vector<quint16> words(TVarnoCutter::NvramWords);
        int count = int(words.size());
        const bool ok = cutter.ReadNvram(words.data(), &count);
        FUZZ_CHECK(count >= 0 && count <= TVarnoCutter::NvramWords, "more words than the capacity");
        FUZZ_CHECK(!ok || count > 0, "an empty memory image read as a success");
        break;
    }
    case opMenuItems: {
        TMenuParameters items;
        QString refused;
        const QStringList names = {QStringLiteral("VELOCITY"), QStringLiteral("TOOL")};
        const bool ok = cutter.ReadMenuItems(names, &items, &refused);
        CheckMenu(items);
        if (ok) {
            FUZZ_CHECK(refused.isEmpty(), "a refused item read as a success");
            for (const QString& name : names)
                FUZZ_CHECK(items.IndexOf(name) >= 0, "an item read as a success is missing");
        }
        break;
    }
    case opCalibration: {
        qint16 x = 0;
        qint16 y = 0;
        cutter.ReadCalibration(&x, &y);
        break;
    }
    case opCount:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto kind = TOperationKind((data[0] & 0x7f) % opCount);
    TScriptedDevice device(FuzzBytes(data + 1, size - 1));

    TComPort port;
    auto owned = std::make_unique<TFakeTransport>();
    TFakeTransport* line = owned.get();
    port.SetTransport(std::move(owned));
    port.SetPort(QStringLiteral("fuzz"));
    TVarnoCutter cutter;
    cutter.SetComPort(&port);
    // The device answers at once: no settling pauses, and a silence ends quickly.
    cutter.SetMaxDelay(0);
    cutter.SetMaxTimeOut(5);
    cutter.SetAutoDetectBaudrate(data[0] & 0x80);
    line->Device = [&](const QByteArray& written) { device.Answer(line, written); };

    Run(kind, cutter, device);
    FUZZ_CHECK(cutter.State() == lsIdle, "the link is left busy");
    cutter.Close();
    // Answers still on their way are delivered before the device goes.
    line->Device = nullptr;
    MessagePump::ProcessMessages();
    return 0;
}
