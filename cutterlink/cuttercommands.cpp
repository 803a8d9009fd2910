/*
 * Builds the cutter's command texts as Latin-1 byte arrays and reads its replies. Most commands
 * are fixed literals, or a head, a value and a closing "." joined by Assign. Replies go through
 * TrimReply and ReplyLines, which IsError and ParseQuery build on. ScanReport reads the numbers of
 * a DMPL report. The service-code functions keep the four-byte access code as eight hexadecimal
 * digits in the settings store.
 */
#include "cuttercommands.h"

#include "settingsstore.h"

#include <QList>

#include <cctype>

namespace CutterCommands {

namespace {

QByteArray Num(qint64 n)
{
    return QByteArray::number(n);
}

// Example: head "SET SPEED" with value "20" gives "SET SPEED = 20." when Spaced and "SET
// SPEED=20." when Tight.
QByteArray Assign(const QByteArray& head, const QByteArray& value, TSpacing spacing)
{
    return head + (spacing == TSpacing::Spaced ? " = " : "=") + value + '.';
}

// Every byte from 0 to 32 counts, so CR, LF, ETX and ESC are blanks. The unsigned cast keeps bytes
// above 127, which are negative as char, from counting.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

QByteArray Opener(TOpener form)
{
    QByteArray s;
    s += ESC;
    s += ";@:";
    switch (form) {
    case TOpener::LineFeed: s += LF; break;
    case TOpener::CarriageReturn: s += CR; break;
    case TOpener::Blank: s += ' '; break;
    case TOpener::Direct: break;
    }
    return s;
}

QByteArray End() { return QByteArrayLiteral("END."); }
QByteArray Menu() { return QByteArrayLiteral("MENU."); }
QByteArray Menu(const QByteArray& name) { return "MENU " + name + '.'; }
QByteArray SysMenu() { return QByteArrayLiteral("SYS_MENU."); }
QByteArray SysMenu(const QByteArray& name) { return "SYS_MENU " + name + '.'; }
// rightJustified pads but does not cut: 3 gives "USER03NAME", and 123 gives "USER123NAME".
QByteArray UserItem(int n)
{
    return "USER" + QByteArray::number(n).rightJustified(2, '0') + "NAME";
}

QByteArray MenuUserName(int n) { return "MENU " + UserItem(n) + '.'; }
QByteArray MenuConfigUser() { return QByteArrayLiteral("MENU CONFIGUSER."); }

QByteArray Set(const QByteArray& name, const QByteArray& value, TSpacing spacing)
{
    return Assign("SET " + name, value, spacing);
}

QByteArray Set(const QByteArray& name, qint64 value, TSpacing spacing)
{
    return Set(name, Num(value), spacing);
}

QByteArray SetSys(const QByteArray& name, const QByteArray& value)
{
    return Assign("SETSYS " + name, value, TSpacing::Tight);
}

QByteArray SetUserName(int n, const QByteArray& text)
{
    // Always spaced and ended by ". " with a trailing blank, unlike Set.
    return "SET " + UserItem(n) + " = " + text + ". ";
}

QByteArray SetConfigUser(int n, bool withEquals)
{
    return QByteArray("SET CONFIGUSER") + (withEquals ? "=" : " ") + Num(n) + '.';
}

QByteArray SetOrigin(qint64 x, qint64 y)
{
    return "SET_ORIGIN = " + Num(x) + ',' + Num(y) + '.';
}

QByteArray SetEmulation(const QByteArray& language, TSpacing spacing)
{
    return Set("EMULATION", language, spacing);
}

QByteArray SetSpecialLoad(const QByteArray& mode, bool withEquals)
{
    return QByteArray("SET SPECIAL_LOAD") + (withEquals ? "=" : " ") + mode + '.';
}

QByteArray SetSensorLevel(bool front, qint64 level)
{
    return Set(QByteArray(front ? "FRONT" : "BACK") + "_SENSOR_LEVEL", level);
}

QByteArray Recut(int times) { return "RECUT " + Num(times) + '.'; }
QByteArray StoreNvram() { return QByteArrayLiteral("STORE NVRAM."); }
QByteArray StoreSys() { return QByteArrayLiteral("STORE SYS.      "); }
QByteArray StoreRam() { return QByteArrayLiteral("STORE RAM."); }
QByteArray RestoreNvram() { return QByteArrayLiteral("RESTORE NVRAM."); }
QByteArray UpdateDisplay() { return QByteArrayLiteral("UPDATE_DISPLAY."); }
QByteArray Query() { return QByteArrayLiteral("QUERY."); }
QByteArray QueryAll() { return QByteArrayLiteral("QUERY ALL."); }
QByteArray Query(const QByteArray& name) { return "QUERY " + name + '.'; }
QByteArray ReadMediaSensors() { return QByteArrayLiteral("READ_MEDIA_SENSORS."); }
QByteArray SweepMediaSensors(bool on) { return on ? "SWEEP_MEDIA_SENSORS ON." : "SWEEP_MEDIA_SENSORS OFF."; }
QByteArray LoadMarkers() { return QByteArrayLiteral("LOAD_MARKERS."); }

bool IsReady(const QByteArray& reply)
{
    // A plain substring test over the whole reply, not line by line as in IsError.
    return reply.contains("READY");
}

// The lines of a reply without their blanks and prompts.
QList<QByteArray> ReplyLines(const QByteArray& reply)
{
    QList<QByteArray> lines;
    // Lines are split on LF only; a CR left at a line's end is a blank to TrimReply. Prompts are
    // peeled off repeatedly, so ">> READY. >" gives "READY.".
    for (QByteArray line : reply.split('\n')) {
        line = TrimReply(line);
        while (line.startsWith(Prompt))
            line = TrimReply(line.mid(1));
        while (line.endsWith(Prompt))
            line = TrimReply(line.chopped(1));
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

bool IsError(const QByteArray& reply)
{
    // The cutter's error line ("ERROR : BAD COMMAND.", "ERROR : NO MEDIA.", a bare "BAD
    // COMMAND"), not the word inside a value such as a user name.
    for (const QByteArray& line : ReplyLines(reply)) {
        // The test is on the start of the trimmed line, so "USER01NAME = ERROR" does not count.
        if (line.startsWith("ERROR") || line.startsWith("BAD COMMAND"))
            return true;
    }
    return false;
}

bool IsAlive(const QByteArray& reply)
{
    return IsReady(reply) || IsError(reply);
}

QByteArray StripAcknowledgement(const QByteArray& reply)
{
    if (!reply.contains("READY") && !reply.contains("BAD COMMAND"))
        return reply;
    // Cuts at the first prompt anywhere in the reply: "READY.\r\n>MODEL X\r\n" keeps "MODEL
    // X\r\n". With no prompt the reply stays whole.
    const qsizetype gt = reply.indexOf(Prompt);
    return gt < 0 ? reply : reply.mid(gt + 1);
}

bool IsStatusLine(const QByteArray& line)
{
    // The fixed texts are compared exactly with the trimmed line. The " ITEMS-" marker is searched
    // for in the untrimmed line.
    const QByteArray t = TrimReply(line);
    static const char* const kStatus[] = {"STORING TO NVRAM", "STORING TO RAM", "RESTORING FROM NVRAM",
        "READY.", "ERROR : BAD COMMAND."};
    for (const char* s : kStatus) {
        if (t == s)
            return true;
    }
    return line.contains(" ITEMS-");
}

QByteArray TrimReply(const QByteArray& reply)
{
    qsizetype b = 0;
    qsizetype e = reply.size();
    // Example: "\r\n READY.\r\n" gives "READY.", and a reply of blanks only gives an empty array.
    while (b < e && IsBlank(reply.at(b)))
        ++b;
    while (e > b && IsBlank(reply.at(e - 1)))
        --e;
    return reply.mid(b, e - b);
}

bool ParseQuery(const QByteArray& reply, TQueryReply* out)
{
    // A model line and a firmware line; the prompt that ends the reply is neither.
    const QList<QByteArray> lines = ReplyLines(StripAcknowledgement(reply));
    // Lines are counted after stripping, but the error test runs on the whole raw reply. On false,
    // out is left untouched.
    if (lines.size() < 2 || IsError(reply))
        return false;
    out->Model = lines.at(0);
    out->Firmware = lines.at(1);
    return true;
}

namespace Dmpl {
QByteArray Point(qint64 x, qint64 y) { return Num(x) + ',' + Num(y); }
QByteArray Advance(qint64 n) { return 'F' + Num(n); }
QByteArray ReportRequest() { return QByteArrayLiteral(";: ECM ER"); }
QByteArray ReportRequestAbsoluteUp() { return QByteArrayLiteral(";: ECM U A ER"); }
QByteArray ReportRequestAtOrigin() { return QByteArrayLiteral(";: ECM A 0,0 ER"); }
QByteArray ReportRequestFast() { return QByteArrayLiteral(";: ECM EF A U 0,0 ER"); }
} // namespace Dmpl

// Example with count 3, WithParen: "(12, -3,7)" reads 12, skips the blank after the first comma,
// reads -3 and 7, and returns 3. "(12 ,3)" stops at the blank before the comma and returns 1.
// numbers is cleared first, so a failed start leaves it empty.
int ScanReport(const QByteArray& reply, int count, QList<qint64>* numbers, TReportForm form)
{
    numbers->clear();
    qsizetype i = 0;
    if (form == TReportForm::WithParen) {
        if (reply.isEmpty() || reply.at(0) != '(')
            return 0;
        i = 1;
    } else {
        const qsizetype paren = reply.indexOf('(');
        i = paren < 0 ? 0 : paren + 1;
    }
    const qsizetype n = reply.size();
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            if (i >= n || reply.at(i) != ',')
                break;
            ++i;
        }
        // The same blanks as C isspace: space and the bytes from TAB to CR.
        while (i < n && (reply.at(i) == ' ' || (reply.at(i) >= '\t' && reply.at(i) <= '\r')))
            ++i;
        qsizetype j = i;
        if (j < n && (reply.at(j) == '-' || reply.at(j) == '+'))
            ++j;
        const qsizetype digits = j;
        while (j < n && reply.at(j) >= '0' && reply.at(j) <= '9')
            ++j;
        // A sign with no digit after it ends the scan.
        if (j == digits)
            break;
        bool ok = false;
        // The slice starts at i, so it carries the sign. A value beyond qint64 fails toLongLong
        // and ends the scan.
        const qint64 v = reply.mid(i, j - i).toLongLong(&ok);
        if (!ok)
            break;
        numbers->append(v);
        i = j;
    }
    return int(numbers->size());
}

// LoadServiceCode falls back on this whenever the setting is missing or is not eight hexadecimal
// digits, so it always returns four bytes.
QByteArray DefaultServiceCode()
{
    // Non-printing bytes the cutter never sees in ordinary text; none of them is a line end,
    // ESC, ETX or a software flow-control character.
    return QByteArray("\x12\x05\x1C\x0E", 4);
}

QByteArray ServiceCodeFromText(const QByteArray& hex)
{
    const QByteArray t = hex.trimmed();
    // Checked before fromHex, which skips non-hexadecimal characters instead of failing.
    // Surrounding blanks are trimmed, and either letter case is accepted.
    if (t.size() != 8)
        return {};
    for (char c : t) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    return QByteArray::fromHex(t);
}

QByteArray ServiceCodeText(const QByteArray& code)
{
    // Gives eight upper-case digits for four bytes, the form ServiceCodeFromText reads back.
    return code.toHex().toUpper();
}

QByteArray LoadServiceCode(const TSettingsStore& store)
{
    const QByteArray code = ServiceCodeFromText(
        store.ReadString(QStringLiteral("Service"), QStringLiteral("Access Code"), QString()).toLatin1());
    return code.isEmpty() ? DefaultServiceCode() : code;
}

void StoreServiceCode(TSettingsStore& store, const QByteArray& code)
{
    store.WriteString(QStringLiteral("Service"), QStringLiteral("Access Code"), QString::fromLatin1(ServiceCodeText(code)));
}

QByteArray NvramRead(const QByteArray& code, bool startDmpl)
{
    // The code follows the command letters directly, with no separator; startDmpl puts the DMPL
    // start ";: " before them.
    return QByteArray(startDmpl ? ";: NR" : "NR") + code;
}

QByteArray NvramWrite(const QByteArray& code, bool startDmpl)
{
    return QByteArray(startDmpl ? ";: NW" : "NW") + code;
}

QByteArray NvramTest(const QByteArray& code, bool startDmpl)
{
    return QByteArray(startDmpl ? ";: NT" : "NT") + code;
}

} // namespace CutterCommands
