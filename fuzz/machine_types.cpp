// The model list of a "QUERY ALL." reply, as the machine types dialog offers it. Each name
// offered goes back to the cutter inside "QUERY name.", so it must stay one command.
#include "fuzzsupport.h"
#include "machinetypesdlg.h"

namespace {

bool SafeInCommand(const QString& name)
{
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('.') || c == QLatin1Char('>'))
            return false;
    return !name.isEmpty() && name.front() != QLatin1Char(' ') && name.back() != QLatin1Char(' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply = FuzzBytes(data, size);
    int lines = 0;
    const QStringList models = TMachineTypesDlg::ParseModelList(reply, &lines);
    FUZZ_CHECK(lines <= reply.count("\r\n") + 1, "more lines than line breaks");
    FUZZ_CHECK(models.size() <= lines, "more models than lines");
    qsizetype total = 0;
    for (const QString& model : models) {
        FUZZ_CHECK(SafeInCommand(model), "a model name that would not stay one command");
        total += model.size();
    }
    FUZZ_CHECK(total <= reply.size(), "model names hold more than the reply");
    // The list read again from its own lines is the same list.
    if (!models.isEmpty() && !(models.size() == 2 && models.at(1).size() > 18)) {
        const QByteArray again = models.join(QStringLiteral("\r\n")).toLatin1() + "\r\n>";
        FUZZ_CHECK(TMachineTypesDlg::ParseModelList(again) == models, "the list read back differs");
    }
    return 0;
}
