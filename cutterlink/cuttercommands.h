#pragma once

#include <QByteArray>
#include <QList>

class TSettingsStore;

// The cutter's text language in one place: command-sequence framing, the commands as the
// program sends them, reply tests, the DMPL pieces the program generates and the report
// formats it parses. Everything is 8-bit text (Latin-1) exactly as it goes on the line.
namespace CutterCommands {

constexpr char ESC = 27;
constexpr char LF = 10;
constexpr char CR = 13;
constexpr char ETX = 3;
constexpr char Prompt = '>'; // ends every reply in the command language
// The longest command the cutter takes; it drops a longer one and reads on after it.
constexpr int MaxCommandLength = 512;

// The separator after ESC ";@:".
enum class TOpener { LineFeed, CarriageReturn, Blank, Direct };
QByteArray Opener(TOpener form = TOpener::LineFeed);

// NAME " = " value "." (Spaced) or NAME "=" value "." (Tight); the cutter takes both.
enum class TSpacing { Spaced, Tight };

QByteArray End();
QByteArray Menu();
QByteArray Menu(const QByteArray& name);
QByteArray SysMenu();
QByteArray SysMenu(const QByteArray& name);
// The name item of user configuration n: "USER" + two digits + "NAME".
QByteArray UserItem(int n);
QByteArray MenuUserName(int n);
QByteArray MenuConfigUser();
QByteArray Set(const QByteArray& name, const QByteArray& value, TSpacing spacing = TSpacing::Spaced);
QByteArray Set(const QByteArray& name, qint64 value, TSpacing spacing = TSpacing::Spaced);
QByteArray SetSys(const QByteArray& name, const QByteArray& value);
QByteArray SetUserName(int n, const QByteArray& text);
// "SET CONFIGUSER=n." or, without the sign, "SET CONFIGUSER n.".
QByteArray SetConfigUser(int n, bool withEquals = true);
QByteArray SetOrigin(qint64 x, qint64 y);
QByteArray SetEmulation(const QByteArray& language, TSpacing spacing = TSpacing::Tight);
// "SET SPECIAL_LOAD=ZILO." or, without the sign, "SET SPECIAL_LOAD ZILO_BARCODE.".
QByteArray SetSpecialLoad(const QByteArray& mode, bool withEquals = true);
QByteArray SetSensorLevel(bool front, qint64 level);
QByteArray Recut(int times);
QByteArray StoreNvram();
QByteArray StoreSys(); // followed by six blanks, as the cutter has always been sent it
QByteArray StoreRam();
QByteArray RestoreNvram();
QByteArray UpdateDisplay();
QByteArray Query();
QByteArray QueryAll();
QByteArray Query(const QByteArray& name);
QByteArray ReadMediaSensors();
QByteArray SweepMediaSensors(bool on);
QByteArray LoadMarkers();

// Replies. An answer holding "READY" acknowledges; one with a line that begins with "ERROR"
// (also "BAD COMMAND" and "ERROR : BAD COMMAND.") refuses; the link is alive when the bare
// opener gets either.
bool IsReady(const QByteArray& reply);
bool IsError(const QByteArray& reply);
bool IsAlive(const QByteArray& reply);
// A reply may start with the acknowledgement left over from the previous command: when
// "READY" or "BAD COMMAND" occurs, everything up to and including the first ">" goes.
QByteArray StripAcknowledgement(const QByteArray& reply);
// Lines the cutter prints while storing or restoring settings; not item descriptions.
bool IsStatusLine(const QByteArray& line);
// Blanks and control characters off both ends, as replies are kept.
QByteArray TrimReply(const QByteArray& reply);

// The lines of a reply, trimmed, without prompts and empty lines.
QList<QByteArray> ReplyLines(const QByteArray& reply);

// "QUERY." answer: line 1 the model name, line 2 the firmware identification.
struct TQueryReply {
    QByteArray Model;
    QByteArray Firmware;
};
bool ParseQuery(const QByteArray& reply, TQueryReply* out);

// DMPL as the program generates it.
namespace Dmpl {
constexpr const char* Start = ";:";
QByteArray Point(qint64 x, qint64 y); // "x,y"
QByteArray Advance(qint64 n); // "F" n
// Report requests; each answer ends with a carriage return (send them in plain mode).
QByteArray ReportRequest(); // ";: ECM ER"
QByteArray ReportRequestAbsoluteUp(); // ";: ECM U A ER"
QByteArray ReportRequestAtOrigin(); // ";: ECM A 0,0 ER"
QByteArray ReportRequestFast(); // ";: ECM EF A U 0,0 ER"
} // namespace Dmpl

// Numbers of a parenthesised report, read the way a C scanf format such as
// "(%d,%d,%ld,%ld, %ld,%ld,%ld,%ld)" reads them: a "," must follow a number directly, blanks
// before a number are skipped. WithParen: the text must start with "(" (the whole-reply form);
// AfterParen: everything up to and including the first "(" is dropped first. Returns how many
// numbers were read before the first mismatch (at most count).
enum class TReportForm { WithParen, AfterParen };
int ScanReport(const QByteArray& reply, int count, QList<qint64>* numbers, TReportForm form);

// Memory service commands: "NR", "NW" and "NT" followed directly by the 4-byte access code.
// The code is a setting ("Service", "Access Code", eight hexadecimal digits) with a built-in
// default.
QByteArray DefaultServiceCode();
QByteArray ServiceCodeFromText(const QByteArray& hex); // empty when not 8 hex digits
QByteArray ServiceCodeText(const QByteArray& code);
QByteArray LoadServiceCode(const TSettingsStore& store);
void StoreServiceCode(TSettingsStore& store, const QByteArray& code);
QByteArray NvramRead(const QByteArray& code, bool startDmpl = true); // ";: NR" + code
QByteArray NvramWrite(const QByteArray& code, bool startDmpl = true); // ";: NW" + code
QByteArray NvramTest(const QByteArray& code, bool startDmpl = false); // "NT" + code

} // namespace CutterCommands
