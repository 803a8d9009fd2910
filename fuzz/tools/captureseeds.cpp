// Writes the seed inputs that are real traffic: the virtual cutter's replies, whole link
// conversations with it, and files and records the program itself makes. Run it from the build
// folder after changing what the cutter or the program says:
//   fuzz_captureseeds <fuzz/corpus folder>
#include "comport.h"
#include "cutterengine.h"
#include "cutterprofile.h"
#include "cuttercommands.h"
#include "faketransport.h"
#include "menuparameters.h"
#include "menusettingsfile.h"
#include "menutypes.h"
#include "messagepump.h"
#include "resourcelibrary.h"
#include "settingsstore.h"
#include "varnocutter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace C = CutterCommands;

namespace {

// Holds the corpus folder from the command line. main sets it before any seed is written, and
// every path in Write starts from it.
QString gRoot;

// Creates the target subfolder as needed and overwrites the named file. A failed open or a short
// write ends the run with status 1.
void Write(const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(gRoot + QLatin1Char('/') + target);
    QFile f(gRoot + QLatin1Char('/') + target + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
}

// Loads a cutter profile by name, or prints the loader's error and ends the run with status 1.
TCutterProfile Profile(const QString& name)
{
    TCutterProfile p;
    QString error;
    if (!p.Load(name, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    return p;
}

// The cutter's reply to each transmission, in turn.
QList<QByteArray> Replies(const TCutterProfile& profile, const QList<QByteArray>& transmissions)
{
    // One engine answers every transmission in turn, so the state one leaves behind, such as after
    // the opener, shapes the next reply. current gathers all reply pieces and is cleared before
    // each transmission, so every entry holds only that transmission's answer.
    TCutterEngine engine(profile);
    QByteArray current;
    engine.OnReply = [&current](const QByteArray& r) { current += r; };
    QList<QByteArray> replies;
    for (const QByteArray& t : transmissions) {
        current.clear();
        engine.Receive(t);
        replies << current;
    }
    return replies;
}

void CaptureReplies(const TCutterProfile& current)
{
    const QList<QByteArray> commands = {C::Query(), C::QueryAll(), C::Menu("TOOL"), C::SysMenu("SERIAL_NUMBER"),
        C::Set("VELOCITY", "99999"), C::Menu("NO_SUCH_ITEM"), C::StoreNvram(), C::ReadMediaSensors()};
    // The opener goes first, so the replies are the opener's followed by the eight commands', nine
    // in all. They arrive in the same order as names below.
    QList<QByteArray> transmissions = {C::Opener()};
    transmissions += commands;
    const QList<QByteArray> replies = Replies(current, transmissions);
    const char* const names[] = {"opener", "query", "query_all", "menu_tool", "sys_serial", "set_refused",
        "unknown_item", "store", "sensors"};
    for (int i = 0; i < replies.size(); ++i)
        Write(QStringLiteral("replies"), QLatin1String(names[i]), replies.at(i));
    // A leftover acknowledgement before the identification, and the reply of a wrong device.
    Write(QStringLiteral("replies"), QStringLiteral("query_after_ready"), replies.at(0) + replies.at(1));
    Write(QStringLiteral("replies"), QStringLiteral("junk"), "JUNK\r\n>");

    // Reports: first byte = numbers asked for (+ 0x80: after the first parenthesis).
    Write(QStringLiteral("reports"), QStringLiteral("sensors"), QByteArray(1, char(2)) + C::TrimReply(replies.last()));
    // A fresh engine, with its own state, answers the position request and the memory test, both
    // built with the profile's service code appended.
    const QList<QByteArray> plot = Replies(current, {";: ECM ER", ";: NT" + current.ServiceCode});
    Write(QStringLiteral("reports"), QStringLiteral("position"), QByteArray(1, char(8)) + C::TrimReply(plot.at(0)));
    Write(QStringLiteral("reports"), QStringLiteral("memory_test"), QByteArray(1, char(2)) + C::TrimReply(plot.at(1)));

    // Memory image: class byte, capacity choice byte, reply.
    const QByteArray image = C::TrimReply(Replies(current, {";: NR" + current.ServiceCode}).at(0));
    // The full seed puts class byte 0 and capacity byte 0 before the whole image. The short one
    // keeps only the first 40 bytes and closes them with a parenthesis, giving a cut-short reply.
    Write(QStringLiteral("nvram"), QStringLiteral("classA_full"), QByteArray("\x00\x00", 2) + image);
    Write(QStringLiteral("nvram"), QStringLiteral("classF_short"), QByteArray("\x05\x03", 2) + image.left(40) + ")");
}

void CaptureMenus()
{
    // Every available profile gets its main and system menu replies. Index 0 is the opener's
    // reply, so the menus are entries 1 and 2.
    for (const QString& name : TCutterProfile::AvailableNames()) {
        const TCutterProfile p = Profile(name);
        const QList<QByteArray> menus = Replies(p, {C::Opener(), C::Menu(), C::SysMenu()});
        Write(QStringLiteral("menu_items"), name + QStringLiteral("_menu.txt"), menus.at(1));
        Write(QStringLiteral("menu_items"), name + QStringLiteral("_sysmenu.txt"), menus.at(2));
    }
    // The settings file the program saves for that menu.
    TMenuParameters items;
    // Reads back the menu just written for the profile named current, so that profile must be
    // among the available ones for this seed to hold any items.
    QFile menu(gRoot + QStringLiteral("/menu_items/current_menu.txt"));
    menu.open(QIODevice::ReadOnly);
    items.Add(QString::fromLatin1(menu.readAll()));
    const QString file = TMenuSettingsFile::Lines(items, 12, -7).join(QLatin1String("\r\n")) + QLatin1String("\r\n");
    Write(QStringLiteral("menu_settings"), QStringLiteral("current.mne"), file.toLatin1());
}

void CaptureRecords()
{
    std::unique_ptr<TResourceLibrary, void (*)(TResourceLibrary*)> lib(
        LoadResourceLibrary(MenuLanguageLibraryName(mlEnglish)), FreeResourceLibrary);
    if (!lib) {
        std::fprintf(stderr, "no item localisation library\n");
        std::exit(1);
    }
    // First byte: type (0 enumtext, 1 numeric, 2 string, 3 array) and code page (+4: 1250).
    const struct {
        int type;
        char selector;
    } types[] = {{rtEnumText, 0}, {rtNumeric, 1}, {rtString, 2}, {rtArray, 3}};
    for (const auto& t : types) {
        const QStringList names = lib->RawNames(QString::number(t.type));
        // Writes at most three records per type, each to a file named by type number and record
        // name.
        for (qsizetype i = 0; i < std::min<qsizetype>(3, names.size()); ++i)
            Write(QStringLiteral("menu_record"), QStringLiteral("%1_%2").arg(t.type).arg(names.at(i)),
                QByteArray(1, t.selector) + lib->Raw(QString::number(t.type), names.at(i)));
    }
}

// Whole conversations: what the virtual cutter answered to each transmission of an operation.
void CaptureLink(const QString& profileName, int operation, const QString& name)
{
    // Runs one high-level cutter operation over a fake line whose far end is the virtual cutter.
    // The engine's answers are saved as a link seed, and the bytes the cutter wrote as an engine
    // seed.
    TCutterEngine engine(Profile(profileName));
    TComPort port;
    // The port takes ownership of the transport. line keeps a plain pointer to it, which stays
    // valid while port lives.
    auto owned = std::make_unique<TFakeTransport>();
    TFakeTransport* line = owned.get();
    port.SetTransport(std::move(owned));
    port.SetPort(QStringLiteral("capture"));
    TVarnoCutter cutter;
    cutter.SetComPort(&port);
    cutter.SetMaxDelay(0);
    cutter.SetMaxTimeOut(200);
    cutter.SetAutoDetectBaudrate(false);
    QList<QByteArray> answers;
    // Each write on the line goes to the engine, and its answer is recorded even when empty, so
    // answers line up with writes. Only a non-empty answer is fed back as received data.
    line->Device = [&](const QByteArray& written) {
        QByteArray answer;
        engine.OnReply = [&answer](const QByteArray& r) { answer += r; };
        engine.Receive(written);
        answers << answer;
        if (!answer.isEmpty())
            line->Receive(answer);
    };
    bool ok = false;
    // Operations 0, 1, 3, 4 and 5 are handled. Any other number leaves ok false and ends the run.
    switch (operation) {
    case 0:
        ok = cutter.QueryMachine();
        break;
    case 1: {
        TMenuParameters items;
        ok = cutter.ReadMenu(false, &items);
        break;
    }
    case 3: {
        cutter.Open();
        std::vector<quint16> words(TVarnoCutter::NvramWords);
        int count = int(words.size());
        ok = cutter.ReadNvram(words.data(), &count);
        break;
    }
    case 4: {
        TMenuParameters items;
        ok = cutter.ReadMenuItems({QStringLiteral("VELOCITY"), QStringLiteral("TOOL")}, &items);
        break;
    }
    case 5: {
        qint16 x = 0, y = 0;
        ok = cutter.ReadCalibration(&x, &y);
        break;
    }
    default:
        break;
    }
    cutter.Close();
    // Device is cleared before messages are pumped, so anything written during that pumping never
    // reaches the engine or answers, which the lambda captured by reference.
    line->Device = nullptr;
    MessagePump::ProcessMessages();
    if (!ok) {
        std::fprintf(stderr, "operation %d against %s failed\n", operation, qPrintable(profileName));
        std::exit(1);
    }
    // The seed's first byte is the operation number, followed by every answer joined with the 0x1e
    // separator byte.
    Write(QStringLiteral("link"), name, QByteArray(1, char(operation)) + answers.join('\x1e'));
    // Plot mode and command mode as the cutter received them.
    Write(QStringLiteral("cutter_engine"), name, QByteArray(1, char(0x30)) + line->Written);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    // For this run, settings go to a temporary folder instead of the user's configuration.
    QTemporaryDir config;
    TSettingsStore::SetConfigRoot(config.path());
    gRoot = QString::fromLocal8Bit(argv[1]);
    const TCutterProfile current = Profile(QStringLiteral("current"));
    CaptureReplies(current);
    CaptureMenus();
    CaptureRecords();
    CaptureLink(QStringLiteral("current"), 0, QStringLiteral("identify_current"));
    CaptureLink(QStringLiteral("older"), 0, QStringLiteral("identify_older"));
    CaptureLink(QStringLiteral("nomedia"), 0, QStringLiteral("identify_nomedia"));
    CaptureLink(QStringLiteral("current"), 1, QStringLiteral("menu_current"));
    CaptureLink(QStringLiteral("current"), 3, QStringLiteral("nvram_current"));
    CaptureLink(QStringLiteral("current"), 4, QStringLiteral("items_current"));
    CaptureLink(QStringLiteral("older"), 5, QStringLiteral("calibration_older"));
    return 0;
}
