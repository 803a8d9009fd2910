/*
 * Builds the floating parameter editor, wires its buttons to the On... callbacks or to navigation
 * over the bound TMenuParameterList, and keeps its screen position in the settings store. The
 * constructor creates and lays out every control in a fixed-size layout; once BindEditors hands
 * them to the list, the list fills and reads them itself, and otherwise edits made here are only
 * mirrored into the main window's editors. The previous and next buttons are recomputed after each
 * selection change, navigation click and show. Tool tips are swallowed by an event filter on the
 * children according to GetShowHints, read at show time.
 */
#include "menuparamform.h"

#include "menuparameter.h"
#include "menuparameterlist.h"
#include "resourcelibrary.h"
#include "settingsstore.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("Parameter");
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
// Used both as the delay before the first repeat and as the interval between repeats while an
// arrow button is held.
constexpr int kRepeatMs = 200;
constexpr int kOptionsHeight = 120;

// Language texts of this window.
constexpr int stCancel = 2300;
constexpr int stApply = 2302;
constexpr int stCloseHint = 2303;
constexpr int stPreviousHint = 2304;
constexpr int stNextHint = 2305;
constexpr int stRange = 2100;
constexpr int stNewValue = 2102;
constexpr int stCaption = 2400;

// Sets the object name and hands back the same pointer, so creating, naming and storing a control
// fits in one statement.
template <typename W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// An arrow button that keeps emitting clicked while held: first repeat after kRepeatMs, then one
// every kRepeatMs, so holding it walks through the items.
QToolButton* RepeatButton(QWidget* parent, const char* name, Qt::ArrowType arrow)
{
    auto* b = Named(new QToolButton(parent), name);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(kRepeatMs);
    b->setAutoRepeatInterval(kRepeatMs);
    return b;
}

} // namespace

// Qt::Tool with WindowStaysOnTopHint gives a small window floating above its parent; settingsKey
// picks the store SavePosition and RestorePosition use. The English texts set below stay wherever
// SetCaptions finds no language text.
TMenuParamForm::TMenuParamForm(QWidget* parent, const QString& settingsKey)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , FSettingsKey(settingsKey)
{
    setObjectName(QStringLiteral("MenuParamForm"));
    setWindowTitle(QStringLiteral("Menu Parameter"));

    ParameterImage = Named(new QLabel(this), "ParameterImage");
    ParameterImage->setFixedSize(32, 32);
    lblMenuParameter = Named(new QLabel(this), "lblMenuParameter");
    QFont bold = lblMenuParameter->font();
    bold.setBold(true);
    lblMenuParameter->setFont(bold);
    lblNewValue = Named(new QLabel(QStringLiteral("New Value :"), this), "lblNewValue");
    seNewValue = Named(new QDoubleSpinBox(this), "seNewValue");
    seNewValue->setMinimumWidth(100);
    lblParameterUnits = Named(new QLabel(this), "lblParameterUnits");
    lblRangeCaption = Named(new QLabel(QStringLiteral("Range :"), this), "lblRangeCaption");
    lblRange = Named(new QLabel(this), "lblRange");
    lbMenuOptions = Named(new QListWidget(this), "lbMenuOptions");
    // The list component shrinks the box to its options, never beyond this height.
    lbMenuOptions->setFixedHeight(kOptionsHeight);
    cmdPrevious = RepeatButton(this, "cmdPrevious", Qt::LeftArrow);
    cmdNext = RepeatButton(this, "cmdNext", Qt::RightArrow);
    cmdPrevious->setToolTip(QStringLiteral("Go to the previous parameter."));
    cmdNext->setToolTip(QStringLiteral("Go to the next parameter."));
    cmdTestPattern = Named(new QPushButton(QStringLiteral("&Test"), this), "cmdTestPattern");
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cmdApply = Named(new QPushButton(QStringLiteral("Apply"), this), "cmdApply");
    cmdClose = Named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");
    cmdClose->setToolTip(QStringLiteral("Close this window."));
    // Nothing is selected and nothing is pending yet; ItemSelected, SetChangesPending and
    // SetTestEnabled enable these later.
    cmdTestPattern->setEnabled(false);
    cmdCancel->setEnabled(false);
    cmdApply->setEnabled(false);
    cmdPrevious->setEnabled(false);
    cmdNext->setEnabled(false);

    auto* title = new QHBoxLayout;
    title->addWidget(ParameterImage);
    title->addWidget(lblMenuParameter, 1);
    auto* editors = new QGridLayout;
    editors->addWidget(lblNewValue, 0, 0);
    editors->addWidget(seNewValue, 0, 1);
    editors->addWidget(lblParameterUnits, 0, 2);
    editors->addWidget(lblRangeCaption, 1, 0);
    editors->addWidget(lblRange, 1, 1, 1, 2);
    editors->setColumnStretch(2, 1);
    auto* navigation = new QHBoxLayout;
    navigation->addWidget(cmdPrevious);
    navigation->addWidget(cmdNext);
    navigation->addStretch(1);
    navigation->addWidget(cmdTestPattern);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(title);
    layout->addLayout(editors);
    layout->addWidget(lbMenuOptions);
    layout->addLayout(navigation);
    layout->addLayout(buttons);
    // The window follows its contents: the option list changes height with the item.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdPrevious, &QToolButton::clicked, this, &TMenuParamForm::cmdPreviousClick);
    connect(cmdNext, &QToolButton::clicked, this, &TMenuParamForm::cmdNextClick);
    // Each lambda checks its callback first, so a button whose event is unset does nothing when
    // clicked.
    connect(cmdTestPattern, &QPushButton::clicked, this, [this] {
        if (OnTestPattern)
            OnTestPattern();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (OnCancel)
            OnCancel();
    });
    connect(cmdApply, &QPushButton::clicked, this, [this] {
        if (OnApply)
            OnApply();
    });
    // Closing through close() runs closeEvent, which raises OnClose the same way the title bar and
    // Escape do.
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(seNewValue, &QDoubleSpinBox::valueChanged, this, &TMenuParamForm::seNewValueChange);
    connect(lbMenuOptions, &QListWidget::currentRowChanged, this, &TMenuParamForm::lbMenuOptionsClick);

    // Covers the children that exist at this point so eventFilter can drop their tool-tip events;
    // a child created later is not filtered.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    RestorePosition();
}

TMenuParamForm::~TMenuParamForm()
{
    // A window destroyed while shown saves its position here; a hidden one already saved it in
    // hideEvent.
    if (isVisible())
        SavePosition();
}

void TMenuParamForm::SetCaptions(const TResourceLibrary* language)
{
    // Without a library the English texts from the constructor remain.
    if (!language)
        return;
    // Applies a numbered text only when the loaded text is non-empty, so a library missing an
    // entry leaves that caption unchanged.
    const auto text = [language](int number, const auto& apply) {
        const QString t = LoadText(language, number);
        if (!t.isEmpty())
            apply(t);
    };
    text(stCaption, [this](const QString& t) { setWindowTitle(t); });
    text(stCloseHint, [this](const QString& t) { cmdClose->setToolTip(t); });
    text(stPreviousHint, [this](const QString& t) { cmdPrevious->setToolTip(t); });
    text(stNextHint, [this](const QString& t) { cmdNext->setToolTip(t); });
    text(stCancel, [this](const QString& t) { cmdCancel->setText(t); });
    text(stApply, [this](const QString& t) { cmdApply->setText(t); });
    text(stNewValue, [this](const QString& t) { lblNewValue->setText(t); });
    text(stRange, [this](const QString& t) { lblRangeCaption->setText(t); });
}

void TMenuParamForm::SetMenuList(TMenuParameterList* list)
{
    // FList is a QPointer: once the list is destroyed it reads as null and every method here
    // behaves as if no list were set.
    FList = list;
    UpdateNavigation();
}

void TMenuParamForm::BindEditors()
{
    if (!FList)
        return;
    // From here the list writes range, units and name into these labels and takes edits from
    // seNewValue and lbMenuOptions, which also stops seNewValueChange and lbMenuOptionsClick from
    // copying into the main editors.
    FList->SetOptionsList(lbMenuOptions);
    FList->SetRangeLabel(lblRange);
    FList->SetSpinEdit(seNewValue);
    FList->SetUnitsLabel(lblParameterUnits);
    FList->SetParameterLabel(lblMenuParameter);
}

void TMenuParamForm::ItemSelected(TMenuParameter* item)
{
    // LargeImage gives a null pixmap for an index without an icon, which leaves the image label
    // empty.
    if (item && FList)
        ParameterImage->setPixmap(FList->LargeImage(item->ImageIndex()));
    else
        ParameterImage->clear();
    UpdateNavigation();
}

void TMenuParamForm::SetChangesPending(bool pending)
{
    cmdCancel->setEnabled(pending);
    cmdApply->setEnabled(pending);
}

void TMenuParamForm::SetTestEnabled(bool enabled)
{
    cmdTestPattern->setEnabled(enabled);
}

void TMenuParamForm::SetMainEditors(QDoubleSpinBox* spin, QListWidget* options)
{
    FMainSpin = spin;
    FMainOptions = options;
}

void TMenuParamForm::UpdateNavigation()
{
    // Each arrow is enabled only while an item is selected and the list has an item on that side
    // of it.
    TMenuParameter* current = FList ? FList->Selected() : nullptr;
    cmdPrevious->setEnabled(current && FList->GetPreviousItem(current));
    cmdNext->setEnabled(current && FList->GetNextItem(current));
}

void TMenuParamForm::cmdPreviousClick()
{
    if (!FList)
        return;
    // At the first item nothing changes and UpdateNavigation disables the button.
    if (TMenuParameter* item = FList->GetPreviousItem(FList->Selected()))
        FList->SetSelected(item);
    UpdateNavigation();
}

void TMenuParamForm::cmdNextClick()
{
    if (!FList)
        return;
    if (TMenuParameter* item = FList->GetNextItem(FList->Selected()))
        FList->SetSelected(item);
    UpdateNavigation();
}

void TMenuParamForm::seNewValueChange(double value)
{
    // Bound to the list, the list's own handler does the work.
    if (FMainSpin && !(FList && FList->SpinEdit() == seNewValue))
        FMainSpin->setValue(value);
}

void TMenuParamForm::lbMenuOptionsClick(int row)
{
    // Row -1 arrives when the option box is cleared; ignoring it keeps the main option list's
    // current row.
    if (FMainOptions && row >= 0 && !(FList && FList->OptionsListBox() == lbMenuOptions))
        FMainOptions->setCurrentRow(row);
}

void TMenuParamForm::showEvent(QShowEvent* event)
{
    // An unset GetShowHints means hints show; it is read only here, so a changed setting takes
    // effect the next time the window is shown.
    FShowHints = !GetShowHints || GetShowHints();
    UpdateNavigation();
    QWidget::showEvent(event);
}

void TMenuParamForm::hideEvent(QHideEvent* event)
{
    // Hides the window system starts on its own, such as minimising, are spontaneous and do not
    // save; hide() and close() do.
    if (!event->spontaneous())
        SavePosition();
    QWidget::hideEvent(event);
}

void TMenuParamForm::closeEvent(QCloseEvent* event)
{
    // QWidget's handler accepts the close; OnClose is raised only for an accepted one.
    QWidget::closeEvent(event);
    if (event->isAccepted() && OnClose)
        OnClose();
}

void TMenuParamForm::keyPressEvent(QKeyEvent* event)
{
    // Escape reaches the window when no control wants it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TMenuParamForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the event, so no tip appears on any filtered child while hints are
    // off.
    if (event->type() == QEvent::ToolTip && !FShowHints)
        return true;
    return QWidget::eventFilter(watched, event);
}

void TMenuParamForm::SavePosition()
{
    TSettingsStore store(FSettingsKey);
    store.WriteInteger(kSection, kLeft, pos().x());
    store.WriteInteger(kSection, kTop, pos().y());
}

void TMenuParamForm::RestorePosition()
{
    const TSettingsStore store(FSettingsKey);
    // Both coordinates must be stored; otherwise the window keeps the position the window system
    // gives it.
    if (!store.ValueExists(kSection, kLeft) || !store.ValueExists(kSection, kTop))
        return;
    const QPoint p(store.ReadInteger(kSection, kLeft, 0), store.ReadInteger(kSection, kTop, 0));
    // A position on a screen that is no longer there would leave the window out of reach.
    if (QGuiApplication::screenAt(p))
        move(p);
}
