/*
 * Tests TStatusBarLayout, which works out status bar panel widths for a window width from which
 * optional key panels (NUM, CAPS, time) are shown. It also places the progress bar inside panel
 * two and builds the key panel texts. The fixed panels are 75 and 200 wide, and panels one and two
 * split what remains.
 */
#include "statusbarlayout.h"

#include <gtest/gtest.h>

TEST(StatusBarLayout, OptionalPanelWidthsDependOnWhatFollows)
{
    const struct {
        bool num, caps, time;
        QList<int> widths;
    } cases[] = {
        {false, false, false, {}},
        {true, false, false, {65}},
        {false, true, false, {65}},
        {false, false, true, {95}},
        {true, true, false, {45, 65}},
        {true, false, true, {45, 95}},
        {false, true, true, {45, 95}},
        {true, true, true, {45, 45, 95}},
    };
    // The last optional panel shown is wider, 65 for NUM or CAPS and 95 for time; any panel before
    // it takes 45.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << c.caps << c.time);
        const TStatusBarLayout layout(c.num, c.caps, c.time);
        EXPECT_EQ(layout.OptionalWidths(), c.widths);
    }
}

TEST(StatusBarLayout, TransferAndProgressPanelsShareWhatIsLeft)
{
    // 1000 - 75 - 200 - 45 - 45 - 95 = 540
    EXPECT_EQ(TStatusBarLayout(true, true, true).PanelWidths(1000), (QList<int>{75, 270, 270, 200, 45, 45, 95}));
    // 801 - 275 = 526 and 802 - 275 = 527: each half truncated
    EXPECT_EQ(TStatusBarLayout(false, false, false).PanelWidths(801), (QList<int>{75, 263, 263, 200}));
    EXPECT_EQ(TStatusBarLayout(false, false, false).PanelWidths(802), (QList<int>{75, 263, 263, 200}));
    // 700 - 275 - 65 = 360
    EXPECT_EQ(TStatusBarLayout(true, false, false).PanelWidths(700), (QList<int>{75, 180, 180, 200, 65}));
    // A window narrower than the fixed panels leaves nothing for panels 1 and 2.
    EXPECT_EQ(TStatusBarLayout(true, true, true).PanelWidths(300), (QList<int>{75, 0, 0, 200, 45, 45, 95}));
}

TEST(StatusBarLayout, ProgressBarSitsInsidePanelTwo)
{
    const QList<int> widths = TStatusBarLayout(false, false, false).PanelWidths(801);
    // Panel two starts after 75 + 263; the bar starts 2 pixels into it and is 261 wide, 2 less
    // than the 263 panel. Top and height come from the given rectangle.
    EXPECT_EQ(TStatusBarLayout::ProgressBarRect(widths, QRect(0, 3, 75, 17)), QRect(75 + 263 + 2, 3, 261, 17));
    // A zero-width panel gives a zero-width bar.
    EXPECT_EQ(TStatusBarLayout::ProgressBarRect({75, 0, 0, 200}, QRect(0, 3, 75, 17)).width(), 0);
}

TEST(StatusBarLayout, KeyPanelTexts)
{
    EXPECT_EQ(TStatusBarLayout::NumText(true), QString(" NUM"));
    EXPECT_EQ(TStatusBarLayout::NumText(false), QString());
    EXPECT_EQ(TStatusBarLayout::CapsText(true), QString(" CAPS"));
    EXPECT_EQ(TStatusBarLayout::CapsText(false), QString());
    const QString time = TStatusBarLayout::TimeText(QTime(13, 7, 9));
    // Only the leading space and the two-digit minute and second are required, so the hour's
    // format is left open.
    EXPECT_TRUE(time.startsWith(' '));
    EXPECT_TRUE(time.contains("07")) << time.toStdString();
    EXPECT_TRUE(time.contains("09")) << time.toStdString();
}
