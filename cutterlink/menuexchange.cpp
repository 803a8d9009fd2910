// Reading menu items and applying settings in one command sequence each, as the menu views do.
#include "varnocutter.h"

#include "cuttercommands.h"
#include "menuparameters.h"

namespace C = CutterCommands;

namespace {

// The menu list views wait this long before asking for a whole menu.
constexpr int kMenuDelayMs = 500;
// The store command of an apply goes out with six trailing blanks, as the cutter has always
// been sent it.
const QByteArray kStoreSuffix("      ");

bool OpenEncapsulated(TVarnoCutter& cutter)
{
    return cutter.OpenIn(lngEncapsulated) && cutter.SendPromptedData(C::Opener());
}

} // namespace

bool TVarnoCutter::ReadMenu(bool system, TMenuParameters* items, bool* refused)
{
    if (refused)
        *refused = false;
    TOperation op(this, lsWaiting, "menu");
    if (!op)
        return false;
    if (!OpenEncapsulated(*this))
        return false;
    DelayMS(kMenuDelayMs);
    if (!SendPromptedData(system ? C::SysMenu() : C::Menu()))
        return false;
    const bool error = C::IsError(Report());
    if (refused)
        *refused = error;
    if (error)
        Fail(fcRefused, system ? C::SysMenu() : C::Menu(), Report());
    else
        items->Add(QString::fromLatin1(Report()));
    return SendData(C::End()) && !error;
}

bool TVarnoCutter::ReadMenuItems(const QStringList& names, TMenuParameters* items, QString* refused)
{
    if (refused)
        refused->clear();
    TOperation op(this, lsWaiting, "menu items");
    if (!op)
        return false;
    if (!OpenEncapsulated(*this))
        return false;
    for (const QString& name : names) {
        const QByteArray request = C::Menu(name.toLatin1());
        if (!SendPromptedData(request))
            return false;
        // A name the cutter does not know gets an error or at least no item description.
        TMenuParameters reply;
        if (!C::IsError(Report()))
            reply.Add(QString::fromLatin1(Report()));
        if (reply.Count() == 0) {
            if (refused)
                *refused = name;
            Fail(fcRefused, request, Report());
            SendData(C::End());
            return false;
        }
        // An answer about another item is no answer to this request.
        if (reply.IndexOf(name) < 0) {
            Fail(fcUnexpectedReply, request, Report(), QStringLiteral("it describes another item"));
            SendData(C::End());
            return false;
        }
        while (reply.Count() > 0)
            items->Add(reply.Delete(0));
    }
    return SendData(C::End());
}

bool TVarnoCutter::ApplySettings(const QStringList& lines, QString* refused)
{
    if (refused)
        refused->clear();
    TOperation op(this, lsWaiting, "settings");
    if (!op)
        return false;
    if (!OpenEncapsulated(*this))
        return false;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QByteArray name = line.left(eq).toLatin1();
        const QByteArray value = eq < 0 ? QByteArray() : line.mid(eq + 1).toLatin1();
        const QByteArray command = C::Set(name, value, C::TSpacing::Tight);
        if (!SendPromptedData(command))
            return false;
        if (C::IsError(Report())) {
            if (refused)
                *refused = line;
            return Discard(command);
        }
    }
    const QByteArray store = C::StoreNvram() + kStoreSuffix;
    if (!SendPromptedData(store))
        return false;
    // A refused store leaves the values in the working settings: they go too.
    if (C::IsError(Report())) {
        if (refused)
            *refused = QString::fromLatin1(C::StoreNvram());
        return Discard(store);
    }
    return WriteStr(C::End()) > 0;
}

// Nothing of a refused sequence is kept: back to the stored settings, and out of command mode.
bool TVarnoCutter::Discard(const QByteArray& refusedCommand)
{
    Fail(fcRefused, refusedCommand, Report());
    const TLinkFailure failure = FFailure;
    SendPromptedData(C::RestoreNvram());
    WriteStr(C::End());
    FFailure = failure;
    return false;
}
