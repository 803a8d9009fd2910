/*
 * Loads the cutter's model list when the dialog is first shown, and sends a chosen model back.
 * FormShow runs once after the first show and holds a TOperation on the cutter. Through
 * LoadModelList it opens the link, sends the opener and C::QueryAll, and parses the reply with
 * ParseModelList; it then marks the current model from a plain query, ends the sequence and closes
 * the link. OK and a double click both go through Choose, which defers SelectModel: it reopens the
 * link, sends the opener, the query with the chosen name and the end command. FWorking spans both
 * exchanges, so TCutterDialog holds back closes meanwhile.
 */
#include "machinetypesdlg.h"

#include "cuttercommands.h"
#include "progressdisplay.h"
#include "varnocutter.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace C = CutterCommands;

namespace {

// Beyond this a second line is no model name but the firmware's identification.
constexpr int kLongestModelName = 18;

// A chosen name goes back as "QUERY name.": a line that is empty, holds the prompt, a control
// character or the command's end would not stay that one command, so it is not offered.
bool SendableName(const QByteArray& name)
{
    // ParseModelList trims before calling, so a line of only spaces is refused here too.
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        // The cast makes bytes from 0x80 up compare as large values, so Latin-1 letters pass
        // instead of reading as negative.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '.' || c == '>')
            return false;
    }
    return true;
}

} // namespace

TMachineTypesDlg::TMachineTypesDlg(QWidget* parent)
    : TCutterDialog(parent)
{
    setObjectName(QStringLiteral("MachineTypesDlg"));
    setWindowTitle(QStringLiteral("Machine Types"));
    lbMachineTypes = new QListWidget(this);
    lbMachineTypes->setObjectName(QStringLiteral("lbMachineTypes"));
    lbMachineTypes->setToolTip(QStringLiteral("Select new machine type."));
    connect(lbMachineTypes, &QListWidget::itemDoubleClicked, this, &TMachineTypesDlg::lbMachineTypesDblClick);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    // FormShow enables it only once the list holds more than one model.
    OKBtn->setEnabled(false);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TMachineTypesDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbMachineTypes, 1);
    layout->addLayout(buttons);
}

void TMachineTypesDlg::SetCancelCaption(const QString& caption)
{
    if (!caption.isEmpty())
        CancelBtn->setText(caption);
}

QStringList TMachineTypesDlg::ParseModelList(const QByteArray& reply, int* lines)
{
    QStringList models;
    qsizetype start = 0;
    int count = 0;
    // The reply ends with a line break and the prompt, which stay behind.
    while (reply.size() - start > 3) {
        const qsizetype end = reply.indexOf("\r\n", start);
        const qsizetype stop = end < 0 ? reply.size() : end;
        const QByteArray name = reply.mid(start, stop - start).trimmed();
        ++count;
        if (SendableName(name))
            models << QString::fromLatin1(name);
        // Without another break the rest is one line, and the loop ends.
        start = end < 0 ? reply.size() : end + 2;
    }
    // This applies only to exactly two sendable names: a 25-character second name is dropped, a
    // 10-character one is kept.
    if (models.size() == 2 && models.at(1).size() > kLongestModelName)
        models.removeLast();
    // The count includes refused lines; LoadModelList turns it into progress.
    if (lines)
        *lines = count;
    return models;
}

QStringList TMachineTypesDlg::Models() const
{
    QStringList models;
    for (int i = 0; i < lbMachineTypes->count(); ++i)
        models << lbMachineTypes->item(i)->text();
    return models;
}

void TMachineTypesDlg::SetProgress(int position)
{
    // The progress bar is optional, so each update checks for it.
    if (FCutter && FCutter->ProgressBar())
        FCutter->ProgressBar()->SetPosition(position);
}

void TMachineTypesDlg::AddProgress(int step)
{
    if (FCutter && FCutter->ProgressBar())
        FCutter->ProgressBar()->SetPosition(FCutter->ProgressBar()->Position() + step);
}

void TMachineTypesDlg::Closing()
{
    // The link is closed here only while it is idle and still connected.
    if (FCutter && FCutter->State() == lsIdle && FCutter->Connected())
        FCutter->Close();
}

void TMachineTypesDlg::FormShow()
{
    // The reject comes before FWorking is set, so it is not held back.
    if (!FCutter)
        return reject();
    FWorking = true;
    {
        // When op tests false, nothing is sent and the link is not closed here. The block ends
        // op's lifetime before FWorking clears.
        TVarnoCutter::TOperation op(FCutter, lsWaiting, "machine types");
        FLoaded = op && LoadModelList();
        if (FLoaded) {
            // A single model leaves nothing to switch to, so OK needs at least two.
            OKBtn->setEnabled(lbMachineTypes->count() > 1);
            if (FCutter->SendPromptedData(C::Query())) {
                QByteArray report = FCutter->Report();
                // Only the first line names the current model: "M2\r\n>" becomes "M2\r\n", which
                // is trimmed to "M2".
                const qsizetype lf = report.indexOf('\n');
                if (lf >= 0)
                    report = report.left(lf + 1);
                const QList<QListWidgetItem*> current
                    = lbMachineTypes->findItems(QString::fromLatin1(report.trimmed()), Qt::MatchExactly);
                // With no match, both the current item and the selection are cleared, so
                // SelectModel sees no choice until the user picks one.
                lbMachineTypes->setCurrentItem(current.isEmpty() ? nullptr : current.first());
                if (current.isEmpty())
                    lbMachineTypes->clearSelection();
                // End closes the command sequence that the opener began.
                FCutter->WriteStr(C::End());
            }
        } else if (op && FCutter->Connected()) {
            // The load failed with the link up, so the sequence is still ended before the close.
            FCutter->WriteStr(C::End());
        }
        SetProgress(100);
        if (op && FCutter->Connected())
            FCutter->Close();
        SetProgress(0);
    }
    FWorking = false;
    // FWorking is already clear here, so a close asked for by a handler goes through at once.
    emit ListLoaded(FLoaded);
    if (!FLoaded)
        reject();
}

bool TMachineTypesDlg::LoadModelList()
{
    TVarnoCutter& cutter = *FCutter;
    SetProgress(0);
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    // A failed Open shows only as the link not being connected.
    if (!cutter.Connected())
        return false;
    SetProgress(10);
    if (!cutter.SendPromptedData(C::Opener()))
        return false;
    SetProgress(15);
    if (!cutter.SendPromptedData(C::QueryAll()))
        return false;
    SetProgress(20);
    int lines = 0;
    const QStringList models = ParseModelList(cutter.Report(), &lines);
    // Two points per line read: 30 lines take the bar from 20 to 80, then it jumps to 90.
    AddProgress(2 * lines);
    // An empty parse keeps the list's earlier entries, and the count below decides the result.
    if (!models.isEmpty()) {
        lbMachineTypes->clear();
        lbMachineTypes->addItems(models);
    }
    SetProgress(90);
    return lbMachineTypes->count() > 0;
}

bool TMachineTypesDlg::SelectModel()
{
    // op is held for the whole exchange; each return releases it.
    TVarnoCutter::TOperation op(FCutter, lsWaiting, "machine type");
    if (!op)
        return false;
    TVarnoCutter& cutter = *FCutter;
    SetProgress(0);
    cutter.SetLanguage(lngEncapsulated);
    cutter.Open();
    if (!cutter.Connected())
        return false;
    SetProgress(25);
    if (!cutter.SendPromptedData(C::Opener()))
        return false;
    SetProgress(50);
    QListWidgetItem* chosen = lbMachineTypes->currentItem();
    // A current item that is not selected counts as no choice, which is the state FormShow leaves
    // when the current model is unknown.
    if (!chosen || !chosen->isSelected()) {
        // Nothing chosen: the sequence still ends, so the cutter leaves command mode.
        cutter.WriteStr(C::End());
        return false;
    }
    // The name goes out as Latin-1 bytes; any write result of zero or less ends the exchange here.
    if (cutter.WriteStr(C::Query(chosen->text().toLatin1())) <= 0)
        return false;
    SetProgress(75);
    cutter.WriteStr(C::End());
    SetProgress(100);
    return true;
}

void TMachineTypesDlg::Choose()
{
    // A repeat while work runs is ignored, for example OK pressed after a double click.
    if (FWorking)
        return;
    FWorking = true;
    OKBtn->setEnabled(false);
    // The choice goes out after the button's signal; the dialog closes once it has.
    QTimer::singleShot(0, this, [this] {
        // The result is not checked: the dialog accepts whether or not the choice went out.
        SelectModel();
        SetProgress(0);
        // It is cleared before accept so that TCutterDialog::done does not re-queue the close.
        FWorking = false;
        accept();
    });
}

void TMachineTypesDlg::OKBtnClick()
{
    Choose();
}

void TMachineTypesDlg::lbMachineTypesDblClick()
{
    Choose();
}
