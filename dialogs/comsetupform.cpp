/*
 * Edits a serial link's settings held in FSettings. On first show, FormActivate lists the ports
 * from FPortSource and selects each list's entry from FSettings. The USB box, preset by
 * SetUsbChoice, disables all six lists while checked. OK copies the selections back through
 * OKBtnClick and then accepts in every case; lists left without a selection keep the stored value.
 * SetCaptions swaps the built-in texts for language texts.
 */
#include "comsetupform.h"

#include "comport.h"
#include "resourcelibrary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The parity list follows TParity (None, Odd, Even, Mark, Space); the flow-control list
// follows TFlowControl up to None: a custom flow control has no entry.
constexpr int ParityCount = 5;
// These bound the stored enum values FormActivate will select; any other value leaves its list
// without a selection.
constexpr int FlowCount = 3;

QComboBox* List(QWidget* parent, const QString& name, const QStringList& items, bool editable = false)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(editable);
    box->addItems(items);
    return box;
}

// Replaces the entries' texts with a comma-separated text, keeping their number and order.
void SetEntryTexts(QComboBox* box, const QString& texts)
{
    // An empty text keeps the built-in entries. Extra parts are ignored, and missing parts leave
    // the remaining entries as they were: "A,B" on the five parity entries renames only None and
    // Odd.
    if (texts.isEmpty())
        return;
    const QStringList parts = texts.split(QLatin1Char(','));
    for (int i = 0; i < box->count() && i < parts.size(); ++i)
        box->setItemText(i, parts[i].trimmed());
}

} // namespace

const QList<int>& TComSetupForm::BaudRates()
{
    // Order matches the baud-rate list, so an entry's index is its rate's index here.
    static const QList<int> rates{2400, 4800, 9600, 19200, 38400, 57600};
    return rates;
}

TComSetupForm::TComSetupForm(QWidget* parent)
    : QDialog(parent)
    , FPortSource(&TComPort::EnumPorts)
{
    setObjectName(QStringLiteral("ComSetupForm"));
    setWindowTitle(QStringLiteral("Communication Setup"));

    gbSettings = new QGroupBox(this);
    gbSettings->setObjectName(QStringLiteral("gbSettings"));
    QStringList rates;
    for (int r : BaudRates())
        rates << QString::number(r);
    // The port list is editable: pseudo-terminals (a virtual cutter's /dev/pts/N) are not
    // enumerated and are typed in.
    cbComPort = List(gbSettings, QStringLiteral("cbComPort"), {}, true);
    cbBaudrate = List(gbSettings, QStringLiteral("cbBaudrate"), rates);
    cbStopbits = List(gbSettings, QStringLiteral("cbStopbits"), {QStringLiteral("1"), QStringLiteral("2")});
    cbDatabits = List(gbSettings, QStringLiteral("cbDatabits"), {QStringLiteral("7"), QStringLiteral("8")});
    cbParity = List(gbSettings, QStringLiteral("cbParity"),
        {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"), QStringLiteral("Space")});
    cbFlowControl = List(gbSettings, QStringLiteral("cbFlowControl"),
        {QStringLiteral("Hardware"), QStringLiteral("XON/XOFF"), QStringLiteral("None")});

    auto* grid = new QGridLayout(gbSettings);
    // Labels are created through the stored pointers so the lblComPort to lblFlowControl fields
    // get filled; labelNames runs in the same order as rows.
    const std::pair<QLabel**, QComboBox*> rows[] = {
        {&lblComPort, cbComPort}, {&lblBaudrate, cbBaudrate}, {&lblStopbits, cbStopbits},
        {&lblDatabits, cbDatabits}, {&lblParity, cbParity}, {&lblFlowControl, cbFlowControl}};
    const char* const labelNames[] = {"lblComPort", "lblBaudrate", "lblStopbits", "lblDatabits", "lblParity", "lblFlowControl"};
    int row = 0;
    // The buddy lets a mnemonic in the label's text move focus to its list.
    for (const auto& [label, box] : rows) {
        *label = new QLabel(gbSettings);
        (*label)->setObjectName(QString::fromLatin1(labelNames[row]));
        (*label)->setBuddy(box);
        grid->addWidget(*label, row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);

    cbUSB = new QCheckBox(QStringLiteral("&USB"), this);
    cbUSB->setObjectName(QStringLiteral("cbUSB"));
    connect(cbUSB, &QCheckBox::toggled, this, &TComSetupForm::cbUSBClick);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // OK accepts even when OKBtnClick returned early for an empty port; the caller then finds the
    // USB box checked.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(gbSettings);
    right->addWidget(cbUSB);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

void TComSetupForm::SetCaptions(const TResourceLibrary* language, bool showHints)
{
    setWindowTitle(LoadText(language, 4000));
    gbSettings->setTitle(LoadText(language, 4001));
    const std::pair<QLabel*, QComboBox*> rows[] = {
        {lblComPort, cbComPort}, {lblBaudrate, cbBaudrate}, {lblStopbits, cbStopbits},
        {lblDatabits, cbDatabits}, {lblParity, cbParity}, {lblFlowControl, cbFlowControl}};
    // Rows take the texts 4002, 4004 to 4012, each with its hint one number higher, and set the
    // hint on both label and list: the flow-control row reads 4012 with hint 4013.
    int number = 4002;
    for (const auto& [label, box] : rows) {
        label->setText(LoadText(language, number));
        const QString hint = showHints ? LoadText(language, number + 1) : QString();
        label->setToolTip(hint);
        box->setToolTip(hint);
        number += 2;
    }
    // Each list's entry texts come as one comma-separated text.
    SetEntryTexts(cbParity, LoadText(language, 4014));
    SetEntryTexts(cbFlowControl, LoadText(language, 4015));
    cbUSB->setText(LoadText(language, 4016));
    cbUSB->setToolTip(showHints ? LoadText(language, 4017) : QString());
    CancelBtn->setText(LoadText(language, 2300));
}

void TComSetupForm::SetUsbChoice(bool driverLoaded, bool usbLink)
{
    // Without the driver the box stays clear, so a stored USB link can still be turned back
    // to the serial line.
    cbUSB->setEnabled(driverLoaded);
    cbUSB->setChecked(driverLoaded && usbLink);
    // The lists follow the box here explicitly, since toggled does not fire when the state is
    // unchanged.
    cbUSBClick();
}

bool TComSetupForm::UsbChecked() const
{
    return cbUSB->isChecked();
}

void TComSetupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FActivated limits filling to the first show, so showing the dialog again keeps what the user
    // chose.
    if (!FActivated)
        FormActivate();
}

void TComSetupForm::FormActivate()
{
    FActivated = true;
    // Without a port source the list starts empty.
    QStringList ports = FPortSource ? FPortSource() : QStringList();
    // A port typed earlier that still exists (a pseudo-terminal) is offered again.
    if (!FSettings.Port.isEmpty() && !ports.contains(FSettings.Port) && QFileInfo::exists(FSettings.Port))
        ports << FSettings.Port;
    cbComPort->clear();
    cbComPort->addItems(ports);
    // A port missing from the list gives index -1, and the edit text is then cleared. OK finds the
    // port empty and checks USB instead of storing.
    cbComPort->setCurrentIndex(ports.indexOf(FSettings.Port));
    if (cbComPort->currentIndex() < 0)
        cbComPort->setEditText(QString());

    // A stored rate missing from BaudRates, such as 115200, leaves no selection, so OK keeps the
    // stored rate.
    cbBaudrate->setCurrentIndex(BaudRates().indexOf(FSettings.BaudRate));
    cbStopbits->setCurrentIndex(FSettings.StopBits == TStopBits::Two ? 1 : 0);
    // DataBits 7 or 8 select entry 0 or 1; any other count selects nothing.
    const int dataIndex = FSettings.DataBits - 7;
    cbDatabits->setCurrentIndex(dataIndex == 0 || dataIndex == 1 ? dataIndex : -1);
    const int parity = int(FSettings.Parity);
    cbParity->setCurrentIndex(parity >= 0 && parity < ParityCount ? parity : -1);
    const int flow = int(FSettings.FlowControl);
    // A custom flow control, past None, leaves the list unselected.
    cbFlowControl->setCurrentIndex(flow >= 0 && flow < FlowCount ? flow : -1);
    cbUSBClick();
}

void TComSetupForm::cbUSBClick()
{
    // Checking USB disables every serial list, the port list included.
    const bool serial = !cbUSB->isChecked();
    for (QComboBox* box : {cbComPort, cbBaudrate, cbStopbits, cbDatabits, cbParity, cbFlowControl})
        box->setEnabled(serial);
}

void TComSetupForm::OKBtnClick()
{
    const QString port = cbComPort->currentText().trimmed();
    // An empty port means no serial link: the USB box is checked and FSettings stays untouched.
    if (port.isEmpty()) {
        cbUSB->setChecked(true);
        return;
    }
    // Lists left without a selection keep the value they had.
    FSettings.Port = port;
    if (cbBaudrate->currentIndex() >= 0)
        FSettings.BaudRate = BaudRates().at(cbBaudrate->currentIndex());
    // Stop bits have no keep case: anything but entry 1, no selection included, stores One.
    FSettings.StopBits = cbStopbits->currentIndex() == 1 ? TStopBits::Two : TStopBits::One;
    // Entry 0 or 1 gives 7 or 8 data bits.
    if (cbDatabits->currentIndex() >= 0)
        FSettings.DataBits = 7 + cbDatabits->currentIndex();
    if (cbParity->currentIndex() >= 0)
        FSettings.Parity = TParity(cbParity->currentIndex());
    if (cbFlowControl->currentIndex() >= 0)
        FSettings.FlowControl = TFlowControl(cbFlowControl->currentIndex());
}
