// The virtual cutter's command language and plot mode, from the bytes a host sends. The first
// byte chooses the machine profile and how the bytes are cut into transmissions: whatever the
// pieces, the cutter answers the same and ends in the same state.
#include "cutterengine.h"
#include "cutterprofile.h"
#include "fuzzsupport.h"

#include <vector>

namespace {

// Each shipped profile is loaded once per process; one that fails to load, or finding none at all,
// ends the run as a broken property.
const std::vector<TCutterProfile>& Profiles()
{
    static const std::vector<TCutterProfile> profiles = [] {
        std::vector<TCutterProfile> list;
        for (const QString& name : TCutterProfile::AvailableNames()) {
            TCutterProfile p;
            QString error;
            FUZZ_CHECK(p.Load(name, &error), "a shipped profile does not load");
            list.push_back(p);
        }
        FUZZ_CHECK(!list.empty(), "no machine profiles found");
        return list;
    }();
    return profiles;
}

// Everything observable after a run; two runs count as equal only when replies, kept commands,
// memory, plot data and every counter match.
struct TOutcome {
    QList<QByteArray> Replies;
    QList<QByteArray> Commands;
    QVector<quint16> Memory;
    QByteArray PlotData;
    QList<int> Counters;
    bool operator==(const TOutcome& o) const
    {
        return Replies == o.Replies && Commands == o.Commands && Memory == o.Memory && PlotData == o.PlotData
            && Counters == o.Counters;
    }
};

constexpr qsizetype kPlotLimit = 4096;

// A fresh engine each time, so nothing carries over between the whole run and the piecewise one;
// the input arrives in slices of piece bytes, the last one shorter, e.g. 10 bytes with piece 4
// arrive as 4, 4 and 2.
TOutcome Run(const TCutterProfile& profile, const QByteArray& input, int piece)
{
    TCutterEngine engine(profile);
    engine.SetPlotDataLimit(kPlotLimit);
    TOutcome out;
    engine.OnReply = [&out](const QByteArray& reply) {
        FUZZ_CHECK(!reply.isEmpty(), "an empty reply");
        out.Replies << reply;
    };
    for (qsizetype at = 0; at < input.size(); at += piece)
        engine.Receive(input.mid(at, piece));
    FUZZ_CHECK(engine.PlotData().size() <= kPlotLimit, "plot data kept beyond its limit");
    FUZZ_CHECK(engine.Commands().size() <= TCutterEngine::kMaxRecords, "commands kept beyond their limit");
    // Replies pass when their total bytes stay linear in the input, or else when there is at most
    // one reply per input byte.
    FUZZ_CHECK(LinearIn(out.Replies.join().size(), input.size()) || out.Replies.size() <= input.size(),
        "replies grow beyond the commands");
    out.Commands = engine.Commands();
    out.Memory = engine.Memory();
    out.PlotData = engine.PlotData();
    out.Counters = {engine.JobsEnded(), int(engine.TestCuts().size()), int(engine.Recuts().size()),
        engine.MemoryReads(), engine.MemoryWrites(), engine.DisplayUpdates(), engine.MarkerLoads(),
        engine.InCommandMode(), engine.ActiveConfiguration(), engine.Speed(), engine.MediaLoaded(),
        engine.OriginX(), engine.OriginY()};
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<TCutterProfile>& profiles = Profiles();
    // The low four bits pick the profile modulo the count and the high four bits give a piece
    // length from 1 to 16, e.g. 0x35 picks profile 5 (modulo the count) with pieces of 4 bytes.
    const TCutterProfile& profile = profiles[(data[0] & 0x0f) % profiles.size()];
    const int piece = 1 + (data[0] >> 4);
    const QByteArray input = FuzzBytes(data + 1, size - 1);
    // The whole input as one piece; the maximum with 1 keeps the step positive when the input is
    // empty.
    const TOutcome whole = Run(profile, input, int(std::max<qsizetype>(1, input.size())));
    FUZZ_CHECK(Run(profile, input, piece) == whole, "in pieces the cutter answers differently");
    return 0;
}
