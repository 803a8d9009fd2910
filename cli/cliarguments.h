#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The command line of orvanta-cli, checked completely before anything reaches the cutter:
// options, the command and its arguments. Anything that would let an argument change what a
// command sends (a "." or a blank inside an item name or value) is a usage error.
class TCliArguments {
public:
    enum TCommand {
        cmdNone,
        cmdIdentify,
        cmdMenu,
        cmdGet,
        cmdSet,
        cmdSend,
        cmdNvramRead,
        cmdCalibrationRead,
        cmdCalibrationWrite,
        cmdTest,
        cmdRecut,
        cmdFlash,
        cmdBarcodeServe,
        cmdReport,
        cmdPreview,
    };

    // args without the program name; false with Error() set on a usage error.
    bool Parse(const QStringList& args);
    QString Error() const { return FError; }

    bool Help = false;
    QString Port; // empty: the stored one
    int Baud = 0; // 0: the stored one
    bool AutoBaud = false;
    bool Usb = false;
    QByteArray ServiceCode; // the 4 bytes; empty: the stored one
    bool Quiet = false;
    bool Verbose = false; // line traffic on stderr

    TCommand Command = cmdNone;
    QString CommandName; // as typed, for messages
    bool System = false; // menu --system
    // get: item names; set: NAME=VALUE lines; send: files.
    QStringList Items;
    int CalibrationX = 0;
    int CalibrationY = 0;
    bool DinTest = false; // test din (else the confidence cut)
    int RecutCount = 0;
    int RecutGap = -1; // -1: the cutter's own offset
    QString PdfFile; // report --pdf
    QString Paper; // report --paper: "a4", "letter", or empty for the locale's
    QString SvgFile; // preview --svg
    QString BarcodeFolder; // barcode-serve: where the files are
    QString BarcodeExtension = QStringLiteral(".plt"); // barcode-serve --ext, with its dot

    static QString HelpText();
    // Item keys as the cutter names them, and values that are a number or an option word.
    static bool IsItemName(const QString& text);
    static bool IsItemValue(const QString& text);
    // NAME=VALUE whose SET command the cutter takes whole.
    static bool IsSetting(const QString& line);

private:
    bool Fail(const QString& error);
    bool ParseCommand(const QStringList& words);
    bool ParseBarcodeOptions(const QStringList& options, const QHash<QString, QString>& values);

    QString FError;
};
