#include "plotfile.h"

#include "dmplreader.h"
#include "hpglreader.h"
#include "plotbuilder.h"

#include <QFile>

namespace {

constexpr qsizetype kSniffBytes = 64 * 1024;
constexpr qint64 kReadPiece = 1 << 20;

// Bytes that never stand in a plot file's text: control characters other than blanks, line
// breaks, escape and the label terminator.
bool IsBinary(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 27 && c != 3;
}

} // namespace

TPlotFile TPlotFile::Refused(TRefusal reason, const QStringList& details)
{
    TPlotFile file;
    file.FRefusal = reason;
    file.FDetails = details;
    return file;
}

const TPlotFile::TRefusalTexts& TPlotFile::EnglishRefusals()
{
    static const TRefusalTexts texts = {
        QString(),
        QStringLiteral("the file is empty"),
        QStringLiteral("binary data (%1 control bytes in the first %2), not a plot file"),
        QStringLiteral("cannot open the file (%1)"),
        QStringLiteral("the file is larger than %1 MB"),
        QStringLiteral("not a plot file: no HPGL or DMPL commands found"),
        QStringLiteral("not a plot file: mostly unknown commands (%1 of %2)"),
    };
    return texts;
}

QString TPlotFile::Error(const TRefusalTexts& texts) const
{
    const QString& text = texts[FRefusal];
    // Both details in one pass: a system error may itself hold a "%2".
    switch (FDetails.size()) {
    case 0:
        return text;
    case 1:
        return text.arg(FDetails[0]);
    default:
        return text.arg(FDetails[0], FDetails[1]);
    }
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
        return Refused(rfEmpty);
    const QByteArrayView head = bytes.first(qMin(bytes.size(), kSniffBytes));
    qsizetype binary = 0;
    for (char c : head)
        binary += IsBinary(c);
    // A stray control byte is tolerated; a firmware image or a picture has them everywhere.
    if (binary > head.size() / 100 + 2)
        return Refused(rfBinary, {QString::number(binary), QString::number(head.size())});
    // DMPL input starts with ";:", which HPGL never writes.
    const bool dmpl = head.indexOf(QByteArrayView(";:")) >= 0;
    TPlotFile file;
    TPlotBuilder builder(&file, dmpl ? plDmpl : plHpgl, bytes.size());
    if (dmpl)
        TDmplReader(bytes, builder).Run();
    else
        THpglReader(bytes, builder).Run();
    builder.Finish();
    return file;
}

TPlotFile TPlotFile::Read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Refused(rfCannotOpen, {f.errorString()});
    if (f.size() > MaxFileSize)
        return Refused(rfTooLarge, {QString::number(MaxFileSize >> 20)});
    if (f.size() > 0) {
        if (const uchar* data = f.map(0, f.size())) {
            TPlotFile file = Parse(QByteArrayView(reinterpret_cast<const char*>(data), f.size()));
            f.unmap(const_cast<uchar*>(data));
            return file;
        }
    }
    // Not mappable (a pipe, a pseudo-file, an empty file still being written): read it in
    // pieces, as far as the limit. One read of the limit would reserve all of it at once.
    QByteArray bytes;
    while (bytes.size() <= MaxFileSize) {
        const QByteArray piece = f.read(kReadPiece);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (bytes.size() > MaxFileSize)
        return Refused(rfTooLarge, {QString::number(MaxFileSize >> 20)});
    return Parse(bytes);
}
