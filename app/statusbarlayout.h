#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QTime>

// Arithmetic of the main window's status bar: four fixed panels (link state, transfer text,
// progress bar, link description), then the optional NUM, CAPS and time panels.
class TStatusBarLayout {
public:
    static constexpr int StateWidth = 75;          // panel 0
    static constexpr int TransferWidth = 150;      // panel 1, initial
    static constexpr int ProgressWidth = 150;      // panel 2, initial
    static constexpr int DescriptionWidth = 200;   // panel 3
    static constexpr int TimeWidth = 95;           // reserved for the time panel
    static constexpr int FixedPanelCount = 4;

    TStatusBarLayout(bool showNum, bool showCaps, bool showTime);

    bool ShowNum() const { return FNum; }
    bool ShowCaps() const { return FCaps; }
    bool ShowTime() const { return FTime; }

    // Widths of the optional panels present, in order NUM, CAPS, time: NUM and CAPS are 45 wide,
    // 65 when they are the last of the three; the time panel takes TimeWidth.
    QList<int> OptionalWidths() const;
    int NumWidth() const;   // 0 without a NUM panel
    int CapsWidth() const;  // 0 without a CAPS panel

    // Widths of all panels for a window (status bar) width: panels 1 and 2 share equally what
    // is left after panel 0, panel 3 and the optional panels (each half rounded toward zero).
    QList<int> PanelWidths(int barWidth) const;

    // Where the progress bar goes inside panel 2, given the rectangle of panel 0.
    static QRect ProgressBarRect(const QList<int>& panelWidths, const QRect& panel0);

    static QString NumText(bool numLockOn) { return numLockOn ? QStringLiteral(" NUM") : QString(); }
    static QString CapsText(bool capsLockOn) { return capsLockOn ? QStringLiteral(" CAPS") : QString(); }
    // " " + the time in the system's time format.
    static QString TimeText(const QTime& time);

private:
    bool FNum;
    bool FCaps;
    bool FTime;
};
