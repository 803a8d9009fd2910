// Machine identification: who the cutter is, what it holds, and its class.
#include "varnocutter.h"

#include "cuttercommands.h"
#include "menuparameter.h"
#include "menuparameters.h"
#include "serialtext.h"

#include <QList>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <limits>

namespace C = CutterCommands;

namespace {

// The menu items read by the identification, in the order they are asked for.
const char* const kQueriedItems[] = {"TANG_ORIGIN", "TANG_ORIGIN_F", "TANG_LAT", "TANG_LONG", "40G_PRESSURE",
    "400G_PRESSURE", "DRAG_LANDING", "PEN_LANDING", "TANG_LANDING", "X_CALIBRATION", "Y_CALIBRATION", "TOOL"};

// Memory words holding the status value: word 12 on "9910" firmware, 43 on all others.
constexpr int kStatusWord = 43;
constexpr int kStatusWord9910 = 12;
constexpr int kStatusFlagWord = 47;

TCutterClass ClassFromFirmware(const QString& firmware, int* statusWord)
{
    const QString family = firmware.left(4);
    *statusWord = kStatusWord;
    if (family == QLatin1String("9987"))
        return ccClassA;
    if (family == QLatin1String("9910")) {
        *statusWord = kStatusWord9910;
        return ccClassA;
    }
    if (family == QLatin1String("9955"))
        return ccClassB;
    if (family == QLatin1String("9970"))
        return ccClassC;
    if (family == QLatin1String("9980"))
        return ccClassD;
    if (family == QLatin1String("9985"))
        return ccClassE;
    return ccInvalid;
}

// Integer value of a text, 0 when it is not one.
qint32 IntOrZero(const QString& text)
{
    bool ok = false;
    const qint32 v = text.toInt(&ok);
    return ok ? v : 0;
}

} // namespace

bool TVarnoCutter::CheckForMedia()
{
    TOperation op(this, lsWaiting, "media check");
    if (!op)
        return false;
    if (!SendPromptedData(C::Menu("FRONT_SENSOR_LEVEL")))
        return false;
    // A model without a sensor level has no sensors: media is assumed.
    if (C::IsError(Report()))
        return true;
    TMenuParameter item;
    const int level = item.ParseDescription(QString::fromLatin1(Report())) ? item.Value() : 0;
    if (!SendPromptedData(C::ReadMediaSensors()))
        return false;
    QList<qint64> readings;
    // A reading that cannot be parsed tells nothing about the media.
    if (C::ScanReport(Report(), 2, &readings, C::TReportForm::WithParen) < 2)
        return Fail(fcUnexpectedReply, C::ReadMediaSensors(), Report());
    return level < readings.at(1);
}

bool TVarnoCutter::QueryMachine()
{
    TOperation op(this, lsWaiting, "identification");
    if (!op)
        return false;
    NvramAvailable = false;
    ServiceCodeRefused = false;
    ModelName.clear();
    Firmware.clear();
    BrandName.clear();
    CutterClassName.clear();
    CutterClass = ccInvalid;
    ModelIndex = TVarnoInfo::NoModel;
    BrandIndex = TVarnoInfo::AllBrands;
    ModelNumber = 0;
    MediaLength = MediaWidth = 0;
    XCalibration = YCalibration = 0;
    TangOrigin = TangOriginF = TangLat = TangLong = 0;
    Pressure40G = Pressure400G = 0;
    DragLanding = PenLanding = TangLanding = 0;
    ToolKind = 0;
    NTValue = 0;
    StatusWord = 0;

    if (!OpenIn(lngEncapsulated))
        return false;

    DelayMS(500);
    if (!SendPromptedData(C::Opener()))
        return false;
    if (Report().isEmpty()) {
        DelayMS(500);
        if (!SendPromptedData(C::Opener()))
            return false;
    }

    MediaLoaded = CheckForMedia();

    {
        TMenuParameters items;
        for (const char* name : kQueriedItems) {
            if (!SendPromptedData(C::Menu(name)))
                return false;
            items.Add(QString::fromLatin1(Report()));
        }
        DelayMS(100);
        if (!SendPromptedData(C::SysMenu("SERIAL_NUMBER")))
            return false;
        items.Add(QString::fromLatin1(Report()));
        if (!SendPromptedData(C::Menu("SERIAL_NUMBER")))
            return false;
        items.Add(QString::fromLatin1(Report()));

        DelayMS(100);
        if (!SendPromptedData(C::Query()))
            return false;
        if (!C::IsError(Report())) {
            if (Report().isEmpty())
                SendPromptedData(C::Query());
            C::TQueryReply reply;
            if (!C::ParseQuery(Report(), &reply))
                return Fail(fcUnexpectedReply, C::Query(), Report(), QStringLiteral("no model and firmware line"));
            ModelName = QString::fromLatin1(reply.Model);
            Firmware = QString::fromLatin1(reply.Firmware);
        }

        // Its acknowledgement is awaited: one still on its way when the link reopens below would
        // be read as the reply to the media report that follows.
        if (!SendPromptedData(C::End()))
            return false;

        auto value = [&items](const char* name, qint32* member) {
            const int i = items.IndexOf(QLatin1String(name));
            if (i >= 0)
                *member = items.Item(i)->Value();
        };
        value("TANG_ORIGIN", &TangOrigin);
        value("TANG_ORIGIN_F", &TangOriginF);
        value("TANG_LAT", &TangLat);
        value("TANG_LONG", &TangLong);
        value("40G_PRESSURE", &Pressure40G);
        value("400G_PRESSURE", &Pressure400G);
        value("DRAG_LANDING", &DragLanding);
        value("PEN_LANDING", &PenLanding);
        value("TANG_LANDING", &TangLanding);
        value("X_CALIBRATION", &XCalibration);
        value("Y_CALIBRATION", &YCalibration);

        const int tool = items.IndexOf(QStringLiteral("TOOL"));
        if (tool >= 0) {
            // Option words are compared without regard to case.
            const QStringList& options = items.Item(tool)->NativeOptions();
            if (options.contains(QStringLiteral("DRAG_KNIFE"), Qt::CaseInsensitive))
                ToolKind = 1;
            else if (options.contains(QStringLiteral("EXTRA_PEN"), Qt::CaseInsensitive))
                ToolKind = 3;
            else
                ToolKind = 2;
        }

        const int serial = items.IndexOf(QStringLiteral("SERIAL_NUMBER"));
        if (serial >= 0) {
            const QString text = items.Item(serial)->Text();
            // Anything but "nnnnnn-..." is no serial number: the members stay as they were.
            if (text.size() >= 7 && text.at(6) == QLatin1Char('-')) {
                SerialHigh = IntOrZero(text.left(6));
                SerialLow = IntOrZero(text.mid(7));
                SerialNumber = SerialText(SerialHigh, SerialLow);
            }
        } else {
            SerialHigh = 0;
            SerialLow = 0;
            SerialNumber.clear();
        }
    }

    SetLanguage(lngNormal);

    if (MediaLoaded) {
        if (!Connected())
            Open();
        if (!Connected())
            return false;
        if (!SendPromptedData(C::Dmpl::ReportRequest()))
            return false;
        QList<qint64> numbers;
        if (Report().size() < 10 || C::ScanReport(Report(), 8, &numbers, C::TReportForm::WithParen) < 8)
            return Fail(fcUnexpectedReply, C::Dmpl::ReportRequest(), Report());
        // A size no media can have is shown as the largest one, never as a negative length.
        MediaLength = qint32(std::clamp<qint64>(numbers.at(6) / 10, 0, std::numeric_limits<qint32>::max()));
        MediaWidth = qint32(std::clamp<qint64>(numbers.at(7) / 10, 0, std::numeric_limits<qint32>::max()));
    }

    int statusWord = kStatusWord;
    CutterClass = ClassFromFirmware(Firmware, &statusWord);
    CutterClassName = TVarnoInfo::ClassText(CutterClass);

    const TModelIndex row = TVarnoInfo::FindModel(ModelName);
    if (row != TVarnoInfo::NoModel) {
        const TModelRow& model = TVarnoInfo::Row(row);
        ModelIndex = row;
        BrandIndex = model.Brand;
        BrandName = TVarnoInfo::BrandText(model.Brand);
        ModelNumber = model.Number;
        // Class F machines carry the firmware of another class; only the table knows them.
        if (model.Class == ccClassF)
            CutterClass = ccClassF;
    }

    ModelName.replace(QLatin1Char('_'), QLatin1Char(' '));

    if (!MediaLoaded) {
        StatusWord = 1;
        StatusFlag = false;
        return true;
    }

    // Without the memory image the identification still stands: model, firmware, serial
    // number and media are known. Only a line that failed for another reason fails it.
    if (QueryNvramValues(statusWord))
        return true;
    if (FFailure.Cause != fcTimeOut)
        return false;
    ServiceCodeRefused = true;
    Fail(fcAccessRefused, FFailure.Step);
    return true;
}

bool TVarnoCutter::QueryNvramValues(int statusWord)
{
    if (CutterClass == ccClassA || CutterClass == ccClassB || CutterClass == ccClassE || CutterClass == ccClassF) {
        if (!SendPromptedData(C::NvramTest(ServiceCode())))
            return false;
        QList<qint64> numbers;
        if (C::ScanReport(Report(), 2, &numbers, C::TReportForm::WithParen) < 2)
            return Fail(fcUnexpectedReply, C::NvramTest(ServiceCode()), Report());
        NTValue = qint32(numbers.at(0));
    }

    if (!SendPromptedData(C::NvramRead(ServiceCode(), false)))
        return false;
    // Words the cutter did not deliver read as 0.
    QVector<quint16> image(NvramWords, 0);
    int count = NvramWords;
    if (!ParseNVRAM(Report(), image.data(), &count))
        return Fail(fcUnexpectedReply, C::NvramRead(ServiceCode(), false), Report());
    StatusWord = image.at(statusWord);
    StatusFlag = image.at(kStatusFlagWord) != 0;
    NvramAvailable = true;
    return true;
}
