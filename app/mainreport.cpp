// The machine settings report of the File menu: the connected cutter's identification, the
// menu list shown and its memory image, printed, previewed or written to a PDF file.
#include "mainunit.h"

#include "menuparameterlist.h"
#include "menuparameters.h"
#include "menusettingsview.h"
#include "messagepump.h"
#include "reportdata.h"
#include "reportform.h"
#include "resourcelibrary.h"
#include "userdialogs.h"
#include "varnocutter.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {

constexpr int kAppNameText = 1001; // the branding's program name
const QString kPdfFilter = QStringLiteral("PDF files (*.pdf)|*.pdf|All files (*.*)|*.*");

} // namespace

void TMainForm::ConnectReportActions()
{
    // Queued: the report waits for the cutter and for dialogs, never inside the action's signal.
    const std::pair<QAction*, TReportOutput> actions[] = {{alPrint, roPrint}, {alPreview, roPreview}, {alExportPdf, roPdf}};
    for (const auto& [action, output] : actions) {
        connect(action, &QAction::triggered, this,
            [this, output = output] { QTimer::singleShot(0, this, [this, output] { alPreviewClick(output); }); });
    }
}

void TMainForm::alPreviewClick(TReportOutput output)
{
    TViewWork work(*this);
    if (!work)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // The default printer brings its own paper; without one the locale decides.
    if (QPrinterInfo::defaultPrinter().isNull())
        printer.setPageSize(TPrintForm::DefaultPageSize());
    QString pdfFile;
    // The choices come before the cutter is touched.
    if (output == roPrint) {
        QPrintDialog dialog(&printer, this);
        // A file is what Export PDF is for.
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        if (FDialogs->Exec(&dialog) != QDialog::Accepted)
            return;
    } else if (output == roPdf) {
        pdfFile = FDialogs->SaveFileName(this, QStringLiteral("Export Machine Settings"),
            QDir(FSettings.MenuPath).filePath(QStringLiteral("MachineSettings.pdf")), kPdfFilter, QStringLiteral("pdf"));
        if (pdfFile.isEmpty())
            return;
    }

    TReportContent content;
    if (!ReadReport(&content))
        return; // the status panel keeps the step that failed
    const TPrintForm form(std::move(content));
    switch (output) {
    case roPrint:
        if (form.Print(&printer) == 0)
            ShowError(QStringLiteral("The machine settings could not be printed on \"%1\".").arg(printer.printerName()));
        break;
    case roPreview: {
        QPrintPreviewDialog dialog(&printer, this);
        dialog.setObjectName(QStringLiteral("qrMachineSettings"));
        dialog.setWindowTitle(form.Title());
        connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&form](QPrinter* p) { form.Print(p); });
        FDialogs->Exec(&dialog);
        break;
    }
    case roPdf: {
        QString error;
        if (!form.ExportPdf(pdfFile, printer.pageLayout().pageSize(), &error))
            ShowError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(pdfFile), error));
        break;
    }
    }
    SetProgress(0);
    SetStatusText(QString());
}

bool TMainForm::ReadReport(TReportContent* content)
{
    QVector<quint16> words(TVarnoCutter::NvramWords, 0);
    int count = TVarnoCutter::NvramWords;
    const auto progress = [this](int percent, const QString& status) {
        SetProgress(percent);
        if (!status.isEmpty())
            SetStatusText(status);
        MessagePump::ProcessMessages();
    };
    if (!ReadReportData(*VarnoCutter1, FCutterItems.get(), words.data(), &count, progress))
        return false;

    const TVarnoCutter& cutter = *VarnoCutter1;
    content->AppName = LoadText(FCompanyInfo, kAppNameText);
    content->Model = cutter.ModelName;
    content->SerialNumber = cutter.SerialNumber;
    content->Firmware = cutter.Firmware;
    content->Brand = cutter.BrandName;
    content->Date = QDate::currentDate();
    // Any node after the first of its branch shows the system menu.
    const QTreeWidgetItem* node = ItemNodes.value(FSelectedIndex);
    content->SystemMenu = node && node->parent() && node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node)) != 0;
    TMenuParameterList* list = FMenuSettings->MenuList();
    content->MenuLines = list->Items()->GetAllItems(mlEnglish);
    // The lines are printed in English; the list returns to the window's language.
    list->Update();
    content->Nvram = words.mid(0, count);
    return true;
}
