/*
 * Sets a media sensor's switching level from live readings. FormActivate reads the level's range
 * and value from the cutter's menu, sends a first sweep and arms the single-shot timer. Each tick
 * reads both sensors, records the reading as the selection start or end depending on the phase,
 * sends the next sweep the other way and rearms the timer. tbSensorLevelChange keeps the slider
 * inside the measured readings. OK stops the timer through WhenIdle and sends the shown level.
 * FWorking marks each exchange, so ticks, closes and the OK send wait for one another.
 */
#include "sensorsetup.h"

#include "cuttercommands.h"
#include "menuparameter.h"
#include "varnocutter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace C = CutterCommands;

namespace {

// The sweep moves the media this far off the sensor and back.
constexpr int kStartSweep = 1000;
// This is twice the start distance. A front run goes to -1000, then +2000 to +1000, then -2000
// back to -1000, so it swings evenly around the start.
constexpr int kSweep = 2000;

QLabel* Label(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

TSensorSetup::TSensorSetup(QWidget* parent)
    : TCutterDialog(parent)
{
    setObjectName(QStringLiteral("SensorSetup"));
    setWindowTitle(QStringLiteral("Media Sensor Setup"));
    lblMinimum = Label(this, "lblMinimum");
    lblMaximum = Label(this, "lblMaximum");
    lblCurrent = Label(this, "lblCurrent");
    lblCurrent->setAlignment(Qt::AlignCenter);
    tbSensorLevel = new QSlider(Qt::Horizontal, this);
    tbSensorLevel->setObjectName(QStringLiteral("tbSensorLevel"));
    // FormActivate replaces this range with the cutter's own.
    tbSensorLevel->setRange(0, 255);
    connect(tbSensorLevel, &QSlider::valueChanged, this, &TSensorSetup::tbSensorLevelChange);
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOk, &QPushButton::clicked, this, &TSensorSetup::cmdOkClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    SensorTimer = new QTimer(this);
    SensorTimer->setObjectName(QStringLiteral("SensorTimer"));
    // Single shot: each tick rearms it only after its exchange has finished.
    SensorTimer->setSingleShot(true);
    // FormActivate sets FFirstInterval before the first start.
    SensorTimer->setInterval(3000);
    // A tick waits for the cutter: it runs after the timer's signal, and the next one is armed
    // only when it has finished.
    connect(SensorTimer, &QTimer::timeout, this,
        [this] { QTimer::singleShot(0, this, &TSensorSetup::SensorTimerTimer); });

    auto* range = new QHBoxLayout;
    range->addWidget(lblMinimum);
    range->addStretch(1);
    range->addWidget(lblCurrent);
    range->addStretch(1);
    range->addWidget(lblMaximum);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbSensorLevel);
    layout->addLayout(range);
    layout->addLayout(buttons);
}

void TSensorSetup::SetCancelCaption(const QString& caption)
{
    if (!caption.isEmpty())
        cmdCancel->setText(caption);
}

void TSensorSetup::SetIntervals(int firstMs, int nextMs)
{
    // A negative interval is taken as 0.
    FFirstInterval = std::max(0, firstMs);
    FNextInterval = std::max(0, nextMs);
}

void TSensorSetup::Closing()
{
    // A tick the timer has already queued sees FClosed and returns, which stop() alone would not
    // prevent.
    FClosed = true;
    SensorTimer->stop();
}

bool TSensorSetup::Send(const QByteArray& text)
{
    // It is false without a cutter, so callers can chain on it.
    return FCutter && FCutter->SendPromptedData(text);
}

void TSensorSetup::FormActivate()
{
    // A dialog that is already closing does not start the cycle.
    if (FClosed)
        return;
    // Each activation starts in the first phase, which matches the direction of the start sweep.
    FSecondPhase = false;
    FWorking = true;
    TMenuParameter item;
    const QByteArray name = FRear ? "BACK_SENSOR_LEVEL" : "FRONT_SENSOR_LEVEL";
    // FCutter->Report() is reached only when Send succeeded, and Send needs a cutter.
    bool ok = Send(C::Menu(name)) && item.ParseDescription(QString::fromLatin1(FCutter->Report()));
    if (ok) {
        FLevelMin = item.Minimum();
        FLevelMax = item.Maximum();
        lblMinimum->setText(QString::number(FLevelMin));
        lblMaximum->setText(QString::number(FLevelMax));
        tbSensorLevel->setRange(FLevelMin, FLevelMax);
        tbSensorLevel->setValue(item.Value());
        lblCurrent->setText(QString::number(item.Value()));
        // The front sweep starts at -1000 and the rear at +1000; the ticks then move 2000 each
        // way.
        ok = Send("SWEEP_MEDIA_SENSORS " + QByteArray::number(FRear ? kStartSweep : -kStartSweep) + ".");
    }
    FWorking = false;
    FActive = ok;
    emit Activation(ok);
    if (!ok) {
        reject();
        return;
    }
    SensorTimer->setInterval(FFirstInterval);
    SensorTimer->start();
}

void TSensorSetup::SensorTimerTimer()
{
    // The tick returns without rearming, so the cycle ends on close, before activation, or while
    // an exchange is under way.
    if (FClosed || !FActive || FWorking)
        return;
    // Set here, the shorter interval applies from the next start on.
    SensorTimer->setInterval(FNextInterval);
    FWorking = true;
    QList<qint64> readings;
    bool ok = Send(C::ReadMediaSensors())
        && C::ScanReport(FCutter->Report(), 2, &readings, C::TReportForm::AfterParen) == 2;
    if (ok) {
        const int r = int(readings.at(FRear ? 1 : 0));
        // The first phase gives the start, raised to at least FLevelMin; the second gives the end,
        // lowered to at most FLevelMax. With range 0..255, readings 40 and then 300 mark 40..255.
        if (!FSecondPhase)
            FSelStart = std::max(r, FLevelMin);
        else
            FSelEnd = std::min(r, FLevelMax);
        // The front sweep goes forward first, the rear one backward.
        const bool forward = FRear == FSecondPhase;
        ok = Send("SWEEP_MEDIA_SENSORS " + QByteArray::number(forward ? kSweep : -kSweep) + ".");
        FSecondPhase = !FSecondPhase;
        // Re-clamps the slider to the new marks.
        tbSensorLevelChange(tbSensorLevel->value());
    }
    FWorking = false;
    // Ticks are counted even when the exchange failed.
    ++FTicks;
    emit Tick();
    // A failed reading or sweep closes the dialog, and the timer stays stopped.
    if (!ok) {
        reject();
        return;
    }
    if (!FClosed)
        SensorTimer->start();
}

void TSensorSetup::tbSensorLevelChange(int position)
{
    // Only a measured edge holds the level in.
    int p = position;
    // A mark of -1 is not measured yet and does not limit. With marks 40..200, 250 becomes 200 and
    // 10 becomes 40.
    if (FSelEnd >= 0 && p > FSelEnd)
        p = FSelEnd;
    if (FSelStart >= 0 && p < FSelStart)
        p = FSelStart;
    if (p != position) {
        // The signal is blocked so that the corrected value does not re-enter this handler.
        const QSignalBlocker blocker(tbSensorLevel);
        tbSensorLevel->setValue(p);
    }
    // lblCurrent holds the slider's value, and SendLevel sends that text.
    lblCurrent->setText(QString::number(tbSensorLevel->value()));
}

void TSensorSetup::cmdOkClick()
{
    // Disabled so that only one level goes out.
    cmdOk->setEnabled(false);
    // The level goes out after the button's signal and after a tick under way; the dialog
    // closes when it has.
    QTimer::singleShot(0, this, [this] { WhenIdle([this] { SendLevel(); }); });
}

void TSensorSetup::SendLevel()
{
    // The timer is stopped first, so no new tick is armed while the level goes out.
    SensorTimer->stop();
    FWorking = true;
    // The name is BACK_SENSOR_LEVEL or FRONT_SENSOR_LEVEL according to FRear.
    Send(C::Set(QByteArray(FRear ? "BACK" : "FRONT") + "_SENSOR_LEVEL", lblCurrent->text().toLatin1()));
    FWorking = false;
    accept();
}
