/*
 * Lays out and prints the machine settings report on a paged device, or exports it as a PDF. Rows
 * turns TPrintForm's text into a flat list of captions, text lines and two-column menu rows.
 * TReportPainter scales fonts from 96-dpi design sizes to the device, measures each row and breaks
 * pages between rows, drawing header and footer on every page. Print returns the page count, or 0
 * on failure, and ExportPdf keeps the file only when that count is nonzero.
 */
#include "reportform.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Designed sizes are screen pixels (96 per inch); the faces fall back to metric-compatible
// ones where the designed ones are not installed.
constexpr qreal kDesignDpi = 96.0;
const QStringList kSans {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")};
const QStringList kMono {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")};

// Design pixels, multiplied by the painter's scale: at 300 dpi the scale is 300 / 96 = 3.125, so
// 13 px text becomes 41 device pixels.
constexpr int kHeaderPx = 24;
constexpr int kCaptionPx = 19;
constexpr int kTextPx = 13;
constexpr int kFooterPx = 13;
constexpr int kRulePx = 2;
constexpr int kGapPx = 8; // above a caption, below the header, above the footer
constexpr int kGutterPx = 16; // between the menu columns

// The pixel size is at least 1, and the font is bound to the device so its metrics match the
// device's resolution; families gives the fallback order.
QFont ReportFont(const QStringList& families, QFont::StyleHint hint, int px, qreal scale, QPaintDevice* device)
{
    QFont font(families.first());
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPixelSize(std::max(1, qRound(px * scale)));
    return QFont(font, device);
}

// One unit of the report that is never split across pages: a section caption, a text line,
// or a row of the two menu columns.
struct TRow {
    // Right is used only by Columns rows.
    enum TKind { Caption, Text, Columns } Kind;
    QString Left;
    QString Right;
};

class TReportPainter {
public:
    TReportPainter(QPainter& painter, QPagedPaintDevice& device, const TPrintForm& form)
        : FPainter(painter)
        , FDevice(device)
        , FForm(form)
        , FScale(device.logicalDpiY() / kDesignDpi)
        , FHeaderFont(ReportFont(kSans, QFont::SansSerif, kHeaderPx, FScale, &device))
        , FCaptionFont(ReportFont(kSans, QFont::SansSerif, kCaptionPx, FScale, &device))
        , FTextFont(ReportFont(kMono, QFont::TypeWriter, kTextPx, FScale, &device))
        , FFooterFont(ReportFont(kSans, QFont::SansSerif, kFooterPx, FScale, &device))
        , FWidth(device.width())
    {
        FHeaderFont.setBold(true);
        FCaptionFont.setBold(true);
        FCaptionFont.setItalic(true);
        // The body runs from a gap below the header to a gap above the footer.
        FBodyTop = QFontMetricsF(FHeaderFont, &device).height() + Px(kGapPx);
        FBodyBottom = device.height() - FooterHeight() - Px(kGapPx);
    }

    int Run(const std::vector<TRow>& rows)
    {
        int pages = 1;
        qreal y = FBodyTop;
        DrawHeader();
        for (size_t i = 0; i < rows.size(); ++i) {
            const qreal height = Height(rows[i]);
            // A caption stays with the first line of its section.
            qreal needed = height;
            if (rows[i].Kind == TRow::Caption && i + 1 < rows.size())
                needed += Height(rows[i + 1]);
            // Breaks the page only when the row, with the next one for a caption, would pass the
            // bottom and something is already on the page. A row taller than the whole body is
            // drawn on a fresh page anyway, so no empty pages are made.
            if (y + needed > FBodyBottom && y > FBodyTop) {
                DrawFooter(pages);
                // A page that cannot be added fails the whole run with 0.
                if (!FDevice.newPage())
                    return 0;
                ++pages;
                DrawHeader();
                y = FBodyTop;
            }
            Draw(rows[i], y, height);
            y += height;
        }
        DrawFooter(pages);
        return pages;
    }

private:
    qreal Px(int designed) const { return designed * FScale; }
    // Two equal columns around the gutter: 2000 wide at scale 3.125 leaves 975 for each beside the
    // 50 gutter.
    qreal ColumnWidth() const { return (FWidth - Px(kGutterPx)) / 2; }

    // Empty text still takes one line, so blank lines keep their space. Otherwise this is the
    // height of the text wrapped at the given width, with no height limit.
    qreal TextHeight(const QFont& font, const QString& text, qreal width) const
    {
        const QFontMetricsF metrics(font, &FDevice);
        if (text.isEmpty())
            return metrics.height();
        return metrics.boundingRect(QRectF(0, 0, width, qreal(INT_MAX)), Qt::TextWordWrap, text).height();
    }

    qreal Height(const TRow& row) const
    {
        switch (row.Kind) {
        case TRow::Caption:
            // A caption's height includes the gap above it.
            return Px(kGapPx) + TextHeight(FCaptionFont, row.Left, FWidth);
        case TRow::Text:
            return TextHeight(FTextFont, row.Left, FWidth);
        case TRow::Columns:
            // A column row is as tall as the taller of its two cells.
            return std::max(TextHeight(FTextFont, row.Left, ColumnWidth()), TextHeight(FTextFont, row.Right, ColumnWidth()));
        }
        return 0;
    }

    void Draw(const TRow& row, qreal y, qreal height)
    {
        constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        switch (row.Kind) {
        case TRow::Caption:
            FPainter.setFont(FCaptionFont);
            // The caption is drawn below its gap.
            FPainter.drawText(QRectF(0, y + Px(kGapPx), FWidth, height - Px(kGapPx)), flags, row.Left);
            break;
        case TRow::Text:
            FPainter.setFont(FTextFont);
            FPainter.drawText(QRectF(0, y, FWidth, height), flags, row.Left);
            break;
        case TRow::Columns:
            FPainter.setFont(FTextFont);
            FPainter.drawText(QRectF(0, y, ColumnWidth(), height), flags, row.Left);
            FPainter.drawText(QRectF(ColumnWidth() + Px(kGutterPx), y, ColumnWidth(), height), flags, row.Right);
            break;
        }
    }

    // Rule, half a gap, then one line of footer text, measured up from the page's bottom.
    qreal FooterHeight() const { return Px(kRulePx) + Px(kGapPx) / 2 + QFontMetricsF(FFooterFont, &FDevice).height(); }

    void DrawHeader()
    {
        FPainter.setFont(FHeaderFont);
        FPainter.drawText(QRectF(0, 0, FWidth, FBodyTop), Qt::AlignHCenter | Qt::AlignTop, FForm.Header());
    }

    void DrawFooter(int page)
    {
        const qreal top = FDevice.height() - FooterHeight();
        FPainter.fillRect(QRectF(0, top, FWidth, Px(kRulePx)), Qt::black);
        const QRectF line(0, top + Px(kRulePx) + Px(kGapPx) / 2, FWidth, QFontMetricsF(FFooterFont, &FDevice).height());
        FPainter.setFont(FFooterFont);
        // Application name, date and page number share one line, at left, centre and right.
        FPainter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, FForm.Content().AppName);
        FPainter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, FForm.DateText());
        FPainter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1").arg(page));
    }

    QPainter& FPainter;
    QPagedPaintDevice& FDevice;
    const TPrintForm& FForm;
    qreal FScale;
    QFont FHeaderFont;
    QFont FCaptionFont;
    QFont FTextFont;
    QFont FFooterFont;
    qreal FWidth;
    qreal FBodyTop = 0;
    qreal FBodyBottom = 0;
};

// Report order: system lines, the menu in two columns, then the NVRAM dump, each under a caption.
std::vector<TRow> Rows(const TPrintForm& form)
{
    std::vector<TRow> rows;
    rows.push_back({TRow::Caption, QStringLiteral("System settings"), {}});
    for (const QString& line : form.SystemLines())
        rows.push_back({TRow::Text, line, {}});
    rows.push_back({TRow::Caption, form.MenuCaption(), {}});
    const auto [left, right] = TPrintForm::SplitColumns(form.Content().MenuLines);
    for (qsizetype i = 0; i < left.size(); ++i)
        rows.push_back({TRow::Columns, left.at(i), right.value(i)});
    rows.push_back({TRow::Caption, QStringLiteral("NVRAM dump"), {}});
    for (const QString& line : form.DumpLines())
        rows.push_back({TRow::Text, line, {}});
    return rows;
}

} // namespace

TPrintForm::TPrintForm(TReportContent content)
    : FContent(std::move(content))
{
}

QString TPrintForm::Header() const
{
    return QStringLiteral("Machine Settings : ") + FContent.Model;
}

QString TPrintForm::Title() const
{
    return FContent.AppName + QStringLiteral(" - ") + FContent.Model;
}

QString TPrintForm::DateText() const
{
    // Formatted in the current locale's short format.
    return QLocale().toString(FContent.Date, QLocale::ShortFormat);
}

QStringList TPrintForm::SystemLines() const
{
    return {QStringLiteral("Machine type : ") + FContent.Model, QStringLiteral("Serial Number : ") + FContent.SerialNumber,
        QStringLiteral("Firmware : ") + FContent.Firmware, QStringLiteral("Brand : ") + FContent.Brand,
        QStringLiteral("Date : ") + DateText()};
}

QString TPrintForm::MenuCaption() const
{
    return FContent.SystemMenu ? QStringLiteral("System menu settings") : QStringLiteral("User menu settings");
}

std::pair<QStringList, QStringList> TPrintForm::SplitColumns(const QStringList& lines)
{
    // The left column takes the extra line: 5 lines split 3 and 2.
    const qsizetype left = (lines.size() + 1) / 2;
    return {lines.mid(0, left), lines.mid(left)};
}

QStringList TPrintForm::DumpLines(const quint16* words, int count)
{
    QStringList lines;
    count = std::max(0, count);
    for (int j = 0; j <= count / 10; ++j) {
        QString line = (QStringLiteral("  ") + QString::number(j * 10)).right(3) + QStringLiteral(" :");
        for (int i = j * 10; i < std::min(count, j * 10 + 10); ++i)
            line += (QStringLiteral("     ") + QString::number(words[i]) + QLatin1Char(' ')).right(7);
        lines << line;
    }
    return lines;
}

int TPrintForm::Print(QPagedPaintDevice* device) const
{
    QPainter painter;
    // A null device or a painter that cannot begin gives 0 pages.
    if (!device || !painter.begin(device))
        return 0;
    TReportPainter report(painter, *device, *this);
    const int pages = report.Run(Rows(*this));
    // A painter that fails to finish also counts as failure.
    return painter.end() ? pages : 0;
}

bool TPrintForm::ExportPdf(const QString& fileName, const QPageSize& size, QString* error) const
{
    // Written beside the target and moved into place: a failed export leaves no partial file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // Scoped so the writer is gone before commit moves the file into place.
        QPdfWriter writer(&file);
        writer.setPageSize(size);
        // 15 mm margins at 300 dpi; the painter's font scale follows this resolution.
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(Title());
        writer.setCreator(FContent.AppName);
        if (Print(&writer) == 0) {
            // A failed layout discards the temporary file.
            file.cancelWriting();
            if (error)
                *error = QStringLiteral("the report could not be laid out");
            return false;
        }
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QPageSize TPrintForm::DefaultPageSize()
{
    // Letter for US imperial locales, A4 otherwise.
    return QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}
