/*
 * Reads the cutter model and firmware from a query reply, and ties host menu items to label pairs.
 * A binding stores only the item key, as a dynamic property on the value label. BoundItem
 * therefore looks the item up again in the host's current items on each call.
 */
#include "viewqueries.h"

#include "cuttercommands.h"
#include "cutterpicture.h"
#include "menuparameters.h"
#include "messagepump.h"
#include "varnocutter.h"
#include "varnoinfo.h"
#include "viewhost.h"

#include <QImage>
#include <QLabel>

namespace C = CutterCommands;

namespace {

const char* const BoundKey = "orvantaBoundItem";

// Everything up to and including the first prompt goes when the marker occurs.
QByteArray DropThroughPrompt(const QByteArray& text, const char* marker)
{
    if (!text.contains(marker))
        return text;
    // Without a prompt, indexOf gives -1, so mid(0) keeps the whole text.
    return text.mid(text.indexOf(C::Prompt) + 1);
}

} // namespace

namespace ViewQueries {

TModelReply ParseModelReply(const QByteArray& report)
{
    QByteArray s = DropThroughPrompt(report, "READY");
    s = DropThroughPrompt(s, "BAD COMMAND");
    TModelReply reply;
    const qsizetype cr = s.indexOf(C::CR);
    // A reply without a line end names no model.
    reply.Model = QString::fromLatin1(s.left(qMax<qsizetype>(cr, 0)).trimmed());
    // The revision runs from after the first LF up to the next CR, and is empty when that CR is
    // missing. A report of AB_12, CR, LF, V2, CR gives model AB_12 and revision V2.
    const qsizetype lf = s.indexOf(C::LF);
    if (lf >= 0) {
        const QByteArray rest = s.mid(lf + 1);
        reply.Revision = QString::fromLatin1(rest.left(qMax<qsizetype>(rest.indexOf(C::CR), 0)));
    }
    return reply;
}

bool QueryModel(TViewHost& host, QLabel* caption, QLabel* revision)
{
    MessagePump::ProcessMessages();
    TVarnoCutter* cutter = host.Cutter();
    if (!cutter->SendPromptedData(C::Query()))
        return false;
    const TModelReply reply = ParseModelReply(cutter->Report());
    if (reply.Model.isEmpty())
        return true;
    host.VarnoInfo()->SetModel(reply.Model);
    QString name = reply.Model;
    // Underscores become spaces only in the displayed name; the model stored in VarnoInfo keeps
    // them.
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    // The picture file keeps the cutter's own spelling.
    host.ShowCutter(name, CutterPicture::Load(host.DataFolder(), reply.Model));
    if (caption)
        caption->setText(name);
    if (revision)
        revision->setText(reply.Revision);
    return true;
}

bool IsMediaLoaded(TViewHost& host)
{
    return host.Cutter()->CheckForMedia();
}

bool BindValueLabel(TViewHost& host, const QString& key, QLabel* value, QLabel* caption)
{
    const TMenuParameters* items = host.CutterItems();
    const TMenuParameter* item = items->Item(items->IndexOf(key));
    // Both labels are dereferenced on either branch, so neither may be null.
    if (!item) {
        for (QLabel* label : {value, caption}) {
            label->setEnabled(false);
            label->hide();
            label->setToolTip(QString());
        }
        // Setting an invalid QVariant removes the dynamic property, so BoundItem then returns null
        // for this label.
        value->setProperty(BoundKey, QVariant());
        return false;
    }
    value->setProperty(BoundKey, key);
    const QString hint = ShortHint(item->Hint());
    for (QLabel* label : {value, caption}) {
        label->setEnabled(true);
        label->show();
        label->setToolTip(hint);
    }
    caption->setText(item->Parameter() + QStringLiteral(" :"));
    value->setText(item->Text());
    return true;
}

TMenuParameter* BoundItem(TViewHost& host, const QLabel* value)
{
    const QVariant key = value->property(BoundKey);
    if (!key.isValid())
        return nullptr;
    const TMenuParameters* items = host.CutterItems();
    return items->Item(items->IndexOf(key.toString()));
}

QString ShortHint(const QString& hint)
{
    // Returns the text before the first '|', or the whole hint when there is none: "Speed|more"
    // gives "Speed".
    return hint.section(QLatin1Char('|'), 0, 0);
}

QString UserNameKey(int configuration)
{
    // 3 gives USER03NAME. rightJustified does not truncate, so 123 gives USER123NAME.
    return QStringLiteral("USER") + QString::number(configuration).rightJustified(2, QLatin1Char('0'))
        + QStringLiteral("NAME");
}

void Step(TViewHost& host, int step)
{
    // No clamping is done here; SetProgress receives the raw sum.
    host.SetProgress(host.Progress() + step);
}

} // namespace ViewQueries
