/*
 * Reads the recut offset's range and value from the cutter once the dialog is shown, lets the user
 * set a recut count and a gap, and sends both on OK. FormActivate runs after the first show: it
 * sends the menu query for RECUT_OFFSET and parses the reply into a TMenuParameter, which sets the
 * slider's range. A failed query rejects the dialog. cmdOkClick defers SendRecut through WhenIdle;
 * SendRecut sends the offset taken from the gap label, then the recut command, and accepts.
 */
#include "recutdlg.h"

#include "cuttercommands.h"
#include "menuparameter.h"
#include "resourcelibrary.h"
#include "varnocutter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace C = CutterCommands;

TRecutDlg::TRecutDlg(QWidget* parent)
    : TCutterDialog(parent)
{
    setObjectName(QStringLiteral("RecutDlg"));
    setWindowTitle(QStringLiteral("Recut"));
    lblRecutCount = new QLabel(QStringLiteral("Number of recuts"), this);
    lblRecutCount->setObjectName(QStringLiteral("lblRecutCount"));
    seRecutCount = new QSpinBox(this);
    seRecutCount->setObjectName(QStringLiteral("seRecutCount"));
    // The cutter takes between 1 and 255 recuts.
    seRecutCount->setRange(1, 255);
    seRecutCount->setValue(1);
    lblRecutGap = new QLabel(QStringLiteral("Gap"), this);
    lblRecutGap->setObjectName(QStringLiteral("lblRecutGap"));
    tbRecutGap = new QSlider(Qt::Horizontal, this);
    tbRecutGap->setObjectName(QStringLiteral("tbRecutGap"));
    // FormActivate replaces this range and value with the cutter's own.
    tbRecutGap->setRange(0, 255);
    tbRecutGap->setValue(5);
    connect(tbRecutGap, &QSlider::valueChanged, this, &TRecutDlg::tbRecutGapChange);
    // It starts equal to the slider's initial 5; tbRecutGapChange keeps the two in step.
    lblGap = new QLabel(QStringLiteral("5"), this);
    lblGap->setObjectName(QStringLiteral("lblGap"));
    lblGapUnits = new QLabel(QStringLiteral("mm"), this);
    lblGapUnits->setObjectName(QStringLiteral("lblGapUnits"));
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOk, &QPushButton::clicked, this, &TRecutDlg::cmdOkClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(lblRecutCount, 0, 0);
    grid->addWidget(seRecutCount, 0, 1, 1, 3);
    grid->addWidget(lblRecutGap, 1, 0);
    grid->addWidget(tbRecutGap, 1, 1);
    grid->addWidget(lblGap, 1, 2);
    grid->addWidget(lblGapUnits, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void TRecutDlg::SetCaptions(const TResourceLibrary* language, bool showHints)
{
    // Each text is loaded from language by its number.
    setWindowTitle(LoadText(language, 4050));
    lblRecutCount->setText(LoadText(language, 4051));
    // When showHints is false, the hints are set empty rather than left as they were.
    const QString countHint = showHints ? LoadText(language, 4052) : QString();
    // The label and its control share one hint, so pointing at either one shows it.
    for (QWidget* w : std::initializer_list<QWidget*>{lblRecutCount, seRecutCount})
        w->setToolTip(countHint);
    lblRecutGap->setText(LoadText(language, 4053));
    const QString gapHint = showHints ? LoadText(language, 4054) : QString();
    for (QWidget* w : std::initializer_list<QWidget*>{lblRecutGap, tbRecutGap, lblGap, lblGapUnits})
        w->setToolTip(gapHint);
    cmdCancel->setText(LoadText(language, 2300));
}

QByteArray TRecutDlg::OffsetCommand(const QString& gap)
{
    // The gap text goes out as shown: "12" gives "SET RECUT_OFFSET = 12.".
    return "SET RECUT_OFFSET = " + gap.toLatin1() + ".";
}

QByteArray TRecutDlg::RecutCommand(int count)
{
    return C::Recut(count);
}

void TRecutDlg::FormActivate()
{
    seRecutCount->setFocus();
    // It is set across the exchange, so a close asked for meanwhile waits.
    FWorking = true;
    TMenuParameter item;
    // The chain stops at the first failure: no cutter, no prompted reply, or a reply that does not
    // parse.
    const bool ok = FCutter && FCutter->SendPromptedData(C::Menu("RECUT_OFFSET"))
        && item.ParseDescription(QString::fromLatin1(FCutter->Report()));
    FWorking = false;
    // FActive gates cmdOkClick, so OK stays inert after a failed activation.
    FActive = ok;
    emit Activation(ok);
    if (!ok) {
        reject();
        return;
    }
    // The range is set first, so the value is placed within the cutter's own limits.
    tbRecutGap->setRange(item.Minimum(), item.Maximum());
    tbRecutGap->setValue(item.Value());
    // The gap shows the value even when the position did not move.
    tbRecutGapChange(tbRecutGap->value());
}

void TRecutDlg::tbRecutGapChange(int position)
{
    lblGap->setText(QString::number(position));
}

void TRecutDlg::cmdOkClick()
{
    // Before a successful activation, OK does nothing.
    if (!FActive)
        return;
    // Disabled so that a second click cannot queue a second recut.
    cmdOk->setEnabled(false);
    // The send is deferred past the click, then WhenIdle holds it until any work under way ends.
    QTimer::singleShot(0, this, [this] { WhenIdle([this] { SendRecut(); }); });
}

void TRecutDlg::SendRecut()
{
    FWorking = true;
    if (FCutter) {
        // The cutter's answers change nothing here: both go out in any case.
        FCutter->SendPromptedData(OffsetCommand(lblGap->text()));
        FCutter->SendPromptedData(RecutCommand(seRecutCount->value()));
    }
    FWorking = false;
    // FWorking is clear again, so the close goes through at once.
    accept();
}
