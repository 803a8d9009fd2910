// The virtual cutter's DMPL scanner. Plot data arrives in pieces of any size: fed whole, byte
// by byte or in uneven pieces, the same input gives the same events and the same position.
#include "dmplscanner.h"
#include "fuzzsupport.h"

#include <QStringList>

namespace {

class TRecorder : public TDmplEvents {
public:
    QStringList Events;

    void DmplReport() override { Events << QStringLiteral("ER"); }
    void DmplModelQuery() override { Events << QStringLiteral("Q"); }
    bool DmplService(char kind, const QByteArray& code) override
    {
        Events << QStringLiteral("N") + QLatin1Char(kind) + QString::fromLatin1(code.toHex());
        return code == QByteArray("\x12\x05\x1C\x0E", 4);
    }
    void DmplMemoryWrite(const QVector<quint16>& words) override
    {
        FUZZ_CHECK(words.size() <= TDmplScanner::kMaxMemoryWords, "more memory words kept than the cutter holds");
        QString e = QStringLiteral("NW:");
        for (quint16 w : words)
            e += QString::number(w, 16) + QLatin1Char(' ');
        Events << e;
    }
    void DmplTestCut(int n) override { Events << QStringLiteral("T%1").arg(n); }
    void DmplJobEnd() override { Events << QStringLiteral("Z"); }
};

struct TOutcome {
    QStringList Events;
    QList<int> State;
    bool operator==(const TOutcome& o) const { return Events == o.Events && State == o.State; }
};

// Feeds the input in pieces of the given lengths, in turn (0: the whole input at once).
TOutcome Scan(const QByteArray& input, const QList<int>& pieces)
{
    TRecorder recorder;
    TDmplScanner scanner(&recorder);
    qsizetype at = 0;
    for (int k = 0; at < input.size(); ++k) {
        const int n = pieces.isEmpty() || pieces.at(k % pieces.size()) == 0 ? int(input.size())
                                                                            : pieces.at(k % pieces.size());
        scanner.Feed(input.mid(at, n));
        at += n;
        FUZZ_CHECK(scanner.Held() <= 8, "the scanner holds back more than a token's start");
    }
    return {recorder.Events,
        {scanner.X(), scanner.Y(), scanner.MaxX(), scanner.MaxY(), scanner.PenDown(), scanner.Drawn(), scanner.Strokes()}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte shapes the uneven pieces.
    const QList<int> uneven = {1 + (data[0] & 7), 1 + ((data[0] >> 3) & 3), 1 + (data[0] >> 5)};
    const QByteArray input = FuzzBytes(data + 1, size - 1);
    const TOutcome whole = Scan(input, {});
    FUZZ_CHECK(Scan(input, {1}) == whole, "byte by byte the scanner reads differently");
    FUZZ_CHECK(Scan(input, uneven) == whole, "in pieces the scanner reads differently");
    return 0;
}
