// The memory-image reply: "(" then four hexadecimal digits per word, then ")". The first byte
// chooses the cutter class (which decides the members taken from the image), the second the
// capacity offered.
#include "fuzzsupport.h"
#include "varnocutter.h"

#include <vector>

namespace {

QByteArray HexWords(const quint16* words, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += QByteArray::number(words[i], 16).rightJustified(4, '0').toUpper();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static TVarnoCutter* cutter = new TVarnoCutter;
    cutter->CutterClass = TCutterClass(data[0] % (ccInvalid + 1));
    // Mostly the real capacity, sometimes less, sometimes none or a nonsense one.
    const int capacities[] = {TVarnoCutter::NvramWords, 1, 3, 24, 28, 0, -5, 2000};
    const int capacity = capacities[data[1] % 8];
    const QByteArray reply = FuzzBytes(data + 2, size - 2);

    // Exactly the capacity: a word written past it is caught.
    std::vector<quint16> words(std::size_t(std::max(0, capacity)));
    int count = capacity;
    const bool ok = cutter->ParseNVRAM(reply, words.data(), &count);
    FUZZ_CHECK(count >= 0 && count <= std::max(0, capacity), "more words than the capacity");
    FUZZ_CHECK(ok || count == 0, "words delivered from an unreadable image");
    if (!ok || count == 0)
        return 0;

    // Written back, the words give the reply's own digits.
    const qsizetype open = reply.indexOf('(');
    const QByteArray text = HexWords(words.data(), count);
    FUZZ_CHECK(reply.mid(open + 1, text.size()).toUpper() == text, "the image written back differs from the reply");

    std::vector<quint16> again(words.size());
    int countAgain = capacity;
    FUZZ_CHECK(cutter->ParseNVRAM("(" + text + ")", again.data(), &countAgain) && countAgain == count
            && std::equal(again.begin(), again.begin() + count, words.begin()),
        "the image written back reads differently");
    return 0;
}
