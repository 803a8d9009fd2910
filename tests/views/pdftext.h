#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A PDF file as poppler's command-line tools see it.
namespace PdfText {

inline QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of every page, laid out as printed (a row of columns stays one line).
inline QStringList Pages(const QString& file)
{
    QStringList pages = Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The lines of a page with runs of blanks made one, empty lines left out.
inline QStringList Lines(const QString& page)
{
    QStringList lines;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    }
    return lines;
}

// "Page size: 595.276 x 841.89 pts (A4)" and the rest of pdfinfo's report.
inline QString Info(const QString& file)
{
    return Run(QStringLiteral("pdfinfo"), {file});
}

} // namespace PdfText
