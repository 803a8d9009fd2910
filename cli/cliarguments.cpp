/*
 * Parses the command line into the fields of TCliArguments and stops at the first problem, whose
 * message Fail stores in FError. Parse walks the arguments once. It checks program options and
 * stores them at once, and passes every other word to ParseCommand. Options that belong to
 * commands are only collected, because which command owns them is known only after the words are
 * read. Once Command is set, Parse checks those options against it and sends barcode-serve's
 * options to ParseBarcodeOptions. Item names and settings must fit, as built by CutterCommands,
 * within the cutter's command length.
 */
#include "cliarguments.h"

#include "cuttercommands.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <limits>
#include <optional>

namespace {

// Options that belong to commands (not to the program).
const QStringList kValueOptionsOfCommands {QStringLiteral("--gap"), QStringLiteral("--folder"), QStringLiteral("--ext")};

// Upper bound for --baud; the lower bound of 1 means a stored Baud above 0 always comes from the
// option, which the USB check below relies on.
constexpr int kMaxBaud = 4000000;
// The largest recut count and gap the cutter takes.
constexpr int kMaxRecut = 255;

// Accepts only text that toInt converts and that lies in [low, high] inclusive, e.g. "256" fails
// against kMaxRecut; on failure *out is left unchanged.
bool ToInt(const QString& text, int low, int high, int* out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

} // namespace

// Returns false so that every check can end with "return Fail(...)"; parsing stops there, so
// FError holds the first problem met.
bool TCliArguments::Fail(const QString& error)
{
    FError = error;
    return false;
}

// Whole-text patterns: "$" alone would also accept a final line feed.
bool TCliArguments::IsItemName(const QString& text)
{
    static const QRegularExpression name(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_/-]+")));
    // Besides the character set, the name must still fit when wrapped into a menu query; toLatin1
    // loses nothing because the pattern allows ASCII only.
    return name.match(text).hasMatch() && CutterCommands::Menu(text.toLatin1()).size() <= CutterCommands::MaxCommandLength;
}

bool TCliArguments::IsItemValue(const QString& text)
{
    // Either a signed integer or a word: "-5" and "5a" match (the latter as a word), while "+" or
    // "1.5" do not.
    static const QRegularExpression value(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+|[A-Za-z0-9_]+")));
    return value.match(text).hasMatch();
}

bool TCliArguments::IsSetting(const QString& line)
{
    // Splits at the first '=', so "A=B=C" gives the value "B=C", which IsItemValue rejects; "=5"
    // fails because a name needs at least one character.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || !IsItemName(line.left(eq)) || !IsItemValue(line.mid(eq + 1)))
        return false;
    // The cutter drops a longer command and reads on: its tail would run as a command.
    const QByteArray command = CutterCommands::Set(line.left(eq).toLatin1(), line.mid(eq + 1).toLatin1(),
        CutterCommands::TSpacing::Tight);
    return command.size() <= CutterCommands::MaxCommandLength;
}

bool TCliArguments::Parse(const QStringList& args)
{
    // words keeps the command and its arguments in order; commandOptions keeps command options in
    // order with duplicates, while commandValues keeps only the last value per name, so "--gap 3
    // --gap 5" checks 5 twice.
    QStringList words;
    QStringList commandOptions;
    QHash<QString, QString> commandValues;
    bool endOfOptions = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        // Everything without a leading "--" except "-h" is a word, including "-v" or "-"; after
        // "--" even "--help" is a word.
        if (endOfOptions || !(arg.startsWith(QLatin1String("--")) || arg == QLatin1String("-h"))) {
            words << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            endOfOptions = true;
            continue;
        }
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        std::optional<QString> inlineValue;
        if (eq >= 0)
            inlineValue = arg.mid(eq + 1);
        // An inline value ("--baud=9600") wins; otherwise the next argument is consumed by
        // advancing i, even if it starts with "--", so "--port --usb" sets Port to "--usb".
        auto value = [&](QString* out) {
            if (inlineValue) {
                *out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return Fail(QStringLiteral("option %1 needs a value").arg(name));
            *out = args.at(++i);
            return true;
        };
        // Flags refuse an inline value ("--quiet=1"); repeating a flag is harmless.
        auto flag = [&](bool* out) {
            if (inlineValue)
                return Fail(QStringLiteral("option %1 takes no value").arg(name));
            *out = true;
            return true;
        };

        QString v;
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            if (!flag(&Help))
                return false;
        } else if (name == QLatin1String("--port")) {
            if (!value(&v))
                return false;
            // A path of spaces only is refused; the stored Port is trimmed.
            if (v.trimmed().isEmpty())
                return Fail(QStringLiteral("--port needs a device path"));
            Port = v.trimmed();
            // A relative path names a file from here first (the serial layer would look in /dev).
            if (QFileInfo(Port).isRelative() && QFileInfo::exists(Port))
                Port = QFileInfo(Port).absoluteFilePath();
        } else if (name == QLatin1String("--baud")) {
            if (!value(&v))
                return false;
            // Baud keeps its earlier value when the text is refused, and the error ends parsing
            // anyway.
            if (!ToInt(v, 1, kMaxBaud, &Baud))
                return Fail(QStringLiteral("--baud needs a speed in bit/s, not \"%1\"").arg(v));
        } else if (name == QLatin1String("--autobaud")) {
            if (!flag(&AutoBaud))
                return false;
        } else if (name == QLatin1String("--usb")) {
            if (!flag(&Usb))
                return false;
        } else if (name == QLatin1String("--quiet")) {
            if (!flag(&Quiet))
                return false;
        } else if (name == QLatin1String("--verbose")) {
            if (!flag(&Verbose))
                return false;
        } else if (name == QLatin1String("--service-code")) {
            if (!value(&v))
                return false;
            // An empty result from ServiceCodeFromText is taken as the rejection of the text.
            ServiceCode = CutterCommands::ServiceCodeFromText(v.toLatin1());
            if (ServiceCode.isEmpty())
                return Fail(QStringLiteral("--service-code needs 8 hexadecimal digits, not \"%1\"").arg(v));
        } else if (name == QLatin1String("--pdf")) {
            if (!value(&v))
                return false;
            if (v.isEmpty())
                return Fail(QStringLiteral("--pdf needs a file name"));
            PdfFile = v;
        } else if (name == QLatin1String("--paper")) {
            if (!value(&v))
                return false;
            // Stored lower-cased, so "A4" is accepted and kept as "a4".
            Paper = v.toLower();
            if (Paper != QLatin1String("a4") && Paper != QLatin1String("letter"))
                return Fail(QStringLiteral("--paper is a4 or letter, not \"%1\"").arg(v));
        } else if (name == QLatin1String("--svg")) {
            if (!value(&v))
                return false;
            if (v.isEmpty())
                return Fail(QStringLiteral("--svg needs a file name"));
            SvgFile = v;
        } else if (kValueOptionsOfCommands.contains(name)) {
            if (!value(&v))
                return false;
            commandOptions << name;
            commandValues[name] = v;
        } else {
            // Any other name without an inline value, such as --system, is kept as a flag of the
            // command and judged after the command is known; with an inline value it is refused
            // here.
            if (inlineValue)
                return Fail(QStringLiteral("unknown option %1").arg(name));
            commandOptions << name;
        }
    }
    // Help skips every command check, so "--help" with no command succeeds; option errors met
    // earlier in the loop have already failed.
    if (Help)
        return true;
    // One link per run: the serial options mean nothing on USB.
    if (Usb && (!Port.isEmpty() || Baud > 0 || AutoBaud))
        return Fail(QStringLiteral("--usb and --port, --baud or --autobaud exclude each other"));
    // ParseCommand sets Command, which the checks below compare against.
    if (!ParseCommand(words))
        return false;
    if (Command == cmdReport && PdfFile.isEmpty())
        return Fail(QStringLiteral("report needs --pdf FILE"));
    if (Command != cmdReport && (!PdfFile.isEmpty() || !Paper.isEmpty()))
        return Fail(QStringLiteral("--pdf and --paper belong to report"));
    if (Command != cmdPreview && !SvgFile.isEmpty())
        return Fail(QStringLiteral("--svg belongs to preview"));
    // Options of barcode-serve are judged only there, so --system or --gap given with it fail as
    // unknown.
    if (Command == cmdBarcodeServe)
        return ParseBarcodeOptions(commandOptions, commandValues);
    // Each collected option must match its command; --folder or --ext with any command but
    // barcode-serve ends here as unknown.
    for (const QString& option : commandOptions) {
        if (option == QLatin1String("--system") && Command == cmdMenu)
            System = true;
        else if (option == QLatin1String("--gap") && Command == cmdRecut) {
            // Unlike the count, a gap of 0 is accepted; the value is the last one given.
            if (!ToInt(commandValues.value(option), 0, kMaxRecut, &RecutGap))
                return Fail(QStringLiteral("--gap needs a whole number of mm from 0 to %1").arg(kMaxRecut));
        } else
            return Fail(QStringLiteral("unknown option %1 for %2").arg(option, CommandName));
    }
    return true;
}

bool TCliArguments::ParseCommand(const QStringList& words)
{
    if (words.isEmpty())
        return Fail(QStringLiteral("no command given"));
    // Set before validation so that later messages can name the command, even an unknown one.
    CommandName = words.first();
    const QStringList rest = words.mid(1);
    const QString& c = CommandName;
    // Sets Command even when arguments are refused.
    auto noArguments = [&](TCommand command) {
        Command = command;
        if (!rest.isEmpty())
            return Fail(QStringLiteral("%1 takes no arguments").arg(c));
        return true;
    };

    if (c == QLatin1String("identify"))
        return noArguments(cmdIdentify);
    if (c == QLatin1String("menu"))
        return noArguments(cmdMenu);
    if (c == QLatin1String("get")) {
        Command = cmdGet;
        if (rest.isEmpty())
            return Fail(QStringLiteral("get needs at least one item name"));
        for (const QString& name : rest) {
            // The limit in the message is the bytes that a menu query leaves for a name:
            // MaxCommandLength minus the size of an empty query.
            if (!IsItemName(name))
                return Fail(QStringLiteral("\"%1\" is no item name (letters, digits, _ / -; at most %2 characters)")
                                .arg(name)
                                .arg(CutterCommands::MaxCommandLength - CutterCommands::Menu("").size()));
        }
        Items = rest;
        return true;
    }
    if (c == QLatin1String("set")) {
        Command = cmdSet;
        if (rest.isEmpty())
            return Fail(QStringLiteral("set needs at least one NAME=VALUE"));
        for (const QString& line : rest) {
            // Each NAME=VALUE is checked alone, against the length of its own SET command.
            if (!IsSetting(line))
                return Fail(QStringLiteral("\"%1\" is no NAME=VALUE (VALUE a number or an option word; the "
                                           "whole SET command at most %2 bytes)")
                                .arg(line)
                                .arg(CutterCommands::MaxCommandLength));
        }
        Items = rest;
        return true;
    }
    if (c == QLatin1String("send")) {
        Command = cmdSend;
        if (rest.isEmpty())
            return Fail(QStringLiteral("send needs at least one file"));
        for (const QString& file : rest) {
            // Only existence and readability are checked here; the files are opened later.
            const QFileInfo info(file);
            if (!info.isFile() || !info.isReadable())
                return Fail(QStringLiteral("cannot read the file %1").arg(file));
        }
        Items = rest;
        return true;
    }
    if (c == QLatin1String("nvram")) {
        Command = cmdNvramRead;
        // The whole list must equal {"read"}, so "nvram read x" and "nvram" alone both fail.
        if (rest != QStringList {QStringLiteral("read")})
            return Fail(QStringLiteral("nvram knows only: nvram read"));
        return true;
    }
    if (c == QLatin1String("calibration")) {
        // value(0) yields an empty string when no word follows, which falls through to the usage
        // message.
        const QString sub = rest.value(0);
        if (sub == QLatin1String("read") && rest.size() == 1) {
            Command = cmdCalibrationRead;
            return true;
        }
        if (sub == QLatin1String("write") && rest.size() == 3) {
            Command = cmdCalibrationWrite;
            // The factors must fit a signed 16-bit word, -32768 to 32767.
            constexpr int low = std::numeric_limits<qint16>::min();
            constexpr int high = std::numeric_limits<qint16>::max();
            if (!ToInt(rest.at(1), low, high, &CalibrationX) || !ToInt(rest.at(2), low, high, &CalibrationY))
                return Fail(QStringLiteral("calibration write needs two whole numbers from %1 to %2").arg(low).arg(high));
            return true;
        }
        return Fail(QStringLiteral("use: calibration read, or calibration write X Y"));
    }
    if (c == QLatin1String("test")) {
        Command = cmdTest;
        // "test confidence" leaves DinTest false; only "test din" sets it.
        if (rest == QStringList {QStringLiteral("confidence")})
            return true;
        if (rest == QStringList {QStringLiteral("din")}) {
            DinTest = true;
            return true;
        }
        return Fail(QStringLiteral("use: test confidence, or test din"));
    }
    if (c == QLatin1String("report"))
        return noArguments(cmdReport);
    if (c == QLatin1String("preview")) {
        Command = cmdPreview;
        if (rest.size() != 1)
            return Fail(QStringLiteral("preview needs exactly one cut file"));
        const QFileInfo info(rest.first());
        if (!info.isFile() || !info.isReadable())
            return Fail(QStringLiteral("cannot read the file %1").arg(rest.first()));
        Items = rest;
        return true;
    }
    if (c == QLatin1String("recut")) {
        Command = cmdRecut;
        // N must be one whole number from 1 to 255.
        if (rest.size() != 1 || !ToInt(rest.first(), 1, kMaxRecut, &RecutCount))
            return Fail(QStringLiteral("use: recut N [--gap MM], N from 1 to %1").arg(kMaxRecut));
        return true;
    }
    // Accepted as they are until their operations arrive.
    if (c == QLatin1String("flash")) {
        Command = cmdFlash;
        if (rest.size() != 1)
            return Fail(QStringLiteral("flash needs exactly one firmware file"));
        const QFileInfo info(rest.first());
        if (!info.isFile() || !info.isReadable())
            return Fail(QStringLiteral("cannot read the file %1").arg(rest.first()));
        Items = rest;
        return true;
    }
    if (c == QLatin1String("barcode-serve")) {
        Command = cmdBarcodeServe;
        // Zero or one word; the folder may also come from --folder, and ParseBarcodeOptions
        // refuses having both.
        if (rest.size() > 1)
            return Fail(QStringLiteral("barcode-serve takes one folder"));
        BarcodeFolder = rest.value(0);
        return true;
    }
    return Fail(QStringLiteral("unknown command \"%1\"").arg(c));
}

bool TCliArguments::ParseBarcodeOptions(const QStringList& options, const QHash<QString, QString>& values)
{
    for (const QString& option : options) {
        if (option == QLatin1String("--folder")) {
            // Refuses a second folder, whether the first came as the word or from an earlier
            // --folder.
            if (!BarcodeFolder.isEmpty())
                return Fail(QStringLiteral("barcode-serve takes one folder"));
            BarcodeFolder = values.value(option);
        } else if (option == QLatin1String("--ext")) {
            // "plt", ".plt" and "*.plt" all name the same files.
            QString ext = values.value(option);
            // Drops one leading '*' and then one '.': "*.plt" becomes "plt", while "..plt" keeps a
            // dot and fails the pattern below.
            if (ext.startsWith(QLatin1Char('*')))
                ext.remove(0, 1);
            if (ext.startsWith(QLatin1Char('.')))
                ext.remove(0, 1);
            static const QRegularExpression word(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]{1,16}")));
            if (!word.match(ext).hasMatch())
                return Fail(QStringLiteral("--ext needs a file extension such as .plt, not \"%1\"").arg(values.value(option)));
            // Stored with a single leading dot whatever form was given.
            BarcodeExtension = QLatin1Char('.') + ext;
        } else {
            return Fail(QStringLiteral("unknown option %1 for %2").arg(option, CommandName));
        }
    }
    // A folder is required here even though the command word may omit it.
    if (BarcodeFolder.isEmpty())
        return Fail(QStringLiteral("barcode-serve needs the folder of the cut files"));
    if (!QFileInfo(BarcodeFolder).isDir())
        return Fail(QStringLiteral("no folder %1").arg(BarcodeFolder));
    // Stored absolute, resolved against the current directory at parse time.
    BarcodeFolder = QFileInfo(BarcodeFolder).absoluteFilePath();
    return true;
}

QString TCliArguments::HelpText()
{
    return QStringLiteral(
        "Usage: orvanta-cli [OPTIONS] COMMAND [ARGS]\n"
        "\n"
        "Talks to a Varno cutter over its serial line or USB. Options default to Orvanta's own settings.\n"
        "\n"
        "Options:\n"
        "  --port DEVICE        serial device path (e.g. /dev/ttyUSB0, or a pty path)\n"
        "  --baud N             serial speed to start with (default: the stored one, else 9600)\n"
        "  --autobaud           detect the speed (probes 2400 to 57600 bit/s)\n"
        "  --usb                use the cutter on USB instead of the serial port (see README, USB)\n"
        "  --service-code HEX   the 4-byte service access code as 8 hex digits (default: the setting)\n"
        "  --quiet              no progress on stderr\n"
        "  --verbose            every command and reply on stderr, with time and line speed\n"
        "  -h, --help           this text\n"
        "\n"
        "Commands:\n"
        "  identify             machine identification as key=value lines: model, firmware, serial,\n"
        "                       class (A..F or invalid), brand, media (yes|no), media_length_mm,\n"
        "                       media_width_mm, x_calibration, y_calibration\n"
        "  menu [--system]      the user (or system) menu as NAME=value lines, in the cutter's order\n"
        "  get NAME...          NAME=value for each item\n"
        "  set NAME=VALUE...    sets items and stores them; VALUE is a number or an option word\n"
        "  send FILE...         sends cut files byte for byte, progress on stderr\n"
        "  nvram read           the memory image, one word per line as 4 upper-case hex digits\n"
        "  calibration read     prints x=N and y=N\n"
        "  calibration write X Y\n"
        "                       sets the length calibration factors (-32768 to 32767)\n"
        "  test confidence|din  starts the cutter's built-in test cut\n"
        "  report --pdf FILE [--paper a4|letter]\n"
        "                       the machine settings report (identification, user menu, memory\n"
        "                       dump) as a PDF file; paper as the locale measures by default\n"
        "  recut N [--gap MM]   cuts the last job N more times (1 to 255), MM apart (default: the\n"
        "                       cutter's RECUT_OFFSET)\n"
        "  flash FILE           loads a firmware image (serial line: at 38400 bit/s), prints the old revision\n"
        "  preview FILE [--svg OUT]\n"
        "                       size, cut and travel lengths and a time estimate of a cut file\n"
        "                       (HPGL or DMPL) as key=value lines, its paths as SVG; no cutter needed\n"
        "  barcode-serve DIR [--ext .plt]\n"
        "                       sends the file DIR/BARCODE.plt for every barcode the cutter reads,\n"
        "                       logging barcodes and the cutter's messages on stderr, until\n"
        "                       interrupted (Ctrl+C, SIGTERM)\n"
        "\n"
        "Exit status: 0 success; 1 an exchange failed or the cutter refused; 2 usage error;\n"
        "3 the link could not be opened.\n");
}
