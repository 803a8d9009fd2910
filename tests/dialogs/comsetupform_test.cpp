#include "comsetupform.h"
#include "resourcelibrary.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

namespace {

struct LibDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using Lib = std::unique_ptr<TResourceLibrary, LibDeleter>;

const char* const ListNames[] = {"cbComPort", "cbBaudrate", "cbStopbits", "cbDatabits", "cbParity", "cbFlowControl"};

class ComSetupFormTest : public ::testing::Test {
protected:
    ComSetupFormTest()
    {
        form.SetPortSource([this] { return ports; });
    }

    QComboBox* List(const char* name)
    {
        auto* box = form.findChild<QComboBox*>(QString::fromLatin1(name));
        EXPECT_TRUE(box) << name;
        return box;
    }
    QCheckBox* Usb() { return form.findChild<QCheckBox*>("cbUSB"); }

    // Opens the dialog as the user sees it (the lists are filled on showing) and presses OK.
    void ShowAndOk()
    {
        form.show();
        form.findChild<QPushButton*>("OKBtn")->click();
    }

    QStringList ports{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"};
    TComSetupForm form;
};

TSerialSettings Serial(const char* port, qint32 baud, QSerialPort::DataBits data, QSerialPort::Parity parity,
                       QSerialPort::StopBits stop, QSerialPort::FlowControl flow)
{
    return TSerialSettings{port, baud, data, parity, stop, flow};
}

} // namespace

TEST_F(ComSetupFormTest, ListsShowTheSettingsAndOkWritesThemBack)
{
    const struct {
        TSerialSettings serial;
        int baud, stop, data, parity, flow;
    } cases[] = {
        {Serial("/dev/ttyS1", 38400, QSerialPort::Data7, QSerialPort::EvenParity, QSerialPort::TwoStop,
                QSerialPort::NoFlowControl), 4, 1, 0, 2, 2},
        {Serial("/dev/ttyS0", 9600, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                QSerialPort::HardwareControl), 2, 0, 1, 0, 0},
        {Serial("/dev/ttyUSB0", 2400, QSerialPort::Data8, QSerialPort::OddParity, QSerialPort::OneStop,
                QSerialPort::SoftwareControl), 0, 0, 1, 1, 1},
        {Serial("/dev/ttyUSB0", 57600, QSerialPort::Data7, QSerialPort::MarkParity, QSerialPort::TwoStop,
                QSerialPort::HardwareControl), 5, 1, 0, 3, 0},
        {Serial("/dev/ttyS0", 19200, QSerialPort::Data8, QSerialPort::SpaceParity, QSerialPort::OneStop,
                QSerialPort::NoFlowControl), 3, 0, 1, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial.Description().toStdString());
        TComSetupForm dlg;
        dlg.SetPortSource([this] { return ports; });
        dlg.SetSettings(c.serial);
        dlg.FormActivate();
        auto list = [&dlg](const char* name) { return dlg.findChild<QComboBox*>(name); };
        EXPECT_EQ(list("cbComPort")->currentText(), c.serial.Port);
        EXPECT_EQ(list("cbBaudrate")->currentIndex(), c.baud);
        EXPECT_EQ(list("cbStopbits")->currentIndex(), c.stop);
        EXPECT_EQ(list("cbDatabits")->currentIndex(), c.data);
        EXPECT_EQ(list("cbParity")->currentIndex(), c.parity);
        EXPECT_EQ(list("cbFlowControl")->currentIndex(), c.flow);

        // OK with the lists untouched gives the same settings back.
        dlg.SetSettings(TSerialSettings{"x", 110, QSerialPort::Data5, QSerialPort::NoParity, QSerialPort::OneStop,
                                        QSerialPort::NoFlowControl});
        dlg.OKBtnClick();
        EXPECT_EQ(dlg.Settings(), c.serial);
        EXPECT_FALSE(dlg.UsbChecked());
    }
}

TEST_F(ComSetupFormTest, UserChangesReachTheSettings)
{
    form.SetSettings(Serial("/dev/ttyS0", 9600, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                            QSerialPort::HardwareControl));
    form.show();
    List("cbComPort")->setCurrentIndex(2);
    List("cbBaudrate")->setCurrentIndex(4);
    List("cbStopbits")->setCurrentIndex(1);
    List("cbDatabits")->setCurrentIndex(0);
    List("cbParity")->setCurrentIndex(2);
    List("cbFlowControl")->setCurrentIndex(2);
    form.findChild<QPushButton*>("OKBtn")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Settings(), Serial("/dev/ttyUSB0", 38400, QSerialPort::Data7, QSerialPort::EvenParity,
                                      QSerialPort::TwoStop, QSerialPort::NoFlowControl));
}

TEST_F(ComSetupFormTest, ASpeedOutsideTheListLeavesNoneSelectedAndIsKept)
{
    form.SetSettings(Serial("/dev/ttyS0", 115200, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                            QSerialPort::HardwareControl));
    form.FormActivate();
    EXPECT_EQ(List("cbBaudrate")->currentIndex(), -1);
    form.OKBtnClick();
    EXPECT_EQ(form.Settings().BaudRate, 115200);
}

TEST_F(ComSetupFormTest, WithoutASerialPortOkChoosesUsb)
{
    ports.clear();
    form.SetUsbChoice(true, false);
    form.SetSettings(Serial("/dev/ttyS9", 9600, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                            QSerialPort::HardwareControl));
    ShowAndOk();
    EXPECT_EQ(List("cbComPort")->count(), 0);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.UsbChecked());
    EXPECT_EQ(form.Settings().Port, QString("/dev/ttyS9"));  // the serial settings stay as they were
}

TEST_F(ComSetupFormTest, APortNotPresentIsNotSelected)
{
    form.SetSettings(Serial("/dev/ttyS9", 9600, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                            QSerialPort::HardwareControl));
    form.FormActivate();
    EXPECT_EQ(List("cbComPort")->currentIndex(), -1);
    EXPECT_TRUE(List("cbComPort")->currentText().isEmpty());
    EXPECT_EQ(List("cbComPort")->count(), 3);
}

TEST_F(ComSetupFormTest, APseudoTerminalCanBeTypedAndIsOfferedAgainWhileItExists)
{
    form.SetSettings(Serial("/dev/ttyS0", 9600, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                            QSerialPort::HardwareControl));
    form.show();
    QComboBox* port = List("cbComPort");
    ASSERT_TRUE(port->lineEdit());
    port->lineEdit()->selectAll();
    QTest::keyClicks(port->lineEdit(), "/dev/pts/7");
    form.findChild<QPushButton*>("OKBtn")->click();
    EXPECT_EQ(form.Settings().Port, QString("/dev/pts/7"));
    EXPECT_FALSE(form.UsbChecked());

    // A device node that exists but is not enumerated (a pseudo-terminal) stays in the list.
    QTemporaryFile node;
    ASSERT_TRUE(node.open());
    TComSetupForm again;
    again.SetPortSource([this] { return ports; });
    again.SetSettings(Serial(node.fileName().toUtf8().constData(), 9600, QSerialPort::Data8, QSerialPort::NoParity,
                             QSerialPort::OneStop, QSerialPort::HardwareControl));
    again.FormActivate();
    EXPECT_EQ(again.findChild<QComboBox*>("cbComPort")->currentText(), node.fileName());
}

TEST_F(ComSetupFormTest, UsbBoxDisablesTheSixLists)
{
    form.SetUsbChoice(true, false);
    form.FormActivate();
    Usb()->click();
    for (const char* name : ListNames)
        EXPECT_FALSE(List(name)->isEnabled()) << name;
    Usb()->click();
    for (const char* name : ListNames)
        EXPECT_TRUE(List(name)->isEnabled()) << name;
}

TEST_F(ComSetupFormTest, UsbBoxNeedsTheDriver)
{
    const struct {
        bool driver, usbLink, enabled, checked;
    } cases[] = {
        {false, false, false, false},
        {false, true, false, false},  // a stored USB link can still be turned back to serial
        {true, false, true, false},
        {true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.driver << c.usbLink);
        form.SetUsbChoice(c.driver, c.usbLink);
        EXPECT_EQ(Usb()->isEnabled(), c.enabled);
        EXPECT_EQ(Usb()->isChecked(), c.checked);
        EXPECT_EQ(List("cbBaudrate")->isEnabled(), !c.checked);
    }
}

TEST_F(ComSetupFormTest, CaptionsAndHintsByNumber)
{
    Lib lib(LoadResourceLibrary("menu_e.dll"));
    ASSERT_TRUE(lib);
    form.SetCaptions(lib.get());
    EXPECT_EQ(form.windowTitle(), LoadText(lib.get(), 4000));
    const char* const labels[] = {"lblComPort", "lblBaudrate", "lblStopbits", "lblDatabits", "lblParity", "lblFlowControl"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(labels[i]);
        const QLabel* label = form.findChild<QLabel*>(labels[i]);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), LoadText(lib.get(), 4002 + 2 * i));
        EXPECT_EQ(label->toolTip(), LoadText(lib.get(), 4003 + 2 * i));
        EXPECT_EQ(List(ListNames[i])->toolTip(), label->toolTip());
    }
    EXPECT_EQ(Usb()->text(), LoadText(lib.get(), 4016));
    EXPECT_EQ(Usb()->toolTip(), LoadText(lib.get(), 4017));
    EXPECT_EQ(form.findChild<QPushButton*>("CancelBtn")->text(), LoadText(lib.get(), 2300));
    const QStringList parity = LoadText(lib.get(), 4014).split(',');
    ASSERT_EQ(List("cbParity")->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(List("cbParity")->itemText(i), parity[i].trimmed());
    const QStringList flow = LoadText(lib.get(), 4015).split(',');
    ASSERT_EQ(List("cbFlowControl")->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List("cbFlowControl")->itemText(i), flow[i].trimmed());

    form.SetCaptions(lib.get(), false);  // hints off
    EXPECT_TRUE(Usb()->toolTip().isEmpty());
    EXPECT_TRUE(List("cbParity")->toolTip().isEmpty());
}

TEST(ComSetupFormSystem, SystemPortNamesAreDevicePaths)
{
    for (const QString& name : TComSetupForm::SystemPortNames())
        EXPECT_TRUE(name.startsWith("/dev/")) << name.toStdString();
}
