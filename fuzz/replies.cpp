// Replies of the command language as the link reads them: trimming, lines, the acknowledgement
// left over from an earlier command, refusals and the identification reply ("QUERY.").
#include "cuttercommands.h"
#include "fuzzsupport.h"

namespace C = CutterCommands;

namespace {

// Every byte up to the space counts as blank, control bytes and NUL included. The unsigned cast
// keeps bytes from 0x80 up out of that range where char is signed.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// Every reply line and every identification field must keep this shape: not empty, no blank at
// either end, no line break inside, and no prompt at either end.
void CheckLine(const QByteArray& line)
{
    FUZZ_CHECK(!line.isEmpty(), "an empty reply line");
    FUZZ_CHECK(!IsBlank(line.front()) && !IsBlank(line.back()), "a reply line with blank ends");
    FUZZ_CHECK(!line.contains('\n'), "a reply line holding a line break");
    FUZZ_CHECK(!line.startsWith(C::Prompt) && !line.endsWith(C::Prompt), "a prompt left on a reply line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply = FuzzBytes(data, size);

    const QByteArray trimmed = C::TrimReply(reply);
    // Trimming must change nothing the second time. What it leaves is either empty or starts and
    // ends on a non-blank byte.
    FUZZ_CHECK(C::TrimReply(trimmed) == trimmed, "trimming a trimmed reply changes it");
    FUZZ_CHECK(trimmed.isEmpty() || (!IsBlank(trimmed.front()) && !IsBlank(trimmed.back())),
        "a trimmed reply keeps blank ends");

    const QList<QByteArray> lines = C::ReplyLines(reply);
    qsizetype total = 0;
    for (const QByteArray& line : lines) {
        CheckLine(line);
        total += line.size();
    }
    FUZZ_CHECK(total <= reply.size(), "reply lines hold more than the reply");
    // Joining the lines with line feeds and splitting them again must give the same list, so the
    // split neither merges nor cuts lines.
    FUZZ_CHECK(C::ReplyLines(lines.join('\n')) == lines, "the lines of a reply's lines differ");

    const QByteArray stripped = C::StripAcknowledgement(reply);
    FUZZ_CHECK(reply.endsWith(stripped), "stripping the acknowledgement keeps more than the tail");

    const bool refused = C::IsError(reply);
    FUZZ_CHECK(!refused || C::IsAlive(reply), "a refusal does not show the link alive");
    // Each line goes through the status test only so that it runs on arbitrary lines; its answer
    // is not checked.
    for (const QByteArray& line : lines)
        C::IsStatusLine(line);

    C::TQueryReply query;
    if (C::ParseQuery(reply, &query)) {
        // A reply shaped "JUNK\r\n>" or a refusal is never an identification.
        FUZZ_CHECK(!refused, "a refused query taken as an identification");
        CheckLine(query.Model);
        CheckLine(query.Firmware);
        FUZZ_CHECK(C::ReplyLines(stripped).size() >= 2, "an identification from fewer than two lines");
    }
    return 0;
}
