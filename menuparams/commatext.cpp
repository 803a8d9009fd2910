/*
 * Converts between a string list and its comma text. Split reads the text once with a cursor: a
 * quoted entry runs to its unpaired closing quote, an unquoted one to a blank, control character
 * or comma. Join quotes only the entries NeedsQuotes flags.
 */
#include "commatext.h"

namespace {

bool IsBlank(QChar c)
{
    // NUL is left out because Split stops at the first NUL before this is asked.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

bool NeedsQuotes(const QString& s)
{
    for (const QChar c : s) {
        if (c.unicode() <= 32 || c == QLatin1Char('"') || c == QLatin1Char(','))
            return true;
    }
    return false;
}

} // namespace

QStringList TCommaText::Split(const QString& text)
{
    QStringList list;
    const qsizetype n = text.size();
    qsizetype p = 0;
    // A NUL ends the text as it would a zero-terminated string.
    const qsizetype end = [&] {
        const qsizetype z = text.indexOf(QChar(0));
        return z < 0 ? n : z;
    }();
    while (p < end && IsBlank(text.at(p)))
        ++p;
    while (p < end) {
        QString entry;
        if (text.at(p) == QLatin1Char('"')) {
            ++p;
            while (p < end) {
                const QChar c = text.at(p);
                // A doubled quote inside quotes stands for one quote. A lone quote closes the
                // entry, and any text right after it, as in "a"b, becomes a new entry b.
                if (c == QLatin1Char('"')) {
                    if (p + 1 < end && text.at(p + 1) == QLatin1Char('"')) {
                        entry += c;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                entry += c;
                ++p;
            }
        } else {
            const qsizetype start = p;
            while (p < end && text.at(p).unicode() > 32 && text.at(p) != QLatin1Char(','))
                ++p;
            entry = text.mid(start, p - start);
        }
        list.append(entry);
        while (p < end && IsBlank(text.at(p)))
            ++p;
        if (p < end && text.at(p) == QLatin1Char(',')) {
            // Only a comma at the very end adds an empty last entry: "a," gives a and an empty
            // entry, but "a, " gives only a.
            if (p + 1 >= end)
                list.append(QString());
            do {
                ++p;
            } while (p < end && IsBlank(text.at(p)));
        }
    }
    return list;
}

QString TCommaText::Join(const QStringList& list)
{
    // Without the quotes a lone empty entry would join to empty text, which Split reads as no
    // entries.
    if (list.size() == 1 && list.first().isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        const QString& s = list.at(i);
        if (NeedsQuotes(s)) {
            QString q = s;
            q.replace(QLatin1String("\""), QLatin1String("\"\""));
            out += QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out += s;
        }
    }
    return out;
}
