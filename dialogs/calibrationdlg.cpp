/*
 * Runs a cutter calibration in two phases that share the dialog's fields. On first show,
 * FormActivate calls StartCalibration. Under one cutter operation it measures the media, either
 * from the live connection or by querying the cutter, then sizes the plot with DrawnLengths,
 * checks it with PlotFits and writes the plot text; FDrawnX and FDrawnY keep the sides in 0.1 mm.
 * The user then types the measured sides, which eventFilter restricts. OKBtnClick checks them and
 * queues StoreFactors, which scales the old factors by drawn/measured and stores them through the
 * menu items when PrepareCutter left FDirect set, or in the memory image otherwise.
 */
#include "calibrationdlg.h"

#include "cuttercommands.h"
#include "menuparameter.h"
#include "progressdisplay.h"
#include "resourcelibrary.h"
#include "varnocutter.h"
#include "varnoinfo.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace C = CutterCommands;

namespace {

// Positions of the X and Y factor words in the memory image that ReadNvram fills.
constexpr int kXWord = 23;
constexpr int kYWord = 27;
// Every image read for the calibration passes this capacity.
constexpr int kImageWords = 400;

// Text numbers handed to LoadText for the caption and the error messages.
constexpr int stCaption = 4150;
constexpr int stTooSmall = 3039;
constexpr int stUnreadable = 3038;
constexpr int stCalibration = 3029;

// Decimal text of a number, for splicing lengths into the plot commands.
QByteArray N(qint64 v)
{
    return QByteArray::number(v);
}

QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(readOnly);
    return edit;
}

// The factor a menu item reply holds, as a word; false when the reply is no item.
bool ItemWord(const QByteArray& reply, quint16* word)
{
    // The reply is read as Latin-1 text, and only the low 16 bits of the parsed value are kept, so
    // a value of 0x18000 gives the word 0x8000.
    TMenuParameter item;
    if (!item.ParseDescription(QString::fromLatin1(reply)))
        return false;
    *word = quint16(item.Value() & 0xFFFF);
    return true;
}

} // namespace

double TCalibrationDlg::Factor(quint16 word)
{
    // Bit 15 picks the range: 0x8000 gives 0.5, 0xFFFF just under 1.0, 0x0000 exactly 1.0 and
    // 0x7FFF about 1.49998.
    return word & 0x8000 ? word / 65536.0 : (word + 65536.0) / 65536.0;
}

quint16 TCalibrationDlg::FactorWord(double factor)
{
    // This inverts Factor by truncation. 1.02 gives trunc(66846.72) = 66846, whose low 16 bits are
    // 1310, read back as about 1.01999; 0.98 gives 64225 (bit 15 set), read back as about 0.97999.
    // A factor of 1.5 wraps to 0x8000, read back as 0.5.
    return quint16(qint64(factor * 65536.0) & 0xFFFF);
}

void TCalibrationDlg::DrawnLengths(qint32 length, qint32 width, qint32* drawnX, qint32* drawnY)
{
    // Integer division truncates toward zero, as the plot sizes are meant to.
    qint32 x = ((length - 600) / 1000) * 1000;
    // The length loses 60 mm and the width 20 mm, and both round down to whole 100 mm (1000
    // units). X is then held to 2.5 times Y and to 800 mm. Example: length 30000 and width 6000
    // give x 29000, d 5, Y 5000 and X min(29000, 12500, 8000) = 8000. A width below 1200 gives Y
    // 0.
    const qint32 d = (width - 200) / 1000;
    *drawnY = d * 1000;
    x = std::min(x, d * 2500);
    *drawnX = std::min(x, qint32(8000));
}

bool TCalibrationDlg::PlotFits(qint32 drawnX, qint32 drawnY)
{
    // Example: X 2500 with Y 1000 passes by proportion (exactly 2.5), while X 2000 with Y 1000
    // fails (2.0, and not above 4499). Any Y below 1000, 0 included, fails before the division is
    // reached.
    return drawnY >= 1000 && (drawnX > 4499 || double(drawnX) / drawnY >= 2.5);
}

TCalibrationDlg::TCalibrationDlg(QWidget* parent)
    : TCutterDialog(parent)
{
    setObjectName(QStringLiteral("CalibrationDlg"));
    // The measuring and the storing end the dialog themselves.
    FIgnoreCloseWhileWorking = true;
    setWindowTitle(QStringLiteral("Calibrate"));
    VarnoInfo1 = new TVarnoInfo(this);

    lblDrawnX = new QLabel(QStringLiteral("Drawn X (mm)"), this);
    lblDrawnY = new QLabel(QStringLiteral("Drawn Y (mm)"), this);
    lblMeasuredX = new QLabel(QStringLiteral("Measured X (mm)"), this);
    lblMeasuredY = new QLabel(QStringLiteral("Measured Y (mm)"), this);
    const std::pair<QLabel*, const char*> labels[] = {{lblDrawnX, "lblDrawnX"}, {lblDrawnY, "lblDrawnY"},
        {lblMeasuredX, "lblMeasuredX"}, {lblMeasuredY, "lblMeasuredY"}};
    for (const auto& [label, name] : labels)
        label->setObjectName(QLatin1String(name));
    edtDrawnX = Edit(this, "edtDrawnX", true);
    edtDrawnY = Edit(this, "edtDrawnY", true);
    edtMeasuredX = Edit(this, "edtMeasuredX", false);
    edtMeasuredY = Edit(this, "edtMeasuredY", false);
    // Both measured fields share the key filter and the change handler that gates the OK button.
    for (QLineEdit* edit : {edtMeasuredX, edtMeasuredY}) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, &TCalibrationDlg::edtMeasuredXChange);
    }
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    // OK stays off until edtMeasuredXChange sees enough text in both measured fields.
    OKBtn->setEnabled(false);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TCalibrationDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(200);
    // The dialog closes itself a moment after a failed start.
    connect(Timer1, &QTimer::timeout, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(lblDrawnX, 0, 0);
    grid->addWidget(edtDrawnX, 0, 1);
    grid->addWidget(lblDrawnY, 1, 0);
    grid->addWidget(edtDrawnY, 1, 1);
    grid->addWidget(lblMeasuredX, 2, 0);
    grid->addWidget(edtMeasuredX, 2, 1);
    grid->addWidget(lblMeasuredY, 3, 0);
    grid->addWidget(edtMeasuredY, 3, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Questions go through FAsk, so SetAskUser can replace this message-box asker.
    FAsk = MessageBoxAsker(this);
}

void TCalibrationDlg::SetCaptions(const TResourceLibrary* language, bool showHints)
{
    FLanguageLibrary = language;
    setWindowTitle(LoadText(language, stCaption));
    // Label texts take the odd numbers 4151 to 4157, and each hint takes the following even
    // number: lblMeasuredY reads 4157 with hint 4158.
    int number = 4151;
    for (QLabel* label : {lblDrawnX, lblDrawnY, lblMeasuredX, lblMeasuredY}) {
        label->setText(LoadText(language, number));
        label->setToolTip(showHints ? LoadText(language, number + 1) : QString());
        number += 2;
    }
    CancelBtn->setText(LoadText(language, 2300));
}

void TCalibrationDlg::Closing()
{
    // Stopping the timer keeps a pending reject from firing once the dialog has closed another
    // way.
    Timer1->stop();
    if (FCutter) {
        if (FCutter->ProgressBar())
            FCutter->ProgressBar()->SetPosition(0);
        // Only an idle link is closed here; a link still inside an operation is left alone.
        if (FCutter->State() == lsIdle)
            FCutter->Close();
    }
}

void TCalibrationDlg::SetProgress(int position)
{
    if (FCutter && FCutter->ProgressBar())
        FCutter->ProgressBar()->SetPosition(position);
}

void TCalibrationDlg::FormActivate()
{
    // FTooSmall is cleared so that only this run's outcome picks the message. FWorking covers the
    // whole synchronous start.
    FWorking = true;
    FTooSmall = false;
    FStarted = StartCalibration();
    FWorking = false;
    if (FStarted) {
        edtMeasuredX->setFocus();
    } else if (FTooSmall) {
        // Shown now that the link's operation has ended; the dialog closes after it.
        FAsk(QMessageBox::Critical, LoadText(FLanguageLibrary, stCalibration), LoadText(FLanguageLibrary, stTooSmall),
            QMessageBox::Ok);
        Timer1->start();
    } else {
        Timer1->start();
    }
    // Emitted on every path; on failure, the close timer is already running.
    emit CalibrationStarted(FStarted);
}

bool TCalibrationDlg::StartCalibration()
{
    if (!FCutter)
        return false;
    // The operation holds the link in the waiting state through measuring and plotting; when it
    // cannot begin, nothing is sent.
    TVarnoCutter::TOperation op(FCutter, lsWaiting, "calibration plot");
    if (!op || !MeasureMedia())
        return false;
    const QLocale locale;
    // The edits show mm: FDrawnX 8000 becomes 800 and is shown with two decimals in the user's
    // locale.
    edtDrawnX->setText(locale.toString(double(FDrawnX / 10), 'f', 2));
    edtDrawnY->setText(locale.toString(double(FDrawnY / 10), 'f', 2));
    if (PlotFits(FDrawnX, FDrawnY)) {
        if (!DrawCalibrationPlot())
            return false;
        // After a cut plot the link is closed. The factors are sent later, under a new operation
        // in StoreFactors.
        FCutter->Close();
        return true;
    }
    // The media is too small for the plot; FormActivate shows the message after this operation has
    // ended.
    FTooSmall = true;
    return false;
}

bool TCalibrationDlg::MeasureMedia()
{
    TVarnoCutter& cutter = *FCutter;
    qint32 length = 0;
    qint32 width = 0;
    if (cutter.Connected()) {
        // The identification just made knows the media.
        length = cutter.MediaLength * 10;
        width = cutter.MediaWidth * 10;
        // The model only decides the class that DrawCalibrationPlot checks for its closing
        // commands.
        VarnoInfo1->SetModel(cutter.ModelName);
    } else {
        // With no link, the encapsulated language is opened first for PrepareCutter's menu
        // exchange. The normal language is then opened for the status report and the model query.
        cutter.SetLanguage(lngEncapsulated);
        cutter.Open();
        if (!cutter.Connected() || !PrepareCutter())
            return false;
        cutter.SetLanguage(lngNormal);
        cutter.Open();
        if (!cutter.Connected() || !cutter.SendPromptedData(C::Dmpl::ReportRequestFast()))
            return false;
        QList<qint64> numbers;
        // The report must yield at least eight numbers after its parenthesis. The seventh and
        // eighth (indexes 6 and 7) go to DrawnLengths as length and width without scaling.
        if (C::ScanReport(cutter.Report(), 8, &numbers, C::TReportForm::AfterParen) < 8)
            return false;
        length = qint32(numbers.at(6));
        width = qint32(numbers.at(7));
        if (!cutter.SendPromptedData(" Q"))
            return false;
        // The model is the first word of the " Q" reply, with everything up to its '(' removed. A
        // reply "(ABC_1 xyz" gives "ABC_1"; a word without '(' is kept whole, since indexOf
        // returns -1 and mid(0) takes all of it.
        QByteArray model = cutter.Report();
        const qsizetype blank = model.indexOf(' ');
        if (blank >= 0)
            model = model.left(blank + 1);
        model = model.trimmed();
        model = model.mid(model.indexOf('(') + 1);
        VarnoInfo1->SetModel(QString::fromLatin1(model));
    }
    DrawnLengths(length, width, &FDrawnX, &FDrawnY);
    return true;
}

bool TCalibrationDlg::PrepareCutter()
{
    TVarnoCutter& cutter = *FCutter;
    // DMPL is the default emulation; AUTO replaces it when the EMULATION item's reply contains
    // AUTO.
    QByteArray command = C::SetEmulation("DMPL");
    if (!cutter.SendPromptedData(C::Opener()) || !cutter.SendPromptedData(C::StoreRam())
        || !cutter.SendPromptedData(C::Menu("EMULATION")))
        return false;
    if (cutter.Report().contains("AUTO"))
        command = C::SetEmulation("AUTO");
    if (!cutter.SendPromptedData(command) || !cutter.SendPromptedData(C::Menu("X_CALIBRATION")))
        return false;
    // A cutter that answers the X_CALIBRATION menu with an error gets its factors through the
    // memory image later. Only this path sets FDirect; when the link was already connected,
    // FDirect keeps its value, initially true.
    FDirect = !cutter.Report().contains("ERROR");
    // The menu exchange is closed with the end command, and a failed write of it fails the
    // preparation.
    return cutter.WriteStr(C::End()) > 0;
}

bool TCalibrationDlg::DrawCalibrationPlot()
{
    const qint64 X = FDrawnX;
    const qint64 Y = FDrawnY;
    // The plot text goes out piece by piece in this order. Only the pieces built with N depend on
    // the drawn sides X and Y (0.1 mm) or their halves.
    QList<QByteArray> plot{";: ECM EF A U 0,0 ",
        "700,550 D R -250,-250 U 100,0 D -250,250 U 0,-100 D 250,250 U -100,0 D 250,-250 U A ",
        "400,500 R D 200,0 U -100,100 D 0,-200 U A ", "100," + N(Y / 2),
        "R 0,-60 D -30,0 -30,60 30,60 30,0 0,-120 U 0,60 D ", N(X) + ",0 U ",
        "0,-60 D 30,0 30,60 -30,60 -30,0 0,-120 U ", "A " + N(X / 2 + 130) + ",100",
        "R -60,0 D 0,-30 60,-30 60,30 0,30 -120,0 U 60,0 ", "D 0," + N(Y) + " U ",
        "-60,0 D 0,30 60,30 60,-30 0,-30 -120,0 U ", "A 300,500 R D 400,0 U -200,200 D 0,-400 U A "};
    // The closing F value is X + 500 followed by " c" on class D cutters, and X + 2500 on every
    // other class.
    if (VarnoInfo1->CutterClass() == ccClassD)
        plot << "F" + N(X + 500) + " " << " c";
    else
        plot << "F" + N(X + 2500) + " ";
    for (const QByteArray& text : plot) {
        // The first piece the link does not take ends the plot with false; earlier pieces have
        // already gone out.
        if (FCutter->WriteStr(text) <= 0)
            return false;
    }
    return true;
}

void TCalibrationDlg::edtMeasuredXChange()
{
    // Example: X "800" with Y "50" enables OK, while X "80" does not. The values themselves are
    // checked only on OK.
    OKBtn->setEnabled(edtMeasuredX->text().size() >= 3 && edtMeasuredY->text().size() >= 2);
}

bool TCalibrationDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the two measured fields are filtered; every other event goes to the
    // dialog.
    if (event->type() != QEvent::KeyPress || (watched != edtMeasuredX && watched != edtMeasuredY))
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter in X moves on to Y. In Y, Enter brings no printable text and passes, so the dialog's
    // default OK button gets it.
    if (watched == edtMeasuredX && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        edtMeasuredY->setFocus();
        return true;
    }
    const QString text = key->text();
    // Editing and moving keys bring no text and pass; of the typed ones only digits and the
    // decimal separator.
    if (text.isEmpty() || key->key() == Qt::Key_Backspace || !text.at(0).isPrint())
        return false;
    const QString separator = QLocale().decimalPoint();
    // A single digit or the locale's decimal separator passes. Any other printable key, or text of
    // several characters at once, is swallowed with a beep.
    if (text.size() == 1 && (text.at(0).isDigit() || text == separator))
        return false;
    QApplication::beep();
    return true;
}

void TCalibrationDlg::Refuse(QLineEdit* edit)
{
    // Focus and selection let the user retype the refused value at once.
    edit->setFocus();
    edit->selectAll();
    QApplication::beep();
}

bool TCalibrationDlg::ReadMeasured(QLineEdit* edit, double* value)
{
    // Parsed with the same locale whose separator the key filter lets through. Text that does not
    // parse, such as a lone separator, is refused.
    bool ok = false;
    *value = QLocale().toDouble(edit->text(), &ok);
    if (!ok)
        Refuse(edit);
    return ok;
}

void TCalibrationDlg::OKBtnClick()
{
    // FStoring keeps a second click from queueing another store. Before a plot has been cut there
    // is nothing to check.
    if (FStoring || !FStarted)
        return;
    // The drawn sides in mm serve both the range test and the factor scaling in the store.
    FDrawnXmm = FDrawnX * 0.1;
    FDrawnYmm = FDrawnY * 0.1;
    if (!ReadMeasured(edtMeasuredX, &FMeasuredX) || !ReadMeasured(edtMeasuredY, &FMeasuredY))
        return;
    // X is accepted within 10 %, Y within 5 % of the drawn length.
    if (FMeasuredX > FDrawnXmm * 1.1 || FMeasuredX < FDrawnXmm * 0.9) {
        Refuse(edtMeasuredX);
        return;
    }
    // Example: drawn X 8000 (800 mm) accepts 720 to 880 mm, and drawn Y 5000 (500 mm) accepts 475
    // to 525 mm.
    if (FMeasuredY > FDrawnYmm * 1.05 || FMeasuredY < FDrawnYmm * 0.95) {
        Refuse(edtMeasuredY);
        return;
    }
    // Both buttons stay off until the dialog closes; FWorking stays set while the store runs.
    FStoring = true;
    FWorking = true;
    OKBtn->setEnabled(false);
    CancelBtn->setEnabled(false);
    // The exchange waits for the cutter: not inside the button's signal.
    QTimer::singleShot(0, this, &TCalibrationDlg::StoreFactors);
}

void TCalibrationDlg::StoreFactors()
{
    bool stored = true;
    // On the direct path the dialog is accepted whatever CalibrateDirect returns, even when the
    // operation or link could not start; only StoreIndirect can end in reject.
    if (FDirect) {
        TVarnoCutter::TOperation op(FCutter, lsWaiting, "calibration store");
        if (op) {
            FCutter->SetLanguage(lngEncapsulated);
            FCutter->Open();
            if (FCutter->Connected())
                CalibrateDirect();
        }
    } else {
        stored = StoreIndirect();
    }
    FStoring = false;
    FWorking = false;
    if (stored)
        accept();
    else
        reject();
}

bool TCalibrationDlg::StoreIndirect()
{
    for (;;) {
        // count goes in as the buffer's capacity and comes back as the number of words read. The
        // read counts only if it reaches past word 27.
        int count = kImageWords;
        bool read = false;
        {
            TVarnoCutter::TOperation op(FCutter, lsWaiting, "calibration store");
            if (!op)
                return false;
            SetProgress(0);
            FCutter->SetLanguage(lngEncapsulated);
            FCutter->Open();
            SetProgress(10);
            FImage.fill(0, kImageWords);
            read = FCutter->Connected() && FCutter->ReadNvram(FImage.data(), &count) && count > kYWord;
            if (read) {
                SetProgress(50);
                // New factor = old factor × drawn / measured. Old word 0 (1.0), drawn 800 mm and
                // measured 784 mm give 1.020408, stored as word 1337. A plot that measures too
                // long lowers the factor.
                FImage[kXWord] = FactorWord(Factor(FImage[kXWord]) * FDrawnXmm / FMeasuredX);
                FImage[kYWord] = FactorWord(Factor(FImage[kYWord]) * FDrawnYmm / FMeasuredY);
                SetProgress(90);
                // The image goes back with the same word count it was read with.
                FCutter->WriteNvram(FImage.constData(), count);
                SetProgress(100);
                return true;
            }
            // A failed read closes the link before the operation ends, so a retry reopens it from
            // the start.
            if (FCutter->Connected())
                FCutter->Close();
        }
        // The question waits for the user once the link is free again.
        const QMessageBox::StandardButton answer = FAsk(QMessageBox::Warning,
            LoadText(FLanguageLibrary, stCalibration), LoadText(FLanguageLibrary, stUnreadable),
            QMessageBox::Retry | QMessageBox::Cancel);
        // Retry starts a new operation and a fresh read; any other answer gives up with the
        // progress reset.
        if (answer != QMessageBox::Retry) {
            SetProgress(0);
            return false;
        }
    }
}

bool TCalibrationDlg::CalibrateDirect()
{
    TVarnoCutter& cutter = *FCutter;
    quint16 wx = 0;
    quint16 wy = 0;
    // Both calibration items are read from their menu replies first; a failed send or an
    // unparsable reply ends without setting anything.
    if (!cutter.SendPromptedData(C::Opener()) || !cutter.SendPromptedData(C::Menu("X_CALIBRATION"))
        || !ItemWord(cutter.Report(), &wx) || !cutter.SendPromptedData(C::Menu("Y_CALIBRATION"))
        || !ItemWord(cutter.Report(), &wy))
        return false;
    // The items hold signed 16-bit values: the word read back as such.
    const qint16 x = qint16(FactorWord(Factor(wx) * FDrawnXmm / FMeasuredX));
    // Y is scaled in the same way from its own item's word.
    const qint16 y = qint16(FactorWord(Factor(wy) * FDrawnYmm / FMeasuredY));
    return cutter.SetCalibration(x, y);
}
