/*
 * Turns the bytes of one localisation record into a TMenuRecord and back, choosing the field order
 * by resource type. TRecordReader walks the bytes once with a cursor, and Decode chains its reads
 * so that the first field that runs past the end ends decoding. TRecordWriter appends every field
 * even after an error and gathers the result in FOk, which Encode reports through ok.
 */
#include "menurecord.h"

#include "codepage.h"
#include "menutypes.h"

namespace {

class TRecordReader {
public:
    TRecordReader(const QByteArray& bytes, int codePage) : FBytes(bytes), FCodePage(codePage) {}

    // Reads up to the next zero byte, decodes it in the code page and steps past the terminator; a
    // text with no terminator before the end counts as missing.
    bool Text(QString& out)
    {
        const qsizetype zero = FBytes.indexOf('\0', FPos);
        if (zero < 0)
            return false;
        out = TCodePage::Decode(FBytes.mid(FPos, zero - FPos), FCodePage);
        FPos = zero + 1;
        return true;
    }

    // Only the low byte counts, taken as signed: bytes FF 00 give -1, and the high byte is skipped
    // whatever it holds.
    bool Word(int& out)
    {
        if (FPos + 2 > FBytes.size())
            return false;
        out = static_cast<signed char>(FBytes.at(FPos));
        FPos += 2;
        return true;
    }

private:
    // A reference, so the reader must not outlive the array it was built on.
    const QByteArray& FBytes;
    int FCodePage;
    qsizetype FPos = 0;
};

class TRecordWriter {
public:
    explicit TRecordWriter(int codePage) : FCodePage(codePage) {}

    void Text(const QString& s)
    {
        bool ok = true;
        FBytes += TCodePage::Encode(s, FCodePage, &ok);
        FBytes += '\0';
        // An embedded zero character would end the text early on reading, so it fails the record.
        FOk = FOk && ok && !s.contains(QChar(0));
    }

    void Word(int v)
    {
        // Out-of-range values are still written, truncated, but mark the record as failed.
        FOk = FOk && v >= -128 && v <= 127;
        FBytes += char(v & 0xff);
        // The high byte is the sign extension: -3 becomes FD FF and 5 becomes 05 00.
        FBytes += char(v < 0 ? 0xff : 0);
    }

    QByteArray FBytes;
    bool FOk = true;

private:
    int FCodePage;
};

} // namespace

std::optional<TMenuRecord> TMenuRecord::Decode(int type, const QByteArray& bytes, int codePage)
{
    TRecordReader r(bytes, codePage);
    TMenuRecord rec;
    bool ok = false;
    switch (type) {
    case rtNumeric:
        // Short-circuiting stops at the first missing field; the order must match Encode for the
        // same type.
        ok = r.Text(rec.Name) && r.Text(rec.Hint) && r.Text(rec.Units) && r.Word(rec.Visible)
            && r.Word(rec.TestPattern) && r.Word(rec.Decimals) && r.Word(rec.Increment)
            && r.Word(rec.Multiplier);
        break;
    case rtEnumText:
        ok = r.Text(rec.Name) && r.Text(rec.Options) && r.Text(rec.Hint) && r.Word(rec.Visible)
            && r.Word(rec.TestPattern);
        break;
    case rtString:
    case rtArray:
        ok = r.Text(rec.Name) && r.Text(rec.Hint) && r.Word(rec.Visible);
        break;
    default:
        break;
    }
    if (!ok)
        return std::nullopt;
    return rec;
}

QByteArray TMenuRecord::Encode(int type, const TMenuRecord& record, int codePage, bool* ok)
{
    TRecordWriter w(codePage);
    switch (type) {
    case rtNumeric:
        w.Text(record.Name);
        w.Text(record.Hint);
        w.Text(record.Units);
        w.Word(record.Visible);
        w.Word(record.TestPattern);
        w.Word(record.Decimals);
        w.Word(record.Increment);
        w.Word(record.Multiplier);
        break;
    case rtEnumText:
        w.Text(record.Name);
        w.Text(record.Options);
        w.Text(record.Hint);
        w.Word(record.Visible);
        w.Word(record.TestPattern);
        break;
    case rtString:
    case rtArray:
        w.Text(record.Name);
        w.Text(record.Hint);
        w.Word(record.Visible);
        break;
    default:
        // An unknown type gives empty bytes and ok false.
        w.FOk = false;
        break;
    }
    if (ok)
        *ok = w.FOk;
    return w.FBytes;
}
