/*
 * Builds a grid of caption and value labels, then fills it from one session with the cutter.
 * LoadInfo opens the link, and ReadInfo clears the host's item list and requests the model, each
 * key of kInfoItems, the serial number and, for cutters with more than four configurations, the
 * active user's name. Once the items are localized, ShowTool and ShowActiveUser bind rows to them,
 * and ShowMedia, run only when media is loaded, reads the media size, shows the serial number in
 * the service view and restores the emulation. A failed request ends the load with false; labels
 * already set keep their texts.
 */
#include "infoview.h"

#include "cuttercommands.h"
#include "menutextformat.h"
#include "menuparameters.h"
#include "messagepump.h"
#include "programsettings.h"
#include "settingsstore.h"
#include "varnocutter.h"
#include "viewhost.h"
#include "viewimages.h"
#include "viewqueries.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace C = CutterCommands;
using ViewQueries::BindValueLabel;
using ViewQueries::Step;

namespace {

// Text indices handed to host.Text: the status line while reading, and the prefix of a default
// user name.
constexpr int stReadingInfo = 3001;
constexpr int stUserDefault = 1094;
constexpr int kRowHeight = 24;
const QString kNoMedia = QStringLiteral("? (No media loaded)");
const QString kOffset = QStringLiteral("Offset :");

// The items the view reads, in this order.
const char* const kInfoItems[] = {"TOOL", "VELOCITY", "KNIFE_PRESSURE", "DRAG_OFFSET", "POUNC_GAP",
    "POUNC_PRESSURE", "EMULATION", "CONFIGUSER"};

// Looks a key up in the host's item list; callers treat a null result as an item the cutter did
// not report.
const TMenuParameter* Find(const TViewHost& host, const char* key)
{
    const TMenuParameters* items = host.CutterItems();
    return items->Item(items->IndexOf(QLatin1String(key)));
}

// An empty string when the item is absent, so a comparison with any tool or emulation word fails.
QString NativeWord(const TViewHost& host, const char* key)
{
    const TMenuParameter* item = Find(host, key);
    return item ? item->NativeOptionAtValue() : QString();
}

// -1 marks a character that is no hexadecimal digit, which is where HexField stops.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Up to four hexadecimal digits after optional blanks; 0 when there are none.
int HexField(const QByteArray& text, qsizetype& pos)
{
    while (pos < text.size() && (text.at(pos) == ' ' || text.at(pos) == '\t'))
        ++pos;
    int value = 0;
    // Digits stop at four or at the first non-digit: "12AB 0003" gives 0x12AB = 4779 and leaves
    // pos at the blank, where the next call resumes.
    for (int digits = 0; digits < 4 && pos < text.size() && HexDigit(text.at(pos)) >= 0; ++digits, ++pos)
        value = value * 16 + HexDigit(text.at(pos));
    return value;
}

} // namespace

TInfoView::TInfoView(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ScrollBoxInfo"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("pnlInfo"));
    FGrid = new QGridLayout(content);
    FGrid->setContentsMargins(16, 12, 16, 12);
    FGrid->setVerticalSpacing(0);
    FGrid->setHorizontalSpacing(12);

    // These rows are added before setWidget at the end, so AddRow finds the content widget through
    // the grid while widget() is still null.
    lblCutter = AddRow(0, "lblModel", QStringLiteral("Cutter Model :"), "lblCutter");
    QFont big = lblCutter->font();
    big.setBold(true);
    big.setPixelSize(19);
    lblCutter->setFont(big);
    lblWidth = AddRow(1, "lblMediaWidth", QStringLiteral("Media Width :"), "lblWidth");
    lblLength = AddRow(2, "lblMediaLength", QStringLiteral("Media Length :"), "lblLength");
    lblTool = AddRow(3, "lblCurrentTool", QStringLiteral("Current Tool :"), "lblTool");
    QFont bold = lblTool->font();
    bold.setBold(true);
    lblTool->setFont(bold);
    // The tool's picture sits 20 pixels after the tool's name.
    FGrid->removeWidget(lblTool);
    // The tool's value label goes back into the same grid cell inside this row layout, beside its
    // picture.
    auto* toolRow = new QHBoxLayout;
    toolRow->setSpacing(20);
    toolRow->addWidget(lblTool);
    ImageCurrentTool = new QLabel(content);
    ImageCurrentTool->setObjectName(QStringLiteral("ImageCurrentTool"));
    ImageCurrentTool->setFixedSize(24, 24);
    toolRow->addWidget(ImageCurrentTool);
    toolRow->addStretch(1);
    FGrid->addLayout(toolRow, 3, 1);
    lblVel = AddRow(4, "lblVelocity", QStringLiteral("Velocity :"), "lblVel");
    lblPress = AddRow(5, "lblPressure", QStringLiteral("Pressure :"), "lblPress");
    lblOff = AddRow(6, "lblOffset", kOffset, "lblOff");
    lblUser = AddRow(7, "lblActiveUser", QStringLiteral("Active User :"), "lblUser");
    lblLanguage = AddRow(8, "lblCutterLanguage", QStringLiteral("Cutter Language :"), "lblLanguage");
    lblRom = AddRow(9, "lblRomRevision", QStringLiteral("Rom Revision :"), "lblRom");
    lblSnl = AddRow(10, "lblSerialNumber", QStringLiteral("Serial Number :"), "lblSnl");
    // Hidden until ShowSerialNumber shows the row in the service view.
    Label("lblSerialNumber")->hide();
    lblSnl->hide();
    // This row has only a caption; the button added below takes its value column.
    AddRow(11, "lblModifySettings", QStringLiteral("Modify Settings :"), nullptr);
    tbbModifySettings = new QToolButton(content);
    tbbModifySettings->setObjectName(QStringLiteral("tbbModifySettings"));
    tbbModifySettings->setIconSize(QSize(32, 32));
    tbbModifySettings->setAutoRaise(true);
    // Stays disabled until ReadInfo finishes every request and enables it.
    tbbModifySettings->setEnabled(false);
    FGrid->addWidget(tbbModifySettings, 11, 1, Qt::AlignLeft | Qt::AlignTop);
    connect(tbbModifySettings, &QToolButton::clicked, this, [this] {
        // The configuration is read at click time, so it is the one the last load showed.
        if (OnModifySettings)
            OnModifySettings(FActiveConfiguration);
    });
    FGrid->setColumnStretch(1, 1);
    // The empty row after the last one takes the spare height, keeping the rows at the top.
    FGrid->setRowStretch(12, 1);
    setWidget(content);
}

// Value labels share the caption's parent; with a null valueName only the caption is added and
// null is returned.
QLabel* TInfoView::AddRow(int row, const char* captionName, const QString& caption, const char* valueName)
{
    auto* label = new QLabel(caption, widget() ? widget() : FGrid->parentWidget());
    label->setObjectName(QLatin1String(captionName));
    label->setFixedHeight(kRowHeight);
    FGrid->addWidget(label, row, 0);
    if (!valueName)
        return nullptr;
    auto* value = new QLabel(label->parentWidget());
    value->setObjectName(QLatin1String(valueName));
    value->setFixedHeight(kRowHeight);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FGrid->addWidget(value, row, 1);
    return value;
}

// Finds a caption by the object name AddRow gave it; null when no label has that name.
QLabel* TInfoView::Label(const char* name) const
{
    return findChild<QLabel*>(QLatin1String(name));
}

// The close below covers a link ReadInfo left open when a request failed.
bool TInfoView::LoadInfo(TViewHost& host)
{
    tbbModifySettings->setEnabled(false);
    TVarnoCutter* cutter = host.Cutter();
    cutter->SetAutoDetectBaudrate(host.AutoDetectChoice());
    cutter->SetLanguage(lngEncapsulated);
    cutter->Open();
    if (!cutter->Connected())
        return false;
    host.SetStatusText(host.Text(stReadingInfo));
    host.SetProgress(0);
    const bool result = ReadInfo(host);
    host.SetProgress(0);
    if (cutter->Connected())
        cutter->Close();
    return result;
}

bool TInfoView::ReadInfo(TViewHost& host)
{
    TVarnoCutter* cutter = host.Cutter();
    TMenuParameters* items = host.CutterItems();
    // The list is rebuilt on each read, so an item the cutter no longer reports is not found by
    // later lookups.
    items->Clear();
    host.SetProgress(0);
    if (!cutter->SendPromptedData(C::Opener()))
        return false;
    Step(host, 5);
    if (!ViewQueries::QueryModel(host, lblCutter, lblRom))
        return false;
    Step(host, 5);
    // One request per key, in kInfoItems order, each report added to the list as it arrives.
    for (const char* key : kInfoItems) {
        if (!cutter->SendPromptedData(C::Menu(key)))
            return false;
        items->Add(QString::fromLatin1(cutter->Report()));
        Step(host, 5);
        // Pending events run after each item so an abort asked for meanwhile is seen; it ends the
        // read with false.
        MessagePump::ProcessMessages();
        if (host.AbortRequested())
            return false;
    }
    // Read on every load and kept in the list, where ShowSerialNumber looks first before reading
    // the cutter's memory.
    if (!cutter->SendPromptedData(C::SysMenu("SERIAL_NUMBER")))
        return false;
    items->Add(QString::fromLatin1(cutter->Report()));
    // Cutters with more than four configurations name them themselves.
    const TMenuParameter* user = Find(host, "CONFIGUSER");
    // Fetched only in this case, which is also the only case in which ShowActiveUser looks the
    // name up.
    if (user && user->Maximum() > 4) {
        if (!cutter->SendPromptedData(C::Menu(ViewQueries::UserNameKey(user->Value()).toLatin1())))
            return false;
        items->Add(QString::fromLatin1(cutter->Report()));
    }
    // Asked while the command exchange is still open, before End is written.
    const bool media = ViewQueries::IsMediaLoaded(host);
    if (cutter->WriteStr("   " + C::End()) <= 0)
        return false;
    // Localized once every item is in, before any row is bound to an item.
    items->Localize(host.MenuLanguage());

    BindValueLabel(host, QStringLiteral("TOOL"), lblTool, Label("lblCurrentTool"));
    BindValueLabel(host, QStringLiteral("VELOCITY"), lblVel, Label("lblVelocity"));
    ShowTool(host);
    Step(host, 5);
    BindValueLabel(host, QStringLiteral("EMULATION"), lblLanguage, Label("lblCutterLanguage"));
    Step(host, 5);
    ShowActiveUser(host);

    if (media) {
        if (!ShowMedia(host))
            return false;
    } else {
        FMediaLength = FMediaWidth = 0; // no size of a media that is gone
        lblWidth->setText(kNoMedia);
        lblLength->setText(kNoMedia);
        lblSnl->setText(QStringLiteral("?-? (No media loaded)"));
    }
    host.SetProgress(100);
    if (cutter->Connected())
        cutter->Close();
    // Re-enabled only here, after every request succeeded; ShowActiveUser turned it off while
    // binding.
    tbbModifySettings->setEnabled(true);
    host.SetProgress(0);
    return true;
}

// An empty captionText keeps the caption's current text; the row stays visible but greyed, with no
// value.
void TInfoView::DisableRow(QLabel* caption, QLabel* value, const QString& captionText)
{
    if (!captionText.isEmpty())
        caption->setText(captionText);
    caption->setEnabled(false);
    caption->show();
    value->clear();
    value->show();
}

// The tool's native word decides which pressure and offset items apply, and the same word picks
// the tool's picture.
void TInfoView::ShowTool(TViewHost& host)
{
    QLabel* pressure = Label("lblPressure");
    QLabel* offset = Label("lblOffset");
    const TMenuParameter* tool = Find(host, "TOOL");
    const QString word = NativeWord(host, "TOOL");
    if (!tool) {
        // Without a tool nothing tells which pressure and offset apply.
        for (QLabel* label : {pressure, lblPress, offset, lblOff})
            label->hide();
    } else if (word == QLatin1String("POUNCER")) {
        // A pouncer shows its pounce pressure and gap in the pressure and offset rows.
        BindValueLabel(host, QStringLiteral("POUNC_PRESSURE"), lblPress, pressure);
        BindValueLabel(host, QStringLiteral("POUNC_GAP"), lblOff, offset);
    } else if (word == QLatin1String("EXTRA_PEN")) {
        // An extra pen has neither; the offset caption is set back to kOffset because other
        // branches hand that same caption to BindValueLabel.
        DisableRow(pressure, lblPress, QString());
        DisableRow(offset, lblOff, kOffset);
    } else {
        BindValueLabel(host, QStringLiteral("KNIFE_PRESSURE"), lblPress, pressure);
        Step(host, 5);
        // Only the drag knives have an offset; other blades show the offset row greyed.
        if (word == QLatin1String("DRAG_KNIFE") || word == QLatin1String("T_DRAG_KNIFE"))
            BindValueLabel(host, QStringLiteral("DRAG_OFFSET"), lblOff, offset);
        else
            DisableRow(offset, lblOff, kOffset);
    }
    Step(host, 5);
    // indexOf gives -1 for a word ActiveTool does not list, the empty word of a missing TOOL
    // included.
    ImageCurrentTool->setPixmap(
        ViewImages::ToolPicture(int(ViewImages::ActiveTool().indexOf(word)), ImageCurrentTool->devicePixelRatioF()));
    // isVisibleTo(this) judges the label within this view, so the result holds even while the view
    // itself is hidden; a null pixmap hides the picture.
    ImageCurrentTool->setVisible(lblTool->isVisibleTo(this) && !ImageCurrentTool->pixmap().isNull());
}

// Shows CONFIGUSER's value with a name and keeps the number for the button's icon and for
// OnModifySettings.
void TInfoView::ShowActiveUser(TViewHost& host)
{
    tbbModifySettings->setEnabled(false);
    QLabel* caption = Label("lblActiveUser");
    const TMenuParameter* user = Find(host, "CONFIGUSER");
    if (!user) {
        caption->setEnabled(false);
        lblUser->setEnabled(false);
        FActiveConfiguration = 0;
        return;
    }
    caption->setEnabled(true);
    lblUser->setEnabled(true);
    caption->setText(user->Parameter() + QStringLiteral(" :"));
    const int n = user->Value();
    QString text = user->Parameter() + QLatin1Char(' ') + QString::number(n);
    // Cutters with more than four configurations supply the name as an item, left out of the text
    // if absent; otherwise it comes from the program settings, defaulting to the default text plus
    // the number. Parameter "User", value 2 and stored name "Shop_A" give "User 2 (Shop A)".
    if (user->Maximum() > 4) {
        const TMenuParameters* items = host.CutterItems();
        if (const TMenuParameter* name = items->Item(items->IndexOf(ViewQueries::UserNameKey(n))))
            text += QStringLiteral(" (") + name->Text() + QLatin1Char(')');
    } else {
        const TSettingsStore store(host.SettingsKey());
        QString name = TProgramSettings::UserName(store, n, host.Text(stUserDefault) + QString::number(n));
        name.replace(QLatin1Char('_'), QLatin1Char(' '));
        text += QStringLiteral(" (") + name + QLatin1Char(')');
    }
    lblUser->setText(text);
    FActiveConfiguration = n;
    tbbModifySettings->setIcon(ViewImages::UserIcon(n, true));
}

// The size report is asked in lngNormal; RestoreEmulation later returns the link to
// lngEncapsulated to take the emulation back.
bool TInfoView::ShowMedia(TViewHost& host)
{
    TVarnoCutter* cutter = host.Cutter();
    // The size report comes in plot language; an emulation other than DMPL is set aside first.
    if (NativeWord(host, "EMULATION") != QLatin1String("DMPL")) {
        const QByteArray toDmpl = C::Opener(C::TOpener::Direct) + " STORE RAM. SET EMULATION = DMPL.END.";
        if (!cutter->SendPromptedData(toDmpl))
            return false;
    }
    Step(host, 5);
    cutter->SetLanguage(lngNormal);
    // Connected is checked again after the language change; a closed link ends the media step with
    // false.
    if (!cutter->Connected())
        return false;
    host.SetStatusText(host.Text(stReadingInfo));
    if (!cutter->SendPromptedData(C::Dmpl::ReportRequestAbsoluteUp()))
        return false;
    Step(host, 5);
    QList<qint64> numbers;
    // Only a report yielding eight numbers is used: the seventh is the length and the eighth the
    // width, in 0.1 mm. Otherwise the sizes of the previous load stay and are shown.
    if (C::ScanReport(cutter->Report(), 8, &numbers, C::TReportForm::WithParen) == 8) {
        FMediaLength = int(numbers.at(6));
        FMediaWidth = int(numbers.at(7));
    }
    const bool metric = host.MetricUnits();
    lblWidth->setText(MediaSizeText(FMediaWidth, metric, host.ShowThousands()));
    lblLength->setText(MediaSizeText(FMediaLength, metric, host.ShowThousands()));
    if (!ShowSerialNumber(host))
        return false;
    Step(host, 5);
    cutter->WriteStr(" Z          ");
    return RestoreEmulation(host);
}

bool TInfoView::ShowSerialNumber(TViewHost& host)
{
    QLabel* caption = Label("lblSerialNumber");
    // Outside the service view the row stays hidden and this step succeeds.
    if (!host.ServiceView()) {
        caption->hide();
        lblSnl->hide();
        return true;
    }
    TSerial serial;
    // The SERIAL_NUMBER item read earlier is preferred; only without it is the cutter's memory
    // read using its service code.
    if (const TMenuParameter* item = Find(host, "SERIAL_NUMBER")) {
        serial = SerialFromText(item->Text());
    } else {
        TVarnoCutter* cutter = host.Cutter();
        if (!cutter->SendPromptedData(C::NvramRead(cutter->ServiceCode(), false)))
            return false;
        Step(host, 5);
        serial = SerialFromMemoryReply(cutter->Report());
    }
    lblSnl->setText(SerialText(serial));
    caption->show();
    lblSnl->show();
    return true;
}

bool TInfoView::RestoreEmulation(TViewHost& host)
{
    // Only an emulation the cutter reported was changed for the size report.
    const TMenuParameter* emulation = Find(host, "EMULATION");
    if (!emulation || emulation->NativeOptionAtValue() == QLatin1String("DMPL"))
        return true;
    // The link is reopened in the encapsulated language when the size report left it closed, then
    // RestoreNvram is sent inside a blank-opener exchange.
    TVarnoCutter* cutter = host.Cutter();
    cutter->SetLanguage(lngEncapsulated);
    if (!cutter->Connected())
        cutter->Open();
    if (!cutter->Connected())
        return false;
    if (!cutter->SendPromptedData(" " + C::Opener(C::TOpener::Blank)))
        return false;
    Step(host, 5);
    if (!cutter->SendPromptedData(C::RestoreNvram()))
        return false;
    Step(host, 5);
    cutter->WriteStr(" " + C::End());
    return true;
}

// 2540 tenths give 254 with no decimals in metric, or 2540 / 254 = 10.0 with one decimal in
// inches.
QString TInfoView::MediaSizeText(int tenthsOfMm, bool metric, bool thousands)
{
    const TMenuTextFormat format(thousands);
    if (metric)
        return format.Number(tenthsOfMm * 0.1, 0) + QStringLiteral(" mm");
    return format.Number(tenthsOfMm / 254.0, 1) + QStringLiteral(" inch");
}

// The words are read from the text after the first "(" with the first ")" taken out; with no "("
// indexOf gives -1 and the whole reply is kept.
TInfoView::TSerial TInfoView::SerialFromMemoryReply(const QByteArray& reply)
{
    QByteArray text = reply;
    const qsizetype open = text.indexOf('(');
    text.remove(0, open + 1);
    const qsizetype close = text.indexOf(')');
    if (close >= 0)
        text.remove(close, 1);
    text = text.trimmed();
    qsizetype pos = 0;
    const int w0 = HexField(text, pos);
    const int w1 = HexField(text, pos);
    const int w2 = HexField(text, pos);
    // Bits 4 to 7 of the first word extend the second word and bits 2 to 3 extend the third: a
    // first word 0x0034 gives 3 and 1, so High = 3 * 65536 + w1 and Low = 65536 + w2.
    return {((w0 >> 4) & 15) * 65536 + w1, ((w0 >> 2) & 3) * 65536 + w2};
}

TInfoView::TSerial TInfoView::SerialFromText(const QString& text)
{
    TSerial serial;
    // "012345-06789" gives High 12345 and Low 6789; character 6, the separator, is skipped, and a
    // part that is no number gives 0.
    serial.High = text.left(6).trimmed().toInt();
    serial.Low = text.mid(7).trimmed().toInt();
    return serial;
}

QString TInfoView::SerialText(const TSerial& serial)
{
    // Zero-padded to six and five digits: High 12345 and Low 6789 give "012345-06789", the form
    // SerialFromText reads back.
    return QString::number(serial.High).rightJustified(6, QLatin1Char('0')) + QLatin1Char('-')
        + QString::number(serial.Low).rightJustified(5, QLatin1Char('0'));
}
