#pragma once

#include <QDate>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <utility>

class QPagedPaintDevice;

// What the machine settings report shows: the cutter's identification, its menu lines (in
// English) and its memory image.
struct TReportContent {
    QString AppName; // the branding's program name, in the footer and the title
    QString Model;
    QString SerialNumber;
    QString Firmware;
    QString Brand;
    QDate Date;
    bool SystemMenu = false; // the lines are the system menu's
    QStringList MenuLines;
    QVector<quint16> Nvram;
};

// The report's layout: a page header with the model, three captioned sections (system
// settings, the menu lines in two columns, the memory dump) and a page footer with the
// program's name, the date and the page number. Paints on any paged device, so a printer, a
// preview and a PDF file get the same pages.
class TPrintForm {
public:
    explicit TPrintForm(TReportContent content);

    const TReportContent& Content() const { return FContent; }
    QString Header() const;
    // The preview window's title.
    QString Title() const;
    QString DateText() const;
    QStringList SystemLines() const;
    QString MenuCaption() const;
    QStringList DumpLines() const { return DumpLines(FContent.Nvram.constData(), int(FContent.Nvram.size())); }

    // The first half (rounded up) of the lines goes left, the rest right.
    static std::pair<QStringList, QStringList> SplitColumns(const QStringList& lines);
    // One line per ten words, and one more after the last full ten: a three-character offset,
    // " :", then each word right-aligned in six characters and followed by a blank.
    static QStringList DumpLines(const quint16* words, int count);

    // Paints every page on the device, from its current page on; the number of pages, 0 when
    // the device cannot be painted on.
    int Print(QPagedPaintDevice* device) const;
    // The report as a PDF file; false with the reason when it cannot be written.
    bool ExportPdf(const QString& fileName, const QPageSize& size, QString* error = nullptr) const;

    // Letter where the locale measures in US units, A4 elsewhere.
    static QPageSize DefaultPageSize();

private:
    TReportContent FContent;
};
