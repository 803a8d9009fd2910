/*
 * Builds the Corvel window: an install page, a page of host check boxes and a report page, plus a
 * Full Installation button under the tabs. The constructor creates the controls first, because
 * host detection writes into them, and then asks THostDetection which Illustrator and CorelDRAW
 * versions exist and checks and enables their boxes. Each install button calls StartRun, which
 * clears the report and shows its tab, then defers Run through a zero timer. Run hands the checked
 * versions to TVarnoTools, whose report lines appear live in memReport. FBusy blocks a second run
 * and closing the window until Run returns.
 */
#include "varnocuttertoolsmain.h"

#include "about.h"
#include "hostdetection.h"
#include "varnotoolscommon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char* const VbaCaption = "Visual Basic for Applications is installed with your CorelDRAW!";

// The instructions behind the scripting label, the first line followed by an empty one.
const char* const VbaInstructions[] = {
    "CorelDRAW must be installed with \"Visual Basic for Applications\".",
    "",
    "This option can be installed as follows :",
    "- Insert the Corel CD in the CD drive.",
    "- Start setup. Select \"Add New Components\".",
    "- Expand \"Main Applications\".",
    "- Expand \"Productivity Tools\".",
    "- Select \"Visual Basic for Applications\".",
    "- Remove the Corel CD.",
    "- Restart the PC.",
    "- Insert the Varno CD.",
};

struct THostBox {
    // A pointer to member: one table both creates the boxes (CreatePluginPage) and reads them back
    // (DetectHosts, Checked).
    QCheckBox* TPluginForm::*Box;
    const char* Name;
    const char* Caption;
    // The registry version text the detection expects, for example "12" for CS2 and CorelDRAW 12.
    const char* Version;
};

const THostBox IllustratorBoxes[] = {
    {&TPluginForm::cbAICS, "cbAICS", "Adobe Illustrator CS", "11"},
    {&TPluginForm::cbAICS2, "cbAICS2", "Adobe Illustrator CS2", "12"},
    {&TPluginForm::cbAICS3, "cbAICS3", "Adobe Illustrator CS3", "13"},
};

const THostBox CorelBoxes[] = {
    {&TPluginForm::cbCorel10, "cbCorel10", "CorelDRAW 10", "10"},
    {&TPluginForm::cbCorel11, "cbCorel11", "CorelDRAW 11", "11"},
    {&TPluginForm::cbCorel12, "cbCorel12", "CorelDRAW 12", "12"},
    {&TPluginForm::cbCorelX3, "cbCorelX3", "CorelDRAW X3", "13"},
};

template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    return Named(new QPushButton(QString::fromLatin1(caption), parent), name);
}

// A group box with an icon at its left and its contents beside it.
QGroupBox* IconGroup(const char* name, const char* caption, const QString& icon, QLayout* contents, QWidget* parent)
{
    auto* group = Named(new QGroupBox(QString::fromLatin1(caption), parent), name);
    auto* row = new QHBoxLayout(group);
    // The icon label is named after its group, for example "gbPluginIcon".
    auto* image = Named(new QLabel(group), (QByteArray(name) + "Icon").constData());
    image->setPixmap(QPixmap(icon));
    image->setAlignment(Qt::AlignTop);
    row->addWidget(image);
    row->addLayout(contents, 1);
    return group;
}

void Colour(QLabel* label, bool red)
{
    QPalette palette = label->palette();
    // Not red sets the application's text colour back, undoing an earlier red.
    palette.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
    label->setPalette(palette);
}

template <size_t N>
QStringList Checked(const TPluginForm& form, const THostBox (&boxes)[N])
{
    QStringList versions;
    for (const THostBox& b : boxes) {
        // For example, with CS and CS3 checked, Illustrator gives {"11", "13"}.
        QCheckBox* box = form.*b.Box;
        if (box->isChecked())
            versions << QString::fromLatin1(b.Version);
    }
    return versions;
}

} // namespace

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Emits only when the left button is released inside the label; pressing and then dragging out
    // emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TPluginForm::TPluginForm(TVarnoTools& tools, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
            | Qt::MSWindowsFixedSizeDialogHint)
    , FTools(tools)
{
    setObjectName(QStringLiteral("PluginForm"));
    setWindowTitle(QStringLiteral("Corvel"));
    setWindowIcon(QIcon(QStringLiteral(":/corvel/corvel.png")));
    setFixedSize(424, 567);
    // ShowMessage and ShowAbout are replaceable members; by default they show modal boxes owned by
    // this window.
    ShowMessage = [this](QMessageBox::Icon icon, const QString& text) {
        QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok, this);
        box.exec();
    };
    ShowAbout = [this] {
        TAboutDlg about(this);
        about.ShowModal();
    };
    CreateControls();

    FReport.OnClear = [this] { memReport->clear(); };
    FReport.OnAdd = [this](const QString& line) { memReport->appendPlainText(line); };
    // While a started program runs the window stays responsive but takes no input.
    FTools.Utils().OnWaiting = [this](bool waiting) {
        setEnabled(!waiting);
        if (!waiting)
            BringToFront();
    };
    // Runs after CreateControls, since it writes into the labels and boxes.
    DetectHosts();
}

void TPluginForm::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8); // the window's border width
    nbMain = Named(new QTabWidget(this), "nbMain");
    tsInstall = CreateInstallPage();
    tsPlugin = CreatePluginPage();
    // Created without a parent; addTab below reparents it into nbMain.
    tsReport = Named(new QWidget, "tsReport");
    memReport = Named(new QPlainTextEdit(tsReport), "memReport");
    memReport->setReadOnly(true);
    memReport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    (new QVBoxLayout(tsReport))->addWidget(memReport);
    nbMain->addTab(tsInstall, QStringLiteral("Install"));
    nbMain->addTab(tsPlugin, QStringLiteral("Lumora Plug-in"));
    nbMain->addTab(tsReport, QStringLiteral("Installation Report"));
    btnFullInstall = Button("btnFullInstall", "&Full Installation", this);
    layout->addWidget(nbMain, 1);
    layout->addWidget(btnFullInstall, 0, Qt::AlignRight);

    // The install page's buttons and lblVBA exist by now, because CreateInstallPage ran above.
    connect(btnPluginDetails, &QPushButton::clicked, this, [this] { btnPluginDetailsClick(); });
    connect(btnPluginInstall, &QPushButton::clicked, this, [this] { StartRun(true, false); });
    connect(btnOrvantaInstall, &QPushButton::clicked, this, [this] { StartRun(false, true); });
    connect(btnFullInstall, &QPushButton::clicked, this, [this] { StartRun(true, true); });
    connect(lblVBA, &TClickLabel::clicked, this, [this] { lblVBAClick(); });

    // No system menu to extend here: the about box is in the window's context menu and on F1.
    actAbout = Named(new QAction(QStringLiteral("&About"), this), "actAbout");
    actAbout->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 works anywhere in this window, not only in the focused widget.
    actAbout->setShortcutContext(Qt::WindowShortcut);
    addAction(actAbout);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // Shown once the triggering signal has returned.
    connect(actAbout, &QAction::triggered, this, [this] { QTimer::singleShot(0, this, [this] { OpenAbout(); }); });
}

QWidget* TPluginForm::CreateInstallPage()
{
    auto* page = Named(new QWidget, "tsInstall");
    auto* layout = new QVBoxLayout(page);

    btnPluginDetails = Button("btnPluginDetails", "Details...", page);
    btnPluginInstall = Button("btnPluginInstall", "Install", page);
    auto* pluginButtons = new QHBoxLayout;
    pluginButtons->addStretch(1);
    pluginButtons->addWidget(btnPluginDetails);
    pluginButtons->addWidget(btnPluginInstall);
    lblVBA = Named(new TClickLabel(QString::fromLatin1(VbaCaption), page), "lblVBA");
    lblVBA->setCursor(Qt::WhatsThisCursor);
    lblVBA->setWordWrap(true);
    // Disabled until detection decides; DetectHosts takes its enabled state as the starting value.
    lblVBA->setEnabled(false);
    auto* pluginContents = new QVBoxLayout;
    pluginContents->addWidget(lblVBA);
    pluginContents->addLayout(pluginButtons);
    gbPlugin = IconGroup("gbPlugin", "Lumora Plug-in", QStringLiteral(":/corvel/plugin.png"), pluginContents, page);

    btnOrvantaInstall = Button("btnOrvantaInstall", "Install", page);
    lblNote = Named(new QLabel(QStringLiteral("Will be installed with Lumora."), page), "lblNote");
    lblNote->setWordWrap(true);
    auto* orvantaContents = new QVBoxLayout;
    orvantaContents->addWidget(lblNote);
    orvantaContents->addWidget(btnOrvantaInstall, 0, Qt::AlignRight);
    gbOrvanta = IconGroup("gbOrvanta", "Orvanta", QStringLiteral(":/corvel/orvanta.png"), orvantaContents, page);

    gbInformation = Named(new QGroupBox(QStringLiteral("Information "), page), "gbInformation");
    lblLumoraState = Named(new QLabel(gbInformation), "lblLumoraState");
    (new QVBoxLayout(gbInformation))->addWidget(lblLumoraState);

    layout->addWidget(gbPlugin);
    layout->addWidget(gbOrvanta);
    layout->addWidget(gbInformation);
    layout->addStretch(1);
    return page;
}

QWidget* TPluginForm::CreatePluginPage()
{
    auto* page = Named(new QWidget, "tsPlugin");
    auto* layout = new QVBoxLayout(page);
    auto group = [&](const char* name, const char* caption, const auto& boxes) {
        auto* g = Named(new QGroupBox(QString::fromLatin1(caption), page), name);
        auto* column = new QVBoxLayout(g);
        for (const THostBox& b : boxes) {
            // Assigns the member through the table, so cbAICS and the others are set here and
            // nowhere else.
            this->*b.Box = Named(new QCheckBox(QString::fromLatin1(b.Caption), g), b.Name);
            column->addWidget(this->*b.Box);
        }
        layout->addWidget(g);
        return g;
    };
    gbIllustrator = group("gbIllustrator", "Adobe Illustrator", IllustratorBoxes);
    gbCorel = group("gbCorel", "CorelDRAW", CorelBoxes);
    layout->addStretch(1);
    return page;
}

void TPluginForm::DetectHosts()
{
    THostDetection& hosts = FTools.Hosts();
    TLabelState lumora;
    hosts.ShowLumoraState(&lumora);
    lblLumoraState->setText(lumora.Caption);
    Colour(lblLumoraState, lumora.Red);

    for (const THostBox& b : IllustratorBoxes) {
        // A host that is not found is unchecked and disabled, so it cannot be chosen; a host that
        // is found is checked by default.
        const bool found = hosts.IllustratorInstalled(QString::fromLatin1(b.Version));
        (this->*b.Box)->setChecked(found);
        (this->*b.Box)->setEnabled(found);
    }
    // Starts from the label's current text and state. Each CorelInstalled call with checkScripting
    // may rewrite it, turning it into the red explanation for a CorelDRAW without scripting.
    TLabelState vba{lblVBA->text(), false, lblVBA->isEnabled()};
    for (const THostBox& b : CorelBoxes) {
        const bool found = hosts.CorelInstalled(QString::fromLatin1(b.Version), true, &vba);
        (this->*b.Box)->setChecked(found);
        (this->*b.Box)->setEnabled(found);
    }
    lblVBA->setText(vba.Caption);
    lblVBA->setEnabled(vba.Enabled);
    Colour(lblVBA, vba.Red);
}

void TPluginForm::StartRun(bool plugins, bool orvanta)
{
    // A second click during a run, even from another install button, is ignored.
    if (FBusy)
        return;
    FBusy = true;
    FReport.Clear();
    // The report is cleared and its tab shown before the run, so lines appear as the steps add
    // them.
    nbMain->setCurrentWidget(tsReport);
    // The run waits for programs while events flow: it starts once this click has returned.
    QTimer::singleShot(0, this, [this, plugins, orvanta] { Run(plugins, orvanta); });
}

void TPluginForm::Run(bool plugins, bool orvanta)
{
    // With both parts (Full Installation), the plug-ins are installed before Orvanta, into the
    // same report.
    if (plugins)
        FTools.InstallPlugins(Checked(*this, IllustratorBoxes), Checked(*this, CorelBoxes), FReport);
    if (orvanta)
        FTools.InstallOrvanta(FReport);
    // FBusy is cleared only after both parts, which also lets the window close again.
    FBusy = false;
    emit runFinished();
}

void TPluginForm::btnPluginDetailsClick()
{
    nbMain->setCurrentWidget(tsPlugin);
}

void TPluginForm::lblVBAClick()
{
    QStringList lines;
    for (const char* line : VbaInstructions)
        lines << QString::fromLatin1(line);
    // Shown once the click has returned.
    QTimer::singleShot(0, this, [this, text = lines.join(QLatin1Char('\n'))] { ShowMessage(QMessageBox::Warning, text); });
}

void TPluginForm::OpenAbout()
{
    if (ShowAbout)
        ShowAbout();
}

void TPluginForm::BringToFront()
{
    // A minimized window is restored first; raise and activate alone would leave it minimized.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TPluginForm::closeEvent(QCloseEvent* event)
{
    // A run in progress ends first: its waits hold the window's own state.
    if (FBusy)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TPluginForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!FCentred) {
        FCentred = true;
        // Centred only on the first showing; later showings keep wherever the user moved it.
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
}
