// The cutter's memory image: read, decode and write it as a whole through the service
// commands, inside a temporary plot so that the cutter returns to its stored settings.
#include "varnocutter.h"

#include "cuttercommands.h"
#include "serialtext.h"

#include <algorithm>

namespace C = CutterCommands;

namespace {

// Words with a known meaning.
constexpr int kSerialWords = 3; // 0: high bits of both numbers, 1 and 2: their low 16 bits
constexpr int kXCalibrationWord = 23;
constexpr int kYCalibrationWord = 27;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Four hexadecimal digits, most significant first; false when any is no digit.
bool HexWord(const char* text, quint16* word)
{
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0)
            return false;
        value = value * 16 + d;
    }
    *word = quint16(value);
    return true;
}

bool StartTemporaryPlot(TVarnoCutter& cutter)
{
    return cutter.SendPromptedData(C::Opener()) && cutter.SendPromptedData(C::StoreRam())
        && cutter.SendPromptedData(C::SetEmulation("DMPL")) && cutter.SendData(C::End());
}

QByteArray RestoreStoredSettings()
{
    return C::Opener() + " RESTORE NVRAM. END.";
}

} // namespace

bool TVarnoCutter::ParseNVRAM(const QByteArray& reply, quint16* words, int* count)
{
    const int capacity = std::max(0, *count);
    *count = 0;
    const qsizetype open = reply.indexOf('(');
    if (open < 0)
        return false;
    const qsizetype close = reply.indexOf(')', open + 1);
    if (close < 0)
        return false;
    const QByteArray data = reply.mid(open + 1, close - open - 1);
    // An empty image is no image.
    if (data.isEmpty() || data.size() % 4 != 0)
        return false;

    const int n = int(std::min<qsizetype>(data.size() / 4, capacity));
    // A group that is no hexadecimal number makes the whole reply unreadable; nothing of it
    // is delivered.
    quint16 word = 0;
    for (int i = 0; i < n; ++i) {
        if (!HexWord(data.constData() + 4 * i, &word))
            return false;
    }
    for (int i = 0; i < n; ++i)
        HexWord(data.constData() + 4 * i, &words[i]);
    *count = n;

    if (CutterClass == ccClassD || CutterClass == ccInvalid)
        return true;
    // Members come only from words this reply delivered.
    if (n >= kSerialWords) {
        SerialHigh = ((words[0] >> 4) & 0xF) * 65536 + words[1];
        SerialLow = ((words[0] >> 2) & 0x3) * 65536 + words[2];
        if (SerialHigh + SerialLow > 0)
            SerialNumber = SerialText(SerialHigh, SerialLow);
    }
    if (CutterClass != ccClassF) {
        if (n > kXCalibrationWord)
            XCalibration = words[kXCalibrationWord];
        if (n > kYCalibrationWord)
            YCalibration = words[kYCalibrationWord];
    }
    return true;
}

bool TVarnoCutter::ReadNvram(quint16* words, int* count)
{
    const int capacity = *count;
    *count = 0;
    TOperation op(this, lsWaiting, "memory image read");
    if (!op)
        return false;
    SetLanguage(lngEncapsulated);
    if (!Connected())
        return false;
    if (!StartTemporaryPlot(*this))
        return false;
    SetLanguage(lngNormal);
    if (!Connected())
        return false;
    if (!SendPromptedData(C::NvramRead(ServiceCode())))
        return false;
    *count = capacity;
    const QByteArray image = Report();
    const bool result = ParseNVRAM(image, words, count);
    if (!SendPromptedData(RestoreStoredSettings()))
        return false;
    return result || Fail(fcUnexpectedReply, C::NvramRead(ServiceCode()), image, QStringLiteral("no memory image"));
}

bool TVarnoCutter::WriteNvram(const quint16* words, int count)
{
    TOperation op(this, lsSending, "memory image write");
    if (!op)
        return false;
    count = std::max(0, count);
    SetLanguage(lngEncapsulated);
    if (!Connected())
        return false;
    if (!StartTemporaryPlot(*this))
        return false;
    DelayMS(500);
    SetLanguage(lngNormal);
    if (!Connected())
        return false;
    if (!SendData(C::NvramWrite(ServiceCode())))
        return false;

    static const char kDigits[] = "0123456789ABCDEF";
    QByteArray text;
    text.reserve(qsizetype(count) * 4 + 1);
    for (int i = 0; i < count; ++i) {
        const quint16 w = words[i];
        text += kDigits[(w >> 12) & 0xF];
        text += kDigits[(w >> 8) & 0xF];
        text += kDigits[(w >> 4) & 0xF];
        text += kDigits[w & 0xF];
    }
    text += ' ';
    // An image that did not reach the cutter whole is no success, whatever the restore says.
    bool sent = SendData(text.constData(), int(text.size()));
    QByteArray end(" Z ");
    end += C::LF;
    end += C::CR;
    sent = SendData(end) && sent;

    if (count > kXCalibrationWord)
        XCalibration = words[kXCalibrationWord];
    if (count > kYCalibrationWord)
        YCalibration = words[kYCalibrationWord];

    return SendPromptedData(RestoreStoredSettings()) && sent;
}
