// Parenthesised number reports: the media sensor reading, the position report and the
// memory test's answer. The first byte chooses how many numbers are asked for and the form.
#include "cuttercommands.h"
#include "fuzzsupport.h"

namespace C = CutterCommands;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int count = data[0] % 12;
    const C::TReportForm form = (data[0] & 0x80) ? C::TReportForm::AfterParen : C::TReportForm::WithParen;
    const QByteArray reply = FuzzBytes(data + 1, size - 1);

    QList<qint64> numbers;
    const int n = C::ScanReport(reply, count, &numbers, form);
    FUZZ_CHECK(n >= 0 && n <= count, "more numbers than asked for");
    FUZZ_CHECK(n == numbers.size(), "the count differs from the numbers delivered");
    if (n == 0)
        return 0;

    // What was read reads the same from its own clean form.
    QByteArray clean = "(";
    for (int i = 0; i < n; ++i)
        clean += (i ? "," : "") + QByteArray::number(numbers.at(i));
    clean += ")\r";
    QList<qint64> again;
    FUZZ_CHECK(C::ScanReport(clean, n, &again, C::TReportForm::WithParen) == n && again == numbers,
        "a clean report of the numbers read back differs");
    return 0;
}
