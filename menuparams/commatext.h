#pragma once

#include <QString>
#include <QStringList>

// The comma-text form of a string list, as the cutter's option lists and the item description
// file use it: entries separated by ","; an entry holding a blank, a control character, a double
// quote or a comma is quoted with doubled inner quotes; a single empty entry is written as "".
// Reading also splits unquoted text at blanks and control characters, and skips them around
// separators.
class TCommaText {
public:
    static QStringList Split(const QString& text);
    static QString Join(const QStringList& list);
};
