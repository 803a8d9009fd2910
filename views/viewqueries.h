#pragma once

#include <QByteArray>
#include <QString>

class QLabel;
class TMenuParameter;
class TViewHost;

// Exchanges and label bindings shared by the views. Each exchange needs the link open in the
// command language and returns false only when a request fails.
namespace ViewQueries {

struct TModelReply {
    QString Model;    // as the cutter spells it ("_" kept)
    QString Revision; // the firmware line
};
// The model and firmware lines of a "QUERY." reply. An acknowledgement left over in front
// ("READY", "BAD COMMAND" up to the prompt) is dropped first.
TModelReply ParseModelReply(const QByteArray& report);

// "QUERY.": the model name goes to the host (with its picture from the data folder) and to
// the caption label, the firmware to the revision label (either label may be null). An
// empty model changes nothing and still counts as success.
bool QueryModel(TViewHost& host, QLabel* caption, QLabel* revision);

// Media loaded, as the front sensor sees it; true for a cutter without a sensor level.
bool IsMediaLoaded(TViewHost& host);

// Shows the host item with this key in a value label beside its caption label (the item
// name, its text, its hint); hides and disables both when the cutter did not report it.
bool BindValueLabel(TViewHost& host, const QString& key, QLabel* value, QLabel* caption);
// The item bound to a value label by BindValueLabel, looked up again in the host's items.
TMenuParameter* BoundItem(TViewHost& host, const QLabel* value);

// The first part of an item hint (the part shown as a tool tip).
QString ShortHint(const QString& hint);

// Key of configuration n's name item: "USER" + n in two digits + "NAME".
QString UserNameKey(int configuration);

// Adds step to the host's progress.
void Step(TViewHost& host, int step);

} // namespace ViewQueries
