/*
 * Shows the cutter's tool, media-alignment, coil and calibration menu items as rows of spin boxes
 * and combo boxes on four tab pages, and sends edits back to the cutter. The constructor builds
 * every row from the static row table. LoadToolProperties opens the link, reads the listed items
 * into the host's parameter list, binds each row to the first key the cutter knows, and enables
 * tool rows by tool family. Tool spins only update their item until Apply; coil spins, combo
 * choices, Apply, Cancel and test cuts are posted to the exchange queue and run there. FBusy stays
 * set while controls are filled from code, so the change handlers ignore those changes.
 */
#include "toolpropertiesview.h"

#include "cuttercommands.h"
#include "exchangequeue.h"
#include "menuparameters.h"
#include "messagepump.h"
#include "varnocutter.h"
#include "viewhost.h"
#include "viewimages.h"
#include "viewlink.h"
#include "viewqueries.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>

namespace C = CutterCommands;
using ViewQueries::Step;

namespace {

// Text identifiers passed to host.Text for the status line while reading items and while testing.
constexpr int stReadingTool = 3002;
constexpr int stTesting = 3013;
// Fixed row layout in pixels: row n on a page sits at y = kTop + n * kRowHeight, e.g. slot 4 at 12
// + 128 = 140.
constexpr int kRowHeight = 32;
constexpr int kTop = 12;
constexpr int kLabelX = 16;
constexpr int kLabelWidth = 220;
// Derived columns: the controls start at 16 + 220 + 8 = 244 and the units labels at 244 + 110 + 8
// = 362.
constexpr int kControlX = kLabelX + kLabelWidth + 8;
constexpr int kSpinWidth = 110;
constexpr int kComboWidth = 220;
constexpr int kUnitsX = kControlX + kSpinWidth + 8;
// Dynamic property name under which each control keeps the key it is bound to; KeyOf reads it and
// ShowRow clears it when a row is hidden.
const char* const kKeysProperty = "orvantaItemKey";

// Page indices follow the order the constructor adds the tabs, so
// pcToolProperties->widget(spec.Page) returns the row's page.
enum TPage { pgTool, pgAlign, pgCoil, pgCalibration };
// Keeps the coil and calibration indices equal to the ones the class exposes to its callers.
static_assert(pgCoil == TToolPropertiesView::CoilPage && pgCalibration == TToolPropertiesView::CalibrationPage);
enum class TKind { Spin, Combo };
// Picks a spin's handler: Coil spins go through seCoilChange, every other spin through
// seToolChange; combos always go through ComboChange, whatever their Change.
enum class TChange { Tool, Coil, Choice };

// The items the view reads, in this order.
const char* const kToolItems[] = {"TOOL", "PEN_PRESSURE", "KNIFE_PRESSURE", "DRAG_OFFSET", "TANG_ORIGIN",
    "TANG_ORIGIN_F", "TANG_LAT", "TANG_LONG", "POUNC_PRESSURE", "40G_PRESSURE", "LOW_PRESSURE", "LOW_PRESS",
    "400G_PRESSURE", "HIGH_PRESSURE", "HIGH_PRESS", "DRAG_LANDING", "DRAG_LAND", "PEN_LANDING", "PEN_LAND",
    "TANG_LANDING", "TANG_LAND", "ALIGN_MODE", "SPECIAL_LOAD", "MARKER_X_DIS", "MARKER_Y_DIS", "MARKER_X_SIZE",
    "MARKER_Y_SIZE", "MARKER_X_N", "X_CALIBRATION", "Y_CALIBRATION", "EMULATION"};

// One row of the table: its page, label and control object names, caption with mnemonic, control
// kind, whether a units label is added, which change handler a spin uses, and the candidate menu
// keys in order of preference.
struct TRowSpec {
    TPage Page;
    const char* LabelName;
    const char* Caption;
    const char* Control;
    TKind Kind;
    bool Units;
    TChange Change;
    std::initializer_list<const char*> Keys;
};

// Every row of the four pages; a row's keys are tried in order, the first the cutter knows
// is shown.
const TRowSpec kRows[] = {
    {pgTool, "lblActiveTool", "Tool :", "cbActiveTool", TKind::Combo, false, TChange::Choice, {"TOOL"}},
    {pgTool, "lblPenPressure", "&Pen pressure :", "sePenPressure", TKind::Spin, true, TChange::Tool, {"PEN_PRESSURE"}},
    {pgTool, "lblKnifePressure", "&Knife pressure :", "seKnifePressure", TKind::Spin, true, TChange::Tool, {"KNIFE_PRESSURE"}},
    {pgTool, "lblKnifeOffset", "Knife &offset :", "seKnifeOffset", TKind::Spin, true, TChange::Tool, {"DRAG_OFFSET"}},
    {pgTool, "lblUserOrigin", "&User origin :", "seUserOrigin", TKind::Spin, true, TChange::Tool, {"TANG_ORIGIN"}},
    {pgTool, "lblFactoryOrigin", "&Factory origin :", "seFactoryOrigin", TKind::Spin, false, TChange::Tool, {"TANG_ORIGIN_F"}},
    {pgTool, "lblLateralOffset", "&Lateral offset :", "seLateralOffset", TKind::Spin, false, TChange::Tool, {"TANG_LAT"}},
    {pgTool, "lblLongOffset", "Lon&gitudinal offset :", "seLongOffset", TKind::Spin, false, TChange::Tool, {"TANG_LONG"}},
    {pgTool, "lblPouncerPressure", "Poun&cer pressure :", "sePouncerPressure", TKind::Spin, true, TChange::Tool, {"POUNC_PRESSURE"}},
    {pgAlign, "lblAlignMode", "&Align Mode :", "cbAlignMode", TKind::Combo, false, TChange::Choice, {"ALIGN_MODE", "SPECIAL_LOAD"}},
    {pgAlign, "lblMarkerX", "Marker distance &X [mm] :", "seMarkerX", TKind::Spin, true, TChange::Tool, {"MARKER_X_DIS"}},
    {pgAlign, "lblMarkerY", "Marker distance &Y [mm] :", "seMarkerY", TKind::Spin, true, TChange::Tool, {"MARKER_Y_DIS"}},
    {pgAlign, "lblMarkerSizeX", "&Marker size X [mm] :", "seMarkerSizeX", TKind::Spin, true, TChange::Tool, {"MARKER_X_SIZE"}},
    {pgAlign, "lblMarkerSizeY", "Marker &size Y [mm] :", "seMarkerSizeY", TKind::Spin, true, TChange::Tool, {"MARKER_Y_SIZE"}},
    {pgAlign, "lblMarkerCount", "&Number of markers (in 1 row) :", "seMarkerCount", TKind::Spin, false, TChange::Tool, {"MARKER_X_N"}},
    {pgCoil, "lbl40gr", "&40 gr pressure :", "se40gr", TKind::Spin, false, TChange::Coil, {"40G_PRESSURE", "LOW_PRESSURE", "LOW_PRESS"}},
    {pgCoil, "lbl400gr", "4&00 gr pressure :", "se400gr", TKind::Spin, false, TChange::Coil, {"400G_PRESSURE", "HIGH_PRESSURE", "HIGH_PRESS"}},
    {pgCoil, "lblDrag", "&Drag landing :", "seDrag", TKind::Spin, false, TChange::Coil, {"DRAG_LANDING", "DRAG_LAND"}},
    {pgCoil, "lblPen", "&Pen landing :", "sePen", TKind::Spin, false, TChange::Coil, {"PEN_LANDING", "PEN_LAND"}},
    {pgCoil, "lblTang", "&Tangential landing :", "seTang", TKind::Spin, false, TChange::Coil, {"TANG_LANDING", "TANG_LAND"}},
    {pgCalibration, "lblXCal", "X Calibration :", "seXCal", TKind::Spin, false, TChange::Tool, {"X_CALIBRATION"}},
    {pgCalibration, "lblYCal", "Y Calibration :", "seYCal", TKind::Spin, false, TChange::Tool, {"Y_CALIBRATION"}},
};

// The rows each tool family enables; every other tool row is disabled.
const std::initializer_list<const char*> kFamilyRows[] = {
    {"sePenPressure"},
    {"seKnifePressure", "seKnifeOffset"},
    {"seKnifePressure", "seUserOrigin", "seFactoryOrigin", "seLateralOffset", "seLongOffset"},
    {"sePouncerPressure"},
    {},
};
// Rows BindRows binds only when the cutter's TOOL options list TANGENTIAL_KNIFE; otherwise they
// are hidden and unbound.
const char* const kTangentialRows[] = {"seUserOrigin", "seFactoryOrigin", "seLateralOffset", "seLongOffset"};

// Entries with their picture, the picture's position in the word list being its index.
class TPictureDelegate : public QStyledItemDelegate {
public:
    // tools selects the tool pictures and row height; false selects the alignment-mode pictures.
    TPictureDelegate(bool tools, QObject* parent)
        : QStyledItemDelegate(parent)
        , FTools(tools)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Width adds the picture plus 15 for its 5-pixel left margin and 10-pixel gap to the text;
        // rows are 30 high with tool pictures and 20 with alignment pictures.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width() + Picture() + 15, FTools ? 30 : 20);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        // The item's user data holds the cutter's native word; its position in the tool or
        // alignment word list selects the picture, while the display text is drawn beside it.
        const QString word = index.data(Qt::UserRole).toString();
        // Without a paint device the picture is fetched at ratio 1.0.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap picture = FTools
            ? ViewImages::ToolPicture(int(ViewImages::ActiveTool().indexOf(word)), ratio)
            : ViewImages::AlignPicture(int(ViewImages::AlignModes().indexOf(word)), ratio);
        const QRect r = option.rect;
        // A null picture leaves only the text, still indented past the picture's space so entries
        // line up.
        if (!picture.isNull())
            painter->drawPixmap(r.left() + 5, r.top() + 2, picture);
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        // The text box starts after the 5-pixel margin, the picture and a 10-pixel gap, and loses
        // the same 15 pixels plus the picture in width.
        const QRect text(r.left() + 5 + Picture() + 10, r.top(), r.width() - Picture() - 15, r.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
    }

private:
    int Picture() const { return FTools ? ViewImages::ToolPictureSize : ViewImages::AlignPictureSize; }
    bool FTools;
};

// An empty string means the control is not bound to any key.
QString KeyOf(const QObject* control)
{
    return control->property(kKeysProperty).toString();
}

} // namespace

// Per-row state beside its spec: Bound is set once a key binds, Numeric when that item is numeric;
// UpdateToolControls enables a tool row only when both hold.
struct TToolPropertiesView::TRow {
    const TRowSpec* Spec = nullptr;
    QLabel* Caption = nullptr;
    QWidget* Control = nullptr;
    QLabel* Units = nullptr;
    bool Bound = false;
    bool Numeric = false;
};

TToolPropertiesView::TToolPropertiesView(QWidget* parent)
    : QWidget(parent)
    , FQueue(new TExchangeQueue(this))
{
    setObjectName(QStringLiteral("pnlToolProperties"));
    pcToolProperties = new QTabWidget(this);
    pcToolProperties->setObjectName(QStringLiteral("pcToolProperties"));
    const char* const pageNames[] = {"tsToolSettings", "tsMediaAlignment", "tsCoilSettings", "tsCalibration"};
    const char* const pageCaptions[] = {"Tool Settings", "Media Alignment Settings", "Coil Settings", "Calibration"};
    // The four tabs are added in TPage order; the captions are the page titles shown to the user.
    for (int i = 0; i < 4; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(pageNames[i]));
        pcToolProperties->addTab(page, QString::fromLatin1(pageCaptions[i]));
    }
    // The tab bar is filtered so a right click can show FPagePopup.
    pcToolProperties->tabBar()->installEventFilter(this);
    connect(pcToolProperties, &QTabWidget::currentChanged, this, [this] { pcToolPropertiesChange(); });

    FRows.reserve(std::size(kRows));
    for (const TRowSpec& spec : kRows) {
        QWidget* page = pcToolProperties->widget(spec.Page);
        TRow row;
        row.Spec = &spec;
        row.Caption = new QLabel(QString::fromLatin1(spec.Caption), page);
        row.Caption->setObjectName(QLatin1String(spec.LabelName));
        row.Caption->setFixedWidth(kLabelWidth);
        if (spec.Kind == TKind::Spin) {
            auto* spin = new QDoubleSpinBox(page);
            spin->setFixedWidth(kSpinWidth);
            // A value counts once it is entered, not at every key stroke: values go to the
            // cutter at once.
            spin->setKeyboardTracking(false);
            // The filter turns focus or a click on a tool-page spin into the test selection in
            // seToolClick.
            spin->installEventFilter(this);
            // The row's change kind is captured by value so each spin calls its own handler.
            connect(spin, &QDoubleSpinBox::valueChanged, this, [this, spin, change = spec.Change] {
                if (change == TChange::Coil)
                    seCoilChange(spin);
                else
                    seToolChange(spin);
            });
            row.Control = spin;
        } else {
            auto* combo = new QComboBox(page);
            combo->setFixedWidth(kComboWidth);
            // Only the active-tool combo uses tool pictures; the alignment combo uses alignment
            // pictures.
            const bool tools = QLatin1String(spec.Control) == QLatin1String("cbActiveTool");
            combo->setItemDelegate(new TPictureDelegate(tools, combo));
            combo->setIconSize(tools ? QSize(ViewImages::ToolPictureSize, ViewImages::ToolPictureSize)
                                     : QSize(ViewImages::AlignPictureSize, ViewImages::AlignPictureSize));
            combo->installEventFilter(this);
            // activated fires only on a user choice, not on setCurrentIndex from BindComboBox, so
            // filling the combo sends nothing.
            connect(combo, &QComboBox::activated, this, [this, combo] { ComboChange(combo); });
            row.Control = combo;
        }
        row.Control->setObjectName(QLatin1String(spec.Control));
        // Makes the caption's mnemonic move focus to the row's control.
        row.Caption->setBuddy(row.Control);
        if (spec.Units) {
            row.Units = new QLabel(page);
            row.Units->setObjectName(QLatin1String(spec.Control) + QStringLiteral("Units"));
        }
        FRows.push_back(row);
    }
    // Counts rows per page so each row takes the next free slot in table order; BindRows later
    // moves the pouncer and marker-count rows.
    int used[4] = {};
    for (const TRow& row : FRows)
        PlaceRow(row, used[row.Spec->Page]++);

    cmdTest = new QPushButton(QStringLiteral("Test"), this);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdApply = new QPushButton(QStringLiteral("Apply"), this);
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    // All three buttons start disabled; loading, edits and test selection enable them.
    cmdTest->setEnabled(false);
    cmdCancel->setEnabled(false);
    cmdApply->setEnabled(false);
    connect(cmdTest, &QPushButton::clicked, this, [this] { cmdTestClick(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { ApplySettings(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { CancelSettings(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdTest);
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);
    auto* v = new QVBoxLayout(this);
    v->addWidget(pcToolProperties, 1);
    v->addLayout(buttons);
    // Sets the Test button's visibility for the first page, since currentChanged has not fired
    // yet.
    pcToolPropertiesChange();
}

TToolPropertiesView::~TToolPropertiesView() = default;

void TToolPropertiesView::SetHost(TViewHost* host)
{
    FHost = host;
    // The exchange queue uses the same host as the view.
    FQueue->SetHost(host);
}

void TToolPropertiesView::PlaceRow(const TRow& row, int slot)
{
    const int y = kTop + slot * kRowHeight;
    const int height = row.Control->sizeHint().height();
    // Captions and units labels are centred vertically on the control's height.
    row.Caption->move(kLabelX, y + (height - row.Caption->sizeHint().height()) / 2);
    row.Control->move(kControlX, y);
    if (row.Units)
        row.Units->move(kUnitsX, y + (height - row.Units->sizeHint().height()) / 2);
}

QDoubleSpinBox* TToolPropertiesView::Spin(const char* name) const
{
    // Lookups by object name among the view's children; null when no child of that type has the
    // name.
    return findChild<QDoubleSpinBox*>(QLatin1String(name));
}

QComboBox* TToolPropertiesView::Combo(const char* name) const
{
    return findChild<QComboBox*>(QLatin1String(name));
}

QLabel* TToolPropertiesView::Label(const char* name) const
{
    return findChild<QLabel*>(QLatin1String(name));
}

TToolPropertiesView::TRow* TToolPropertiesView::RowOf(const QObject* control)
{
    // Linear search; null for any control that is not one of the rows' controls.
    for (TRow& row : FRows)
        if (row.Control == control)
            return &row;
    return nullptr;
}

TMenuParameter* TToolPropertiesView::BoundItem(const QObject* control) const
{
    const QString key = KeyOf(control);
    // Null without a host or for an unbound control, so handlers of hidden rows do nothing.
    if (!FHost || key.isEmpty())
        return nullptr;
    const TMenuParameters* items = FHost->CutterItems();
    return items->Item(items->IndexOf(key));
}

void TToolPropertiesView::ShowRow(const TRow& row, bool shown)
{
    // Units is null on rows without units and is skipped.
    for (QWidget* w : {static_cast<QWidget*>(row.Caption), row.Control, static_cast<QWidget*>(row.Units)}) {
        if (!w)
            continue;
        w->setVisible(shown);
        w->setEnabled(shown);
        if (!shown)
            w->setToolTip(QString());
    }
    // Clearing the key unbinds the row, so BoundItem returns null for it afterwards.
    if (!shown)
        row.Control->setProperty(kKeysProperty, QVariant());
}

void TToolPropertiesView::EnableRow(const TRow& row, bool enabled)
{
    row.Caption->setEnabled(enabled);
    row.Control->setEnabled(enabled);
    // A disabled row explains nothing.
    const TMenuParameter* item = BoundItem(row.Control);
    const QString hint = enabled && item ? ViewQueries::ShortHint(item->Hint()) : QString();
    row.Caption->setToolTip(hint);
    row.Control->setToolTip(hint);
}

void TToolPropertiesView::PrepareLoad(bool serviceView)
{
    // Drops pending exchanges and unbinds every row before a new load; the calibration tab is
    // visible only in the service view.
    FQueue->Clear();
    for (const TRow& row : FRows)
        ShowRow(row, false);
    pcToolProperties->setTabVisible(pgCalibration, serviceView);
    cmdApply->setEnabled(false);
    cmdCancel->setEnabled(false);
    cmdTest->setEnabled(false);
}

void TToolPropertiesView::ShowPage(int index)
{
    pcToolProperties->setCurrentIndex(index);
}

void TToolPropertiesView::SetPageStyle(int style)
{
    // Buttons and flat buttons: the pages' tabs as a strip of buttons without a frame.
    pcToolProperties->setDocumentMode(style != 0);
    // Style 0 keeps framed tabs; style 1 uses document mode with tabs stretched across the bar;
    // any other style uses document mode with natural-width tabs.
    pcToolProperties->tabBar()->setDrawBase(style == 0);
    pcToolProperties->tabBar()->setExpanding(style == 1);
}

// ---- binding

bool TToolPropertiesView::BindSpinEdit(TViewHost& host, const QString& key, QDoubleSpinBox* spin, QLabel* caption,
    QLabel* units)
{
    // Returns false only when the cutter has no item for the key, after hiding the row; a
    // non-numeric item still counts as bound but is left disabled.
    const TMenuParameters* items = host.CutterItems();
    const TMenuParameter* item = items->Item(items->IndexOf(key));
    TRow* row = RowOf(spin);
    if (!item) {
        for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(spin), static_cast<QWidget*>(units)}) {
            if (!w)
                continue;
            w->setEnabled(false);
            w->hide();
            w->setToolTip(QString());
        }
        if (row)
            row->Bound = false;
        return false;
    }
    // FBusy stays set while range, decimals and value are set from the item, so valueChanged does
    // not read them back as edits; the previous state is restored, as loading already holds it
    // set.
    const bool wasBusy = FBusy;
    FBusy = true;
    host.SetBusy(true);
    spin->setProperty(kKeysProperty, key);
    if (row) {
        row->Bound = true;
        row->Numeric = item->Mode() == emNumeric;
    }
    if (item->Mode() == emNumeric) {
        const QString hint = ViewQueries::ShortHint(item->Hint());
        for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(spin), static_cast<QWidget*>(units)}) {
            if (!w)
                continue;
            w->setEnabled(true);
            w->show();
        }
        caption->setToolTip(hint);
        spin->setToolTip(hint);
        caption->setText(item->Parameter() + QStringLiteral(" :"));
        if (units)
            units->setText(item->Units());
        // The spin is zeroed first, so the old value plays no part when the decimals and the new
        // range are set.
        spin->setRange(0, 0);
        spin->setValue(0);
        const int decimals = qMax(0, item->Decimals());
        spin->setDecimals(decimals);
        // Item integers scale by multiplier / 10^decimals: with multiplier 1 and 2 decimals, scale
        // is 0.01, a value 130 shows as 1.30 and a range 0..500 becomes 0..5.00.
        const double scale = double(item->Multiplier()) / std::pow(10.0, decimals);
        spin->setRange(item->Minimum() * scale, item->Maximum() * scale);
        spin->setSingleStep(item->Increment() * scale);
        spin->setValue(item->Value() * scale);
    } else {
        caption->setEnabled(false);
        spin->setEnabled(false);
        caption->setToolTip(QString());
        spin->setToolTip(QString());
    }
    FBusy = wasBusy;
    host.SetBusy(wasBusy);
    return true;
}

bool TToolPropertiesView::BindComboBox(TViewHost& host, const QString& key, QComboBox* combo, QLabel* caption)
{
    const TMenuParameters* items = host.CutterItems();
    const TMenuParameter* item = items->Item(items->IndexOf(key));
    // An unknown key hides and disables the caption and the combo.
    if (!item) {
        for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(combo)}) {
            w->setEnabled(false);
            w->hide();
            w->setToolTip(QString());
        }
        return false;
    }
    combo->setProperty(kKeysProperty, key);
    const QString hint = ViewQueries::ShortHint(item->Hint());
    for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(combo)}) {
        w->setEnabled(true);
        w->show();
        w->setToolTip(hint);
    }
    caption->setText(item->Parameter() + QStringLiteral(" :"));
    // An item that is not an enumeration leaves the combo shown and keyed but returns false with
    // the row unbound, so BindRowKeys goes on to the next key.
    if (item->Mode() != emEnumText)
        return false;
    const bool wasBusy = FBusy;
    FBusy = true;
    combo->clear();
    const bool tools = combo->objectName() == QLatin1String("cbActiveTool");
    // Each entry shows the localized option text and carries the native word as user data; the
    // picture is looked up by that native word.
    for (qsizetype i = 0; i < item->Options().size(); ++i) {
        const QString word = item->NativeOptions().value(i);
        const int picture = int((tools ? ViewImages::ActiveTool() : ViewImages::AlignModes()).indexOf(word));
        combo->addItem(tools ? ViewImages::ToolIcon(picture) : ViewImages::AlignIcon(picture), item->Options().at(i), word);
    }
    // A value outside the options leaves no entry selected.
    combo->setCurrentIndex(item->Value() >= 0 && item->Value() < combo->count() ? item->Value() : -1);
    FBusy = wasBusy;
    if (TRow* row = RowOf(combo)) {
        row->Bound = true;
        row->Numeric = false;
    }
    return true;
}

// ---- loading

bool TToolPropertiesView::LoadToolProperties(TViewHost& host)
{
    SetHost(&host);
    // A fresh load starts test cuts at offset 0 again.
    FTestOffset = 0;
    TVarnoCutter* cutter = host.Cutter();
    cutter->SetAutoDetectBaudrate(host.AutoDetectChoice());
    host.SetProgress(0);
    // The language is set before Open, so the link opens in the encapsulated language used for
    // menu queries.
    cutter->SetLanguage(lngEncapsulated);
    cutter->Open();
    // Without a connection nothing is marked busy and the rows stay as PrepareLoad left them.
    if (!cutter->Connected())
        return false;
    FBusy = true;
    host.SetBusy(true);
    const bool read = ReadItems(host);
    if (!read) {
        host.SetProgress(0);
        // A failed or aborted read closes the link if it is still open.
        if (cutter->Connected())
            cutter->Close();
        FBusy = false;
        host.SetBusy(false);
        return false;
    }
    BindRows(host);
    UpdateToolControls();
    pcToolProperties->setEnabled(true);
    host.SetProgress(100);
    FBusy = false;
    host.SetBusy(false);
    // On success the link stays open in the encapsulated language; RunTest treats that as a
    // command sequence still in progress.
    host.StartIdleTimer();
    cmdCancel->setEnabled(false);
    cmdApply->setEnabled(false);
    return true;
}

bool TToolPropertiesView::ReadItems(TViewHost& host)
{
    TVarnoCutter* cutter = host.Cutter();
    TMenuParameters* items = host.CutterItems();
    // The host's list is rebuilt from scratch; items are added in kToolItems order from each menu
    // reply.
    items->Clear();
    host.SetProgress(2);
    host.SetStatusText(host.Text(stReadingTool));
    if (!cutter->SendPromptedData(C::Opener()))
        return false;
    host.SetProgress(4);
    if (!ViewQueries::QueryModel(host, nullptr, nullptr))
        return false;
    Step(host, 2);
    for (const char* key : kToolItems) {
        if (!cutter->SendPromptedData(C::Menu(key)))
            return false;
        items->Add(QString::fromLatin1(cutter->Report()));
        Step(host, 2);
        // Pumping messages lets an abort request arrive between items; it is checked after each
        // item.
        MessagePump::ProcessMessages();
        if (host.AbortRequested())
            return false;
    }
    // Localization runs once, after every item has been read.
    items->Localize(host.MenuLanguage());
    return true;
}

bool TToolPropertiesView::BindRowKeys(TViewHost& host, TRow& row)
{
    // Keys are tried in table order and the first that binds wins: the 40 gr row tries
    // 40G_PRESSURE, then LOW_PRESSURE, then LOW_PRESS.
    for (const char* key : row.Spec->Keys) {
        const QString k = QLatin1String(key);
        const bool bound = row.Spec->Kind == TKind::Spin
            ? BindSpinEdit(host, k, static_cast<QDoubleSpinBox*>(row.Control), row.Caption, row.Units)
            : BindComboBox(host, k, static_cast<QComboBox*>(row.Control), row.Caption);
        if (bound)
            return true;
    }
    return false;
}

void TToolPropertiesView::BindRows(TViewHost& host)
{
    const TMenuParameters* items = host.CutterItems();
    const TMenuParameter* tool = items->Item(items->IndexOf(QStringLiteral("TOOL")));
    // Cutters that can hold a tangential knife list it after their first tool.
    const bool tangential = tool && tool->NativeOptions().indexOf(QStringLiteral("TANGENTIAL_KNIFE")) > 0;
    // The marker size Y row is bound only when the cutter knows MARKER_X_SIZE.
    const bool markerSizeX = items->IndexOf(QStringLiteral("MARKER_X_SIZE")) >= 0;
    for (TRow& row : FRows) {
        const QLatin1String name(row.Spec->Control);
        bool wanted = true;
        for (const char* t : kTangentialRows)
            if (name == QLatin1String(t))
                wanted = tangential;
        if (name == QLatin1String("seMarkerSizeY"))
            wanted = markerSizeX;
        if (wanted) {
            BindRowKeys(host, row);
        } else {
            ShowRow(row, false);
            row.Bound = false;
        }
        Step(host, 2);
    }
    // The pouncer row follows the last tool row shown; the marker count takes the place of
    // the marker sizes when there are none.
    const auto find = [this](const char* name) { return RowOf(findChild<QWidget*>(QLatin1String(name))); };
    // With tangential rows in slots 4 to 7 the pouncer goes to slot 8; without them it follows
    // knife offset at slot 4.
    PlaceRow(*find("sePouncerPressure"), tangential ? 8 : 4);
    // The marker count follows the sizes at slot 5, or takes slot 3 when the size rows are absent.
    PlaceRow(*find("seMarkerCount"), markerSizeX ? 5 : 3);
}

// ---- tool families

int TToolPropertiesView::ToolFamily(const QString& toolWord)
{
    const qsizetype position = ViewImages::ActiveTool().indexOf(toolWord);
    // The family is the word's position modulo 5, e.g. position 7 gives family 2, the knife and
    // tangential rows; an unknown word gives -1.
    return position < 0 ? -1 : int(position % 5);
}

void TToolPropertiesView::UpdateToolControls()
{
    const QComboBox* combo = Combo("cbActiveTool");
    // The combo's user data holds the native tool word, not its display text.
    const int family = ToolFamily(combo->currentData().toString());
    for (const TRow& row : FRows) {
        // Only spin rows on the tool page are affected; a family of -1, or family 4 with its empty
        // list, disables every one of them.
        if (row.Spec->Page != pgTool || row.Spec->Kind != TKind::Spin)
            continue;
        bool enabled = false;
        if (family >= 0)
            for (const char* name : kFamilyRows[family])
                enabled = enabled || QLatin1String(name) == QLatin1String(row.Spec->Control);
        EnableRow(row, enabled && row.Bound && row.Numeric);
    }
}

// ---- value read-back

int TToolPropertiesView::ItemValue(double spinValue, int decimals, int multiplier)
{
    // The spin's decimal value is rounded, not cut, to the item's integer: 1.30 is 130 even
    // where the binary fraction lies just below it.
    const qint64 v = std::llround(decimals > 0 ? spinValue * std::pow(10.0, decimals) : spinValue);
    // The result is divided by the multiplier, counting a multiplier below 1 as 1, with integer
    // division: spin 100 with 0 decimals and multiplier 5 gives 20, the inverse of BindSpinEdit's
    // scaling.
    return int(v / qMax(1, multiplier));
}

void TToolPropertiesView::ReadBack(QDoubleSpinBox* spin)
{
    // An unbound spin changes nothing.
    if (TMenuParameter* item = BoundItem(spin))
        item->SetValue(ItemValue(spin->value(), item->Decimals(), item->Multiplier()));
}

void TToolPropertiesView::UpdateButtons()
{
    // Cancel and Apply follow whether any item in the list is modified.
    const bool modified = FHost && FHost->CutterItems()->Modified();
    cmdCancel->setEnabled(modified);
    cmdApply->setEnabled(modified);
}

void TToolPropertiesView::seToolChange(QDoubleSpinBox* spin)
{
    if (FBusy || !FHost)
        return;
    // Tool values stay in the item list until Apply sends them.
    ReadBack(spin);
    UpdateButtons();
}

void TToolPropertiesView::seCoilChange(QDoubleSpinBox* spin)
{
    if (FBusy || !FHost)
        return;
    // The value is read when the exchange runs: the latest one goes.
    FQueue->Post(spin->objectName(), [this, spin] { SendCoil(spin); });
}

void TToolPropertiesView::ComboChange(QComboBox* combo)
{
    if (FBusy || !FHost)
        return;
    if (combo->objectName() == QLatin1String("cbActiveTool"))
        UpdateToolControls();
    // The tool rows are updated at once for the new choice and again once SendChoice has run.
    FQueue->Post(combo->objectName(), [this, combo] { SendChoice(combo); });
}

// ---- exchanges

bool TToolPropertiesView::CheckLink()
{
    // A false result ends the exchange before anything is sent.
    return ViewLink::CheckLink(*FHost);
}

bool TToolPropertiesView::SendItem(TMenuParameter& item)
{
    // An unmodified item sends nothing and counts as success.
    if (item.Modified()) {
        // Numeric items send their integer; enumerated items send the native word of the current
        // option.
        const QByteArray value = item.Mode() == emNumeric ? QByteArray::number(item.Value())
                                                          : item.NativeOptionAtValue().toLatin1();
        TVarnoCutter* cutter = FHost->Cutter();
        // A refused value stays modified.
        if (!cutter->SendPromptedData(C::Set(item.NativeParam().toLatin1(), value, C::TSpacing::Tight))
            || C::IsError(cutter->Report()))
            return false;
        item.SetModified(false);
    }
    return true;
}

void TToolPropertiesView::SendCoil(QDoubleSpinBox* spin)
{
    // The idle timer is stopped during the exchange and, if the link checks out, restarted with
    // 5000 instead of the default.
    FHost->StopIdleTimer();
    if (CheckLink()) {
        // The spin is read only now, so the value sent is the latest one entered.
        ReadBack(spin);
        UpdateButtons();
        FHost->SetProgress(50);
        if (TMenuParameter* item = BoundItem(spin))
            SendItem(*item);
        FHost->SetProgress(100);
        FHost->StartIdleTimer(5000);
        pcToolProperties->setEnabled(true);
    }
}

void TToolPropertiesView::SendChoice(QComboBox* combo)
{
    FHost->StopIdleTimer();
    if (!CheckLink())
        return;
    TMenuParameter* item = BoundItem(combo);
    const QString word = combo->currentData().toString();
    FHost->SetProgress(50);
    // The item keeps its value: the cutter holds the choice until Apply stores it.
    if (item && !word.isEmpty())
        FHost->Cutter()->SendPromptedData(C::Set(item->NativeParam().toLatin1(), word.toLatin1()));
    FHost->SetProgress(100);
    if (combo->objectName() == QLatin1String("cbActiveTool"))
        UpdateToolControls();
    // Apply and Cancel are enabled whatever the item list says, since the cutter now holds a
    // choice its memory lacks.
    cmdCancel->setEnabled(true);
    cmdApply->setEnabled(true);
    pcToolProperties->setEnabled(true);
    FHost->StartIdleTimer();
}

void TToolPropertiesView::ApplySettings()
{
    // Apply and Cancel post under the same queue key.
    if (FHost)
        FQueue->Post(QStringLiteral("store"), [this] { StoreOrRestore(true); });
}

void TToolPropertiesView::CancelSettings()
{
    if (FHost)
        FQueue->Post(QStringLiteral("store"), [this] { StoreOrRestore(false); });
}

void TToolPropertiesView::StoreOrRestore(bool store)
{
    FHost->StopIdleTimer();
    if (!CheckLink())
        return;
    TVarnoCutter* cutter = FHost->Cutter();
    if (store) {
        FHost->SetProgress(10);
        TMenuParameters* items = FHost->CutterItems();
        // With no items the loop does nothing and no progress is divided by zero.
        const int n = items->Count();
        for (int i = 0; i < n; ++i) {
            SendItem(*items->Item(i));
            // Progress runs from 10 upward: with 30 items, item 15 gives 15 * 80 / 30 + 10 = 50
            // and the last gives 87.
            FHost->SetProgress(i * 80 / n + 10);
        }
        // Memory is stored even when some items were refused; those stay modified.
        cutter->SendPromptedData(C::StoreNvram());
    } else {
        FHost->SetProgress(50);
        cutter->SendPromptedData(C::RestoreNvram());
    }
    FHost->SetProgress(100);
    // Both paths end the command sequence, close the link and let the host refresh the view.
    cutter->WriteStr(C::End());
    cutter->Close();
    FHost->RefreshView();
}

// ---- test cut

void TToolPropertiesView::seToolClick(QDoubleSpinBox* spin)
{
    // The Test button is enabled only for an item whose test pattern lies in 1..19; the chosen key
    // stays in FTestKey.
    const TMenuParameter* item = BoundItem(spin);
    FTestKey = item ? item->NativeParam() : QString();
    cmdTest->setEnabled(item && item->TestPattern() >= 1 && item->TestPattern() <= 19);
}

void TToolPropertiesView::cbActiveToolClick()
{
    // Focusing the tool combo disables Test but keeps FTestKey.
    cmdTest->setEnabled(false);
}

void TToolPropertiesView::pcToolPropertiesChange()
{
    // Test is shown only on the tool page.
    cmdTest->setVisible(pcToolProperties->currentIndex() == pgTool);
}

void TToolPropertiesView::cmdTestClick()
{
    if (!FHost || FTestKey.isEmpty())
        return;
    // Test stays disabled while the cut runs and is enabled again afterwards, whatever the
    // outcome.
    FQueue->Post(QStringLiteral("test"), [this] {
        TMenuParameters* items = FHost->CutterItems();
        const TMenuParameter* item = items->Item(items->IndexOf(FTestKey));
        cmdTest->setEnabled(false);
        if (item)
            RunTest(*FHost, *items, *item, FTestOffset, FTiming);
        pcToolProperties->setEnabled(true);
        FHost->StartIdleTimer();
        cmdTest->setEnabled(true);
    });
}

// Queues a test for any key of any item list, then runs after, when given, once the test is done.
void TToolPropertiesView::PostTest(TMenuParameters* items, const QString& key, std::function<void()> after)
{
    if (!FHost)
        return;
    FQueue->Post(QStringLiteral("test"), [this, items, key, after = std::move(after)] {
        if (const TMenuParameter* item = items->Item(items->IndexOf(key)))
            RunTest(*FHost, *items, *item, FTestOffset, FTiming);
        FHost->StartIdleTimer();
        if (after)
            after();
    });
}

bool TToolPropertiesView::RunTest(TViewHost& host, TMenuParameters& items, const TMenuParameter& item, int& offset,
    const TTiming& timing)
{
    TVarnoCutter* cutter = host.Cutter();
    // Every return after this point puts the host's baud-rate auto-detection back.
    const auto finish = [&](bool result) {
        cutter->SetAutoDetectBaudrate(host.AutoDetectChoice());
        return result;
    };
    host.SetStatusText(host.Text(stTesting));
    host.StopIdleTimer();
    // A link the view left open is still in a command sequence.
    const bool inSequence = cutter->Connected() && cutter->Language() == lngEncapsulated;
    // Auto-detection is off for the whole test.
    cutter->SetAutoDetectBaudrate(false);
    cutter->SetLanguage(lngEncapsulated);
    cutter->Open();
    if (!cutter->Connected())
        return finish(false);
    host.SetProgress(10);

    // The pattern is plot language: the first emulation for the length of the test.
    TMenuParameter* emulation = items.Item(items.IndexOf(QStringLiteral("EMULATION")));
    // Without an EMULATION item nothing is switched or restored.
    const int emulationValue = emulation ? emulation->Value() : 0;
    if (emulation)
        emulation->SetValue(0);
    // Whatever GetModifiedItems returns is sent as SET lines and stored before the cut, so the
    // test uses the values on screen.
    const QStringList lines = items.GetModifiedItems(true);
    if (!lines.isEmpty()) {
        cutter->SendPromptedData(C::Opener(C::TOpener::CarriageReturn));
        for (const QString& line : lines)
            cutter->WriteStr("SET " + line.toLatin1() + '.');
        cutter->SendPromptedData(C::StoreNvram());
        cutter->WriteStr(C::End());
        // Waits timing.AfterStore after storing before the link is reopened.
        MessagePump::PumpDelay(timing.AfterStore);
    } else if (inSequence) {
        // The pattern must not go into the command sequence.
        cutter->WriteStr(C::End());
    }
    // The emulation is put back whenever it was changed above, also after a failed cut: the
    // cutter would otherwise keep it stored.
    const bool restore = emulation && emulationValue != 0;

    host.SetProgress(20);
    // The pattern goes out in the normal language, so the link is reopened in it.
    const QByteArray pattern = item.GetTestPattern().toLatin1();
    cutter->Close();
    cutter->SetLanguage(lngNormal);
    cutter->Open();
    bool cut = false;
    if (cutter->Connected()) {
        host.SetStatusText(host.Text(stTesting));
        // The cut starts at the offset the last test left.
        cutter->WriteStr(";: ECM U A 0," + QByteArray::number(offset) + ' ');
        host.SetProgress(30);
        cutter->WriteStr(pattern);
        host.SetProgress(60);
        QList<qint64> numbers;
        // Succeeds only when the reply holds 11 numbers: the fourth becomes the next offset, the
        // eighth is the limit.
        if (cutter->SendPromptedData(" ER ")
            && C::ScanReport(cutter->Report(), 11, &numbers, C::TReportForm::WithParen) == 11) {
            host.SetProgress(70);
            offset = int(numbers.at(3));
            const qint64 limit = numbers.at(7);
            host.SetProgress(80);
            // Too close to the far edge: the next test starts on fresh media at the near one.
            if (limit - 300 < offset) {
                offset = 0;
                cutter->WriteStr("F350");
            }
            cut = true;
        }
    }
    host.SetStatusText(host.Text(stTesting));
    // Restoring reopens the link in the encapsulated language and sends only the first line
    // GetModifiedItems returns.
    if (restore) {
        cutter->Close();
        cutter->SetLanguage(lngEncapsulated);
        cutter->Open();
        if (cutter->Connected()) {
            emulation->SetValue(emulationValue);
            const QStringList back = items.GetModifiedItems(true);
            cutter->WriteStr(C::Opener(C::TOpener::CarriageReturn));
            if (!back.isEmpty())
                cutter->WriteStr("SET " + back.first().toLatin1() + '.');
            cutter->SendPromptedData(C::StoreNvram());
            cutter->WriteStr(C::End());
        }
    }
    host.SetProgress(100);
    // True only when the cut's reply was read.
    return finish(cut);
}

bool TToolPropertiesView::eventFilter(QObject* watched, QEvent* e)
{
    // Focus and mouse presses are not consumed; they go on to the default handling.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress) {
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(watched)) {
            const TRow* row = RowOf(spin);
            if (row && row->Spec->Page == pgTool)
                seToolClick(spin);
        } else if (watched->objectName() == QLatin1String("cbActiveTool")) {
            cbActiveToolClick();
        }
    } else if (e->type() == QEvent::ContextMenu && watched == pcToolProperties->tabBar() && FPagePopup) {
        FPagePopup->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

bool TToolPropertiesView::CalibrationPageShown() const
{
    // True only when the view is visible, the calibration tab is visible and it is the current
    // page.
    return isVisible() && pcToolProperties->isTabVisible(pgCalibration) && pcToolProperties->currentIndex() == pgCalibration;
}
