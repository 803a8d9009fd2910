#pragma once

#include "cliarguments.h"
#include "comport.h"
#include "stderrprogress.h"
#include "usb.h"
#include "varnocutter.h"

#include <QList>
#include <QString>

class TMenuParameters;

// One run of orvanta-cli: sets up the link from the stored settings and the options, carries
// out the command through the connection's own operations and turns the outcome into output
// and an exit status.
class TCliSession {
public:
    // Exit statuses.
    static constexpr int stOk = 0;
    static constexpr int stFailed = 1; // an exchange failed or the cutter refused
    static constexpr int stUsage = 2;
    static constexpr int stNoLink = 3; // the link could not be opened

    explicit TCliSession(const TCliArguments& args);
    int Run();

private:
    bool Configure();
    // Opens the link in the given mode; false after reporting why it could not be opened.
    bool OpenLink(TLanguage language);
    int Execute();
    int Identify();
    int Menu();
    int Get();
    int Set();
    int Send();
    // One file through the window's own sending core; false after reporting why.
    bool SendFile(const QString& file);
    int Flash();
    int NvramRead();
    int CalibrationRead();
    int CalibrationWrite();
    int Test();
    int Recut();
    int Report();
    int BarcodeServe();

    void PrintItems(const TMenuParameters& items);
    // Why the last exchange failed, as far as the link can tell.
    QString Reason() const;
    // One line on stderr naming the port and what failed; returns status.
    int Fail(int status, const QString& what);
    // The serial device, or "USB".
    QString LinkName() const;

    const TCliArguments& FArgs;
    TComPort FPort;
    TUSB FUsb;
    TVarnoCutter FCutter;
    TStderrProgress FProgress;
    QString FAppName; // the branding's, for the report
};
