#include "plotfile.h"

#include "dmplreader.h"
#include "hpglreader.h"
#include "plotbuilder.h"

#include <QFile>

namespace {

constexpr qsizetype kSniffBytes = 64 * 1024;

// Bytes that never stand in a plot file's text: control characters other than blanks, line
// breaks, escape and the label terminator.
bool IsBinary(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 27 && c != 3;
}

} // namespace

TPlotFile TPlotFile::Refused(const QString& reason)
{
    TPlotFile file;
    file.FError = reason;
    return file;
}

QString TPlotFile::LanguageName() const
{
    switch (FLanguage) {
    case plHpgl:
        return QStringLiteral("HPGL");
    case plDmpl:
        return QStringLiteral("DMPL");
    case plNone:
        break;
    }
    return QStringLiteral("none");
}

TPlotFile TPlotFile::Parse(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return Refused(QStringLiteral("the file is empty"));
    const QByteArrayView head = bytes.first(qMin(bytes.size(), kSniffBytes));
    qsizetype binary = 0;
    for (char c : head)
        binary += IsBinary(c);
    // A stray control byte is tolerated; a firmware image or a picture has them everywhere.
    if (binary > head.size() / 100 + 2)
        return Refused(QStringLiteral("binary data (%1 control bytes in the first %2), not a plot file")
                           .arg(binary)
                           .arg(head.size()));
    // DMPL input starts with ";:", which HPGL never writes.
    const bool dmpl = head.indexOf(QByteArrayView(";:")) >= 0;
    TPlotFile file;
    TPlotBuilder builder(&file, dmpl ? plDmpl : plHpgl, bytes.size());
    if (dmpl)
        TDmplReader(bytes, builder).Run();
    else
        THpglReader(bytes, builder).Run();
    builder.Finish();
    if (!file.Valid())
        file.FError = QStringLiteral("not a plot file: ") + file.FError;
    return file;
}

TPlotFile TPlotFile::Read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Refused(QStringLiteral("cannot open the file (%1)").arg(f.errorString()));
    if (f.size() > MaxFileSize)
        return Refused(QStringLiteral("the file is larger than %1 MB").arg(MaxFileSize >> 20));
    if (f.size() > 0) {
        if (const uchar* data = f.map(0, f.size())) {
            TPlotFile file = Parse(QByteArrayView(reinterpret_cast<const char*>(data), f.size()));
            f.unmap(const_cast<uchar*>(data));
            return file;
        }
    }
    // Not mappable (a pipe, a pseudo-file): read it, as far as the limit.
    const QByteArray bytes = f.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize)
        return Refused(QStringLiteral("the file is larger than %1 MB").arg(MaxFileSize >> 20));
    return Parse(bytes);
}
