// The memory image: decoding replies, and reading and writing it on the virtual cutter.
#include "simcutter.h"

#include <QVector>

namespace {

// Fill value for slots the parse must not touch: a slot still holding 0xBEEF after the call was
// not written.
constexpr quint16 kUntouched = 0xBEEF;

// Capacity goes in through count; Words is what must come back. A failing case expects no words,
// so count must be 0 afterwards.
struct ParseCase {
    const char* Name;
    QByteArray Reply;
    int Capacity;
    bool Ok;
    QVector<quint16> Words; // delivered
};

std::ostream& operator<<(std::ostream& os, const ParseCase& c)
{
    return os << c.Name;
}

class ParseNVRAM : public ::testing::TestWithParam<ParseCase> { };

// count goes in as the capacity and comes back as the number of words delivered. Every slot past
// it must still hold kUntouched, so a failed parse may not leave partial words behind.
TEST_P(ParseNVRAM, DeliversTheWordsOrNothing)
{
    const ParseCase& c = GetParam();
    TVarnoCutter cutter;
    QVector<quint16> words(8, kUntouched);
    int count = c.Capacity;
    EXPECT_EQ(cutter.ParseNVRAM(c.Reply, words.data(), &count), c.Ok);
    ASSERT_EQ(count, c.Words.size());
    EXPECT_EQ(words.mid(0, count), c.Words);
    for (int i = count; i < words.size(); ++i)
        EXPECT_EQ(words.at(i), kUntouched) << "word " << i << " was not delivered";
}

// "READY.\r\n>(0001002A)" with capacity 8 yields 0x0001 and 0x002A. "(0001XYZ1)" fails at capacity
// 8 but succeeds at 1, because the bad group lies past what is read. "(00010)" fails since 5
// digits are not whole 4-digit words.
INSTANTIATE_TEST_SUITE_P(Replies, ParseNVRAM,
    ::testing::Values(
        // The acknowledgement of the previous command may stand before the image.
        ParseCase {"ReadyPrefix", "READY(0001002A)", 1, true, {0x0001}},
        ParseCase {"ReadyPromptPrefix", "READY.\r\n>(0001002A)", 8, true, {0x0001, 0x002A}},
        ParseCase {"EmptyParentheses", "()", 8, false, {}},
        ParseCase {"LowerCase", "(00ff)", 8, true, {0x00FF}},
        ParseCase {"CapacityZero", "(0001)", 0, true, {}},
        ParseCase {"NoOpening", "0001)", 8, false, {}},
        ParseCase {"NoClosing", "(0001", 8, false, {}},
        ParseCase {"NotWholeWords", "(00010)", 8, false, {}},
        ParseCase {"NotHexadecimal", "(0001XYZ1)", 8, false, {}},
        ParseCase {"SignIsNoDigit", "(0001-001)", 8, false, {}},
        // Only the groups within the capacity are read.
        ParseCase {"NotHexadecimalBeyondCapacity", "(0001XYZ1)", 1, true, {0x0001}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Which members the parse must set for a class and a capacity: the serial from words 0 to 2, X
// from word 23, Y from word 27.
struct MemberCase {
    const char* Name;
    TCutterClass Class;
    int Capacity;
    bool Serial;
    bool XCalibration;
    bool YCalibration;
};

std::ostream& operator<<(std::ostream& os, const MemberCase& c)
{
    return os << c.Name;
}

class ImageMembers : public ::testing::TestWithParam<MemberCase> { };

// Serial number and calibration come from the image for the classes that keep them there, and
// only from words the reply delivered.
TEST_P(ImageMembers, ComeFromDeliveredWordsOfTheRightClasses)
{
    const MemberCase& c = GetParam();
    QVector<quint16> image(28, 0);
    image[0] = 0x0074; // bits 16-19 of the first number: 7; bits 16-17 of the second: 1
    image[1] = 0x1234;
    image[2] = 0x0005;
    image[23] = 0x8000;
    image[27] = 0x0010;
    // Each word becomes four lowercase hex digits, zero-padded, so 28 words give 112 digits inside
    // the parentheses.
    QByteArray reply = "(";
    for (quint16 w : image)
        reply += QByteArray::number(w, 16).rightJustified(4, '0');
    reply += ")";

    TVarnoCutter cutter;
    cutter.CutterClass = c.Class;
    cutter.SerialNumber = QStringLiteral("before");
    cutter.SerialHigh = -1;
    cutter.SerialLow = -1;
    cutter.XCalibration = -1;
    cutter.YCalibration = -1;
    QVector<quint16> words(28, 0);
    int count = c.Capacity;
    ASSERT_TRUE(cutter.ParseNVRAM(reply, words.data(), &count));
    EXPECT_EQ(count, c.Capacity);
    // SerialHigh is 7 * 65536 + 0x1234 = 458752 + 4660 = 463412 and SerialLow is 65536 + 5 =
    // 65541, hence the text "463412-65541".
    EXPECT_EQ(cutter.SerialHigh, c.Serial ? 7 * 65536 + 0x1234 : -1);
    EXPECT_EQ(cutter.SerialLow, c.Serial ? 65536 + 5 : -1);
    EXPECT_EQ(cutter.SerialNumber, c.Serial ? QStringLiteral("463412-65541") : QStringLiteral("before"));
    EXPECT_EQ(cutter.XCalibration, c.XCalibration ? 0x8000 : -1);
    EXPECT_EQ(cutter.YCalibration, c.YCalibration ? 0x0010 : -1);
}

// Classes A and C take all three members, F only the serial, D and ccInvalid none. Capacity also
// limits them: 3 words reach the serial but not word 23, 24 words reach X but not word 27, and 2
// words reach no serial at all.
INSTANTIATE_TEST_SUITE_P(Classes, ImageMembers,
    ::testing::Values(MemberCase {"ClassA", ccClassA, 28, true, true, true},
        MemberCase {"ClassC", ccClassC, 28, true, true, true},
        MemberCase {"ClassF", ccClassF, 28, true, false, false},
        MemberCase {"ClassD", ccClassD, 28, false, false, false},
        MemberCase {"Invalid", ccInvalid, 28, false, false, false},
        MemberCase {"ThreeWords", ccClassA, 3, true, false, false},
        MemberCase {"TwentyFourWords", ccClassE, 24, true, true, false},
        MemberCase {"TwoWords", ccClassA, 2, false, false, false},
        MemberCase {"NoWords", ccClassB, 0, false, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Twelve zero digits are three zero words: the numbers become 0 but the serial text keeps its old
// value.
TEST(ParseNVRAMSerial, AllZeroSerialKeepsTheText)
{
    TVarnoCutter cutter;
    cutter.CutterClass = ccClassA;
    cutter.SerialNumber = QStringLiteral("kept");
    QVector<quint16> words(8, 0);
    int count = 8;
    ASSERT_TRUE(cutter.ParseNVRAM("(000000000000)", words.data(), &count));
    EXPECT_EQ(cutter.SerialHigh, 0);
    EXPECT_EQ(cutter.SerialLow, 0);
    EXPECT_EQ(cutter.SerialNumber, QStringLiteral("kept"));
}

// --- on the virtual cutter ---

const QList<QByteArray> kTemporaryPlot {"STORE RAM", "SET EMULATION=DMPL", "END", "RESTORE NVRAM", "END"};

// The NR request is wrapped in the STORE RAM / SET EMULATION=DMPL / END ... RESTORE NVRAM / END
// sequence. The link ends open in normal language, and serial and X calibration are taken from the
// image as in the parse tests.
TEST_F(CutterOnSim, ReadNvramReadsTheWholeImageInATemporaryPlot)
{
    Start();
    cutter.CutterClass = ccClassA;
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    QVector<quint16> words(TVarnoCutter::NvramWords, 0);
    int count = TVarnoCutter::NvramWords;
    ASSERT_TRUE(cutter.ReadNvram(words.data(), &count)) << Dump();
    const QVector<quint16> memory = sim.Memory();
    ASSERT_EQ(count, memory.size());
    EXPECT_EQ(words.mid(0, count), memory);
    EXPECT_EQ(sim.Commands(), kTemporaryPlot);
    EXPECT_EQ(sim.PlotData(), ";: NR" + Code());
    EXPECT_EQ(cutter.SerialNumber, QStringLiteral("104233-00871"));
    EXPECT_EQ(cutter.XCalibration, memory.at(23));
    EXPECT_TRUE(cutter.Connected());
    EXPECT_EQ(cutter.Language(), lngNormal);

    // A smaller capacity delivers that many words.
    count = 16;
    ASSERT_TRUE(cutter.ReadNvram(words.data(), &count));
    EXPECT_EQ(count, 16);
}

// On a closed link the read fails with count 0, and the simulator receives no byte at all.
TEST_F(CutterOnSim, ReadNvramNeedsAnOpenLink)
{
    Start();
    QVector<quint16> words(8, 0);
    int count = 8;
    EXPECT_FALSE(cutter.ReadNvram(words.data(), &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sim.BytesReceived(), 0);
}

// Two words 0x00A1 and 0x1F00 go out as "00A11F00 ", then " Z " line feed carriage return.
TEST_F(CutterOnSim, WriteNvramSendsTheWorkedExample)
{
    // XCalibration is preset to 77; writing only two words must not change it, and only memory
    // words 0 and 1 may differ afterwards.
    Start();
    const QVector<quint16> before = sim.Memory();
    cutter.XCalibration = 77;
    cutter.Open();
    ASSERT_TRUE(cutter.Connected());
    const quint16 words[2] = {0x00A1, 0x1F00};
    ASSERT_TRUE(cutter.WriteNvram(words, 2)) << Dump();
    EXPECT_EQ(sim.PlotData(), ";: NW" + Code() + "00A11F00 " + " Z \n\r");
    EXPECT_EQ(sim.Commands(), kTemporaryPlot);
    QVector<quint16> expected = before;
    expected[0] = 0x00A1;
    expected[1] = 0x1F00;
    EXPECT_EQ(sim.Memory(), expected);
    EXPECT_EQ(cutter.XCalibration, 77) << "two words hold no calibration word";
}

// What the calibration dialog does without calibration items: read, change words 23 and 27,
// write back.
TEST_F(CutterOnSim, ImageRoundTripChangesTheCalibrationWords)
{
    // The read's count, not the 400 capacity, is the length written back, so the simulator's
    // memory is compared with exactly those words.
    Start();
    cutter.Open();
    QVector<quint16> words(400, 0);
    int count = 400;
    ASSERT_TRUE(cutter.ReadNvram(words.data(), &count)) << cutter.LastFailure().Text().toStdString() << Dump();
    words[23] = 0x8000;
    words[27] = 0x0100;
    // Clearing the plot data makes the size check count only the write.
    sim.ClearPlotData();
    ASSERT_TRUE(cutter.WriteNvram(words.data(), count)) << Dump();
    EXPECT_EQ(sim.Memory(), words.mid(0, count));
    // The simulator stores word 23 as signed -32768 (0x8000) and word 27 as 256.
    EXPECT_EQ(sim.StoredValue("X_CALIBRATION"), "-32768");
    EXPECT_EQ(sim.StoredValue("Y_CALIBRATION"), "256");
    EXPECT_EQ(cutter.XCalibration, 0x8000);
    EXPECT_EQ(cutter.YCalibration, 0x0100);
    // The length is 5 for ";: NW", 4 for the code, 4 hex digits per word, 1 blank and 5 for " Z
    // \n\r".
    EXPECT_EQ(sim.PlotData().size(), 5 + 4 + count * 4 + 1 + 5);
}

// The longest image the program writes goes out whole.
TEST_F(CutterOnSim, WriteNvramTakes800Words)
{
    // Word i is i * 81, so words 0 to 3 read 0000, 0051, 00A2 and 00F3. The plot is 5 + 4 + 3200 +
    // 1 + 5 = 3215 bytes.
    Start();
    cutter.Open();
    QVector<quint16> words(TVarnoCutter::NvramWords);
    for (int i = 0; i < words.size(); ++i)
        words[i] = quint16(i * 81);
    ASSERT_TRUE(cutter.WriteNvram(words.data(), int(words.size()))) << Dump();
    const QByteArray plot = sim.PlotData();
    EXPECT_EQ(plot.size(), 5 + 4 + 800 * 4 + 1 + 5);
    EXPECT_TRUE(plot.contains("0000005100A200F3")); // words 0 to 3
    EXPECT_TRUE(plot.endsWith("FCCF  Z \n\r")); // word 799 (799 * 81 = 0xFCCF), the blank, the end
    const QVector<quint16> memory = sim.Memory();
    // The simulator keeps only as many words as its memory holds, so the comparison covers just
    // that prefix.
    EXPECT_EQ(memory, words.mid(0, memory.size()));
}

} // namespace
