#pragma once

#include <QByteArray>
#include <QString>

// Why the last operation on the cutter link failed: the step (the command or stage that
// failed) and the cause, as the link saw it. Whoever shows a failure shows this; nothing
// guesses the cause afterwards.
enum TFailureCause {
    fcNone,
    fcBusy, // another operation was in progress on the link
    fcNotConnected, // the link was not open
    fcPortOpen, // the port could not be opened
    fcNoCTS, // clear-to-send off after opening
    fcNoBaudrate, // no speed answered the probe
    fcUSBOpen, // the USB transport did not connect
    fcTimeOut, // no reply within the time-out
    fcAborted, // stopped by the user
    fcLineFailed, // the line failed (device gone, I/O error)
    fcUnexpectedReply, // a reply came, but not one the step can use
    fcRefused, // the cutter answered with its error line
    fcWrite, // fewer bytes written than asked
    fcDrain, // bytes written but still queued when the port had to close
    fcFileOpen, // the file to send could not be opened
    fcFileRead, // the file to send could not be read to its end
    fcAccessRefused, // the memory service commands were not answered: wrong access code
};

struct TLinkFailure {
    TFailureCause Cause = fcNone;
    QByteArray Step; // the command as sent, or a stage name
    QByteArray Reply; // the reply, when it is the cause
    QString Detail; // the device's own words, or counts
    int TimeOutMs = 0; // for fcTimeOut

    bool Failed() const { return Cause != fcNone; }
    // One line for a person: "no reply to QUERY. within 30 s",
    // "unexpected reply 'JUNK>' to QUERY.".
    QString Text() const;
};

// Bytes from the line or from a user, shown safely in one line of text: control characters
// and bytes above 126 escaped as \xNN, long texts cut short. Line breaks are dropped unless
// showBreaks asks for them (as \r and \n).
QString PrintableBytes(const QByteArray& bytes, int limit = 80, bool showBreaks = false);
