// The length calibration factors as the main window reads and writes them: current cutters keep
// them in the menu items X_CALIBRATION and Y_CALIBRATION, older ones (which refuse those items)
// in words 23 and 27 of the memory image.
#include "varnocutter.h"

#include "cuttercommands.h"
#include "menuparameter.h"
#include "progressdisplay.h"

#include <QVector>

namespace C = CutterCommands;

namespace {

constexpr int kXCalibrationWord = 23;
constexpr int kYCalibrationWord = 27;
// Every image read for the calibration passes this capacity.
constexpr int kImageWords = 400;

// The factor in an item description reply; false when the reply holds none.
bool FactorFromReply(const QByteArray& reply, qint16* factor)
{
    TMenuParameter item;
    if (!item.ParseDescription(QString::fromLatin1(reply)))
        return false;
    *factor = qint16(item.Value() & 0xFFFF);
    return true;
}

} // namespace

bool TVarnoCutter::ReadCalibration(qint16* x, qint16* y)
{
    TOperation op(this, lsWaiting, "calibration read");
    if (!op)
        return false;
    if (!OpenIn(lngEncapsulated))
        return false;
    SetProgress(FProgressBar, 10);
    if (!SendPromptedData(C::Opener())) {
        Close();
        return false;
    }
    SetProgress(FProgressBar, 20);
    if (!SendPromptedData(C::Menu("X_CALIBRATION"))) {
        Close();
        return false;
    }

    if (!C::IsError(Report())) {
        // A reply that is no item description would read as 0: no factor rather than a wrong one.
        qint16 rx = 0;
        qint16 ry = 0;
        bool ok = FactorFromReply(Report(), &rx);
        SetProgress(FProgressBar, 50);
        ok = ok && SendPromptedData(C::Menu("Y_CALIBRATION")) && FactorFromReply(Report(), &ry);
        if (ok) {
            SetProgress(FProgressBar, 100);
            if (WriteStr(C::End()) > 0) {
                *x = rx;
                *y = ry;
                Close();
                return true;
            }
        } else {
            // Close the sequence; the cutter must not stay in command mode.
            WriteStr(C::End());
        }
        SetProgress(FProgressBar, 0);
        Close();
        return false;
    }

    if (WriteStr(C::End()) <= 0) {
        Close();
        return false;
    }
    SetProgress(FProgressBar, 60);
    QVector<quint16> image(kImageWords, 0);
    int count = kImageWords;
    if (ReadNvram(image.data(), &count) && count > kYCalibrationWord) {
        *x = qint16(image.at(kXCalibrationWord));
        *y = qint16(image.at(kYCalibrationWord));
        SetProgress(FProgressBar, 100);
        Close();
        return true;
    }
    *x = NoCalibration;
    *y = NoCalibration;
    SetProgress(FProgressBar, 0);
    Close();
    return false;
}

bool TVarnoCutter::WriteCalibration(qint16 x, qint16 y, bool* cancelled)
{
    TOperation op(this, lsWaiting, "calibration write");
    if (!op)
        return false;
    if (cancelled)
        *cancelled = false;
    if (!OpenIn(lngEncapsulated))
        return false;
    if (!SendPromptedData(C::Opener()) || !SendPromptedData(C::Menu("X_CALIBRATION"))) {
        Close();
        return false;
    }

    if (!C::IsError(Report())) {
        // A refused value leaves nothing half changed: the working settings go back to the
        // stored ones.
        bool ok = true;
        bool refused = false;
        for (const QByteArray& command : {C::Set("X_CALIBRATION", x), C::Set("Y_CALIBRATION", y), C::StoreNvram()}) {
            ok = SendPromptedData(command);
            refused = ok && C::IsError(Report());
            if (!ok || refused)
                break;
        }
        if (refused) {
            SendPromptedData(C::RestoreNvram());
            WriteStr(C::End());
            ok = false;
        } else if (ok) {
            ok = WriteStr(C::End()) > 0;
        }
        Close();
        return ok;
    }

    // The factors live in the memory image, which is written only with media loaded.
    bool media = CheckForMedia();
    while (!media && OnRetryMedia && OnRetryMedia())
        media = CheckForMedia();
    // A lost line also ends here: nothing more goes out.
    const bool ended = WriteStr(C::End()) > 0;
    Close();
    if (!ended)
        return false;
    if (!media) {
        if (cancelled)
            *cancelled = true;
        return true;
    }
    QVector<quint16> image(kImageWords, 0);
    int count = kImageWords;
    if (!ReadNvramImage(image.data(), &count) || count <= kYCalibrationWord)
        return false;
    image[kXCalibrationWord] = quint16(x);
    image[kYCalibrationWord] = quint16(y);
    return WriteNvramImage(image.constData(), count);
}

bool TVarnoCutter::ReadNvramImage(quint16* words, int* count)
{
    TOperation op(this, lsWaiting, "memory image read");
    if (!op)
        return false;
    SetProgress(FProgressBar, 0);
    if (!OpenIn(lngEncapsulated)) {
        *count = 0;
        return false;
    }
    // The model is asked for first, as every reading of the image does.
    if (!SendPromptedData(C::Opener()) || !SendPromptedData(C::Query())) {
        *count = 0;
        return false;
    }
    return ReadNvram(words, count);
}

bool TVarnoCutter::WriteNvramImage(const quint16* words, int count)
{
    TOperation op(this, lsSending, "memory image write");
    if (!op)
        return false;
    SetProgress(FProgressBar, 0);
    if (!OpenIn(lngEncapsulated) || !WriteNvram(words, count))
        return false;
    Close();
    SetProgress(FProgressBar, 0);
    return true;
}
