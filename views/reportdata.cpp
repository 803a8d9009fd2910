/*
 * Reads the settings report's data in one guarded operation on the link. ReadReportData takes the
 * operation and cleans up on failure, while ReadSteps makes the requests in order: machine query,
 * encapsulated opener, menu, then NVRAM.
 */
#include "reportdata.h"

#include "cuttercommands.h"
#include "menuparameters.h"
#include "varnocutter.h"

#include <algorithm>

namespace C = CutterCommands;

namespace {

bool ReadSteps(TVarnoCutter& cutter, TMenuParameters* items, quint16* buffer, int* count,
    const TReportProgress& progress)
{
    // The progress callback is optional.
    const auto step = [&](int percent, const QString& status) {
        if (progress)
            progress(percent, status);
    };
    cutter.SetShowProgress(true);
    step(0, QString());
    if (!cutter.QueryMachine())
        return false;
    step(20, QStringLiteral(" Initialising..."));

    cutter.SetLanguage(lngEncapsulated);
    if (!cutter.Connected())
        cutter.Open();
    if (!cutter.Connected() || !cutter.SendPromptedData(C::Opener()))
        return false;
    step(60, QStringLiteral(" Reading menu-settings..."));

    const QByteArray request = C::Menu() + C::End();
    if (!cutter.SendPromptedData(request))
        return false;
    // An error reply to the menu request is recorded as refused and stops the reading.
    if (C::IsError(cutter.Report()))
        return cutter.Fail(fcRefused, request, cutter.Report());
    items->Add(QString::fromLatin1(cutter.Report()));
    items->Localize(mlEnglish);
    step(95, QStringLiteral(" Reading NVRAM..."));

    if (!cutter.ReadNvram(buffer, count))
        return false;
    cutter.Close();
    step(100, QStringLiteral(" Printing..."));
    return true;
}

} // namespace

bool ReadReportData(TVarnoCutter& cutter, TMenuParameters* items, quint16* buffer, int* count,
    const TReportProgress& progress)
{
    // A negative capacity reads as 0, and count stays 0 unless every step succeeds.
    const int capacity = std::max(0, *count);
    *count = 0;
    TVarnoCutter::TOperation op(&cutter, lsWaiting, "report");
    // Refused here, nothing is closed, so the other operation's link is untouched.
    if (!op)
        return false;
    int read = capacity;
    const bool ok = ReadSteps(cutter, items, buffer, &read, progress);
    // A failed step closes the link here; on success ReadSteps has closed it.
    if (!ok) {
        if (cutter.Connected())
            cutter.Close();
        return false;
    }
    *count = read;
    return true;
}
