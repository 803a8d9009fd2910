// Test and calibration plots the program generates itself in DMPL, and the calibration
// factors. Coordinates are in the cutter's 0.1 mm after "ECM"; arguments come in mm.
#include "varnocutter.h"

#include "calibrationprompt.h"
#include "cuttercommands.h"
#include "progressdisplay.h"
#include "resourcelibrary.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <cstddef>
#include <memory>

namespace C = CutterCommands;

namespace {

// Decimal text of a number for the plot strings; for example, N(-150) gives "-150".
QByteArray N(qint64 v)
{
    return QByteArray::number(v);
}

// Sent after a plot to bring back the stored settings, undoing the working settings that
// StartTemporaryPlot kept in RAM.
QByteArray RestoreStoredSettings()
{
    return C::Opener() + " RESTORE NVRAM. END.";
}

// Keeps the working settings in RAM and makes DMPL the plot language; "END." rides along.
bool StartTemporaryPlot(TVarnoCutter& cutter)
{
    // Each step waits for the cutter's prompt, and the chain stops at the first failure, so the
    // emulation is set only after the RAM store was answered.
    return cutter.SendPromptedData(C::Opener()) && cutter.SendPromptedData(C::StoreRam())
        && cutter.SendPromptedData("SET EMULATION=DMPL. END.");
}

// Plot strings go out one transmission each; the first one that does not go out ends the plot.
class TPlot {
public:
    explicit TPlot(TVarnoCutter& cutter) : FCutter(cutter) {}
    TPlot& operator<<(const QByteArray& text)
    {
        // Once one write has failed, every later string is skipped rather than sent, so a plot
        // never goes on after a gap; Ok() tells the caller at the end.
        if (FOk)
            FOk = FCutter.WriteStr(text) > 0;
        return *this;
    }
    TPlot& Repeat(const QByteArray& text, int times)
    {
        for (int i = 0; i < times; ++i)
            *this << text;
        return *this;
    }
    bool Ok() const { return FOk; }

private:
    TVarnoCutter& FCutter;
    bool FOk = true;
};

// Moves the bar relative to where it stands; nothing limits the sum to Maximum().
void AddProgress(TProgressDisplay* bar, int step)
{
    if (bar)
        bar->SetPosition(bar->Position() + step);
}

// A diagonal hatch of ten strokes, up and back, used by two tests.
void Hatch(TPlot& plot)
{
    // The strokes are relative moves, so both callers put the cutter in relative mode ("R") before
    // the hatch.
    plot.Repeat("280,-280 7,7 -280,280 7,7 ", 5);
    plot << "280,-280 U 0,210 D";
    plot.Repeat("-280,-280 -7,7 280,280 -7,7 ", 5);
}

// Circle radii of the pattern test, in DMPL units.
constexpr int kRadii[14] = {0, 20, 40, 60, 80, 100, 130, 160, 200, 240, 280, 320, 360, 400};
// Calibration frame sizes, mm.
constexpr int kFrameLengths[] = {500, 750, 1000};
constexpr int kFrameWidths[] = {150, 310, 340, 430, 540};

// Keeps the last size below the limit, which is the largest because the tables ascend; the limit
// itself does not count. For example, widths with limit 340 give 310, and lengths with limit 500
// give 0.
template <std::size_t n>
int LargestBelow(const int (&sizes)[n], int limit)
{
    int best = 0;
    for (int s : sizes) {
        if (s < limit)
            best = s;
    }
    return best;
}

} // namespace

bool TVarnoCutter::TrackingTest(int length, int width, bool farCornersFirst)
{
    TOperation op(this, lsSending, "tracking test");
    if (!op)
        return false;
    // The temporary plot is started in the encapsulated language; the plot strings themselves go
    // out after the switch to lngNormal below.
    if (!OpenIn(lngEncapsulated))
        return false;
    // Class D cutters take the plot in their stored language.
    if (CutterClass != ccClassD && !StartTemporaryPlot(*this)) {
        Close();
        return false;
    }
    SetLanguage(lngNormal);
    if (!Connected()) {
        Close();
        return false;
    }

    // Far corner positions in 0.1 mm, 300 units short of the size so that the 300-unit cross stays
    // on the media. For example, length 1000 mm gives a = 9700, and c = 5000 is the middle.
    const qint64 L = length;
    const qint64 W = width;
    const qint64 a = L * 10 - 300;
    const qint64 b = W * 10 - 300;
    // In relative mode: move to 0,150, draw 300 across, lift back by -150,-150, then draw 300 up,
    // giving a cross centred 150,150 from the corner. crossA returns to absolute positions.
    const QByteArray cross("R 0,150 D 300,0 U-150,-150 D 0,300 U ");
    const QByteArray crossA = cross + "A ";
    const qint64 c = L * 5;
    const qint64 d = W * 5;

    TPlot plot(*this);
    plot << ";: ECM EF U A K ";
    auto farCorners = [&] {
        plot << "A " + N(a) + "," + N(b) + " " << cross << "A " + N(a) + ",0 " << crossA;
    };
    // The same four crosses are drawn either way; only the order of the near and far pairs
    // changes.
    if (farCornersFirst)
        farCorners();
    plot << "A 0,0 " << cross << "A 0," + N(b) + " " << crossA;
    if (!farCornersFirst)
        farCorners();
    // For 1000 by 600 mm this sends "U CE 5000,3000,4750,0,0,2750 ".
    plot << "U CE " + N(c) + "," + N(d) + "," + N(c - 250) + ",0,0," + N(d - 250) + " ";
    plot << "EF W 0,0,3500,550," + N(L) + "," + N(W + 220) + "," + N(L * 9) + "," + N(W * 9 - 220)
            + " 0,110 S(S48,W30,F2)Varno Vinyl Cutters_";
    plot << " ECN ECM ";
    plot << "U CE " + N(c) + "," + N(d) + "," + N(c - 10) + ",0,0," + N(d - 10) + " ";
    plot << "U CE " + N(c) + "," + N(d) + "," + N(c - 250) + ",0,0," + N(d - 250) + " ";
    // A rectangle 150 units inside every edge of the given size.
    plot << "A 150,150 D 150," + N(W * 10 - 150) + " " + N(L * 10 - 150) + "," + N(W * 10 - 150) + " "
            + N(L * 10 - 150) + ",150 150,150 U ";
    plot << "Z ";
    // The stored settings are restored only when every plot string went out; on any failure the
    // port is closed and the test fails.
    if (!plot.Ok() || !SendPromptedData(RestoreStoredSettings())) {
        Close();
        return false;
    }
    return true;
}

bool TVarnoCutter::CheckCalibration(int mediaLength, int mediaWidth)
{
    TOperation op(this, lsSending, "calibration check");
    if (!op)
        return false;
    // For example, media of 800 by 500 mm gives a 750 by 430 mm frame.
    const int X = LargestBelow(kFrameLengths, mediaLength);
    const int Y = LargestBelow(kFrameWidths, mediaWidth);
    if (X == 0 || Y == 0) {
        if (FCalibrationPrompt)
            FCalibrationPrompt->ShowError(QStringLiteral("Mediasizes are too small to draw frame!"));
        if (Connected())
            Close();
        // No frame was drawn.
        return false;
    }

    // Reopens only when the port is not already open: encapsulated language for the temporary
    // plot, then the plot language.
    auto draw = [&]() -> bool {
        if (!Connected()) {
            SetLanguage(lngEncapsulated);
            Open();
            if (!Connected() || !StartTemporaryPlot(*this))
                return false;
            SetLanguage(lngNormal);
            if (!Connected())
                return false;
        }
        // In 0.1 mm, so 750 mm becomes 7500.
        const qint64 x = qint64(X) * 10;
        const qint64 y = qint64(Y) * 10;
        TPlot plot(*this);
        plot << ";: ECM EF U A K 0,0 ";
        plot << "0,0 D 0," + N(y) + " " + N(x) + "," + N(y) + " " + N(x) + ",0 0,0 U ";
        // A second frame 50 units inside the first.
        plot << "50,50 D 50," + N(y - 50) + " " + N(x - 50) + "," + N(y - 50) + " " + N(x - 50) + ",50 50,50 U ";
        plot << "F" + N(x + 2000) + "Z ";
        return plot.Ok() && SendData(RestoreStoredSettings());
    };
    const bool drawn = draw();
    if (drawn && FCalibrationPrompt) {
        const QLocale locale;
        // The accepted band is ±0.2 %; for example, 750 is shown as "750 mm (748.50 - 751.50)" in
        // the user's locale.
        auto line = [&locale](const char* axis, int size) {
            return QLatin1String(axis) + QStringLiteral(" : ") + locale.toString(double(size), 'f', 0)
                + QStringLiteral(" mm (") + locale.toString(size * 0.998, 'f', 2) + QStringLiteral(" - ")
                + locale.toString(size * 1.002, 'f', 2) + QLatin1Char(')');
        };
        FCalibrationPrompt->ShowInformation(
            QStringLiteral("Check following dimensions\n\n") + line("X", X) + QLatin1Char('\n') + line("Y", Y));
    }
    // The port is closed whether or not the frame was drawn.
    if (Connected())
        Close();
    return drawn;
}

bool TVarnoCutter::UserTests(int width, bool pattern, bool circles, bool dinText, bool largeCharacters,
    bool aosText, bool dataLabel, bool sendFile, bool extraDinCopies, const QString& path)
{
    TOperation op(this, lsSending, "test plot");
    if (!op)
        return false;
    // The bar may be absent; every use goes through a null check, SetProgress or AddProgress.
    TProgressDisplay* bar = FProgressBar;
    auto run = [&]() -> bool {
        if (!OpenIn(lngEncapsulated))
            return false;
        if (bar) {
            bar->SetPosition(0);
            bar->SetVisible(true);
        }
        if (!StartTemporaryPlot(*this))
            return false;
        SetProgress(bar, 10);
        SetLanguage(lngNormal);
        if (!Connected())
            return false;

        const qint64 W = width;
        TPlot plot(*this);

        // Each label text ends with the ETX byte that follows it.
        if (dataLabel) {
            const QByteArray etx(1, C::ETX);
            const QByteArray date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toLatin1();
            plot << ";: ECN EF U A K 0,0 ";
            plot << "ET03 50,4000 S(F0,S23,X0,Y-100)";
            plot << "Testdate : " + date + etx + " ";
            plot << "250,4000 S(F0,S23,X0,Y-100)";
            plot << "Firmware : " + Firmware.toLatin1() + etx + " ";
            plot << "450,4000 S(F0,S23,X0,Y-100)";
            plot << "Serial Number : " + SerialNumber.toLatin1() + etx + " ";
            plot << "ET5F F1000 Z ";
            if (!plot.Ok())
                return false;
            AddProgress(bar, 10);
        }

        if (pattern) {
            // Widths over 600 mm get three rows and over 300 mm two. Offsets for two rows at W =
            // 500 are 0 and 4000; for three rows at W = 800 they are 0, 3500 and 7000.
            const int rows = W > 600 ? 3 : W > 300 ? 2 : 1;
            plot << ";: ECM EF U A K 0,0 ";
            for (int m = 0; m < rows; ++m) {
                if (rows == 1)
                    plot << "U A 0,0 ";
                else if (rows == 2)
                    plot << "U A 0," + N(m * (W - 100) * 10) + " ";
                else
                    plot << "U A 0," + N(((W * m) / 2 - 50 * m) * 10) + " ";
                plot << "R 150,50 D ";
                plot.Repeat("0,50 50,0 0,-50 50,0 ", 4);
                plot.Repeat("0,50 -50,0 0,-50 -50,0 ", 4);
                plot << "U -100,100 D ";
                plot.Repeat("50,0 0,50 -50,0 0,50 ", 8);
                plot.Repeat("50,0 0,-50 -50,0 0,-50 ", 8);
                plot << "U 300,200 ";
                // Each step moves left by half the growth in radius, then draws a full arc of half
                // the radius, alternating direction. For example, k = 1 sends "-10,0 CA 10,0,360
                // ".
                for (int k = 1; k <= 13; ++k) {
                    plot << "-" + N((kRadii[k] - kRadii[k - 1]) / 2) + ",0 CA " + N(kRadii[k] / 2)
                            + (k % 2 ? ",0,360 " : ",0,-360 ");
                }
                plot << " 25,530 D ";
                Hatch(plot);
                plot << "-280,-280 U ";
                plot << "-175,-670 D 600,0 0,1000 -600,0 0,-1000 U ";
                if (!plot.Ok())
                    return false;
                // Integer division: three rows add 5 each and two rows 7 each, so the pattern adds
                // at most 15.
                AddProgress(bar, 15 / rows);
            }
            plot << " A 0,0 F880 Z ";
            if (!plot.Ok())
                return false;
        }

        if (circles) {
            plot << ";: ECM EF U A K 0,0 ";
            // Groups every 2250 units while they fit 750 short of the width. For W = 600 (limit
            // 5250), p is 500, 2750 and 5000; each group draws circles at p and p + 750.
            for (qint64 p = 500; p < W * 10 - 750; p += 2250) {
                for (const qint64 q : {p, p + 750}) {
                    plot << "CE 550," + N(q) + ", 550,0 0,370 ";
                    plot << "CE 550," + N(q) + ", -380,0 0,250 ";
                    plot << "CE 550," + N(q) + ", 250,0 0,170 ";
                    plot << "CE 550," + N(q) + ", -150,0 0,100 ";
                }
                plot << "100," + N(p + 1600) + " R D";
                Hatch(plot);
                plot << "-280,-280 U -20,-100 D 400,0 0,400 -400,0 0,-400 U A ";
                if (!plot.Ok())
                    return false;
            }
            plot << "F1400 Z ";
            if (!plot.Ok())
                return false;
            AddProgress(bar, 10);
        }

        if (dinText) {
            bool found = false;
            std::unique_ptr<TResourceLibrary, void (*)(TResourceLibrary*)> resources(
                LoadResourceLibrary(FProgramResources), FreeResourceLibrary);
            const QByteArray text = resources ? resources->Raw(QStringLiteral("TEXT"), QStringLiteral("DIN"), &found)
                                              : QByteArray();
            // Without the text resource the whole test fails here, after the earlier sections were
            // already plotted.
            if (!found || text.isEmpty())
                return false;
            auto copy = [&](const QByteArray& head) {
                plot << head;
                // The raw text is written straight after its header and must go out in full.
                if (!plot.Ok() || Write(text.constData(), int(text.size())) != text.size())
                    return false;
                AddProgress(bar, 10);
                return true;
            };
            if (!copy(";: ECN A U 0,0 O "))
                return false;
            if (extraDinCopies) {
                // For W = 700 the extra copies start at 10400 and 20800.
                if (W > 600 && !copy(";: ECN A U 0," + N((W / 2) * 40 - 3600) + " O "))
                    return false;
                if (W > 400 && !copy(";: ECN A U 0," + N(W * 40 - 7200) + " O "))
                    return false;
            }
            plot << ";: ECM A U 0,0 F2700 Z ";
            if (!plot.Ok())
                return false;
        }

        if (largeCharacters) {
            plot << ";: ECM EH U A K 20,2 ";
            plot << "S(S300,F2)  A    A    A    A    A_ ";
            plot << "EF F2200 Z ";
            if (!plot.Ok())
                return false;
            AddProgress(bar, 10);
        }

        if (aosText) {
            plot << ";: ECM EF U A K 0,0 ";
            plot << "0,0 D 0," + N(W * 10) + " 180," + N(W * 10) + " 180,0 0,0 U ";
            // Labels every 1300 units downward from 80 below the top edge while above 1000. Then
            // one more label at 300 when the loop ended between -300 and 1000. For W = 300, labels
            // go at 2920 and 1620; the loop ends at 320, so the last one is at 300.
            qint64 p = W * 10 - 80;
            for (; p > 1000; p -= 1300)
                plot << "10," + N(p) + " S(S14,F2,X0,Y-1)AOS_ 120," + N(p - 70) + " S(S7)AOS_ ";
            if (p >= -300 && p <= 1000)
                plot << "10,300 S(S14)AOS_ 120,230 S(S7)AOS_ ";
            plot << " F300 Z ";
            if (!plot.Ok())
                return false;
            AddProgress(bar, 10);
        }

        // A path that is not an existing file is skipped silently, not failed.
        if (sendFile && QFileInfo(path).isFile()) {
            SetShowProgress(true);
            const qint64 sent = WriteFile(path);
            SetShowProgress(false);
            if (sent <= 0)
                return false;
        }

        // A file transfer closes the port: reopen at the speed in use and restore the settings.
        Close();
        // Automatic speed detection stays off after this call.
        SetAutoDetectBaudrate(false);
        Open();
        if (!Connected())
            return false;
        if (!SendData(RestoreStoredSettings()))
            return false;
        Close();
        // The bar is reset only on success; on failure it keeps its last position.
        SetProgress(bar, 0);
        return true;
    };
    const bool ok = run();
    // Whatever way run() ended, an open port is closed here.
    if (Connected())
        Close();
    return ok;
}

bool TVarnoCutter::SetCalibration(int x, int y)
{
    TOperation op(this, lsWaiting, "calibration");
    if (!op)
        return false;
    if (!OpenIn(lngEncapsulated))
        return false;
    // Both factors are set and then stored to the cutter's memory; the first step the cutter does
    // not answer ends the sequence.
    if (!SendPromptedData(C::Opener()) || !SendPromptedData(C::Set("X_CALIBRATION", x))
        || !SendPromptedData(C::Set("Y_CALIBRATION", y)) || !SendPromptedData(C::StoreNvram()))
        return false;
    if (WriteStr(C::End()) <= 0)
        return false;
    // The members change only after the whole sequence went out, so a failure leaves them as they
    // were.
    XCalibration = x;
    YCalibration = y;
    return true;
}
