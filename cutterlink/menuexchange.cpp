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
    cutter.SetLanguage(lngEncapsulated);
    if (!cutter.Connected())
        cutter.Open();
    return cutter.Connected() && cutter.SendPromptedData(C::Opener());
}

} // namespace

bool TVarnoCutter::ReadMenu(bool system, TMenuParameters* items, bool* refused)
{
    if (refused)
        *refused = false;
    if (!OpenEncapsulated(*this))
        return false;
    DelayMS(kMenuDelayMs);
    if (!SendPromptedData(system ? C::SysMenu() : C::Menu()))
        return false;
    const bool error = C::IsError(Report());
    if (refused)
        *refused = error;
    if (!error)
        items->Add(QString::fromLatin1(Report()));
    return SendData(C::End()) && !error;
}

bool TVarnoCutter::ReadMenuItems(const QStringList& names, TMenuParameters* items, QString* refused)
{
    if (refused)
        refused->clear();
    if (!OpenEncapsulated(*this))
        return false;
    for (const QString& name : names) {
        if (!SendPromptedData(C::Menu(name.toLatin1())))
            return false;
        // A name the cutter does not know gets an error or at least no item description.
        TMenuParameters reply;
        if (!C::IsError(Report()))
            reply.Add(QString::fromLatin1(Report()));
        if (reply.Count() == 0) {
            if (refused)
                *refused = name;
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
    if (!OpenEncapsulated(*this))
        return false;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QByteArray name = line.left(eq).toLatin1();
        const QByteArray value = eq < 0 ? QByteArray() : line.mid(eq + 1).toLatin1();
        if (!SendPromptedData(C::Set(name, value, C::TSpacing::Tight)))
            return false;
        if (C::IsError(Report())) {
            // Nothing of the sequence is kept: back to the stored settings, and out of command mode.
            if (refused)
                *refused = line;
            SendPromptedData(C::RestoreNvram());
            WriteStr(C::End());
            return false;
        }
    }
    if (!SendPromptedData(C::StoreNvram() + kStoreSuffix))
        return false;
    const bool stored = !C::IsError(Report());
    return WriteStr(C::End()) > 0 && stored;
}
