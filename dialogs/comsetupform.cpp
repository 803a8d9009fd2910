#include "comsetupform.h"

#include "resourcelibrary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// List positions of the values.
const QSerialPort::Parity ParityOrder[] = {QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
                                           QSerialPort::MarkParity, QSerialPort::SpaceParity};
const QSerialPort::FlowControl FlowOrder[] = {QSerialPort::HardwareControl, QSerialPort::SoftwareControl,
                                              QSerialPort::NoFlowControl};

template <typename T, size_t N>
int IndexOf(const T (&values)[N], T value)
{
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return int(i);
    return -1;
}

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
    if (texts.isEmpty())
        return;
    const QStringList parts = texts.split(QLatin1Char(','));
    for (int i = 0; i < box->count() && i < parts.size(); ++i)
        box->setItemText(i, parts[i].trimmed());
}

} // namespace

const QList<qint32>& TComSetupForm::BaudRates()
{
    static const QList<qint32> rates{2400, 4800, 9600, 19200, 38400, 57600};
    return rates;
}

QStringList TComSetupForm::SystemPortNames()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names << info.portName();
#else
        names << info.systemLocation();
#endif
    }
    names.sort();
    return names;
}

TComSetupForm::TComSetupForm(QWidget* parent)
    : QDialog(parent)
    , FPortSource(&TComSetupForm::SystemPortNames)
{
    setObjectName(QStringLiteral("ComSetupForm"));
    setWindowTitle(QStringLiteral("Communication Setup"));

    gbSettings = new QGroupBox(this);
    gbSettings->setObjectName(QStringLiteral("gbSettings"));
    QStringList rates;
    for (qint32 r : BaudRates())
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
    const std::pair<QLabel**, QComboBox*> rows[] = {
        {&lblComPort, cbComPort}, {&lblBaudrate, cbBaudrate}, {&lblStopbits, cbStopbits},
        {&lblDatabits, cbDatabits}, {&lblParity, cbParity}, {&lblFlowControl, cbFlowControl}};
    const char* const labelNames[] = {"lblComPort", "lblBaudrate", "lblStopbits", "lblDatabits", "lblParity", "lblFlowControl"};
    int row = 0;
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
    int number = 4002;
    for (const auto& [label, box] : rows) {
        label->setText(LoadText(language, number));
        const QString hint = showHints ? LoadText(language, number + 1) : QString();
        label->setToolTip(hint);
        box->setToolTip(hint);
        number += 2;
    }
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
    cbUSBClick();
}

bool TComSetupForm::UsbChecked() const
{
    return cbUSB->isChecked();
}

void TComSetupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!FActivated)
        FormActivate();
}

void TComSetupForm::FormActivate()
{
    FActivated = true;
    QStringList ports = FPortSource ? FPortSource() : QStringList();
    // A port typed earlier that still exists (a pseudo-terminal) is offered again.
    if (!FSettings.Port.isEmpty() && !ports.contains(FSettings.Port) && QFileInfo::exists(FSettings.Port))
        ports << FSettings.Port;
    cbComPort->clear();
    cbComPort->addItems(ports);
    cbComPort->setCurrentIndex(ports.indexOf(FSettings.Port));
    if (cbComPort->currentIndex() < 0)
        cbComPort->setEditText(QString());

    cbBaudrate->setCurrentIndex(BaudRates().indexOf(FSettings.BaudRate));
    cbStopbits->setCurrentIndex(FSettings.StopBits == QSerialPort::TwoStop ? 1 : 0);
    const int dataIndex = int(FSettings.DataBits) - 7;
    cbDatabits->setCurrentIndex(dataIndex == 0 || dataIndex == 1 ? dataIndex : -1);
    cbParity->setCurrentIndex(IndexOf(ParityOrder, FSettings.Parity));
    cbFlowControl->setCurrentIndex(IndexOf(FlowOrder, FSettings.FlowControl));
    cbUSBClick();
}

void TComSetupForm::cbUSBClick()
{
    const bool serial = !cbUSB->isChecked();
    for (QComboBox* box : {cbComPort, cbBaudrate, cbStopbits, cbDatabits, cbParity, cbFlowControl})
        box->setEnabled(serial);
}

void TComSetupForm::OKBtnClick()
{
    const QString port = cbComPort->currentText().trimmed();
    if (port.isEmpty()) {
        cbUSB->setChecked(true);
        return;
    }
    // Lists left without a selection keep the value they had.
    FSettings.Port = port;
    if (cbBaudrate->currentIndex() >= 0)
        FSettings.BaudRate = BaudRates().at(cbBaudrate->currentIndex());
    FSettings.StopBits = cbStopbits->currentIndex() == 1 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    if (cbDatabits->currentIndex() >= 0)
        FSettings.DataBits = cbDatabits->currentIndex() == 0 ? QSerialPort::Data7 : QSerialPort::Data8;
    if (cbParity->currentIndex() >= 0)
        FSettings.Parity = ParityOrder[cbParity->currentIndex()];
    if (cbFlowControl->currentIndex() >= 0)
        FSettings.FlowControl = FlowOrder[cbFlowControl->currentIndex()];
}
