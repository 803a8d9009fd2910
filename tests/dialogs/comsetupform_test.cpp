/*
 * Checks the serial setup dialog against a stored settings value, with the port list coming from
 * the fixture's `ports`. The dialog fills its six lists when it is shown or when FormActivate is
 * called, so every test does one of these before it reads a list. On OK the dialog writes the
 * chosen entries back into its settings. A list with no entry selected keeps the stored value
 * instead. The USB box enables or disables the lists, and captions and hints come from a resource
 * library by number.
 */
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

// Lets a Lib free the resource library when it goes out of scope, including when an ASSERT leaves
// the test early.
struct LibDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};
using Lib = std::unique_ptr<TResourceLibrary, LibDeleter>;

// The order matters: the caption test ties entry i to label i and to text numbers 4002 + 2 * i and
// 4003 + 2 * i.
const char* const ListNames[] = {"cbComPort", "cbBaudrate", "cbStopbits", "cbDatabits", "cbParity", "cbFlowControl"};

class ComSetupFormTest : public ::testing::Test {
protected:
    ComSetupFormTest()
    {
        // The lambda returns a copy of `ports` each time the dialog asks, so a test that changes
        // `ports` before showing the form changes what the dialog offers.
        form.SetPortSource([this] { return ports; });
    }

    QComboBox* List(const char* name)
    {
        // A missing list is reported with its object name, so a renamed widget shows up as a named
        // failure.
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

    // Three entries, which APortNotPresentIsNotSelected expects as the list's count.
    QStringList ports{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"};
    TComSetupForm form;
};

TComLineSettings Serial(const QString& port, int baud, int data, TParity parity, TStopBits stop, TFlowControl flow)
{
    return TComLineSettings{port, baud, data, parity, stop, flow};
}

// Prints parity before data bits and writes the enums as their int values, so one string holds
// every field.
std::string Describe(const TComLineSettings& s)
{
    return QStringLiteral("%1:%2,%3,%4,%5,%6")
        .arg(s.Port).arg(s.BaudRate).arg(int(s.Parity)).arg(s.DataBits).arg(int(s.StopBits)).arg(int(s.FlowControl))
        .toStdString();
}

void ExpectSame(const TComLineSettings& actual, const TComLineSettings& expected)
{
    // Comparing the strings puts all six fields in a single failure message instead of one message
    // per field.
    EXPECT_EQ(Describe(actual), Describe(expected));
}

} // namespace

TEST_F(ComSetupFormTest, ListsShowTheSettingsAndOkWritesThemBack)
{
    // The five indices are the expected entry positions. From the rows: baud 2400 is 0, 9600 is 2,
    // 19200 is 3, 38400 is 4, 57600 is 5. Data bits 7 is 0 and 8 is 1. Parity None to Space is 0
    // to 4. Flow Hardware, Software and None are 0, 1 and 2.
    const struct {
        TComLineSettings serial;
        int baud, stop, data, parity, flow;
    } cases[] = {
        {Serial("/dev/ttyS1", 38400, 7, TParity::Even, TStopBits::Two,
                TFlowControl::None), 4, 1, 0, 2, 2},
        {Serial("/dev/ttyS0", 9600, 8, TParity::None, TStopBits::One,
                TFlowControl::Hardware), 2, 0, 1, 0, 0},
        {Serial("/dev/ttyUSB0", 2400, 8, TParity::Odd, TStopBits::One,
                TFlowControl::Software), 0, 0, 1, 1, 1},
        {Serial("/dev/ttyUSB0", 57600, 7, TParity::Mark, TStopBits::Two,
                TFlowControl::Hardware), 5, 1, 0, 3, 0},
        {Serial("/dev/ttyS0", 19200, 8, TParity::Space, TStopBits::One,
                TFlowControl::None), 3, 0, 1, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.serial));
        // A new dialog for each case, so no selection carries over from the case before.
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
        dlg.SetSettings(TComLineSettings{"x", 110, 5, TParity::None, TStopBits::One,
                                        TFlowControl::None});
        dlg.OKBtnClick();
        ExpectSame(dlg.Settings(), c.serial);
        EXPECT_FALSE(dlg.UsbChecked());
    }
}

TEST_F(ComSetupFormTest, UserChangesReachTheSettings)
{
    form.SetSettings(Serial("/dev/ttyS0", 9600, 8, TParity::None, TStopBits::One,
                            TFlowControl::Hardware));
    form.show();
    // Index 2 of `ports` is /dev/ttyUSB0. The other indices follow the table above: 38400, two
    // stop bits, 7 data bits, Even, None.
    List("cbComPort")->setCurrentIndex(2);
    List("cbBaudrate")->setCurrentIndex(4);
    List("cbStopbits")->setCurrentIndex(1);
    List("cbDatabits")->setCurrentIndex(0);
    List("cbParity")->setCurrentIndex(2);
    List("cbFlowControl")->setCurrentIndex(2);
    form.findChild<QPushButton*>("OKBtn")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ExpectSame(form.Settings(), Serial("/dev/ttyUSB0", 38400, 7, TParity::Even, TStopBits::Two, TFlowControl::None));
}

TEST_F(ComSetupFormTest, ValuesWithoutAnEntryLeaveNoneSelectedAndAreKept)
{
    // 115200 baud, 5 data bits and Custom flow have no entry in their lists.
    form.SetSettings(Serial("/dev/ttyS0", 115200, 5, TParity::Odd, TStopBits::One, TFlowControl::Custom));
    form.FormActivate();
    EXPECT_EQ(List("cbBaudrate")->currentIndex(), -1);
    EXPECT_EQ(List("cbDatabits")->currentIndex(), -1);
    EXPECT_EQ(List("cbFlowControl")->currentIndex(), -1);
    // With those lists unselected, OK keeps the stored values rather than clearing them.
    form.OKBtnClick();
    ExpectSame(form.Settings(), Serial("/dev/ttyS0", 115200, 5, TParity::Odd, TStopBits::One, TFlowControl::Custom));
}

TEST_F(ComSetupFormTest, WithoutASerialPortOkChoosesUsb)
{
    // An empty port source leaves the port list with no items.
    ports.clear();
    // A driver is present but the stored link is serial, so USB is chosen only because there is no
    // serial port.
    form.SetUsbChoice(true, false);
    form.SetSettings(Serial("/dev/ttyS9", 9600, 8, TParity::None, TStopBits::One,
                            TFlowControl::Hardware));
    ShowAndOk();
    EXPECT_EQ(List("cbComPort")->count(), 0);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.UsbChecked());
    EXPECT_EQ(form.Settings().Port, QString("/dev/ttyS9"));  // the serial settings stay as they were
}

TEST_F(ComSetupFormTest, APortNotPresentIsNotSelected)
{
    form.SetSettings(Serial("/dev/ttyS9", 9600, 8, TParity::None, TStopBits::One,
                            TFlowControl::Hardware));
    // /dev/ttyS9 is not among the enumerated ports, so nothing is selected and no item is added.
    form.FormActivate();
    EXPECT_EQ(List("cbComPort")->currentIndex(), -1);
    EXPECT_TRUE(List("cbComPort")->currentText().isEmpty());
    EXPECT_EQ(List("cbComPort")->count(), 3);
}

TEST_F(ComSetupFormTest, APseudoTerminalCanBeTypedAndIsOfferedAgainWhileItExists)
{
    form.SetSettings(Serial("/dev/ttyS0", 9600, 8, TParity::None, TStopBits::One,
                            TFlowControl::Hardware));
    form.show();
    QComboBox* port = List("cbComPort");
    ASSERT_TRUE(port->lineEdit());
    // Selecting the text first makes the typed path replace it instead of adding to it.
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
    again.SetSettings(Serial(node.fileName(), 9600, 8, TParity::None,
                             TStopBits::One, TFlowControl::Hardware));
    again.FormActivate();
    EXPECT_EQ(again.findChild<QComboBox*>("cbComPort")->currentText(), node.fileName());
}

TEST_F(ComSetupFormTest, UsbBoxDisablesTheSixLists)
{
    form.SetUsbChoice(true, false);
    form.FormActivate();
    // Each click toggles the box, so the second click turns the lists back on.
    Usb()->click();
    for (const char* name : ListNames)
        EXPECT_FALSE(List(name)->isEnabled()) << name;
    Usb()->click();
    for (const char* name : ListNames)
        EXPECT_TRUE(List(name)->isEnabled()) << name;
}

TEST_F(ComSetupFormTest, UsbBoxNeedsTheDriver)
{
    // The box is enabled whenever the driver is present. It is ticked only when a driver and a
    // stored USB link are both there, and the baud list is disabled exactly when the box is
    // ticked.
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
    // The test stops here if the library cannot be loaded, because every expected text is read
    // from it.
    Lib lib(LoadResourceLibrary("menu_e.dll"));
    ASSERT_TRUE(lib);
    form.SetCaptions(lib.get());
    EXPECT_EQ(form.windowTitle(), LoadText(lib.get(), 4000));
    const char* const labels[] = {"lblComPort", "lblBaudrate", "lblStopbits", "lblDatabits", "lblParity", "lblFlowControl"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(labels[i]);
        const QLabel* label = form.findChild<QLabel*>(labels[i]);
        ASSERT_TRUE(label);
        // For example, i = 5 (lblFlowControl) takes its text from 4012 and its hint from 4013.
        EXPECT_EQ(label->text(), LoadText(lib.get(), 4002 + 2 * i));
        EXPECT_EQ(label->toolTip(), LoadText(lib.get(), 4003 + 2 * i));
        EXPECT_EQ(List(ListNames[i])->toolTip(), label->toolTip());
    }
    EXPECT_EQ(Usb()->text(), LoadText(lib.get(), 4016));
    EXPECT_EQ(Usb()->toolTip(), LoadText(lib.get(), 4017));
    EXPECT_EQ(form.findChild<QPushButton*>("CancelBtn")->text(), LoadText(lib.get(), 2300));
    // Parity and flow entries are the trimmed pieces of one comma-separated text, so a space after
    // a comma does not reach the item text.
    const QStringList parity = LoadText(lib.get(), 4014).split(',');
    ASSERT_EQ(List("cbParity")->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(List("cbParity")->itemText(i), parity[i].trimmed());
    const QStringList flow = LoadText(lib.get(), 4015).split(',');
    ASSERT_EQ(List("cbFlowControl")->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List("cbFlowControl")->itemText(i), flow[i].trimmed());

    // A second call with hints off must clear the tooltips set by the first call.
    form.SetCaptions(lib.get(), false);  // hints off
    EXPECT_TRUE(Usb()->toolTip().isEmpty());
    EXPECT_TRUE(List("cbParity")->toolTip().isEmpty());
}

