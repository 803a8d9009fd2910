// String tables of the resource libraries: number<TAB>text lines with \n, \t, \r and \\ escapes.
#include "fuzzsupport.h"
#include "resourcelibrary.h"

namespace {

// Writes a table back in the source form, one number, tab, text line per entry. Backslashes are
// escaped first so that the backslashes added by the later escapes are not doubled. For example, a
// line feed becomes backslash n, while a real backslash followed by n becomes two backslashes and
// n.
QByteArray Source(const QHash<int, QString>& table)
{
    QByteArray out;
    for (auto it = table.begin(); it != table.end(); ++it) {
        QString text = it.value();
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
        text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
        out += QByteArray::number(it.key()) + '\t' + text.toUtf8() + '\n';
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray source = FuzzBytes(data, size);
    const QHash<int, QString> table = TResourceLibrary::ParseStringTable(source);
    qsizetype total = 0;
    for (const QString& text : table)
        total += text.size();
    // Each text character needs at least one source byte, so all the texts together cannot outgrow
    // the source.
    FUZZ_CHECK(total <= source.size(), "the texts hold more characters than the source bytes");
    FUZZ_CHECK(table.size() <= source.count('\n') + 1, "more texts than lines");

    // Written back with escapes, the table reads the same.
    FUZZ_CHECK(TResourceLibrary::ParseStringTable(Source(table)) == table, "the table written back reads differently");
    return 0;
}
